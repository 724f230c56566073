/*
 * Writes a PE image by hand into one zero-filled buffer: the headers at fixed offsets, then a
 * single data section. Section contents are handed out front to back by a running RVA, and each
 * table is reserved before the strings it points to. The two directory entries are written after
 * their tables, so an empty list leaves its entry zero, which means absent. Writes are unchecked,
 * so the tables and strings together must fit the 0x1000-byte section.
 */
#include "pe_builder.h"

#include <algorithm>

namespace aurx::aurxconf::test {

namespace {

// Little-endian, as PE requires. Only the low 16 bits of v are stored.
void Put16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

}  // namespace

std::vector<unsigned char> BuildPe(const PeLayout& layout)
{
    constexpr std::uint32_t kRaw = 0x200, kVa = 0x1000, kSectionSize = 0x1000;
    std::vector<unsigned char> b(kRaw + kSectionSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, 64);
    Put32(b, 64, 0x00004550);
    const std::size_t file = 68, opt = 88;
    // The 16 directory entries take 128 bytes after 112 or 96 bytes of fields: 240 or 224.
    const std::uint32_t optSize = layout.pe32plus ? 240 : 224;
    Put16(b, file, layout.machine);
    Put16(b, file + 2, 1);
    Put16(b, file + 16, optSize);
    Put16(b, file + 18, layout.dll ? 0x2022 : 0x0022);
    Put16(b, opt, layout.pe32plus ? 0x20B : 0x10B);
    const std::size_t dirs = opt + (layout.pe32plus ? 112 : 96);
    Put32(b, opt + (layout.pe32plus ? 108 : 92), 16);
    const std::size_t section = opt + optSize;
    std::copy_n(".data\0\0\0", 8, b.begin() + static_cast<std::ptrdiff_t>(section));
    Put32(b, section + 8, kSectionSize);
    Put32(b, section + 12, kVa);
    Put32(b, section + 16, kSectionSize);
    Put32(b, section + 20, kRaw);

    // Section contents, by RVA; strings go after the tables.
    std::uint32_t next = kVa;
    // Rounds up to 4 bytes so that the next table stays aligned: three ordinals take 6 bytes but
    // reserve 8.
    auto alloc = [&](std::uint32_t n) {
        std::uint32_t at = next;
        next += (n + 3) & ~3u;
        return at;
    };
    auto at = [&](std::uint32_t rva) { return static_cast<std::size_t>(kRaw + rva - kVa); };
    // The terminating NUL is counted in the size but not written; the buffer is already zero
    // there.
    auto putString = [&](const std::string& s) {
        std::uint32_t rva = alloc(static_cast<std::uint32_t>(s.size() + 1));
        std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at(rva)));
        return rva;
    };
    if (!layout.exports.empty()) {
        const std::uint32_t n = static_cast<std::uint32_t>(layout.exports.size());
        std::uint32_t dir = alloc(40), functions = alloc(n * 4), names = alloc(n * 4), ordinals = alloc(n * 2);
        Put32(b, at(dir) + 16, layout.ordinalBase);
        Put32(b, at(dir) + 20, n);
        // Changes only the claimed count. The name table still holds n entries.
        Put32(b, at(dir) + 24, layout.claimedNames ? layout.claimedNames : n);
        Put32(b, at(dir) + 28, functions);
        Put32(b, at(dir) + 32, names);
        Put32(b, at(dir) + 36, ordinals);
        for (std::uint32_t i = 0; i < n; ++i) {
            Put32(b, at(functions) + i * 4, kVa);
            Put32(b, at(names) + i * 4, putString(layout.exports[i].first));
            Put16(b, at(ordinals) + i * 2, layout.exports[i].second);
        }
        Put32(b, dirs, dir);
        Put32(b, dirs + 4, 40);
    }
    if (!layout.imports.empty()) {
        const std::uint32_t n = static_cast<std::uint32_t>(layout.imports.size());
        // One descriptor more than there are imports: the last stays zero and ends the list.
        std::uint32_t table = alloc((n + 1) * 20);
        for (std::uint32_t i = 0; i < n; ++i) {
            Put32(b, at(table) + i * 20 + 12, putString(layout.imports[i]));
            Put32(b, at(table) + i * 20 + 16, kVa);
        }
        Put32(b, dirs + 8, table);
        Put32(b, dirs + 12, (n + 1) * 20);
    }
    return b;
}

}  // namespace aurx::aurxconf::test
