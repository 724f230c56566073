// Fuzzes the acceptance rule with arbitrary query outcomes and bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "registry_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    long status = data[0] % 4 == 0 ? 0 : data[0];
    std::uint32_t type = data[1] % 9;
    std::uint32_t unit = 1 + data[2] % 2;
    // The bytes live in a buffer of their exact size, so ASan sees any read past them.
    std::vector<uint8_t> bytes(data + 3, data + size);
    long verdict = aurx::AcceptStringValue(status, type, bytes.data(), static_cast<std::uint32_t>(bytes.size()), unit);
    if (verdict == 0) {
        // Accepted data is empty or ends in a whole NUL unit.
        if (!bytes.empty()) {
            if (bytes.size() % unit != 0)
                __builtin_trap();
            for (std::uint32_t i = 0; i < unit; ++i)
                if (bytes[bytes.size() - 1 - i] != 0)
                    __builtin_trap();
        }
        if (status != 0 || (type != 1 && type != 2))
            __builtin_trap();
    }
    return 0;
}
