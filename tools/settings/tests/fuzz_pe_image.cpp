// Any bytes a user's file holds: the reader stays inside them.
#include <cstddef>
#include <cstdint>

#include "contract.h"
#include "pe_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    aurxconf::PeImage image = aurxconf::ReadPeImage(data, size);
    aurxconf::MissingExports(image);
    aurxconf::OrdinalProblems(image);
    return 0;
}
