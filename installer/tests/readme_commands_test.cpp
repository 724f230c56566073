// The commands for users of README.md and of the docs/ pages it links, run
// as a user runs them: a silent install with Fake chosen, then every line of
// every ```bat block, the README's first and then each page's, in order,
// through cmd in the folder the previous `cd /d` of that page left, while a
// native sender plays a webcam tracker on 127.0.0.1:4242 and SteamVR has run
// once.
// A command that keeps running (a publisher, Cursorlook) works when it is
// still running without an error once it has started; it is then ended.
#include <winsock2.h>
// after winsock2.h
#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "encoding.h"
#include "user_folders.h"
#include "wine_test.h"

namespace {

namespace fs = std::filesystem;
using aurx::test::InstallDir;
using aurx::test::KeyExists;
using aurx::test::KnownFolder;
using aurx::win32::Utf8FromWide;
using aurx::win32::WideFromUtf8;

const wchar_t kConfigKey[] = L"Software\\Aurivex";
const wchar_t kRecordKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Aurivex";
const wchar_t kFreeTrackKey[] = L"Software\\Freetrack";
const wchar_t kNaturalPointKey[] = L"Software\\NaturalPoint";
const wchar_t kNpClientKey[] = L"Software\\NaturalPoint\\NATURALPOINT\\NPClient Location";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

fs::path OpenVrFolder()
{
    return aurx::test::OpenVrPaths().parent_path();
}

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Every line of every ```bat block of one page, in its order.
std::vector<std::string> BatLines(const fs::path& page)
{
    std::ifstream in(page);
    std::vector<std::string> lines;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        const std::string t = Trim(line);
        if (!inBlock) {
            inBlock = t == "```bat";
            continue;
        }
        if (t.rfind("```", 0) == 0) {
            inBlock = false;
            continue;
        }
        if (!t.empty() && Lower(t).rfind("rem ", 0) != 0 && t.rfind("::", 0) != 0)
            lines.push_back(t);
    }
    return lines;
}

struct Page {
    std::string name;  // as the README links it
    std::vector<std::string> lines;
};

// The README, then each page of docs/ it links, in the order it first
// links them: a reader who follows the README meets them so.
std::vector<Page> Pages(const fs::path& readme)
{
    std::vector<Page> pages{{"README.md", BatLines(readme)}};
    std::ifstream in(readme);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> seen;
    const std::string marker = "](docs/";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const size_t start = at + 2;
        const size_t end = text.find_first_of("#)", start);
        if (end == std::string::npos)
            break;
        const std::string name = text.substr(start, end - start);
        if (name.size() < 3 || name.compare(name.size() - 3, 3, ".md") != 0 || !seen.insert(name).second)
            continue;
        const fs::path page = readme.parent_path() / fs::path(name).make_preferred();
        if (fs::is_regular_file(page))
            pages.push_back({name, BatLines(page)});
    }
    return pages;
}

// The words of a command line, quotes taken off.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line + " ") {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    return words;
}

// A command that runs until it is stopped: Cursorlook, and Aurxconf's
// freetrack, watch and send without a frame count.
bool KeepsRunning(const std::string& line)
{
    const std::vector<std::string> w = Words(Lower(line));
    if (w.empty())
        return false;
    const std::string program = fs::path(w[0]).stem().string();
    if (program == "cursorlook")
        return true;
    if (program != "aurxconf" || w.size() < 2)
        return false;
    for (const std::string& a : w)
        if (a == "--frames")
            return false;
    return w[1] == "freetrack" || w[1] == "watch" || w[1] == "send";
}

// What a failed command says, in Windows's words and in Wine's.
const char* FailureText(const std::string& out)
{
    for (const char* text : {"is not recognized", "Can't recognize", "Error:", "Unknown command"})
        if (out.find(text) != std::string::npos)
            return text;
    return nullptr;
}

std::map<DWORD, std::vector<DWORD>> ChildrenOfEachProcess()
{
    std::map<DWORD, std::vector<DWORD>> children;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE)
        return children;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
        if (entry.th32ProcessID != entry.th32ParentProcessID)
            children[entry.th32ParentProcessID].push_back(entry.th32ProcessID);
    CloseHandle(snap);
    return children;
}

// The processes cmd started, and theirs, a few generations deep.
std::vector<DWORD> Descendants(DWORD root)
{
    const auto children = ChildrenOfEachProcess();
    std::vector<DWORD> found;
    std::vector<DWORD> generation{root};
    for (int depth = 0; depth < 4 && !generation.empty(); ++depth) {
        std::vector<DWORD> next;
        for (DWORD p : generation) {
            auto it = children.find(p);
            if (it == children.end())
                continue;
            for (DWORD c : it->second) {
                found.push_back(c);
                next.push_back(c);
            }
        }
        generation = next;
    }
    return found;
}

