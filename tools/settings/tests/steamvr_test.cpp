// Aurxconf steamvr against openvrpaths.vrpath files laid out as SteamVR
// writes them, each test with its own file (VR_PATHREG_OVERRIDE, which
// SteamVR honours too), its own driver folders and its own SteamVR folders.
#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "aurxconf_run.h"
#include "encoding.h"
#include "user_folders.h"

using aurx::win32::Utf8FromWide;
using namespace aurx::test;

namespace {

namespace fs = std::filesystem;

// A path as a JSON string's text: backslashes escaped, the rest UTF-8.
std::string JsonPath(const fs::path& p)
{
    std::string out = "\"";
    for (char c : Utf8FromWide(p.wstring()))
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out + "\"";
}

void WriteBytes(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::wstring Quoted(const std::wstring& s)
{
    return L"\"" + s + L"\"";
}

struct SteamVR : ::testing::Test {
    fs::path root;

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::temp_directory_path() /
               (L"aurx-steamvr-" + std::to_wstring(GetCurrentProcessId()) + L"-" + WideFromAnsi(info->name()));
        std::error_code ignored;
        fs::remove_all(root, ignored);
        fs::create_directories(root / L"openvr");
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path File() const { return root / L"openvr" / L"openvrpaths.vrpath"; }

    // A driver folder as the build installs it: the manifest is what counts.
    fs::path DriverFolder(const fs::path& folder) const
    {
        WriteBytes(folder / L"driver.vrdrivermanifest",
                   "{\n\t\"alwaysActivate\": false,\n\t\"name\": \"aurivex\"\n}\n");
        return folder;
    }

    // As SteamVR writes the file, with its runtime and log folders here.
    std::string SteamVRFile(const std::string& drivers, bool crlf = false) const
    {
        const std::string eol = crlf ? "\r\n" : "\n";
        return "{" + eol + "\t\"config\" : " + eol + "\t[" + eol + "\t\t" + JsonPath(root / L"config") + eol + "\t]," +
               eol + "\t\"external_drivers\" : " + drivers + "," + eol + "\t\"jsonid\" : \"vrpathreg\"," + eol +
               "\t\"log\" : " + eol + "\t[" + eol + "\t\t" + JsonPath(root / L"logs") + eol + "\t]," + eol +
               "\t\"runtime\" : " + eol + "\t[" + eol + "\t\t" + JsonPath(root / L"SteamVR") + eol + "\t]," + eol +
               "\t\"version\" : 1" + eol + "}" + eol;
    }

    RunResult Conf(const std::wstring& args, const std::wstring& program = WideFromAnsi(BinPath("Aurxconf.exe"))) const
    {
        return aurx::test::Run(Quoted(program) + L" " + args, 30000, {L"VR_PATHREG_OVERRIDE=" + File().wstring()});
    }
};

// Only our entry comes and goes: the other driver, CRLF, tabs and every
// other byte stay, a second register adds nothing, and unregister gives the
// file back as it was. The folder's name is not ASCII and holds a space.
TEST_F(SteamVR, RegisterAddsOneEntryAndUnregisterGivesTheFileBack)
{
    const fs::path folder = DriverFolder(root / L"Zo\u00eb \u03a9" / L"aurivex");
    const std::string before = SteamVRFile("\r\n\t[\r\n\t\t\"D:\\\\Trackers\\\\other\"\r\n\t]", true);
    WriteBytes(File(), before);

    auto reg = Conf(L"steamvr register " + Quoted(folder.wstring()));
    ASSERT_EQ(reg.exitCode, 0u) << reg.out;
    EXPECT_NE(reg.out.find("Registered the SteamVR driver folder " + Utf8FromWide(folder.wstring())), std::string::npos)
        << reg.out;
    const std::string registered =
        SteamVRFile("\r\n\t[\r\n\t\t\"D:\\\\Trackers\\\\other\",\r\n\t\t" + JsonPath(folder) + "\r\n\t]", true);
    EXPECT_EQ(FileBytes(File()), registered);

    // The same folder written otherwise is the same entry.
    std::wstring otherwise = folder.wstring() + L"\\";
    for (wchar_t& c : otherwise)
        c = c == L'\\' ? L'/' : static_cast<wchar_t>(towupper(c));
    auto again = Conf(L"steamvr register " + Quoted(otherwise));
    EXPECT_EQ(again.exitCode, 0u) << again.out;
    EXPECT_NE(again.out.find("is registered already"), std::string::npos) << again.out;
    EXPECT_EQ(FileBytes(File()), registered);

    auto unreg = Conf(L"steamvr unregister " + Quoted(folder.wstring()));
    ASSERT_EQ(unreg.exitCode, 0u) << unreg.out;
    EXPECT_EQ(FileBytes(File()), before);
    auto none = Conf(L"steamvr unregister " + Quoted(folder.wstring()));
    EXPECT_EQ(none.exitCode, 0u);
    EXPECT_NE(none.out.find("is not registered"), std::string::npos) << none.out;
}

// Installed, Aurxconf registers the driver folder of its own install; status
// tells SteamVR's state, the registration and the driver's last log lines;
// unregister finds the entry also when started through another path of the
// same folder (Wine's Z: drive), as an uninstaller may be.
TEST_F(SteamVR, DefaultIsThisInstallsFolderAndStatusTellsItsState)
{
    const fs::path install = root / L"Aurivex";
    fs::create_directories(install / L"x64");
    fs::copy_file(BinPath("Aurxconf.exe"), install / L"x64" / L"Aurxconf.exe");
    const std::wstring program = (install / L"x64" / L"Aurxconf.exe").wstring();
    const fs::path folder = DriverFolder(install / L"SteamVR" / L"aurivex");
    fs::create_directories(root / L"SteamVR");
    std::string log;
    for (int i = 1; i <= 12; ++i)
        log += "Thu Dec 24 2026 10:00:00.0" + std::to_string(10 + i) + " - aurivex: Aurivex: line " +
               std::to_string(i) + "\r\nThu Dec 24 2026 10:00:01.000 - lighthouse: unrelated\r\n";
    WriteBytes(root / L"logs" / L"vrserver.txt", log);
    WriteBytes(File(), SteamVRFile("null"));

    auto before = Conf(L"steamvr status", program);
    EXPECT_EQ(before.exitCode, 1u) << before.out;
    EXPECT_NE(before.out.find("Aurivex driver: not registered"), std::string::npos) << before.out;

    auto reg = Conf(L"steamvr register", program);
    ASSERT_EQ(reg.exitCode, 0u) << reg.out;
    EXPECT_NE(FileBytes(File()).find("\"external_drivers\" : \n\t[\n\t\t" + JsonPath(folder) + "\n\t],"),
              std::string::npos)
        << FileBytes(File());

    auto status = Conf(L"steamvr status", program);
    EXPECT_EQ(status.exitCode, 0u) << status.out;
    for (const std::string& text :
         {"SteamVR: installed in " + Utf8FromWide((root / L"SteamVR").wstring()),
          "Aurivex driver: registered, " + Utf8FromWide(folder.wstring()) + ", driver \"aurivex\".",
          std::string("Aurivex: line 3\n"), std::string("Aurivex: line 12\n")})
        EXPECT_NE(status.out.find(text), std::string::npos) << text << "\n" << status.out;
    EXPECT_EQ(status.out.find("line 2\n"), std::string::npos) << "the last ten lines only";
    EXPECT_EQ(status.out.find("unrelated"), std::string::npos);

    const std::wstring hostProgram = HostDrivePath(program);
    if (!hostProgram.empty()) {
        auto unreg = Conf(L"steamvr unregister", hostProgram);
        EXPECT_EQ(unreg.exitCode, 0u) << unreg.out;
        EXPECT_EQ(FileBytes(File()), SteamVRFile("null")) << unreg.out;
        ASSERT_EQ(Conf(L"steamvr register", program).exitCode, 0u);
    }

    // A registration whose folder went away is reported with the fix.
    fs::remove_all(install / L"SteamVR");
    auto gone = Conf(L"steamvr status", program);
    EXPECT_EQ(gone.exitCode, 1u);
    EXPECT_NE(gone.out.find("but the folder does not exist (Aurxconf steamvr unregister"), std::string::npos)
        << gone.out;
}

// What SteamVR could not use, or a file it could not read, is refused with
// the reason, and the file stays as it was (or absent).
TEST_F(SteamVR, RefusalsWriteNothing)
{
    const fs::path folder = DriverFolder(root / L"drivers" / L"aurivex");
    fs::create_directories(root / L"empty" / L"aurivex");
    const struct {
        const char* name;
        const char* file;  // nullptr: no file
        std::wstring args;
        const char* message;
    } cases[] = {
        {"no file", nullptr, L"register " + Quoted(folder.wstring()), "Error: SteamVR is not set up for this user"},
        {"not JSON", "{\n\t\"external_drivers\" : [\n", L"register " + Quoted(folder.wstring()),
         "is damaged: it is not valid JSON. Nothing was written."},
        {"not JSON, unregister", "{\"version\" : 1,}", L"unregister " + Quoted(folder.wstring()),
         "is damaged: it is not valid JSON. Nothing was written."},
        {"not an object", "[]", L"register " + Quoted(folder.wstring()), "is damaged: it is JSON, but not one object"},
        {"an entry that is no path", "{\"external_drivers\" : [{\"path\" : \"C:\\\\x\"}]}",
         L"register " + Quoted(folder.wstring()), "holds an entry that is not a folder path"},
        {"no such folder", "{}", L"register " + Quoted((root / L"nowhere").wstring()), "does not exist"},
        {"no manifest", "{}", L"register " + Quoted((root / L"empty" / L"aurivex").wstring()),
         "holds no driver.vrdrivermanifest"},
        {"no such subcommand", "{}", L"add", "steamvr add is no command"},
        {"status with a folder", "{}", L"status " + Quoted(folder.wstring()), "steamvr status takes no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(File(), ignored);
        if (c.file)
            WriteBytes(File(), c.file);
        auto run = Conf(L"steamvr " + c.args);
        EXPECT_EQ(run.exitCode, 2u) << run.out;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
        if (c.file)
            EXPECT_EQ(FileBytes(File()), c.file);
        else
            EXPECT_FALSE(fs::exists(File()));
    }
    std::error_code ignored;
    fs::remove(File(), ignored);
    auto nothing = Conf(L"steamvr unregister");
    EXPECT_EQ(nothing.exitCode, 0u) << nothing.out;
    EXPECT_NE(nothing.out.find("Nothing to do"), std::string::npos) << nothing.out;
    EXPECT_FALSE(fs::exists(File()));
}

// The new file replaces the old whole or not at all: when it cannot (here a
// program holds the file open and forbids its replacement), the old one
// stays and nothing is left beside it.
TEST_F(SteamVR, AFailedWriteLeavesTheFileAsItWas)
{
    const fs::path folder = DriverFolder(root / L"drivers" / L"aurivex");
    const std::string before = SteamVRFile("null");
    WriteBytes(File(), before);
    HANDLE held = CreateFileW(File().wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto run = Conf(L"steamvr register " + Quoted(folder.wstring()));
    CloseHandle(held);
    EXPECT_EQ(run.exitCode, 1u) << run.out;
    EXPECT_NE(run.out.find("Error: cannot write"), std::string::npos) << run.out;
    EXPECT_EQ(FileBytes(File()), before);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(root / L"openvr"))
        files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<fs::path>{L"openvrpaths.vrpath"});
}

TEST_F(SteamVR, RunningSteamVRIsToldToRestart)
{
    const fs::path folder = DriverFolder(root / L"drivers" / L"aurivex");
    WriteBytes(File(), SteamVRFile("null"));
    fs::create_directories(root / L"SteamVR");
    fs::copy_file(BinPath("steamvr_stand_in.exe"), root / L"vrserver.exe");
    Child server(Quoted((root / L"vrserver.exe").wstring()));
    ASSERT_TRUE(server.started());

    auto reg = Conf(L"steamvr register " + Quoted(folder.wstring()));
    EXPECT_EQ(reg.exitCode, 0u) << reg.out;
    EXPECT_NE(reg.out.find("SteamVR is running: quit SteamVR and start it again, so that it loads the driver."),
              std::string::npos)
        << reg.out;
    auto status = Conf(L"steamvr status");
    EXPECT_NE(status.out.find(", running."), std::string::npos) << status.out;
    server.Kill();
    server.Wait(10000);
}

}  // namespace
