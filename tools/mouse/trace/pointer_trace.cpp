// Watches Cursorlook steer the pointer: starts it, relays what it prints,
// switches the keyboard driver to its sweep with Ctrl+Alt+1, samples the
// pointer for a while, writes the samples to a file and stops Cursorlook
// by its process id.
//   pointer_trace CURSORLOOK.EXE SECONDS SAMPLES.CSV
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

void Key(WORD vk, bool down)
{
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
}

struct Sample {
    DWORD ms;
    POINT p;
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: pointer_trace CURSORLOOK.EXE SECONDS SAMPLES.CSV\n");
        return 2;
    }
    const double seconds = std::wcstod(argv[2], nullptr);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    SetCursorPos(width / 2, height / 2);

    aurx::win32::ChildOptions options;
    options.program = argv[1];
    options.hidden = false;
    options.input = true;  // open and silent: Cursorlook reads no command from it
    aurx::win32::ChildProcess cursorlook;
    if (const DWORD error = cursorlook.Start(options)) {
        std::fprintf(stderr, "pointer_trace: cannot start %ls (error %lu)\n", argv[1], error);
        return 1;
    }
    std::printf("Started Cursorlook, process id %lu; screen %d x %d, pointer at %d, %d\n", cursorlook.Pid(), width,
                height, width / 2, height / 2);

    std::string out;
    const char* const found = "HMD found, mouse movement activated.\n";
    for (int i = 0; i < 1000 && out.find(found) == std::string::npos; ++i)
        if (cursorlook.Wait(10, &out))
            break;
    std::printf("Cursorlook says: %s%s", out.c_str(), out.empty() || out.back() != '\n' ? "\n" : "");
    if (out.find(found) == std::string::npos) {
        std::fprintf(stderr, "pointer_trace: Cursorlook found no HMD; is the Fake driver configured?\n");
        return 1;
    }

    Sleep(200);  // the first pass has moved the pointer by the fixed pose
    POINT fixed;
    GetCursorPos(&fixed);
    std::printf("After the fixed pose (Pitch -25, Roll -10): pointer at %ld, %ld\n", fixed.x, fixed.y);

    // Held for a moment: the driver reads the keys on every call.
    Key(VK_CONTROL, true);
    Key(VK_MENU, true);
    Key('1', true);
    Sleep(50);
    Key('1', false);
    Key(VK_MENU, false);
    Key(VK_CONTROL, false);
    std::printf("Ctrl+Alt+1 injected: the HMD sweeps its angles; sampling the pointer for %.1f s\n", seconds);

    std::vector<Sample> samples;
    samples.reserve(100000);
    const DWORD start = GetTickCount();
    timeBeginPeriod(1);
    while (GetTickCount() - start < static_cast<DWORD>(seconds * 1000)) {
        Sample s;
        s.ms = GetTickCount() - start;
        GetCursorPos(&s.p);
        samples.push_back(s);
        Sleep(1);
    }
    timeEndPeriod(1);

    // Stopped from outside, as it is meant to be: it never ends by itself.
    const aurx::win32::UniqueHandle victim(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, cursorlook.Pid()));
    const bool stopped =
        victim && TerminateProcess(victim.Get(), 0) && WaitForSingleObject(victim.Get(), 5000) == WAIT_OBJECT_0;
    std::printf("Stopped Cursorlook (process id %lu)%s\n", cursorlook.Pid(), stopped ? "" : ": FAILED");

    FILE* f = _wfopen(argv[3], L"w");
    if (!f) {
        std::fprintf(stderr, "pointer_trace: cannot write %ls\n", argv[3]);
        return 1;
    }
    std::fprintf(f, "# screen %d %d\n# fixed %ld %ld\nms,x,y\n", width, height, fixed.x, fixed.y);
    for (const auto& s : samples)
        std::fprintf(f, "%lu,%ld,%ld\n", s.ms, s.p.x, s.p.y);
    std::fclose(f);
    return stopped ? 0 : 1;
}
