// CPU time of the benchmarks' processes, and of Wine's server beside them.
#pragma once
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace aurx::test {

inline double Seconds(const FILETIME& t)
{
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
}

// Kernel and user time of a process: GetProcessTimes, or the sum over its
// threads when that is larger. Wine keeps GetProcessTimes of another
// process stale, but its thread times are real; on Windows the process
// figure, which also counts threads that have ended, is the larger.
inline double CpuSeconds(HANDLE process, DWORD pid, bool* perThread)
{
    FILETIME created, exited, kernel, user;
    double whole = 0, threads = 0;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user))
        whole = Seconds(kernel) + Seconds(user);
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry;
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID != pid)
                continue;
            HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
            if (!thread)
                continue;
            if (GetThreadTimes(thread, &created, &exited, &kernel, &user))
                threads += Seconds(kernel) + Seconds(user);
            CloseHandle(thread);
        }
        CloseHandle(snapshot);
    }
    *perThread = threads > whole;
    return *perThread ? threads : whole;
}

inline std::string ReadSmallFile(const std::string& path)
{
    HANDLE f =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return std::string();
    char buffer[16384];
    DWORD n = 0;
    if (!ReadFile(f, buffer, sizeof buffer, &n, nullptr))
        n = 0;
    CloseHandle(f);
    return std::string(buffer, n);
}

// The user and system time in seconds of the Linux process whose /proc file
// ("environ", "cmdline") holds needle, from /proc through Wine's Z: drive;
// -1 when there is none (not Wine, or not found). Under Wine this is the one
// true figure for another process: its GetProcessTimes and GetThreadTimes
// answer stale or foreign figures.
inline double LinuxProcessSeconds(const char* file, const std::string& needle, const char* comm = nullptr)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("Z:\\proc\\*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return -1;
    double seconds = -1;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9')
            continue;
        std::string dir = std::string("Z:\\proc\\") + entry.cFileName + "\\";
        if ((comm && ReadSmallFile(dir + "comm").compare(0, std::strlen(comm), comm) != 0) ||
            ReadSmallFile(dir + file).find(needle) == std::string::npos)
            continue;
        // Fields 14 and 15 after the command in parentheses, in ticks of 1/100 s.
        std::string stat = ReadSmallFile(dir + "stat");
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos)
            continue;
        unsigned long long utime = 0, stime = 0;
        if (std::sscanf(stat.c_str() + paren + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                        &stime) == 2)
            seconds = static_cast<double>(utime + stime) / 100.0;
        break;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return seconds;
}

// Under Wine the waits and the input calls are served by the wineserver
// process of the prefix, whose time no Windows call reports: its user and
// system time in seconds, or -1 when there is none (not Wine, or not found).
inline double WineServerSeconds()
{
    char prefix[1024];
    DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    if (n == 0 || n >= sizeof prefix)
        return -1;
    return LinuxProcessSeconds("environ", std::string("WINEPREFIX=") + prefix + '\0', "wineserver");
}

}  // namespace aurx::test
