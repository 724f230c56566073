/*
 * Decides whether the bytes of a registry query count as a terminated string, and joins folder and
 * file name into the driver's path.
 */
#include "registry_rules.h"

#include <cstring>

namespace aurx {

long AcceptStringValue(long status, std::uint32_t type, const void* data, std::uint32_t size, std::uint32_t unitBytes)
{
    if (status != 0)
        return status;
    if (type != kRegSz && type != kRegExpandSz)
        return kErrorInvalidData;
    if (size == 0)
        return 0;
    // Past this test size is at least one whole unit, so last cannot point before data; 5 bytes of
    // UTF-16 are refused here.
    if (unitBytes == 0 || size % unitBytes != 0)
        return kErrorInvalidData;
    const unsigned char* last = static_cast<const unsigned char*>(data) + size - unitBytes;
    for (std::uint32_t i = 0; i < unitBytes; ++i)
        if (last[i] != 0)
            return kErrorInvalidData;
    return 0;
}

std::string DriverPath(const char* folder, const char* file)
{
    std::string path;
    path.reserve(std::strlen(folder) + std::strlen(file));
    path += folder;
    path += file;
    return path;
}

}  // namespace aurx
