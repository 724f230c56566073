// The Windows helpers under Wine: the child runner's time limit, pipes and
// exit codes, the owners' idea of "none" per handle kind, text and files.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "encoding.h"
#include "image_bytes.h"
#include "owners.h"
#include "proc_address.h"
#include "program_folder.h"
#include "shared_mapping.h"
#include "wine_test.h"

using namespace aurx::win32;

namespace {

// Options for child_helper.exe, which has to lie in the same folder as this test program. The
// first word of arguments picks the helper's mode.
ChildOptions Helper(const std::wstring& arguments)
{
    ChildOptions o;
    o.program = ProgramFolder() + L"child_helper.exe";
    o.arguments = arguments;
    return o;
}

// Asks the system whether the handle value is valid. Windows reuses the values of closed handles,
// so a check for "closed" must come before anything else opens a handle.
bool HandleIsOpen(HANDLE h)
{
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

TEST(Win32ChildRun, GivesTheExitCodeAndEveryByteItWrote)
{
    // 0xC0000005 is over the range of a signed int and must come back unchanged. "to stderr" shows
    // that both output streams end up in output. The flood writes 1000000 / 1000 = 1000 blocks of
    // 1000 bytes with no line end, so no newline translation alters the count, and then exits with
    // 7.
    const struct {
        const wchar_t* arguments;
        DWORD exitCode;
        size_t outputBytes;    // 0: not checked
        const char* contains;  // or null
    } cases[] = {
        {L"exit 0", 0, 0, nullptr},      {L"exit 3", 3, 0, nullptr},      {L"exit 0xC0000005", 0xC0000005u, 0, nullptr},
        {L"print hello", 0, 0, "hello"}, {L"print x", 0, 0, "to stderr"}, {L"flood 1000000", 7, 1000000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8FromWide(c.arguments));
        const ChildRun run = RunChild(Helper(c.arguments), 20000);
        // Stops at another outcome, since the exit code means something only for a child that
        // finished.
        ASSERT_EQ(run.outcome, ChildRun::Outcome::Finished) << run.error;
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.outputBytes) {
            EXPECT_EQ(run.output.size(), c.outputBytes);
        }
        if (c.contains) {
            EXPECT_NE(run.output.find(c.contains), std::string::npos) << run.output;
        }
    }
}

TEST(Win32ConsoleStop, TheFirstCtrlCAsksTheSecondEnds)
{
    ChildOptions o = Helper(L"ctrl-c");
    // The helper waits up to 1000 * 10 ms for the first request and then 10 s for the second
    // Ctrl+C to end it, about 20 s together. The limit of 30 s lies above that, so a failure shows
    // as the helper's own exit code 4 or 6 and not as a timeout.
    const ChildRun run = RunChild(o, 30000);
    ASSERT_EQ(run.outcome, ChildRun::Outcome::Finished) << run.error;
    EXPECT_NE(run.output.find("stop requested"), std::string::npos) << run.output;
    // Ended by the default handler (Windows: STATUS_CONTROL_C_EXIT, Wine: 0),
    // not after its ten seconds' wait.
    EXPECT_NE(run.exitCode, 6u) << run.output;
}

TEST(Win32SharedMapping, CreatedOnceOpenedByNameAndNeverLargerThanItIs)
{
    // The process id keeps runs at the same time apart; a mapping of another run would make
    // Existed true for the first Create.
    const std::wstring name = L"Local\\AurivexTest.Mapping." + std::to_wstring(GetCurrentProcessId());
    SharedMapping missing;
    EXPECT_EQ(missing.Open(name.c_str(), 64, SharedMapping::Access::Read), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(missing);

    // All four use the one name. larger asks for 1 << 20 = 1048576 bytes, far beyond the page to
    // which a mapping of 64 bytes is rounded up; a request that still fits in that page would be
    // granted.
    SharedMapping first, second, reader, larger;
    ASSERT_EQ(first.Create(name.c_str(), 64), 0u);
    EXPECT_FALSE(first.Existed());
    ASSERT_EQ(second.Create(name.c_str(), 64), 0u);
    EXPECT_TRUE(second.Existed());
    // Written through one view and read through the other: both show the same memory, not copies.
    first.As<char>()[10] = 'x';
    EXPECT_EQ(second.As<char>()[10], 'x');
    ASSERT_EQ(reader.Open(name.c_str(), 64, SharedMapping::Access::Read), 0u);
    EXPECT_EQ(reader.As<const char>()[10], 'x');
    // A block of another build, smaller than ours: refused, nothing held.
    EXPECT_NE(larger.Open(name.c_str(), 1 << 20, SharedMapping::Access::ReadWrite), 0u);
    EXPECT_FALSE(larger);
    EXPECT_EQ(larger.View(), nullptr);

    // Gone with its last owner.
    first.Close();
    second.Close();
    reader.Close();
    // The name lives as long as any handle or view of the mapping. This Open would therefore also
    // succeed if the refused larger had kept its handle.
    EXPECT_EQ(missing.Open(name.c_str(), 64, SharedMapping::Access::Read), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Win32ChildRun, EndsAChildAtTheLimitAndSaysSo)
{
    // Long enough for a busy machine to start the child and let it write.
    const ULONGLONG start = GetTickCount64();
    const ChildRun run = RunChild(Helper(L"hang"), 5000);
    EXPECT_EQ(run.outcome, ChildRun::Outcome::TimedOut);
    EXPECT_GE(GetTickCount64() - start, 5000u);
    // Reaching the limit must not throw away the output read so far. The helper flushes this line
    // before it sleeps, so it is in the pipe early.
    EXPECT_NE(run.output.find("hanging"), std::string::npos) << "what it wrote before the limit";

    // The same limit step by step: here the caller sets a time for each read and wait, and running
    // out of it leaves the child alive.
    ChildProcess child;
    ASSERT_EQ(child.Start(Helper(L"hang")), 0u);
    std::string line;
    ASSERT_EQ(child.ReadLine(&line, 20000), ChildWait::Line);
    // The line arrives without its line end.
    EXPECT_EQ(line, "hanging");
    // The child is silent but still holds its end of the pipe, so this is TimedOut and not Ended.
    EXPECT_EQ(child.ReadLine(&line, 100), ChildWait::TimedOut);
    EXPECT_FALSE(child.Wait(100));
    // 9 is none of the helper's own exit codes, so finding it below proves that Terminate ended
    // the child. The checks follow without a wait, so the child must be gone when Terminate
    // returns.
    child.Terminate(9);
    EXPECT_FALSE(child.Running());
    EXPECT_EQ(child.ExitCode(), 9u);
}

TEST(Win32ChildRun, AProgramThatIsNotThereIsNotStarted)
{
    ChildOptions o = Helper(L"exit 0");
    o.program = ProgramFolder() + L"no_such_program.exe";
    const ChildRun run = RunChild(o, 1000);
    EXPECT_EQ(run.outcome, ChildRun::Outcome::NotStarted);
    // The error has to be the one from the failed start, not one left by cleaning up after it.
    EXPECT_EQ(run.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Win32ChildProcess, TalksLineByLineOverItsPipes)
{
    ChildOptions o = Helper(L"echo");
    // The echo mode reads its standard input, so this child, unlike the others here, is started
    // with input.
    o.input = true;
    ChildProcess child;
    ASSERT_EQ(child.Start(o), 0u);
    EXPECT_TRUE(child.Running());
    EXPECT_NE(child.Pid(), 0u);
    std::string line;
    for (const char* word : {"one", "two"}) {
        // The newline completes the line for the helper's fgets. The helper flushes after each
        // answer; without that the answer would stay in its buffer and ReadLine would run into its
        // limit.
        ASSERT_TRUE(child.Write(std::string(word) + "\n"));
        ASSERT_EQ(child.ReadLine(&line, 20000), ChildWait::Line);
        EXPECT_EQ(line, std::string("got ") + word);
    }
    ASSERT_TRUE(child.Write("quit\n"));
    // On "quit" the helper leaves without an answer, so the read meets the end of the output
    // instead of a line.
    EXPECT_EQ(child.ReadLine(&line, 20000), ChildWait::Ended);
    EXPECT_TRUE(child.Wait(20000));
    EXPECT_EQ(child.ExitCode(), 5u);

    // Its input closed, it reads the end of the file.
    ASSERT_EQ(child.Start(o), 0u);
    // The same object has been started a second time after its first child ended. Closing the
    // input makes the helper's fgets return null, which leads to exit code 4 instead of 5.
    child.CloseInput();
    EXPECT_TRUE(child.Wait(20000));
    EXPECT_EQ(child.ExitCode(), 4u);
}

TEST(Win32ChildProcess, AChildStillRunningEndsWithItsOwner)
{
    HANDLE process = nullptr;
    {
        ChildProcess child;
        ASSERT_EQ(child.Start(Helper(L"hang")), 0u);
        // A handle of the test's own, so that the process can still be waited for when child and
        // its handles are gone. SYNCHRONIZE is all that a wait needs.
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), child.Process(), GetCurrentProcess(), &process, SYNCHRONIZE,
                                    FALSE, 0));
    }
    // The hang mode sleeps forever, so only the destructor of child can have ended it.
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    CloseHandle(process);
}

TEST(Win32Owners, EachKindKnowsItsOwnNone)
{
    // A file handle's none is INVALID_HANDLE_VALUE, a process handle's null.
    EXPECT_FALSE(UniqueFile(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UniqueFind(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UniqueHandle(nullptr));
    EXPECT_FALSE(UniqueFile(CreateFileW(L"Z:\\no\\such\\file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
    EXPECT_EQ(UniqueFile().Get(), INVALID_HANDLE_VALUE);

    const std::wstring self = ProgramFolder() + L"win32_tests.exe";
    UniqueFile file(CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    const HANDLE raw = file.Get();
    // A move hands the handle over and leaves the source at its none, so that only one of the two
    // closes it.
    UniqueFile moved(std::move(file));
    EXPECT_FALSE(file);
    EXPECT_EQ(moved.Get(), raw);
    EXPECT_TRUE(HandleIsOpen(raw));
    moved.Reset();
    EXPECT_FALSE(HandleIsOpen(raw));

    WIN32_FIND_DATAW found;
    UniqueFind find(FindFirstFileW((ProgramFolder() + L"*.exe").c_str(), &found));
    EXPECT_TRUE(find);
    // A search without a match returns INVALID_HANDLE_VALUE, not null; an owner that knew only
    // null would take it for a handle.
    UniqueFind none(FindFirstFileW((ProgramFolder() + L"*.no-such-extension").c_str(), &found));
    EXPECT_FALSE(none);

    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const HANDLE given = event.Release();
    EXPECT_FALSE(event);
    EXPECT_TRUE(HandleIsOpen(given)) << "released, not closed";
    // Put gives the address of the owner's own slot, as a function with a handle out parameter
    // needs it. What is written there belongs to the owner from then on.
    HANDLE* slot = event.Put();
    *slot = given;
    EXPECT_TRUE(event);
    event.Put();  // closes the one held
    EXPECT_FALSE(HandleIsOpen(given));
}

TEST(Win32Owners, DrawingObjectsAndMenusAreFreedOnceOutOfUse)
{
    // The off-screen DC holds its bitmap while drawing, and frees both: the
    // bitmap is deleted only once the DC's own is back in, or it would stay.
    const UniqueMemoryDc like(CreateCompatibleDC(nullptr));
    ASSERT_TRUE(like);
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    {
        BitmapDc back(like.Get(), 40, 30);
        ASSERT_TRUE(back);
        dc = back.Get();
        // The DC only lends this handle. It is kept raw to ask GetObjectType later, which returns
        // 0 for an object that has been deleted.
        bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
        BITMAP size = {};
        ASSERT_EQ(GetObjectW(bitmap, sizeof size, &size), static_cast<int>(sizeof size));
        EXPECT_EQ(size.bmWidth, 40);
        EXPECT_EQ(size.bmHeight, 30);
        EXPECT_TRUE(back.Create(like.Get(), 8, 8)) << "a new size in place of the old";
        EXPECT_EQ(GetObjectType(bitmap), 0u);
        // Both handles are fetched again, because those from before Create no longer describe what
        // back owns. The checks after the block must concern the second pair.
        bitmap = static_cast<HBITMAP>(GetCurrentObject(back.Get(), OBJ_BITMAP));
        dc = back.Get();
    }
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(GetObjectType(dc), 0u);

    HFONT raw = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
    UniqueFont font(raw);
    EXPECT_EQ(GetObjectType(raw), static_cast<DWORD>(OBJ_FONT));
    font.Reset();
    EXPECT_EQ(GetObjectType(raw), 0u);

    HMENU menu = nullptr;
    {
        // Destroyed at the end of the block; the raw copy in menu is there only to ask IsMenu
        // about it.
        const UniqueMenu owned(CreatePopupMenu());
        menu = owned.Get();
        EXPECT_TRUE(IsMenu(menu));
    }
    EXPECT_FALSE(IsMenu(menu));
}

TEST(Win32ProcAddress, GivesTheExportTypedOrNull)
{
    UniqueModule kernel(LoadLibraryW(L"kernel32.dll"));
    ASSERT_TRUE(kernel);
    // The type has to include WINAPI: on 32-bit x86 a call with the wrong convention would upset
    // the stack.
    auto tick = ProcAddress<ULONGLONG(WINAPI*)()>(kernel.Get(), "GetTickCount64");
    ASSERT_NE(tick, nullptr);
    EXPECT_GT(tick(), 0u);
    EXPECT_EQ(ProcAddress<void (*)()>(kernel.Get(), "NoSuchExport"), nullptr);
}

TEST(Win32Text, RoundTripsBetweenUtf8AndUtf16)
{
    // C3 A4 is U+00E4 and E4 B8 AD is U+4E2D, so two and three bytes become one UTF-16 unit each.
    // Written as escapes, the test does not depend on the encoding of the source.
    const std::string utf8 = "C:\\Tr\xC3\xA4ger\\\xE4\xB8\xAD.dll";  // Träger, 中
    const std::wstring wide = L"C:\\Tr\u00E4ger\\\u4E2D.dll";
    EXPECT_EQ(WideFromUtf8(utf8), wide);
    EXPECT_EQ(Utf8FromWide(wide), utf8);
    EXPECT_EQ(WideFromUtf8(""), L"");
    std::string ansi;
    EXPECT_TRUE(AnsiFromWide(L"Sample.dll", &ansi));
    EXPECT_EQ(ansi, "Sample.dll");
    EXPECT_EQ(Utf8FromAnsi(ansi), "Sample.dll");
    // Code page 1252 has no such character. Under others, such as 936 or 65001, the conversion
    // could rightly succeed, so the refusal is checked only here.
    if (GetACP() == 1252) {
        EXPECT_FALSE(AnsiFromWide(L"\u4E2D", &ansi)) << "no best-fit stand-in";
    }
}

TEST(Win32Files, ProgramFolderAndOneCapForImages)
{
    const std::wstring folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), L'\\');
    EXPECT_NE(GetFileAttributesW((folder + L"win32_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES);

    const FileBytes self = ReadImageBytes(folder + L"win32_tests.exe");
    EXPECT_EQ(self.error, 0u);
    ASSERT_GT(self.bytes.size(), 2u);
    // A Windows executable begins with the letters MZ.
    EXPECT_EQ(self.bytes[0], 'M');

    // A file larger than the cap: its first kImageReadCap bytes.
    const std::wstring big = folder + L"win32_big.bin";
    {
        UniqueFile f(CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(f);
        LARGE_INTEGER size;
        // 4096 bytes over the cap, so a read that ignored the cap would return a visibly larger
        // size. As no data is written, the big file costs little time.
        size.QuadPart = static_cast<LONGLONG>(kImageReadCap) + 4096;
        ASSERT_TRUE(SetFilePointerEx(f.Get(), size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(f.Get()));
    }
    EXPECT_EQ(ReadImageBytes(big).bytes.size(), kImageReadCap);
    DeleteFileW(big.c_str());
    EXPECT_EQ(ReadImageBytes(folder + L"no_such.dll").error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