void EndTree(aurx::win32::ChildProcess& cmd)
{
    std::vector<DWORD> tree = Descendants(cmd.Pid());
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, *it)) {
            TerminateProcess(h, 1);
            WaitForSingleObject(h, 5000);
            CloseHandle(h);
        }
    }
    cmd.Terminate();
}

std::wstring CmdPath()
{
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    return std::wstring(system) + L"\\cmd.exe";
}

// The native Linux sender for a few seconds: a webcam tracker looking a
// little to the right and up. Wine gives no handle of it; it ends by itself.
void SendPosesForAWhile()
{
    std::string cmd = std::string("\"Z:") + AURX_NATIVE_SENDER + "\" 4242 800 0 0 0 10 5 0 10";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// Until no sender of ours sends any more (each stops within seconds), so
// the tests after this one find the port quiet.
void WaitUntilPortIsQuiet()
{
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0)
        return;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(4242);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s != INVALID_SOCKET && bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
        DWORD waitMs = 1000;
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&waitMs), sizeof waitMs);
        char buffer[64];
        const ULONGLONG end = GetTickCount64() + 30000;
        while (GetTickCount64() < end && recv(s, buffer, sizeof buffer, 0) > 0) {
        }
    }
    if (s != INVALID_SOCKET)
        closesocket(s);
    WSACleanup();
}

struct Verdict {
    bool ok = false;
    std::string why, output;
};

// A `cd /d` line: where cmd is afterwards.
Verdict ChangeFolder(const std::string& line, std::wstring* folder)
{
    aurx::win32::ChildOptions o;
    o.program = CmdPath();
    o.arguments = L"/d /s /c \"" + WideFromUtf8(line) + L" && cd\"";
    o.folder = *folder;
    const aurx::win32::ChildRun run = aurx::win32::RunChild(o, 30000);
    Verdict v;
    v.output = run.output;
    if (run.outcome != aurx::win32::ChildRun::Outcome::Finished || run.exitCode != 0) {
        v.why = "exit code " + std::to_string(run.exitCode);
        return v;
    }
    std::string last;
    for (size_t at = 0; at < run.output.size();) {
        size_t end = run.output.find('\n', at);
        if (end == std::string::npos)
            end = run.output.size();
        const std::string t = Trim(run.output.substr(at, end - at));
        if (!t.empty())
            last = t;
        at = end + 1;
    }
    if (last.empty() || !fs::is_directory(WideFromUtf8(last))) {
        v.why = "no such folder";
        return v;
    }
    *folder = WideFromUtf8(last);
    v.ok = true;
    return v;
}

Verdict RunLine(const std::string& line, const std::wstring& folder)
{
    aurx::win32::ChildOptions o;
    o.program = CmdPath();
    o.arguments = L"/d /s /c \"" + WideFromUtf8(line) + L"\"";
    o.folder = folder;
    aurx::win32::ChildProcess cmd;
    Verdict v;
    if (const DWORD error = cmd.Start(o)) {
        v.why = "cmd did not start: error " + std::to_string(error);
        return v;
    }
    if (!KeepsRunning(line)) {
        if (!cmd.Wait(90000, &v.output)) {
            EndTree(cmd);
            v.why = "did not end within 90 s";
            return v;
        }
    } else {
        // Started means the program cmd runs is there; then a few seconds
        // for it to say what is wrong, as a user would wait.
        const ULONGLONG limit = GetTickCount64() + 60000;
        ULONGLONG startedAt = 0;
        while (GetTickCount64() < limit && cmd.Running()) {
            if (!startedAt && !Descendants(cmd.Pid()).empty())
                startedAt = GetTickCount64();
            if (startedAt && GetTickCount64() >= startedAt + 4000)
                break;
            cmd.Wait(100, &v.output);
        }
        if (cmd.Running()) {
            cmd.Drain(&v.output);
            const bool started = startedAt != 0;
            EndTree(cmd);
            if (!started) {
                v.why = "its program did not start within 60 s";
                return v;
            }
            if (const char* text = FailureText(v.output)) {
                v.why = std::string("says \"") + text + "\"";
                return v;
            }
            v.ok = true;
            v.why = "still running after 4 s, ended";
            return v;
        }
        cmd.Wait(5000, &v.output);
    }
    const DWORD code = cmd.ExitCode();
    if (code != 0) {
        v.why = "exit code " + std::to_string(code);
        return v;
    }
    if (const char* text = FailureText(v.output)) {
        v.why = std::string("says \"") + text + "\"";
        return v;
    }
    v.ok = true;
    return v;
}

class ReadmeCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        npClientWasThere_ = KeyExists(kNaturalPointKey);
        Clean();
    }
    void TearDown() override { Clean(); }

    void Clean()
    {
        aurx::test::DeleteConfig();
        RegDeleteTreeW(HKEY_CURRENT_USER, kFreeTrackKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kRecordKey);
        if (!npClientWasThere_)
            RegDeleteTreeW(HKEY_CURRENT_USER, kNaturalPointKey);
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Aurivex");
        std::error_code ignored;
        fs::remove_all(InstallDir(), ignored);
        fs::remove_all(KnownFolder(FOLDERID_Programs) + L"\\Aurivex", ignored);
        fs::remove(OpenVrFolder() / "openvrpaths.vrpath", ignored);
        fs::remove_all(OpenVrFolder() / "runtime", ignored);
        fs::remove(OpenVrFolder(), ignored);  // only when empty
    }

    bool npClientWasThere_ = false;
};

TEST_F(ReadmeCommands, EveryUserCommandWorksOnAnInstalledCopy)
{
    const std::vector<Page> pages = Pages(AURX_README);
    ASSERT_GE(pages.front().lines.size(), 5u) << "no ```bat blocks in " << AURX_README;
    ASSERT_GE(pages.size(), 2u) << "the README links no page of docs/";

    auto install = aurx::test::Run(L"\"" AURX_INSTALLER_PATH L"\" /S /DRIVER=Fake", 120000);
    ASSERT_TRUE(install.finished);
    ASSERT_EQ(install.exitCode, 0u) << install.out;

    // SteamVR has run once: its driver list, with a runtime folder that exists.
    const fs::path runtime = OpenVrFolder() / "runtime";
    fs::create_directories(runtime);
    {
        std::string folder;
        for (char c : Utf8FromWide(runtime.wstring()))
            folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
        std::ofstream(OpenVrFolder() / "openvrpaths.vrpath", std::ios::binary)
            << "{\r\n\t\"external_drivers\" : null,\r\n\t\"runtime\" : \r\n\t[\r\n\t\t\"" << folder
            << "\"\r\n\t],\r\n\t\"version\" : 1\r\n}\r\n";
    }
    // opentrack's FreeTrack output has run once: its NPClient is registered.
    if (!npClientWasThere_) {
        const std::wstring modules = L"C:\\Program Files (x86)\\opentrack\\modules\\";
        RegSetKeyValueW(HKEY_CURRENT_USER, kNpClientKey, L"Path", REG_SZ, modules.c_str(),
                        static_cast<DWORD>((modules.size() + 1) * sizeof(wchar_t)));
    }

    int failed = 0;
    size_t commands = 0;
    for (const Page& page : pages) {
        // A reader opens each page in a new prompt, in the home folder.
        std::wstring folder = KnownFolder(FOLDERID_Profile);
        if (!page.lines.empty())
            std::printf("%s\n", page.name.c_str());
        for (const std::string& line : page.lines) {
            SendPosesForAWhile();
            const bool cd = Lower(line).rfind("cd /d ", 0) == 0;
            const Verdict v = cd ? ChangeFolder(line, &folder) : RunLine(line, folder);
            std::printf("%s  %s%s%s\n", v.ok ? "[ works ]" : "[ FAILS ]", line.c_str(), v.why.empty() ? "" : "  -- ",
                        v.why.c_str());
            if (!v.ok) {
                ++failed;
                std::printf("%s\n", v.output.c_str());
            }
            std::fflush(stdout);
            EXPECT_TRUE(v.ok) << page.name << ": " << line << ": " << v.why << "\n" << v.output;
            ++commands;
        }
    }
    std::printf("%d of %zu commands fail\n", failed, commands);

    WaitUntilPortIsQuiet();
    const std::wstring dir = InstallDir();
    auto uninstall = aurx::test::Run(L"\"" + dir + L"\\Uninstall.exe\" /S _?=" + dir, 60000);
    EXPECT_TRUE(uninstall.finished);
    EXPECT_EQ(uninstall.exitCode, 0u);
    EXPECT_FALSE(KeyExists(kRecordKey)) << "the uninstaller returned before it finished";
}

}  // namespace
