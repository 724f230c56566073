// The portable parts of Aurxconf: reading PE headers from bytes, the
// contract's record and export rules, the command line and the verdicts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "cli.h"
#include "contract.h"
#include "machine.h"
#include "pe_builder.h"
#include "pe_image.h"

using namespace aurx::aurxconf;
using aurx::aurxconf::test::BuildPe;
using aurx::aurxconf::test::PeLayout;

namespace {

// An empty vector may pass a null pointer with size 0, as the first cut below can, so ReadPeImage
// has to accept that.
PeImage Read(const std::vector<unsigned char>& bytes)
{
    return ReadPeImage(bytes.data(), bytes.size());
}

// A driver that meets the contract, which the tests below then spoil in one place at a time. The
// machine follows the format, so the two always agree.
PeLayout DriverLayout(bool pe32plus)
{
    PeLayout s;
    s.pe32plus = pe32plus;
    s.machine = pe32plus ? kMachineX64 : kMachineX86;
    // The names are sorted but their function indices are not. GetHMDData is second by name and
    // has index 0, so its ordinal is 1 + 0 = 1; a reader that took the position in the name table
    // would get 2.
    s.exports = {{"GetControllersData", 1}, {"GetHMDData", 0}, {"SetControllerData", 2}};
    s.imports = {"KERNEL32.dll", "PSMoveClient_CAPI.dll"};
    return s;
}

// The data directories start 112 bytes into a PE32+ optional header and 96 into a PE32 one, so a
// reader that knew only one of them would miss the tables of the other.
TEST(PeImage, ReadsMachineKindExportsAndImportsOfBothFormats)
{
    for (bool pe32plus : {true, false}) {
        SCOPED_TRACE(pe32plus ? "PE32+" : "PE32");
        PeImage image = Read(BuildPe(DriverLayout(pe32plus)));
        ASSERT_TRUE(image.valid) << image.problem;
        EXPECT_EQ(MachineName(image.machine), pe32plus ? "x64" : "x86");
        EXPECT_TRUE(image.isDll);
        // Guards the dereferences below: a null result ends the test here and does not crash it.
        ASSERT_NE(FindExport(image, "GetHMDData"), nullptr);
        EXPECT_EQ(FindExport(image, "GetHMDData")->ordinal, 1u);
        EXPECT_EQ(FindExport(image, "SetControllerData")->ordinal, 3u);
        EXPECT_EQ(image.imports, (std::vector<std::string>{"KERNEL32.dll", "PSMoveClient_CAPI.dll"}));
        EXPECT_TRUE(MissingExports(image).empty());
        EXPECT_TRUE(OrdinalProblems(image).empty());
    }
    // Without exports the builder leaves the directory entry zero, which must read as no table at
    // all, not as a damaged one.
    PeLayout program = DriverLayout(true);
    program.dll = false;
    program.exports.clear();
    PeImage image = Read(BuildPe(program));
    EXPECT_FALSE(image.isDll);
    EXPECT_FALSE(image.hasExportTable);
    // A machine without a short name is shown as its code in four hex digits.
    EXPECT_EQ(MachineName(0x01C4), "machine 0x01C4");
}

TEST(PeImage, EveryCutOfAnImageStaysInBounds)
{
    // Under ASan an overread fails here; a cut header must never be valid.
    const std::vector<unsigned char> full = BuildPe(DriverLayout(true));
    for (std::size_t n = 0; n < full.size(); ++n) {
        // A copy of its own for each length, so that the memory ends where the cut does. Reading
        // through the full image would hide an overread.
        std::vector<unsigned char> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        PeImage image = Read(cut);
        // The headers lie in the first 0x200 bytes and the section after them, so below this
        // length no export can be read. Longer cuts are run only for their memory accesses.
        if (n < 0x200)
            EXPECT_FALSE(image.valid && !image.exports.empty()) << n;
    }
    std::vector<unsigned char> text(100, 'x');
    EXPECT_EQ(Read(text).problem, "not a Windows program or library (no MZ header)");
    // The header offset at 0x3C is little-endian, so these two bytes turn 0x40 into 0x7F0000FF,
    // far past the 4608 bytes of the image. The MZ mark stays intact, so the second message is
    // expected and not the first.
    std::vector<unsigned char> farHeader = full;
    farHeader[0x3C] = 0xFF;
    farHeader[0x3F] = 0x7F;
    EXPECT_EQ(Read(farHeader).problem, "not a Windows program or library (no PE header)");
}

// A name that is missing is reported once: its ordinal is not complained about as well, so the
// decorated case expects an empty ordinal list. The three decorations differ on purpose:
// underscore and @size, @size alone, and underscore alone. All of them must lead back to the plain
// name.
TEST(Contract, ExportProblemsNameTheFaultAndTheFix)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::uint16_t>> exports;
        std::vector<std::string> missing, ordinals;
    } cases[] = {
        {"swapped ordinals",
         {{"GetHMDData", 1}, {"GetControllersData", 0}, {"SetControllerData", 2}},
         {},
         {"GetHMDData has ordinal 2, expected 1: list the exports with @1..@3 in a .def file, see include/driver.def",
          "GetControllersData has ordinal 1, expected 2: list the exports with @1..@3 in a .def file, see "
          "include/driver.def"}},
        {"missing rumble",
         {{"GetHMDData", 0}, {"GetControllersData", 1}},
         {"SetControllerData is not exported: export it under this name, with the .def file include/driver.def"},
         {}},
        {"decorated x86 names",
         {{"_GetHMDData@4", 0}, {"GetControllersData@8", 1}, {"_SetControllerData", 2}},
         {"GetHMDData is not exported (only the decorated name _GetHMDData@4 is: list the plain name in a .def "
          "file; MinGW links it with --enable-stdcall-fixup)",
          "GetControllersData is not exported (only the decorated name GetControllersData@8 is: list the plain "
          "name in a .def file; MinGW links it with --enable-stdcall-fixup)",
          "SetControllerData is not exported (only the decorated name _SetControllerData is: list the plain name "
          "in a .def file; MinGW links it with --enable-stdcall-fixup)"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PeLayout layout = DriverLayout(true);
        layout.exports = c.exports;
        PeImage image = Read(BuildPe(layout));
        // Whole lists are compared, so the order of the problems and their number count too.
        EXPECT_EQ(MissingExports(image), c.missing);
        EXPECT_EQ(OrdinalProblems(image), c.ordinals);
    }
    PeLayout extra = DriverLayout(true);
    // Index 3 gives ordinal 4, after the three the contract names, and only this one is listed as
    // extra.
    extra.exports.push_back({"SetCentering", 3});
    EXPECT_EQ(ExtraExports(Read(BuildPe(extra))), std::vector<std::string>{"SetCentering"});
}

// A controller record as a driver leaves it: fields set by a function, the
// rest of the bytes as the pattern left them.
GuardedRecord Controller(unsigned char pattern, void (*write)(unsigned char* record))
{
    GuardedRecord r;
    // The pattern has to be in place before write runs: a byte that still holds it afterwards
    // counts as not written.
    PrepareRecord(r, RecordKind::Controller, pattern);
    write(static_cast<unsigned char*>(r.record()));
    return r;
}

// Clears the fields and leaves bytes 50 and 51 alone. Six doubles and a 16-bit Buttons end at 50,
// while the first float is aligned to 52; the three floats end at 64, the record's size.
void ZeroFields(unsigned char* p)
{
    std::memset(p, 0, 50);       // six doubles and Buttons
    std::memset(p + 52, 0, 12);  // Trigger, AxisX, AxisY
}

// The result decides which rule holds: 1 needs every field zero, 0 needs every field written and
// within its range. A zeroed record passes both. The gap and the bytes around the record must keep
// the pattern in either case.
TEST(Contract, RecordChecksCatchEachFault)
{
    // As a float, four of these bytes make -1.21979e-12, the value the AxisY message shows for a
    // field that was left alone.
    const unsigned char pattern = 0xAB;
    struct Case {
        const char* what;
        std::int32_t result;
        void (*write)(unsigned char*);
        std::vector<std::string> problems;
    } cases[] = {
        {"zeroed, result 1", 1, ZeroFields, {}},
        {"zeroed, result 0", 0, ZeroFields, {}},
        {"a float left, result 1",
         1,
         [](unsigned char* p) {
             std::memset(p, 0, 50);
             // 8 bytes instead of 12: Trigger and AxisX are cleared, AxisY at byte 60 keeps the
             // pattern.
             std::memset(p + 52, 0, 8);
         },
         {"c: result 1 but not every field zeroed (AxisY = -1.21979e-12): set every field to 0 when answering 1"}},
        {"memset over the gap",
         1,
         [](unsigned char* p) { std::memset(p, 0, 64); },
         {"c: wrote the gap at bytes 50-51 (0x00 0x00, filled with 0xAB): write the fields one by one, never memset "
          "the record"}},
        {"past the end",
         1,
         [](unsigned char* p) {
             ZeroFields(p);
             // The first byte after the record and the last one before it. Both lie in the guard
             // that surrounds the record, so the stray writes are counted and harm nothing else.
             p[64] = 0;
             p[-1] = 0;
         },
         {"c: wrote outside the 64-byte record (1 bytes before it, 1 after it): write only the fields of the record "
          "the pointer names"}},
        {"Buttons left, result 0",
         0,
         [](unsigned char* p) {
             // Stops short of Buttons, which keeps 0xABAB. The message says it was not written
             // rather than calling the leftover value out of range.
             std::memset(p, 0, 48);
             std::memset(p + 52, 0, 12);
         },
         {"c: result 0 with Buttons not written: fill every field, each within its range, when answering 0"}},
        {"out of range, result 0",
         0,
         [](unsigned char* p) {
             ZeroFields(p);
             // Three fields at once, to show that they are gathered in one message in the order of
             // the record. They are copied in by offset: Yaw is the fourth double, at 24.
             double yaw = 181;
             std::uint16_t buttons = 64;
             float trigger = 1.5f;
             std::memcpy(p + 24, &yaw, 8);
             std::memcpy(p + 48, &buttons, 2);
             std::memcpy(p + 52, &trigger, 4);
         },
         {"c: result 0 with Yaw = 181 out of range, Buttons = 64 out of range, Trigger = 1.5 out of range: fill "
          "every field, each within its range, when answering 0"}},
        {"NaN angle, result 0",
         0,
         [](unsigned char* p) {
             ZeroFields(p);
             // Every comparison with NaN is false, so a check that asks only whether a value is
             // below the minimum or above the maximum would let it pass.
             double nan = std::nan("");
             std::memcpy(p + 32, &nan, 8);
         },
         {"c: result 0 with Pitch = nan out of range: fill every field, each within its range, when answering 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Texts(CheckRecord(RecordKind::Controller, "c", c.result, Controller(pattern, c.write), pattern)),
                  c.problems);
    }
    GuardedRecord hmd;
    PrepareRecord(hmd, RecordKind::HMD, pattern);
    // The HMD record is the six doubles alone. The bytes behind them still hold the pattern and
    // must not be reported as fields left unzeroed.
    std::memset(hmd.record(), 0, 48);
    EXPECT_TRUE(CheckRecord(RecordKind::HMD, "h", 1, hmd, pattern).empty()) << "48 bytes; nothing after is its own";
    EXPECT_EQ(CheckResult(2),
              "result 2: a driver answers only 0 (present) or 1 (absent); return AURX_OK or "
              "AURX_NO_DEVICE");
    EXPECT_EQ(CheckResult(-1),
              "result -1: a driver answers only 0 (present) or 1 (absent); return AURX_OK or "
              "AURX_NO_DEVICE");
    EXPECT_EQ(ExceptionText(0xC0000005u), "0xC0000005 (access violation: it used memory it does not own)");
    EXPECT_EQ(ExceptionText(0xE06D7363u), "0xE06D7363") << "no name, the code alone";
    EXPECT_TRUE(IsCrashCode(0xC00000FDu));
    EXPECT_FALSE(IsCrashCode(3));
    // An empty text means that the result is allowed.
    EXPECT_EQ(CheckResult(1), "");
}

// Fake's controllers answer 1 with their records filled, as it is meant to:
// a note for Fake in either build, a fault for every other driver and for
// every other finding on Fake.
TEST(Contract, OnlyFakesFilledControllersAreAKnownTrait)
{
    // The texts are cut short, so the trait has to be recognised by its fault and subject and not
    // by the full message.
    const Finding filled = {Fault::NotZeroed, "first controller", "first controller: result 1 but ..."};
    const Finding second = {Fault::NotZeroed, "second controller", "second controller: result 1 but ..."};
    EXPECT_TRUE(IsKnownTrait("Fake.dll", filled));
    // The folder and the case do not matter, and the 32-bit build's name counts as well.
    EXPECT_TRUE(IsKnownTrait("C:\\Aurivex\\x64\\fake32.DLL", second));
    EXPECT_FALSE(IsKnownTrait("BrokenNoZero.dll", filled));
    // Ends in the same letters as Fake.dll, so comparing only the end of the path would excuse the
    // wrong driver.
    EXPECT_FALSE(IsKnownTrait("NotFake.dll", filled));
    // Right file and fault, wrong subject; the next line has the right subject and another fault.
    // All three must agree.
    EXPECT_FALSE(IsKnownTrait("Fake.dll", {Fault::NotZeroed, "HMD", "HMD: result 1 but ..."}));
    EXPECT_FALSE(IsKnownTrait("Fake.dll", {Fault::WroteGap, "first controller", "first controller: wrote the gap"}));
}

// A table of the program's shape: a default, a command with options, one
// with a range of arguments.
const CommandInfo kStatus = {"status", 0, 0, "", "status takes no arguments", false, false, "[status]", nullptr};
// Takes one or two arguments, and both --force and --machine. The flags are positional, so a
// member added to CommandInfo in between would shift their meaning.
const CommandInfo kSetDriver = {"set-driver",
                                1,
                                2,
                                "set-driver needs the driver",
                                "set-driver takes two at most",
                                false,
                                true,
                                "set-driver FOLDER FILE",
                                nullptr,
                                false,
                                true};
// The only command here that takes --frames; it has no --force, which the rejected rows rely on.
const CommandInfo kWatch = {"watch", 0, 0, "", "watch takes no path", true, false, "watch", nullptr};
const CommandInfo* const kTable[] = {&kStatus, &kSetDriver, &kWatch};

TEST(CommandLine, ParsesCommandsAndRejectsBadInput)
{
    const struct {
        std::vector<std::string> args;
        bool ok;
        const CommandInfo* info;
        // Holds the expected error when ok is false, and otherwise the first argument. If it is
        // empty on success, the arguments are not checked.
        std::string errorOrFirstArg;
        long frames;
        bool force;
    } cases[] = {
        {{}, true, &kStatus, "", 0, false},
        {{"status"}, true, &kStatus, "", 0, false},
        {{"STATUS"}, true, &kStatus, "", 0, false},
        {{"Set-Driver", "X.dll"}, true, &kSetDriver, "X.dll", 0, false},
        {{"/?"}, true, nullptr, "", 0, false},
        {{"Help"}, true, nullptr, "", 0, false},
        {{"set-driver", "C:\\D\\", "Sample.dll"}, true, &kSetDriver, "C:\\D\\", 0, false},
        {{"set-driver", "--force", "C:\\D\\Sample.dll"}, true, &kSetDriver, "C:\\D\\Sample.dll", 0, true},
        {{"watch", "--frames", "30"}, true, &kWatch, "", 30, false},
        {{"statu"}, false, nullptr, "Unknown command \"statu\". Commands: status, set-driver, watch, help.", 0, false},
        {{"set-driver"}, false, nullptr, "set-driver needs the driver", 0, false},
        {{"set-driver", "a", "b", "c"}, false, nullptr, "set-driver takes two at most", 0, false},
        {{"watch", "C:\\"}, false, nullptr, "watch takes no path", 0, false},
        {{"help", "me"}, false, nullptr, "help takes no arguments.", 0, false},
        {{"watch", "--force"}, false, nullptr, "Unknown option \"--force\" for watch.", 0, false},
        {{"watch", "--frames"},
         false,
         nullptr,
         "--frames needs a number of frames, for example: watch --frames 30",
         0,
         false},
        {{"watch", "--frames", "3x"},
         false,
         nullptr,
         "--frames needs a whole number from 1 to 1000000, not \"3x\"",
         0,
         false},
        {{"watch", "--frames", "-1"},
         false,
         nullptr,
         "--frames needs a whole number from 1 to 1000000, not \"-1\"",
         0,
         false},
        {{"status", "--all"}, false, nullptr, "Unknown option \"--all\" for status.", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        Command command;
        std::string error;
        ASSERT_EQ(ParseCommand(c.args, kTable, 3, &command, &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_EQ(error, c.errorOrFirstArg);
            // After a failure only the error is checked; the command's contents are not relied on.
            continue;
        }
        EXPECT_EQ(command.info, c.info);
        EXPECT_EQ(command.frames, c.frames);
        EXPECT_EQ(command.force, c.force);
        // at() throws on an empty list, which fails the test instead of reading past the end.
        if (!c.errorOrFirstArg.empty())
            EXPECT_EQ(command.args.at(0), c.errorOrFirstArg);
    }
    const std::string usage = Usage("Aurxconf", kTable, 3);
    EXPECT_NE(usage.find("  Aurxconf set-driver FOLDER FILE\n"), std::string::npos) << usage;
    EXPECT_NE(usage.find("\nset-driver take --machine: "), std::string::npos) << usage;

    // --machine only where a command offers it.
    Command command;
    std::string error;
    // The option comes after the path and must still be recognised, and taken out of the
    // arguments.
    ASSERT_TRUE(ParseCommand({"set-driver", "X.dll", "--machine"}, kTable, 3, &command, &error)) << error;
    EXPECT_TRUE(command.machine);
    EXPECT_EQ(command.args, std::vector<std::string>{"X.dll"});
    // The same Command is parsed into again while its machine flag is still true, so ParseCommand
    // has to reset it and not merely set it.
    ASSERT_TRUE(ParseCommand({"set-driver", "X.dll"}, kTable, 3, &command, &error));
    EXPECT_FALSE(command.machine);
    EXPECT_FALSE(ParseCommand({"watch", "--machine"}, kTable, 3, &command, &error));
    EXPECT_EQ(error, "Unknown option \"--machine\" for watch.");
}

// Empty fields keep their tabs: the second row ends in two of them, so a line has exactly three
// whatever is in it. Splitting relies on that number.
TEST(MachineLines, FourTabSeparatedFieldsThatSplitBackExactly)
{
    const struct {
        MachineLine line;
        std::string text;
    } cases[] = {
        {{"Fail", "load", "C:\\D\\A b.dll", "DllMain did not return"},
         "Fail\tload\tC:\\D\\A b.dll\tDllMain did not return"},
        {{"Stored", "result", "", ""}, "Stored\tresult\t\t"},
        // A tab or line break inside a field would split it; each becomes a space.
        {{"Problem", "udp", "", "a\tb\r\nc"}, "Problem\tudp\t\ta b  c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatMachineLine(c.line), c.text);
        MachineLine back;
        // The line is parsed with a Windows line ending, which must not become part of the last
        // field.
        ASSERT_TRUE(ParseMachineLine(c.text + "\r\n", &back));
        EXPECT_EQ(back.outcome, c.line.outcome);
        EXPECT_EQ(back.subject, c.line.subject);
        // Text is not compared: in the third row it comes back with spaces where the input had a
        // tab and a line break, CR and LF giving one each.
        EXPECT_EQ(back.file, c.line.file);
    }
    MachineLine line;
    // Too few tabs, one too many, and an empty outcome.
    for (const char* bad : {"", "Fail", "Fail\tload\tfile", "Fail\ta\tb\tc\td", "\tload\tfile\ttext"})
        EXPECT_FALSE(ParseMachineLine(bad, &line)) << bad;

    // Each outcome has its own name: a program tells them apart by it.
    std::set<std::string> names;
    for (int i = 0; i < aurx::kLoadOutcomeCount; ++i)
        names.insert(LoadOutcomeName(static_cast<aurx::LoadOutcome>(i)));
    // Runs up to and including UsageError, hence the + 1 below. A mark placed after it would go
    // unchecked.
    for (int i = 0; i <= static_cast<int>(Mark::UsageError); ++i)
        names.insert(MarkName(static_cast<Mark>(i)));
    EXPECT_EQ(names.size(), static_cast<size_t>(aurx::kLoadOutcomeCount) + static_cast<size_t>(Mark::UsageError) + 1);
    // The size alone would not show a single value named "Unknown", as that name would still be
    // unique.
    EXPECT_EQ(names.count("Unknown"), 0u);
    EXPECT_STREQ(LoadOutcomeName(aurx::LoadOutcome::WrongBitness), "WrongBitness");
}

TEST(PeImage, CountsBeyondTheFileMakeTheImageDamaged)
{
    // A loader that believed these would walk far past the file.
    PeLayout layout = DriverLayout(true);
    // At 4 bytes a name this table would take 8589934588 bytes.
    layout.claimedNames = 2147483647u;
    PeImage image = Read(BuildPe(layout));
    EXPECT_FALSE(image.valid);
    EXPECT_EQ(image.problem,
              "damaged export table (it claims 3 functions and 2147483647 names, more than the file holds)");
    // 1024 names of 4 bytes fill 4096, the size of the whole section, but the name table starts 52
    // bytes into it, after the 40-byte directory and three function entries. It would end 52 bytes
    // too far.
    layout.claimedNames = 0x400;  // would fit kMaxNames, not the section's bytes
    EXPECT_FALSE(Read(BuildPe(layout)).valid);
    // Starts from a new layout, which also clears the claimed count, so only the bad index can be
    // the cause. It is PE32 this time.
    layout = DriverLayout(false);
    // Three functions allow the indices 0 to 2.
    layout.exports[0].second = 7;  // a name's ordinal beyond the function table
    image = Read(BuildPe(layout));
    EXPECT_FALSE(image.valid);
    EXPECT_EQ(image.problem, "damaged export table (a name points past the function table)");
}

// Any numbered insert gets the same text. The digits are read as one number: %12 becomes "it", not
// "it2". %0, a percent sign before a letter and one at the end stay as they are.
TEST(Verdicts, SystemMessagesLoseTheirInserts)
{
    EXPECT_EQ(FillInserts("Bad EXE format for %1.", "X.dll"), "Bad EXE format for X.dll.");
    EXPECT_EQ(FillInserts("%1 is not a valid Win32 application", "X.dll"), "X.dll is not a valid Win32 application");
    EXPECT_EQ(FillInserts("%12 and %2, 100%", "it"), "it and it, 100%");
    EXPECT_EQ(FillInserts("%0 %a %", "it"), "%0 %a %");
}

TEST(CommandLine, MendsAQuotedFoldersTrailingBackslash)
{
    using V = std::vector<std::string>;
    // On a Windows command line a backslash before a quote makes the quote literal, so "C:\My
    // Drivers\" Sample.dll arrives as one argument with a quote inside. It is split there, and the
    // folder gets its backslash back.
    EXPECT_EQ(MendEscapedQuotes(V{"set-driver", "C:\\My Drivers\" Sample.dll"}),
              (V{"set-driver", "C:\\My Drivers\\", "Sample.dll"}));
    // With nothing behind the quote no empty argument may be added.
    EXPECT_EQ(MendEscapedQuotes(V{"list", "C:\\D\""}), (V{"list", "C:\\D\\"}));
    EXPECT_EQ(MendEscapedQuotes(V{"check", "C:\\a b\\X.dll"}), (V{"check", "C:\\a b\\X.dll"}));

    std::string folder, file;
    SplitPath("C:\\Drivers\\Sample.dll", &folder, &file);
    EXPECT_EQ(folder + "|" + file, "C:\\Drivers\\|Sample.dll");
    SplitPath("Sample.dll", &folder, &file);
    EXPECT_EQ(folder + "|" + file, "|Sample.dll");
    EXPECT_EQ(WithTrailingBackslash("C:\\Drivers"), "C:\\Drivers\\");
    // A backslash that is already there is not doubled.
    EXPECT_EQ(WithTrailingBackslash("C:\\Drivers\\"), "C:\\Drivers\\");
}

// The verdict is looked at first, then the type. Verdict 13 stands in two rows: with type 4 the
// type is at fault, with type 1 the string lacks its end. A verdict without wording of its own is
// reported by number, as 5 is.
TEST(Verdicts, OneLineForEachWayAValueIsRejected)
{
    const std::string fix = "run Aurxconf set-driver FOLDER FILE";
    struct Case {
        long verdict;
        // chars shows up only in the text for a value that is too long.
        std::uint32_t type, chars;
        std::string text;
    } cases[] = {
        {0, 1, 10, ""},
        {2, 0, 0, "Driver64 (read by x64 Aurx) is missing: run Aurxconf set-driver FOLDER FILE."},
        {234, 1, 300,
         "Driver64 (read by x64 Aurx) is too long (300 characters, at most 259 are read): use a shorter path, then "
         "run Aurxconf set-driver FOLDER FILE."},
        {13, 4, 0,
         "Driver64 (read by x64 Aurx) has the type REG_DWORD, but must be a string (REG_SZ): run Aurxconf "
         "set-driver FOLDER FILE."},
        {13, 1, 5, "Driver64 (read by x64 Aurx) is not a terminated string: run Aurxconf set-driver FOLDER FILE."},
        {5, 1, 0, "Driver64 (read by x64 Aurx) cannot be read (error 5): run Aurxconf set-driver FOLDER FILE."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueProblem("Driver64", c.verdict, c.type, c.chars, "x64 Aurx", fix), c.text);
    EXPECT_EQ(RegistryTypeName(11), "REG_QWORD");
    // A type without a known name falls back to its number, so the message still tells what was
    // found.
    EXPECT_EQ(RegistryTypeName(99), "type 99");
}

}  // namespace
