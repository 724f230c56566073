/*
 * Reads the machine field from the first bytes of a PE image, and turns a load verdict into one
 * line of numbers and back, with a field order that writer and parser must keep in step.
 */
#include "driver_load.h"

#include <cstdio>

namespace aurx {

std::uint16_t ImageMachine(const unsigned char* data, std::size_t size)
{
    if (size < 64 || data[0] != 'M' || data[1] != 'Z')
        return 0;
    const std::uint32_t pe = static_cast<std::uint32_t>(data[0x3C]) | static_cast<std::uint32_t>(data[0x3D]) << 8 |
                             static_cast<std::uint32_t>(data[0x3E]) << 16 |
                             static_cast<std::uint32_t>(data[0x3F]) << 24;
    // pe is compared with size first, so that size - pe cannot wrap below zero; with pe at 128 the
    // data must hold at least 134 bytes.
    if (pe > size || size - pe < 6 || data[pe] != 'P' || data[pe + 1] != 'E' || data[pe + 2] || data[pe + 3])
        return 0;
    return static_cast<std::uint16_t>(data[pe + 4] | data[pe + 5] << 8);
}

std::string VerdictLine(const LoadVerdict& v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "verdict %d %ld %lu %u %d", static_cast<int>(v.outcome), v.error,
                  static_cast<unsigned long>(v.valueType), static_cast<unsigned>(v.machine), v.missingExport);
    return buf;
}

bool ParseVerdictLine(const std::string& line, LoadVerdict* v)
{
    int outcome = 0, missing = 0, used = 0;
    long error = 0;
    unsigned long type = 0;
    unsigned machine = 0;
    // %n stores the number of characters consumed but adds nothing to the count of 5; comparing it
    // with the length refuses trailing text.
    if (std::sscanf(line.c_str(), "verdict %d %ld %lu %u %d%n", &outcome, &error, &type, &machine, &missing, &used) !=
            5 ||
        static_cast<std::size_t>(used) != line.size())
        return false;
    // Tested before the first write, so a refused line leaves v untouched.
    if (outcome < 0 || outcome >= kLoadOutcomeCount || machine > 0xFFFF || missing < -1 || missing > 2 ||
        type > 0xFFFFFFFFul)
        return false;
    v->outcome = static_cast<LoadOutcome>(outcome);
    v->error = error;
    v->valueType = static_cast<std::uint32_t>(type);
    v->machine = static_cast<std::uint16_t>(machine);
    v->missingExport = missing;
    return true;
}

}  // namespace aurx
