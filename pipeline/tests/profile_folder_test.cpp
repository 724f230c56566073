// The profile folder and the folder watcher under Wine, in a private
// APPDATA: the folder is made by the first save, profiles are listed,
// loaded, renamed and removed by name, a broken file is reported and never
// half-read, and a change in a watched folder is noticed within 0.5 s.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "folder_watch_win.h"
#include "profile_folder_win.h"

using namespace aurx::pipeline;

namespace {

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

void WriteFile(const std::wstring& path, const std::string& text)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ::WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(f);
}

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

// A fresh APPDATA of this test's own.
class ProfileFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int serial;
        appData_ = std::wstring(temp) + L"aurx_appdata_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                   std::to_wstring(++serial);
        RemoveTree(appData_);
        ASSERT_TRUE(CreateDirectoryW(appData_.c_str(), nullptr));
        SetEnvironmentVariableW(L"APPDATA", appData_.c_str());
    }
    void TearDown() override { RemoveTree(appData_); }

    std::wstring appData_;
};

TEST_F(ProfileFolderTest, TheFirstSaveMakesTheFolderAndEveryNameOperationWorks)
{
    ProfileFolder folder;
    EXPECT_EQ(folder.Path(), appData_ + L"\\Aurivex\\Profiles");
    EXPECT_TRUE(folder.List().empty());
    Profile p;
    EXPECT_EQ(folder.Load("Default", p).result, StoreResult::NotFound);

    Profile flight;
    flight.games = {1001};
    flight[Axis::Yaw].curve.count = 1;
    flight[Axis::Yaw].curve.points[0] = {30, 90};
    ASSERT_EQ(folder.Save("flight", flight), StoreResult::Ok);
    ASSERT_EQ(folder.Save("Default", Profile()), StoreResult::Ok);
    ASSERT_EQ(folder.Save("\xC3\xA9t\xC3\xA9", Profile()), StoreResult::Ok);  // UTF-8 names reach the file system
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"Default", "flight", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_NE(GetFileAttributesW((appData_ + L"\\Aurivex\\Profiles\\\u00e9t\u00e9.ini").c_str()),
              INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(folder.Load("flight", p).ok());
    EXPECT_TRUE(p == flight);

    // A change of case is a rename of its own file; another profile's name is taken.
    EXPECT_EQ(folder.Rename("flight", "Flight"), StoreResult::Ok);
    EXPECT_EQ(folder.Rename("Flight", "default"), StoreResult::AlreadyExists);
    EXPECT_EQ(folder.Rename("Racing", "Other"), StoreResult::NotFound);
    EXPECT_EQ(folder.Rename("Flight", "bad:name"), StoreResult::BadName);
    EXPECT_EQ(folder.Rename("Flight", "Planes"), StoreResult::Ok);
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"Default", "Planes", "\xC3\xA9t\xC3\xA9"}));
    EXPECT_EQ(folder.Remove("Planes"), StoreResult::Ok);
    EXPECT_EQ(folder.Remove("Planes"), StoreResult::NotFound);
    EXPECT_EQ(folder.Save("con", Profile()), StoreResult::BadName);
    EXPECT_EQ(folder.Save("..\\escape", Profile()), StoreResult::BadName);
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"Default", "\xC3\xA9t\xC3\xA9"}));
    // Nothing of the save's own is left behind.
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder.Path() + L"\\*.part").c_str(), &found);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE)
        FindClose(h);
}

TEST_F(ProfileFolderTest, ABrokenFileIsReportedWithItsLineAndTheOthersStillLoad)
{
    ProfileFolder folder;
    Profile racing;
    racing.programs = {"ac.exe"};
    ASSERT_EQ(folder.Save("Racing", racing), StoreResult::Ok);
    ASSERT_EQ(folder.Save("Default", Profile()), StoreResult::Ok);
    WriteFile(folder.FileOf("Broken"), "[Profile]\r\nGames = 12\r\n[Yaw]\r\nCurve = 10 5, 5 9\r\n");
    WriteFile(folder.FileOf("Empty"), "");

    Profile p = racing;
    LoadResult r = folder.Load("Broken", p);
    EXPECT_EQ(r.result, StoreResult::ParseFailed);
    EXPECT_EQ(r.parse.error, ProfileError::CurveInputsNotIncreasing);
    EXPECT_EQ(r.parse.line, 4);
    EXPECT_TRUE(p == racing);  // nothing of the broken file

    std::vector<LoadProblem> problems;
    std::vector<NamedProfile> all = folder.LoadAll(&problems);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Default");
    EXPECT_EQ(all[1].name, "Racing");
    EXPECT_TRUE(all[1].profile == racing);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].name, "Broken");
    EXPECT_EQ(problems[1].name, "Empty");
    EXPECT_EQ(problems[1].load.parse.error, ProfileError::Empty);
    EXPECT_EQ(MatchProfile(all, 0, "C:\\Games\\AC.exe"), 1u);
    EXPECT_EQ(MatchProfile(all, 0, "notepad.exe"), 0u);
}

// Calls Due as a program's loop would, every few milliseconds, until it
// answers true or seconds pass; answers how long it took, or -1.
double SecondsUntilDue(FolderWatch& watch, double seconds)
{
    double start = Now();
    for (int i = 0; i < 100000; ++i) {
        double now = Now();
        if (watch.Due(now))
            return now - start;
        if (now - start > seconds)
            break;
        Sleep(2);
    }
    return -1;
}

TEST_F(ProfileFolderTest, AWatchedFolderSaysWhenToReadItsFilesAgain)
{
    std::wstring folder = appData_ + L"\\watched";
    FolderWatch early(folder);  // made before the folder exists
    EXPECT_FALSE(early.Watching());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.Watching());
    EXPECT_FALSE(watch.Due(Now()));

    // A new file, then a change to it: each noticed within half a second.
    WriteFile(folder + L"\\Config.ini", "[Main]\r\nSensX=4.5\r\n");
    double took = SecondsUntilDue(watch, 5);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 0.5);
    watch.Read(Now(), true);
    WriteFile(folder + L"\\Config.ini", "[Main]\r\nSensX=6\r\n");
    took = SecondsUntilDue(watch, 5);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 0.5);

    // A read that failed is tried again without a further change.
    watch.Read(Now(), false);
    took = SecondsUntilDue(watch, 5);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 0.5);
    watch.Read(Now(), true);

    // The watcher made before the folder existed finds it (within its
    // once-a-second look) and says to read what is there.
    took = SecondsUntilDue(early, 5);
    EXPECT_GE(took, 0);
    EXPECT_TRUE(early.Watching());
}

}  // namespace
