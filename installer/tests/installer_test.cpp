// The setup program end to end in this tree's Wine prefix: a silent install
// for the current user, the configuration it writes, a driver that Aurx
// loads from it, and a silent uninstall that takes back exactly that.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "encoding.h"
#include "proc_address.h"
#include "user_folders.h"
#include "wine_test.h"

namespace {

namespace fs = std::filesystem;
using aurx::test::FileBytes;
using aurx::test::HostDrivePath;
using aurx::test::InstallDir;
using aurx::test::KeyExists;
using aurx::test::KnownFolder;
using aurx::test::OpenVrPaths;

const wchar_t kConfigKey[] = L"Software\\Aurivex";
const wchar_t kRecordKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aurivex";

// A folder whose name the ANSI code page (1252 here) cannot spell.
std::wstring NonAnsiInstallDir()
{
    return InstallDir() + L"-\u03A9";
}

std::wstring MenuFolder()
{
    return KnownFolder(FOLDERID_Programs) + L"\\Aurivex";
}

// A REG_SZ value of the configuration key; nullopt when missing or of another type.
std::optional<std::wstring> ConfigString(const wchar_t* name)
{
    wchar_t buffer[1024];
    DWORD size = sizeof buffer, type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kConfigKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::wstring(buffer);
}

void SetConfigString(const wchar_t* name, const std::wstring& value)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, kConfigKey, name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

const wchar_t kFreeTrackKey[] = L"Software\\Freetrack\\FreetrackClient";

// The folder FreeTrack games load their client library from; nullopt when missing.
std::optional<std::wstring> FreeTrackPath()
{
    wchar_t buffer[1024];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, kFreeTrackKey, L"Path", RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(buffer);
}

void SetFreeTrackPath(const std::optional<std::wstring>& value)
{
    if (!value) {
        RegDeleteKeyW(HKEY_CURRENT_USER, kFreeTrackKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Freetrack");
        return;
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, kFreeTrackKey, L"Path", REG_SZ, value->c_str(),
                    static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
}

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

// Result 0 from the installed Aurx means it found and loaded a driver that
// reports an HMD.
int32_t InstalledAurxReadsHMD()
{
    auto path = ConfigString(L"Library64");
    if (!path)
        return -1;
    HMODULE aurx = LoadLibraryW(path->c_str());
    if (!aurx)
        return -1;
    auto get = aurx::win32::ProcAddress<AurxGetHMDData>(aurx, "GetHMDData");
    HMDData hmd;
    int32_t result = get ? get(&hmd) : -1;
    FreeLibrary(aurx);
    return result;
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    // A failed earlier run must not decide this one.
    static void Clean()
    {
        aurx::test::DeleteConfig();
        SetFreeTrackPath(std::nullopt);
        RegDeleteTreeW(HKEY_CURRENT_USER, kRecordKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kRecordKey);
        std::error_code ignored;
        fs::remove_all(InstallDir(), ignored);
        fs::remove_all(NonAnsiInstallDir(), ignored);
        fs::remove_all(MenuFolder(), ignored);
        fs::remove(OpenVrPaths(), ignored);
        fs::remove(OpenVrPaths().parent_path(), ignored);  // only when empty
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Aurivex");
    }

    static aurx::test::RunResult Install(const std::wstring& options = L"")
    {
        return aurx::test::Run(Quoted(L"" AURX_INSTALLER_PATH) + L" /S" + options, 120000);
    }

    // With _?= the uninstaller runs in place and returns when it is done;
    // it cannot delete its own file then, which is all that may remain.
    static void Uninstall(const std::wstring& dir = InstallDir()) { Uninstall(dir, dir); }

    // started: the path the uninstaller is started by, which may be another
    // name of the install folder dir.
    static void Uninstall(const std::wstring& dir, const std::wstring& started)
    {
        auto run = aurx::test::Run(Quoted(started + L"\\Uninstall.exe") + L" /S _?=" + started, 60000);
        ASSERT_TRUE(run.finished);
        ASSERT_EQ(run.exitCode, 0u);
        ASSERT_FALSE(KeyExists(kRecordKey)) << "returned before it finished";
        std::vector<std::wstring> left;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(dir, ignored))
            left.push_back(entry.path().filename().wstring());
        EXPECT_EQ(left, std::vector<std::wstring>{L"Uninstall.exe"});
        fs::remove(dir + L"\\Uninstall.exe", ignored);
        fs::remove(dir, ignored);
    }

    // Both builds' settings program finds a driver that loads.
    static void ExpectStatusLoadable()
    {
#ifdef AURX_SETTINGS_PROGRAM
        for (const wchar_t* arch : {L"x64", L"x86"}) {
            auto status =
                aurx::test::Run(Quoted(InstallDir() + L"\\" + arch + L"\\" AURX_SETTINGS_PROGRAM) + L" status", 30000);
            ASSERT_TRUE(status.finished);
            EXPECT_EQ(status.exitCode, 0u) << fs::path(arch).string() << "\n" << status.out;
        }
#endif
    }
};

TEST_F(Installer, SilentInstallConfiguresEmulationAndUninstallLeavesNothing)
{
    auto run = Install();
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0u) << run.out;

    const std::wstring dir = InstallDir();
    EXPECT_EQ(ConfigString(L"Drivers"), dir + L"\\x64\\");
    EXPECT_EQ(ConfigString(L"Driver64"), L"Emulation.dll");
    EXPECT_EQ(ConfigString(L"Library64"), dir + L"\\x64\\Aurx.dll");
    EXPECT_EQ(ConfigString(L"Library"), dir + L"\\x86\\Aurx.dll");
    EXPECT_EQ(ConfigString(L"Driver"), L"Emulation32.dll");
    for (const wchar_t* file :
         {L"x64\\Aurx.dll", L"x64\\Emulation.dll", L"x64\\Emulation32.dll", L"x64\\Sample32.dll", L"x64\\Fake32.dll",
          L"x86\\Aurx.dll", L"include\\aurx.h", L"include\\driver.def", L"lib\\x64\\libAurx.dll.a",
          L"lib\\x86\\libAurx.dll.a", L"examples\\CMakeLists.txt", L"examples\\linked.c",
          L"FreeTrack\\FreeTrackClient64.dll", L"FreeTrack\\FreeTrackClient.dll"})
        EXPECT_TRUE(fs::exists(dir + L"\\" + file)) << fs::path(file).string();
    // Each program has its settings file beside it and its Start-menu entry.
    for (const wchar_t* arch : {L"x64", L"x86"}) {
        if (fs::exists(dir + L"\\" + arch + L"\\Cursorlook.exe")) {
            EXPECT_TRUE(fs::exists(dir + L"\\" + arch + L"\\Config.ini")) << fs::path(arch).string();
        }
    }
    // The console settings tool has none when the window program is there:
    // the window is its entry.
    const bool window = fs::exists(dir + L"\\x64\\Aurivex.exe");
    for (const auto& entry : fs::directory_iterator(dir + L"\\x64")) {
        if (entry.path().extension() == L".exe") {
            const bool console = window && entry.path().stem() == L"Aurxconf";
            EXPECT_EQ(fs::exists(MenuFolder() + L"\\" + entry.path().stem().wstring() + L".lnk"), !console)
                << entry.path().filename().string();
        }
    }
    // The window's "start with Windows" entry goes with the uninstall.
    const wchar_t* const runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring startWindow = L"\"" + dir + L"\\x64\\Aurivex.exe\" /tray";
    if (window)
        RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Aurivex", REG_SZ, startWindow.c_str(),
                        static_cast<DWORD>((startWindow.size() + 1) * sizeof(wchar_t)));
    EXPECT_TRUE(fs::exists(MenuFolder() + L"\\Uninstall Aurivex.lnk"));

