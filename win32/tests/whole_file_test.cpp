// The settings files' reader and replacer on Wine's real file system: what
// each outcome is, the cap, a writer that holds the file, and a replace that
// another program refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owners.h"
#include "program_folder.h"
#include "whole_file.h"

using namespace aurx::win32;

namespace {

// Gives each test an empty folder of its own beside the test program and removes it afterwards.
// Tests name files through Path, make them with Write and check through Files what is left.
class WholeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps two runs at the same time out of each other's folder.
        folder_ = ProgramFolder() + L"whole_file_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder_.c_str(), nullptr);
    }
    void TearDown() override
    {
        // The files go first, because RemoveDirectoryW refuses a folder that still holds
        // something. Files returns a finished list, so nothing is deleted while the search is
        // still open.
        for (const std::wstring& name : Files())
            DeleteFileW((folder_ + name).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    std::wstring Path(const wchar_t* name) const { return folder_ + name; }
    void Write(const std::wstring& path, const std::string& bytes)
    {
        // CREATE_ALWAYS empties a file that is already there, so its content is exactly bytes. The
        // handle closes on return; until then share mode 0 would keep every reader out.
        UniqueFile f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD n = 0;
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_TRUE(f && WriteFile(f.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    }
    std::vector<std::wstring> Files() const
    {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        UniqueFind find(FindFirstFileW((folder_ + L"*").c_str(), &data));
        if (!find)
            return names;
        do {
            // Drops "." and "..", which the search for * reports too, so that a test can compare
            // the list with exact names.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(data.cFileName);
        } while (FindNextFileW(find.Get(), &data));
        return names;
    }

    std::wstring folder_;
};

TEST_F(WholeFileTest, EachOutcomeAndTheCap)
{
    Write(Path(L"a.ini"), "[Main]\r\nSensX=4.5\r\n");
    Write(Path(L"empty.ini"), "");
    {
        // Just over the cap, without writing 16 MB.
        UniqueFile f(CreateFileW(Path(L"large.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        LARGE_INTEGER end;
        // One byte over, the smallest size that has to be refused. Moving the end of the file
        // gives it this size with no data written.
        end.QuadPart = static_cast<LONGLONG>(kWholeFileCap) + 1;
        ASSERT_TRUE(f && SetFilePointerEx(f.Get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(f.Get()));
    }
    const struct {
        const wchar_t* name;
        WholeFile::Outcome outcome;
        const char* bytes;
        DWORD error;  // checked when not 0
    } cases[] = {
        {L"a.ini", WholeFile::Outcome::Read, "[Main]\r\nSensX=4.5\r\n", 0},
        {L"empty.ini", WholeFile::Outcome::Read, "", 0},
        {L"missing.ini", WholeFile::Outcome::Missing, "", 0},
        {L"no folder\\a.ini", WholeFile::Outcome::Missing, "", 0},
        {L"large.ini", WholeFile::Outcome::Failed, "", ERROR_FILE_TOO_LARGE},
    };
    for (const auto& c : cases) {
        // No writer holds these files, so both ways of sharing must give the same result. An empty
        // file and a missing one both have no bytes; only the outcome tells them apart.
        for (const Sharing sharing : {Sharing::NotWithWriters, Sharing::WithWriters}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(sharing)));
            const WholeFile f = ReadWholeFile(Path(c.name), sharing);
            EXPECT_EQ(f.outcome, c.outcome);
            EXPECT_EQ(f.bytes, c.bytes);
            if (c.error) {
                EXPECT_EQ(f.error, c.error);
            }
        }
    }
}

TEST_F(WholeFileTest, AWriterHoldingConfigIniMakesItsReadBusyButNotAProfilesRead)
{
    const std::wstring path = Path(L"held.ini");
    Write(path, "[Main]\n");
    // The writer itself shares reading and writing, so it refuses nobody. What decides below is
    // whether the reader's own share mode tolerates a handle that is open for writing.
    UniqueFile writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(writer);
    EXPECT_EQ(ReadWholeFile(path, Sharing::NotWithWriters).outcome, WholeFile::Outcome::Busy);
    EXPECT_EQ(ReadWholeFile(path, Sharing::WithWriters).bytes, "[Main]\n");
    // Once the writer has closed, the same call that was Busy succeeds: the outcome belongs to the
    // open handle, not to the file.
    writer.Reset();
    EXPECT_EQ(ReadWholeFile(path, Sharing::NotWithWriters).bytes, "[Main]\n");
}

TEST_F(WholeFileTest, AReplaceIsWholeAndLeavesNothingBesideTheFile)
{
    const std::wstring path = Path(L"p.ini");
    // Made when missing, replaced when there.
    ASSERT_EQ(ReplaceWholeFile(path, "one"), 0u);
    EXPECT_EQ(ReadWholeFile(path, Sharing::WithWriters).bytes, "one");
    EXPECT_EQ(ReplaceWholeFile(path, "two"), 0u);
    EXPECT_EQ(ReadWholeFile(path, Sharing::WithWriters).bytes, "two");
    // A temporary file left behind by either replace would show up here as a second name.
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"p.ini"});

    // A program that forbids the replacement: the old file stays, whole.
    {
        // Shares reading only, neither writing nor deletion, so the file can be neither
        // overwritten nor renamed over while this handle is open.
        UniqueFile holder(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        EXPECT_NE(ReplaceWholeFile(path, "three"), 0u);
    }
    EXPECT_EQ(ReadWholeFile(path, Sharing::WithWriters).bytes, "two");
    // The refused replace has to clean up after itself as well: "three" may not remain under
    // another name.
    EXPECT_EQ(Files(), std::vector<std::wstring>{L"p.ini"});
    // A folder that is not there: an error, and nothing made.
    EXPECT_NE(ReplaceWholeFile(Path(L"no folder\\p.ini"), "x"), 0u);
}

}  // namespace
