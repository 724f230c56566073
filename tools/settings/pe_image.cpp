/*
 * Walks the headers of a PE image held in memory and collects its machine, DLL flag, named exports
 * and imported DLL names. Headers come first, then the section table, because the directories hold
 * RVAs that only the sections can turn into file offsets. The raw readers check nothing
 * themselves, so each fixed-size structure or table is tested against the buffer before it is
 * read. Damage in the headers or the export table gives an invalid image with a reason, whereas an
 * import table that cannot be followed just ends the list early.
 */
#include "pe_image.h"

#include <cstdio>

namespace aurx::aurxconf {

namespace {

// Counts above these are treated as a damaged file rather than walked.
constexpr std::uint32_t kMaxSections = 96;
// Caps the function count as well as the name count of the export table.
constexpr std::uint32_t kMaxNames = 65536;
// Ends the import walk when no closing entry turns up; what was collected until then is kept.
constexpr std::uint32_t kMaxImports = 4096;
// The terminator has to come within this many bytes, so the longest name accepted has 4095
// characters.
constexpr std::size_t kMaxNameLength = 4096;

// A view of the caller's buffer that owns nothing. U16 and U32 read little-endian at any alignment
// and do not check the range: call Has for the bytes first.
struct Bytes {
    const unsigned char* data;
    std::size_t size;

    // Subtracts instead of adding offset and n, because that sum could wrap around and pass. With
    // size 100, offset 90 and n 20 it compares 20 with 10 and fails.
    bool Has(std::size_t offset, std::size_t n) const { return offset <= size && n <= size - offset; }
    std::uint16_t U16(std::size_t o) const { return static_cast<std::uint16_t>(data[o] | data[o + 1] << 8); }
    std::uint32_t U32(std::size_t o) const
    {
        return static_cast<std::uint32_t>(data[o]) | static_cast<std::uint32_t>(data[o + 1]) << 8 |
               static_cast<std::uint32_t>(data[o + 2]) << 16 | static_cast<std::uint32_t>(data[o + 3]) << 24;
    }
};

// Fields of one section header: where it lies in memory and how large, then where its data lies in
// the file and how large.
struct Section {
    std::uint32_t va, vsize, raw, rawSize;
};

// File offset of an RVA, or false when no section's file data holds it.
bool RvaToOffset(const std::vector<Section>& sections, std::uint32_t rva, std::size_t* offset)
{
    for (const Section& s : sections) {
        if (rva < s.va)
            continue;
        std::uint32_t delta = rva - s.va;
        std::uint32_t extent = s.vsize > s.rawSize ? s.vsize : s.rawSize;
        // Memory beyond rawSize has no bytes in the file, so an RVA there has no offset. With va
        // 0x1000, raw 0x400 and rawSize 0x200, RVA 0x1010 gives 0x410 and 0x1200 gives false. The
        // offset may still lie past the end of a truncated file, so callers check it against the
        // buffer.
        if (delta < extent && delta < s.rawSize) {
            *offset = static_cast<std::size_t>(s.raw) + delta;
            return true;
        }
    }
    return false;
}

// True only when the terminating zero is found. On false, out may hold the part read so far and
// must not be used.
bool ReadString(const Bytes& b, const std::vector<Section>& sections, std::uint32_t rva, std::string* out)
{
    std::size_t o;
    if (!RvaToOffset(sections, rva, &o))
        return false;
    out->clear();
    for (; o < b.size && out->size() < kMaxNameLength; ++o) {
        if (b.data[o] == 0)
            return true;
        out->push_back(static_cast<char>(b.data[o]));
    }
    return false;
}

PeImage Invalid(const std::string& why)
{
    PeImage image;
    image.problem = why;
    return image;
}

}  // namespace

PeImage ReadPeImage(const unsigned char* data, std::size_t size)
{
    const Bytes b{data, size};
    if (!b.Has(0, 64) || data[0] != 'M' || data[1] != 'Z')
        return Invalid("not a Windows program or library (no MZ header)");
    // The last four of the 64 bytes checked above hold the offset of the PE header.
    const std::size_t pe = b.U32(0x3C);
    // 24 bytes are the 4-byte signature and the 20-byte file header, which covers the reads up to
    // the optional header.
    if (!b.Has(pe, 24) || b.U32(pe) != 0x00004550)
        return Invalid("not a Windows program or library (no PE header)");

    PeImage image;
    image.machine = b.U16(pe + 4);
    const std::uint32_t sectionCount = b.U16(pe + 6);
    const std::size_t optionalSize = b.U16(pe + 20);
    image.isDll = (b.U16(pe + 22) & 0x2000) != 0;  // IMAGE_FILE_DLL

    const std::size_t opt = pe + 24;
    if (!b.Has(opt, optionalSize) || optionalSize < 2)
        return Invalid("damaged PE header (optional header cut short)");
    const std::uint16_t magic = b.U16(opt);
    std::size_t dirCountAt, dirsAt;
    // The two formats place the directory count and the directories 16 bytes apart, because PE32+
    // has wider fields before them.
    if (magic == 0x10B) {  // PE32
        dirCountAt = 92;
        dirsAt = 96;
    } else if (magic == 0x20B) {  // PE32+
        dirCountAt = 108;
        dirsAt = 112;
    } else {
        return Invalid("damaged PE header (unknown optional header)");
    }
    if (sectionCount > kMaxSections)
        return Invalid("damaged PE header (too many sections)");

    std::vector<Section> sections;
    // The section table starts after the optional header's stated size, not after a fixed one;
    // each entry takes 40 bytes.
    const std::size_t table = opt + optionalSize;
    if (!b.Has(table, static_cast<std::size_t>(sectionCount) * 40))
        return Invalid("damaged PE header (section table cut short)");
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::size_t s = table + i * 40;
        sections.push_back({b.U32(s + 12), b.U32(s + 8), b.U32(s + 20), b.U32(s + 16)});
    }
    // From here the headers count as read. A later return of Invalid builds a fresh image, so
    // valid is false again and the machine and flags are dropped.
    image.valid = true;