    EXPECT_EQ(FreeTrackPath(), dir + L"\\FreeTrack\\");
    ExpectStatusLoadable();
    EXPECT_EQ(InstalledAurxReadsHMD(), AURX_OK) << "Aurx did not load Emulation from the installed folder";

    Uninstall();
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(MenuFolder()));
    EXPECT_FALSE(KeyExists(kConfigKey)) << "the key held only what the installer wrote";
    EXPECT_FALSE(KeyExists(L"Software\\Freetrack"));
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, runKey, L"Aurivex", RRF_RT_ANY, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

// Values the installer did not write stay; values it replaced come back,
// also after a second install over the first.
TEST_F(Installer, ChosenDriverAndOtherValuesSurviveTheRoundTrip)
{
    SetConfigString(L"Driver", L"MyX86Driver.dll");
    SetConfigString(L"Drivers", L"C:\\Old\\");

    auto first = Install(L" /DRIVER=sample.DLL");
    ASSERT_EQ(first.exitCode, 0u) << first.out;
    EXPECT_EQ(ConfigString(L"Driver64"), L"Sample.dll");
    EXPECT_EQ(ConfigString(L"Driver"), L"Sample32.dll");
    EXPECT_EQ(ConfigString(L"Drivers"), InstallDir() + L"\\x64\\");
    ExpectStatusLoadable();

    // Installing again keeps the chosen driver and the user's settings, and
    // must not take its own values for the user's old ones.
    const fs::path settings = InstallDir() + L"\\x64\\Config.ini";
    const std::string tuned = "[Main]\r\nSensX=1.25\r\n";
    {
        std::ofstream(settings, std::ios::binary) << tuned;
    }
    auto second = Install();
    ASSERT_EQ(second.exitCode, 0u) << second.out;
    EXPECT_EQ(ConfigString(L"Driver64"), L"Sample.dll");
    EXPECT_EQ(ConfigString(L"Driver"), L"Sample32.dll");
    std::ifstream kept(settings, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), tuned);
    kept.close();

    Uninstall();
    EXPECT_FALSE(fs::exists(InstallDir()));
    EXPECT_EQ(ConfigString(L"Driver"), L"MyX86Driver.dll");
    EXPECT_EQ(ConfigString(L"Drivers"), L"C:\\Old\\");
    for (const wchar_t* name : {L"Driver64", L"Library64", L"Library"})
        EXPECT_FALSE(ConfigString(name)) << fs::path(name).string();
}

