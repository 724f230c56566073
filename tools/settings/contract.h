// The driver contract as a checker sees it from outside: the export table of
// the file, and what one read call did to records filled with a pattern.
// Portable, so the rules are tested natively.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "aurx.h"
#include "names.h"
#include "pe_image.h"

namespace aurx::aurxconf {

// The driver exports, in the order of their ordinals 1, 2, 3.
using aurx::kDriverExportNames;

// Each of the three that the table lacks, with a hint when only a decorated
// or underscored variant is there.
std::vector<std::string> MissingExports(const PeImage& image);
// Each of the three present at another ordinal than its own.
std::vector<std::string> OrdinalProblems(const PeImage& image);
// True for Aurx itself: it exports SetCentering, which no driver does.
// Chosen as the driver, Aurx would forward every call to itself.
bool IsApiLibrary(const PeImage& image);

// Exports other than the three; allowed, but Aurx never calls them.
std::vector<std::string> ExtraExports(const PeImage& image);

// A record between guard bytes, all set to one pattern before a call, so
// that writes outside the record show.
constexpr std::size_t kGuardBytes = 16;
constexpr std::size_t kHMDBytes = sizeof(HMDData);
constexpr std::size_t kControllerBytes = sizeof(ControllerData);

enum class RecordKind {
    HMD,
    Controller
};

struct alignas(8) GuardedRecord {
    unsigned char bytes[kGuardBytes + kControllerBytes + kGuardBytes];
    void* record() { return bytes + kGuardBytes; }
};

// Fills the guards and the record of the given kind with pattern.
void PrepareRecord(GuardedRecord& r, RecordKind kind, unsigned char pattern);

// One fault a call showed: what kind, on which record, and its text. The
// checker reports each kind once per record; the values in the text differ
// with the fill pattern, the fault does not.
enum class Fault {
    WroteOutside,
    WroteGap,
    NotZeroed,
    BadFields,
    BadResult,
    Stack
};
struct Finding {
    Fault fault;
    std::string where;  // the record's label, or the export
    std::string text;
};
std::vector<std::string> Texts(const std::vector<Finding>& findings);

// What is wrong with a read call's effect on one record: bytes written
// outside it, the gap written, and for result 1 fields left non-zero, for
// result 0 fields left unwritten or out of their range. label names the
// record in the texts ("HMD", "first controller").
std::vector<Finding> CheckRecord(RecordKind kind, const char* label, std::int32_t result, const GuardedRecord& r,
                                 unsigned char pattern);

// True when a finding on the DLL named fileName is a known trait of one of
// the drivers shipped with Aurivex, reported as a note and not as a fault:
// Fake answers 1 from GetControllersData while it fills both records, so
// that clients see its poses but treat the controllers as absent.
bool IsKnownTrait(const std::string& fileName, const Finding& finding);

// "result 2: a driver answers only 0 (present) or 1 (absent)", or empty.
std::string CheckResult(std::int32_t result);

// An exception code, or the exit code of a process it ended, with its name
// where one is known: "0xC0000005 (access violation: ...)".
std::string ExceptionText(std::uint32_t code);
// True for the codes a crash ends a process with (the error severity).
bool IsCrashCode(std::uint32_t code);

}  // namespace aurx::aurxconf