    std::uint32_t dirCount = optionalSize >= dirCountAt + 4 ? b.U32(opt + dirCountAt) : 0;
    // Gives the RVA of a directory, or false when the index is past the stated count, the entry
    // lies outside the optional header, or the RVA is zero.
    auto directory = [&](std::uint32_t index, std::uint32_t* rva) {
        const std::size_t at = dirsAt + index * 8;
        if (index >= dirCount || optionalSize < at + 8)
            return false;
        *rva = b.U32(opt + at);
        return *rva != 0;
    };

    std::uint32_t rva;
    std::size_t o;
    if (directory(0, &rva) && RvaToOffset(sections, rva, &o) && b.Has(o, 40)) {
        image.hasExportTable = true;
        const std::uint32_t base = b.U32(o + 16);
        const std::uint32_t functions = b.U32(o + 20);
        const std::uint32_t names = b.U32(o + 24);
        std::size_t functionTable = 0, nameTable = 0, ordinalTable = 0;
        // Every count is held to what the file's bytes could hold: the
        // system's loader walks these tables as they claim to be.
        const bool functionsFit = functions == 0 || (RvaToOffset(sections, b.U32(o + 28), &functionTable) &&
                                                     b.Has(functionTable, functions * std::size_t{4}));
        const bool namesFit =
            names == 0 ||
            (RvaToOffset(sections, b.U32(o + 32), &nameTable) && RvaToOffset(sections, b.U32(o + 36), &ordinalTable) &&
             b.Has(nameTable, names * std::size_t{4}) && b.Has(ordinalTable, names * std::size_t{2}));
        if (!functionsFit || !namesFit || names > kMaxNames || functions > kMaxNames) {
            char why[160];
            std::snprintf(why, sizeof why,
                          "damaged export table (it claims %lu functions and %lu names, more than the file holds)",
                          static_cast<unsigned long>(functions), static_cast<unsigned long>(names));
            return Invalid(why);
        }
        for (std::uint32_t i = 0; i < names; ++i) {
            PeExport e;
            // The ordinal table runs parallel to the name table and holds an index into the
            // function table. The public ordinal adds the base: index 2 with base 1 is ordinal 3.
            const std::uint16_t index = b.U16(ordinalTable + i * 2);
            if (index >= functions)
                return Invalid("damaged export table (a name points past the function table)");
            // A name that cannot be read costs only that export; the others are still listed.
            if (!ReadString(b, sections, b.U32(nameTable + i * 4), &e.name))
                continue;
            e.ordinal = base + index;
            image.exports.push_back(e);
        }
    }
    if (directory(1, &rva) && RvaToOffset(sections, rva, &o)) {
        // Each import descriptor takes 20 bytes. The walk ends at one with neither a name nor an
        // address table, at the cap, or at the end of the buffer.
        for (std::uint32_t i = 0; i < kMaxImports && b.Has(o, 20); ++i, o += 20) {
            const std::uint32_t nameRva = b.U32(o + 12);
            if (nameRva == 0 && b.U32(o + 16) == 0)
                break;
            std::string name;
            if (ReadString(b, sections, nameRva, &name))
                image.imports.push_back(name);
        }
    }
    return image;
}

std::string MachineName(std::uint16_t machine)
{
    if (machine == kMachineX64)
        return "x64";
    if (machine == kMachineX86)
        return "x86";
    // The longest text, such as "machine 0xAA64", takes 14 characters and the terminator, which
    // fits in 16.
    char buf[16];
    std::snprintf(buf, sizeof buf, "machine 0x%04X", machine);
    return buf;
}

// Compares with case, as export names are distinct by it. The pointer goes into image.exports, so
// it holds only while the image lives and that list is unchanged.
const PeExport* FindExport(const PeImage& image, const std::string& name)
{
    for (const PeExport& e : image.exports)
        if (e.name == name)
            return &e;
    return nullptr;
}

}  // namespace aurx::aurxconf
