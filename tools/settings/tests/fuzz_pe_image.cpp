// Any bytes a user's file holds: the reader stays inside them.
#include <cstddef>
#include <cstdint>

#include "contract.h"
#include "pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    aurx::aurxconf::PeImage image = aurx::aurxconf::ReadPeImage(data, size);
    aurx::aurxconf::MissingExports(image);
    aurx::aurxconf::OrdinalProblems(image);
    return 0;
}