// Every driver on the page has an x86 build beside it, XInput, Orbsense and
// Udp too: both values name it, and the uninstaller gives back the user's
// own x86 value.
TEST_F(Installer, EveryDriverSetsTheX86BuildToo)
{
    SetConfigString(L"Driver", L"MyX86Driver.dll");
    for (const wchar_t* name : {L"XInput", L"Orbsense", L"Udp"}) {
        const std::wstring driver = name;
        SCOPED_TRACE(fs::path(driver).string());
        auto run = Install(L" /DRIVER=" + driver);
        ASSERT_EQ(run.exitCode, 0u) << run.out;
        EXPECT_EQ(ConfigString(L"Driver64"), driver + L".dll");
        EXPECT_EQ(ConfigString(L"Driver"), driver + L"32.dll");
        EXPECT_TRUE(fs::exists(InstallDir() + L"\\x64\\" + driver + L"32.dll"));
    }
    Uninstall();
    EXPECT_EQ(ConfigString(L"Driver"), L"MyX86Driver.dll");
    EXPECT_FALSE(ConfigString(L"Driver64"));
}

// Aurx reads Drivers through the ANSI interface; the long name would not
// survive it, the short name does.
TEST_F(Installer, FolderOutsideTheAnsiCodePageIsWrittenByItsShortName)
{
    const std::wstring dir = NonAnsiInstallDir();
    auto run = Install(L" /D=" + dir);  // /D= comes last, unquoted
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    ASSERT_TRUE(fs::exists(dir + L"\\x64\\Aurx.dll"));

    auto drivers = ConfigString(L"Drivers");
    ASSERT_TRUE(drivers);
    EXPECT_EQ(drivers->find(L'\u03A9'), std::wstring::npos);
    EXPECT_EQ(drivers->back(), L'\\');
    // As Aurx tests it: through the ANSI code page.
    char narrow[MAX_PATH];
    ASSERT_GT(
        WideCharToMultiByte(CP_ACP, 0, (*drivers + L"Emulation.dll").c_str(), -1, narrow, MAX_PATH, nullptr, nullptr),
        0);
    EXPECT_NE(GetFileAttributesA(narrow), INVALID_FILE_ATTRIBUTES) << narrow;
    EXPECT_EQ(ConfigString(L"Library64"), dir + L"\\x64\\Aurx.dll") << "read through UTF-16: the long name";
    EXPECT_EQ(InstalledAurxReadsHMD(), AURX_OK);

    Uninstall(dir);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(KeyExists(kConfigKey));
}

