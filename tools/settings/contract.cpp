/*
 * Judges a driver DLL by two kinds of evidence: the names and ordinals in its export table, and
 * the bytes a read call left in a record filled with a pattern. For the second, PrepareRecord
 * fills the record and its guards, the driver writes, and CheckRecord looks for what changed; both
 * must get the same kind and pattern, or untouched bytes look written. One field table gives
 * offsets, types and ranges for both record kinds. No state is kept between calls.
 */
#include "contract.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "names.h"

namespace aurx::aurxconf {

namespace {

// Argument bytes of each export on x86, for the decorated names.
const int kArgumentBytes[3] = {4, 8, 8};

// FieldValue and FieldSize treat whatever is neither Double nor Float as a 16-bit value, so a new
// type needs a branch in both.
enum class FieldType {
    Double,
    U16,
    Float
};

// low and high are inclusive and are checked only for result 0; for result 1 every field must be
// zero instead.
struct Field {
    const char* name;
    std::size_t offset;
    FieldType type;
    double low, high;  // range of a present device's value
};

// The order matters: the first kHMDFields entries are the ones checked on an HMD record. The
// infinite bounds of X, Y and Z let every value through except NaN, which CheckRecord tests for
// separately.
const Field kFields[] = {
    {"X", offsetof(ControllerData, X), FieldType::Double, -HUGE_VAL, HUGE_VAL},
    {"Y", offsetof(ControllerData, Y), FieldType::Double, -HUGE_VAL, HUGE_VAL},
    {"Z", offsetof(ControllerData, Z), FieldType::Double, -HUGE_VAL, HUGE_VAL},
    {"Yaw", offsetof(ControllerData, Yaw), FieldType::Double, -180, 180},
    {"Pitch", offsetof(ControllerData, Pitch), FieldType::Double, -180, 180},
    {"Roll", offsetof(ControllerData, Roll), FieldType::Double, -180, 180},
    {"Buttons", offsetof(ControllerData, Buttons), FieldType::U16, 0, 63},
    {"Trigger", offsetof(ControllerData, Trigger), FieldType::Float, 0, 1},
    {"AxisX", offsetof(ControllerData, AxisX), FieldType::Float, -1, 1},
    {"AxisY", offsetof(ControllerData, AxisY), FieldType::Float, -1, 1},
};
// The HMD record is the controller's first six fields, at the same offsets.
constexpr std::size_t kHMDFields = 6;
// The table takes its offsets from ControllerData but is also used on HMD records, so a layout
// where Roll had moved must not build.
static_assert(offsetof(HMDData, Roll) == offsetof(ControllerData, Roll), "shared field offsets");
// The two bytes after the 16-bit Buttons, which belong to no field. CheckRecord's message calls
// them bytes 50-51 in fixed text, so a change of layout must change that text too.
constexpr std::size_t kGapOffset = offsetof(ControllerData, Buttons) + sizeof(std::uint16_t);

// Decides where the rear guard starts, for the fill and for the check alike.
std::size_t RecordBytes(RecordKind kind)
{
    return kind == RecordKind::HMD ? kHMDBytes : kControllerBytes;
}

// Copies the bytes out instead of casting the pointer, since the record is a plain byte array.
// Float and 16-bit values widen to double exactly, so comparing with 0 or a bound loses nothing.
double FieldValue(const Field& f, const unsigned char* record)
{
    switch (f.type) {
    case FieldType::Double: {
        double d;
        std::memcpy(&d, record + f.offset, sizeof d);
        return d;
    }
    case FieldType::Float: {
        float v;
        std::memcpy(&v, record + f.offset, sizeof v);
        return v;
    }
    default: {
        std::uint16_t v;
        std::memcpy(&v, record + f.offset, sizeof v);
        return v;
    }
    }
}

std::size_t FieldSize(const Field& f)
{
    return f.type == FieldType::Double ? 8 : f.type == FieldType::Float ? 4 : 2;
}

// One byte that differs from the pattern is enough for the field to count as written.
bool StillPattern(const Field& f, const unsigned char* record, unsigned char pattern)
{
    for (std::size_t i = 0; i < FieldSize(f); ++i)
        if (record[f.offset + i] != pattern)
            return false;
    return true;
}

// Declared apart from its definition because GCC takes the format attribute only on a declaration;
// with it, the compiler checks the arguments against the format.
std::string Format(const char* fmt, ...)
#if defined(__GNUC__) || defined(__clang__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

std::string Format(const char* fmt, ...)
{
    // vsnprintf cuts a longer text at 511 characters and still terminates it.
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    return buf;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string s;
    for (const auto& p : parts)
        s += (s.empty() ? "" : ", ") + p;
    return s;
}

// Buttons prints as a whole number, the other fields in the short %g form: "Buttons = 64", "Yaw =
// 200.5".
std::string ValueText(const Field& f, double v)
{
    if (f.type == FieldType::U16)
        return Format("%s = %u", f.name, static_cast<unsigned>(v));
    return Format("%s = %g", f.name, v);
}

}  // namespace

std::vector<std::string> MissingExports(const PeImage& image)
{
    std::vector<std::string> problems;
    for (int i = 0; i < 3; ++i) {
        const std::string name = kDriverExportNames[i];
        if (FindExport(image, name))
            continue;
        // The forms a linker may leave when no .def file names the export: for 4 argument bytes
        // "_Name@4", "Name@4" and "_Name". The first one found goes into the hint.
        const std::string variants[] = {"_" + name + "@" + std::to_string(kArgumentBytes[i]),
                                        name + "@" + std::to_string(kArgumentBytes[i]), "_" + name};
        std::string text = name + " is not exported";
        bool decorated = false;
        for (const auto& v : variants)
            if (FindExport(image, v)) {
                text += " (only the decorated name " + v +
                        " is: list the plain name in a .def file; MinGW links it with --enable-stdcall-fixup)";
                decorated = true;
                break;
            }
        if (!decorated)
            text += ": export it under this name, with the .def file include/driver.def";
        problems.push_back(text);
    }
    return problems;
}

std::vector<std::string> OrdinalProblems(const PeImage& image)
{
    std::vector<std::string> problems;
    for (unsigned i = 0; i < 3; ++i) {
        const PeExport* e = FindExport(image, kDriverExportNames[i]);
        // Index 0 belongs to ordinal 1, and so on. An export that is absent is passed over here,
        // as MissingExports reports it.
        if (e && e->ordinal != i + 1)
            problems.push_back(
                Format("%s has ordinal %u, expected %u: list the exports with @1..@3 in a .def "
                       "file, see include/driver.def",
                       kDriverExportNames[i], static_cast<unsigned>(e->ordinal), i + 1));
    }
    return problems;
}

bool IsApiLibrary(const PeImage& image)
{
    return FindExport(image, "SetCentering") != nullptr;
}

std::vector<std::string> ExtraExports(const PeImage& image)
{
    std::vector<std::string> extra;
    for (const PeExport& e : image.exports) {
        bool contract = false;
        for (const char* name : kDriverExportNames)
            contract = contract || e.name == name;
        // Names are compared exactly, so a decorated "_Name@4" counts as extra.
        if (!contract)
            extra.push_back(e.name);
    }
    return extra;
}

// For an HMD the rear guard follows the HMD record directly, and what remains of the buffer is
// left as it was; CheckRecord does not read that far.
void PrepareRecord(GuardedRecord& r, RecordKind kind, unsigned char pattern)
{
    std::memset(r.bytes, pattern, kGuardBytes + RecordBytes(kind) + kGuardBytes);
}

std::vector<std::string> Texts(const std::vector<Finding>& findings)
{
    std::vector<std::string> texts;
    for (const Finding& f : findings)
        texts.push_back(f.text);
    return texts;
}

// Guards and gap are checked whatever the result. Fields are checked only for results 0 and 1;
// other results have no rule for them and are left to CheckResult.
std::vector<Finding> CheckRecord(RecordKind kind, const char* label, std::int32_t result, const GuardedRecord& r,
                                 unsigned char pattern)
{
    std::vector<Finding> problems;
    const std::size_t size = RecordBytes(kind);
    const unsigned char* record = r.bytes + kGuardBytes;

    std::size_t before = 0, after = 0;
    for (std::size_t i = 0; i < kGuardBytes; ++i) {
        before += r.bytes[i] != pattern;
        after += record[size + i] != pattern;
    }
    if (before || after)
        problems.push_back(
            {Fault::WroteOutside, label,
             Format("%s: wrote outside the %u-byte record (%u bytes before it, %u after it): write "
                    "only the fields of the record the pointer names",
                    label, static_cast<unsigned>(size), static_cast<unsigned>(before), static_cast<unsigned>(after))});
    // A memset to 0 shows here even when every field is filled correctly afterwards, provided the
    // pattern is not 0 itself.
    if (kind == RecordKind::Controller && (record[kGapOffset] != pattern || record[kGapOffset + 1] != pattern))
        problems.push_back({Fault::WroteGap, label,
                            Format("%s: wrote the gap at bytes 50-51 (0x%02X 0x%02X, filled with 0x%02X): "
                                   "write the fields one by one, never memset the record",
                                   label, record[kGapOffset], record[kGapOffset + 1], pattern)});

    const std::size_t fields = kind == RecordKind::HMD ? kHMDFields : sizeof kFields / sizeof kFields[0];
    std::vector<std::string> bad;
    for (std::size_t i = 0; i < fields; ++i) {
        const Field& f = kFields[i];
        const double v = FieldValue(f, record);
        if (result == 1) {
            // Compares values, not bytes, so a negative zero passes as zeroed.
            if (v != 0.0)
                bad.push_back(ValueText(f, v));
        } else if (result == 0) {
            // Tested before the range, so that leftover pattern is not reported as a value:
            // Buttons untouched under 0xAA would read as 43690 and seem out of range.
            if (StillPattern(f, record, pattern))
                bad.push_back(std::string(f.name) + " not written");
            else if (std::isnan(v) || v < f.low || v > f.high ||
                     (f.type == FieldType::U16 && (static_cast<unsigned>(v) & ~63u)))
                bad.push_back(ValueText(f, v) + " out of range");
        }
    }
    // All bad fields of a record go into one finding, so a driver that fills nothing gets one
    // message with a list.
    if (!bad.empty()) {
        if (result == 1)
            problems.push_back({Fault::NotZeroed, label,
                                Format("%s: result 1 but not every field zeroed (%s): set every field to 0 when "
                                       "answering 1",
                                       label, Join(bad).c_str())});
        else
            problems.push_back({Fault::BadFields, label,
                                Format("%s: result 0 with %s: fill every field, each within its range, when "
                                       "answering 0",
                                       label, Join(bad).c_str())});
    }
    return problems;
}

// The folder is cut off and ASCII letters are lowered first, so "C:\Drivers\FAKE.DLL" matches
// "fake.dll". The two labels must stay the very texts passed to CheckRecord, or the trait turns
// back into a fault; the same fault on the HMD record is not excused.
bool IsKnownTrait(const std::string& fileName, const Finding& finding)
{
    const size_t slash = fileName.find_last_of("\\/");
    std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool fake = name == "fake.dll" || name == "fake32.dll";
    return fake && finding.fault == Fault::NotZeroed &&
           (finding.where == "first controller" || finding.where == "second controller");
}

std::string CheckResult(std::int32_t result)
{
    if (result == 0 || result == 1)
        return {};
    return Format("result %d: a driver answers only 0 (present) or 1 (absent); return AURX_OK or AURX_NO_DEVICE",
                  static_cast<int>(result));
}

bool IsCrashCode(std::uint32_t code)
{
    // Error severity means both top bits are set, as in 0xC0000005. A breakpoint, 0x80000003, has
    // only the highest one and so is named by itself.
    return (code & 0xC0000000u) == 0xC0000000u || code == 0x80000003u;
}

std::string ExceptionText(std::uint32_t code)
{
    static const struct {
        std::uint32_t code;
        const char* name;
    } kNames[] = {
        {0xC0000005u, "access violation: it used memory it does not own"},
        {0xC00000FDu, "stack overflow"},
        {0xC000001Du, "illegal instruction"},
        {0xC0000096u, "privileged instruction"},
        {0xC0000094u, "integer division by zero"},
        {0xC0000409u, "stack buffer overrun, or a fast fail"},
        {0xC0000374u, "heap corruption"},
        {0xC0000142u, "a DLL's start-up failed"},
        {0x80000003u, "breakpoint"},
    };
    // A code that is not in the list is answered as bare hexadecimal digits.
    std::string text = Format("0x%08lX", static_cast<unsigned long>(code));
    for (const auto& n : kNames)
        if (n.code == code)
            return text + " (" + n.name + ")";
    return text;
}

}  // namespace aurx::aurxconf