// Games load the FreeTrack client from Path: the installer takes it only
// when no other tracker has it, and the uninstaller gives back what was there.
TEST_F(Installer, FreeTrackPathIsTakenOnlyWhenFreeAndGivenBack)
{
    const std::wstring ours = InstallDir() + L"\\FreeTrack\\";
    struct Case {
        const char* name;
        std::optional<std::wstring> before, installed;
        bool takeOverAfter;  // another tracker takes Path while installed
    } cases[] = {
        {"absent", std::nullopt, ours, false},
        {"empty, as opentrack leaves it with its FreeTrack output off", L"", ours, false},
        {"another tracker's", L"C:\\Program Files (x86)\\opentrack\\modules\\",
         L"C:\\Program Files (x86)\\opentrack\\modules\\", false},
        {"ours, then another tracker's", std::nullopt, ours, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFreeTrackPath(c.before);
        auto run = Install();
        ASSERT_EQ(run.exitCode, 0u) << run.out;
        EXPECT_EQ(FreeTrackPath(), c.installed);
        if (c.installed == ours) {
            // Installing again must not take its own folder for the old value.
            ASSERT_EQ(Install().exitCode, 0u);
            EXPECT_EQ(FreeTrackPath(), ours);
        }
        const std::wstring later = L"D:\\Trackers\\other\\";
        if (c.takeOverAfter)
            SetFreeTrackPath(later);
        Uninstall();
        EXPECT_EQ(FreeTrackPath(), c.takeOverAfter ? std::optional<std::wstring>(later) : c.before);
        Clean();
    }
}

TEST_F(Installer, UnknownDriverEndsSilentInstallBeforeWritingAnything)
{
    auto run = Install(L" /DRIVER=Nope");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_NE(run.out.find("There is no driver \"Nope\" in this installer. Drivers: "), std::string::npos) << run.out;
    EXPECT_FALSE(KeyExists(kConfigKey));
    EXPECT_FALSE(KeyExists(kRecordKey));
    EXPECT_FALSE(fs::exists(InstallDir()));
}

// The SteamVR driver is registered when asked (/STEAMVR=1), stays so over
// a later install, and the uninstaller takes exactly its entry out again:
// the user's other driver and every other byte of the file stay.
TEST_F(Installer, SteamVRDriverIsRegisteredOnRequestAndTakenOutOnUninstall)
{
    const std::string vrpath =
        "{\r\n\t\"config\" : \r\n\t[\r\n\t\t\"C:\\\\Steam\\\\config\"\r\n\t],\r\n"
        "\t\"external_drivers\" : \r\n\t[\r\n\t\t\"D:\\\\Trackers\\\\other\"\r\n\t],\r\n"
        "\t\"jsonid\" : \"vrpathreg\",\r\n\t\"version\" : 1\r\n}\r\n";
    fs::create_directories(OpenVrPaths().parent_path());
    std::ofstream(OpenVrPaths(), std::ios::binary) << vrpath;

    // Not asked: the file stays as it is.
    ASSERT_EQ(Install().exitCode, 0u);
    const std::wstring folder = InstallDir() + L"\\SteamVR\\aurivex";
    if (!fs::exists(folder + L"\\driver.vrdrivermanifest")) {
        Uninstall();
        GTEST_SKIP() << "this installer ships no SteamVR driver";
    }
    EXPECT_EQ(FileBytes(OpenVrPaths()), vrpath);

    std::string entry;
    for (char c : aurx::win32::Utf8FromWide(folder))
        entry += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string registered =
        "{\r\n\t\"config\" : \r\n\t[\r\n\t\t\"C:\\\\Steam\\\\config\"\r\n\t],\r\n"
        "\t\"external_drivers\" : \r\n\t[\r\n\t\t\"D:\\\\Trackers\\\\other\",\r\n\t\t\"" +
        entry + "\"\r\n\t],\r\n\t\"jsonid\" : \"vrpathreg\",\r\n\t\"version\" : 1\r\n}\r\n";
    auto run = Install(L" /STEAMVR=1");
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    EXPECT_EQ(FileBytes(OpenVrPaths()), registered);
    auto again = Install();
    ASSERT_EQ(again.exitCode, 0u) << again.out;
    EXPECT_EQ(FileBytes(OpenVrPaths()), registered) << "kept, once";

    Uninstall();
    EXPECT_EQ(FileBytes(OpenVrPaths()), vrpath);

    // Asked, without SteamVR set up: installed, nothing registered, no file made.
    Clean();
    auto without = Install(L" /STEAMVR=1");
    EXPECT_EQ(without.exitCode, 0u) << without.out;
    EXPECT_FALSE(fs::exists(OpenVrPaths()));
    Uninstall();
}

// Started through another name of its folder (Wine's Z: drive here; a
// subst drive or a short name on Windows), the uninstaller still knows the
// entries that name its own folders: FreeTrack's Path, the window's start
// entry, SteamVR's driver list.
TEST_F(Installer, UninstallerStartedByAnotherNameOfItsFolderTakesBackItsEntries)
{
    fs::create_directories(OpenVrPaths().parent_path());
    const std::string vrpath = "{\n\t\"external_drivers\" : null,\n\t\"version\" : 1\n}\n";
    std::ofstream(OpenVrPaths(), std::ios::binary) << vrpath;
    auto run = Install(L" /STEAMVR=1");
    ASSERT_EQ(run.exitCode, 0u) << run.out;
    const std::wstring hostDir = HostDrivePath(InstallDir());  // of a folder that exists
    if (hostDir.empty()) {
        Uninstall();
        GTEST_SKIP() << "no second name for the folder outside Wine";
    }
    ASSERT_EQ(FreeTrackPath(), InstallDir() + L"\\FreeTrack\\");
    const wchar_t* const runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::wstring startWindow = L"\"" + InstallDir() + L"\\x64\\Aurivex.exe\" /tray";
    RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Aurivex", REG_SZ, startWindow.c_str(),
                    static_cast<DWORD>((startWindow.size() + 1) * sizeof(wchar_t)));

    Uninstall(InstallDir(), hostDir);
    EXPECT_FALSE(fs::exists(InstallDir()));
    EXPECT_FALSE(KeyExists(L"Software\\Freetrack")) << "Path still names the deleted folder";
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, runKey, L"Aurivex", RRF_RT_ANY, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FileBytes(OpenVrPaths()), vrpath);
}

}  // namespace
