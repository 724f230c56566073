#include "driver_part_win.h"

#include <memory>
#include <string>
#include <vector>

#include "app_win.h"
#include "child_win.h"
#include "window_ids.h"

namespace aurivex {

namespace {

constexpr int kCheckWorkers = 4;

}  // namespace

namespace {

bool IsChosen(const DriverEntry& e)
{
    const std::string& chosen = e.x86 ? g_app.config.driver32 : g_app.config.driver64;
    return g_app.config.folderFromRegistry && !chosen.empty() && _stricmp(chosen.c_str(), e.file.c_str()) == 0;
}

// The list item's text: what the owner-drawn item shows, in words, for
// screen readers and for finding an entry by its file name.
std::wstring ItemText(const DriverEntry& e)
{
    return WideFromUtf8(e.file + (e.x86 ? " (x86): " : " (x64): ") +
                        (e.checked ? e.verdict : std::string("checking...")));
}

void FillDriverList()
{
    HWND list = Item(kIdDriverList);
    const LRESULT old = SendMessageW(list, LB_GETCURSEL, 0, 0);
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    int select = -1;
    for (size_t i = 0; i < g_app.drivers.size(); ++i) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ItemText(g_app.drivers[i]).c_str()));
        if (IsChosen(g_app.drivers[i]) && !g_app.drivers[i].x86)
            select = static_cast<int>(i);
    }
    SendMessageW(list, LB_SETCURSEL, old >= 0 && old < static_cast<LRESULT>(g_app.drivers.size()) ? old : select, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void UpdateDriverItem(size_t index)
{
    HWND list = Item(kIdDriverList);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    SendMessageW(list, LB_DELETESTRING, index, 0);
    SendMessageW(list, LB_INSERTSTRING, index, reinterpret_cast<LPARAM>(ItemText(g_app.drivers[index]).c_str()));
    if (selected == static_cast<LRESULT>(index))
        SendMessageW(list, LB_SETCURSEL, index, 0);
}

}  // namespace

// Lists the folder's drivers now; their checks start once the live view's
// own check is done, since the live view is what a user looks at first.
void RescanDrivers()
{
    g_app.config = ReadConfigured();
    g_app.drivers = aurivex::ScanDrivers(g_app.config.folder);
    ++g_app.scanGeneration;
    g_app.checksPending = true;
    SetWindowTextW(Item(kIdDriverList + 1000), (L"Drivers in " + g_app.config.folder).c_str());
    FillDriverList();
}

void OnCheckDone(const CheckDone& c)
{
    if (c.generation != g_app.scanGeneration || c.index >= g_app.drivers.size())
        return;
    DriverEntry& e = g_app.drivers[c.index];
    e.checked = true;
    e.passed = CheckPassed(c.run);
    e.verdict = CheckVerdict(c.run);
    UpdateDriverItem(c.index);
}

namespace {

void StartChecks()
{
    if (!g_app.checksPending)
        return;
    g_app.checksPending = false;
    const unsigned generation = g_app.scanGeneration;
    // Each check in a child process with a time limit, a few at a time.
    struct Work {
        std::vector<DriverEntry> drivers;
        volatile LONG next = -1;
    };
    auto work = std::make_shared<Work>();
    work->drivers = g_app.drivers;
    const HWND hwnd = g_app.hwnd;
    for (int w = 0; w < kCheckWorkers && w < static_cast<int>(work->drivers.size()); ++w) {
        RunAsync([work, generation, hwnd] {
            for (;;) {
                const LONG i = InterlockedIncrement(&work->next);
                if (i >= static_cast<LONG>(work->drivers.size()))
                    return;
                const DriverEntry& e = work->drivers[static_cast<size_t>(i)];
                ToolRun run = RunTool(SettingsTool(e.x86), L"check \"" + e.path + L"\"", kToolSeconds);
                PostMessageW(hwnd, kCheckDone, 0,
                             reinterpret_cast<LPARAM>(new CheckDone{generation, static_cast<size_t>(i), run}));
            }
        });
    }
}

}  // namespace

// Checks in a child that the configured x64 driver loads and unloads in
// bounded time, then loads Aurx (and so the driver) into this process.
// Loads Aurx, and so the configured driver, in a child first: this very
// program with /probe, which does what the live view is about to do and
// ends. Only a probe that finished in time clears the load in this process,
// so a driver that hangs or crashes in DllMain cannot take the window down.
void LoadLiveView()
{
    g_app.view.Unload();
    const unsigned generation = ++g_app.loadGeneration;
    const std::string driver = g_app.config.driver64;
    SetText(kIdDriverStatus,
            driver.empty() ? "Looking at the configuration..." : "Checking that " + DriverName(driver) + " loads...");
    const HWND hwnd = g_app.hwnd;
    RunAsync([generation, hwnd] {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        auto* done = new StatusDone{generation, RunTool(self, L"/probe", kToolSeconds), {}};
        if (done->probe.outcome == ToolRun::Finished && (done->probe.exitCode & ~kProbeResults) == kProbeLoaded)
            done->status = RunTool(SettingsTool(false), L"status", kToolSeconds);
        PostMessageW(hwnd, kStatusDone, 0, reinterpret_cast<LPARAM>(done));
    });
}

void OnStatusDone(const StatusDone& s)
{
    if (s.generation != g_app.loadGeneration)
        return;
    StartChecks();
    const std::string name = DriverName(g_app.config.driver64);
    const ToolRun& probe = s.probe;
    if (probe.outcome == ToolRun::TimedOut) {
        SetText(kIdDriverStatus, name + " did not answer within " + std::to_string(probe.seconds) +
                                     " s, so this window does not load it: choose another driver.");
        return;
    }
    if (probe.outcome != ToolRun::Finished || probe.exitCode == kProbeNoAurx) {
        SetText(kIdDriverStatus, "Aurx.dll does not load from " + Utf8FromWide(AurxPath()) + ": reinstall Aurivex.");
        return;
    }
    if ((probe.exitCode & ~kProbeResults) != kProbeLoaded) {
        char code[16];
        wsprintfA(code, "0x%08X", probe.exitCode);
        SetText(kIdDriverStatus, "Loading " + name + " crashed a test process (exit code " + code +
                                     "), so this window does not load it: choose another driver.");
        return;
    }
    if (!g_app.view.Load(AurxPath())) {
        SetText(kIdDriverStatus, "Aurx.dll does not load from " + Utf8FromWide(AurxPath()) + ": reinstall Aurivex.");
        return;
    }
    const ToolRun& status = s.status;
    if (g_app.config.driver64.empty()) {
        SetText(kIdDriverStatus, "No x64 driver is chosen: pick one and press Apply.");
    } else if (status.outcome == ToolRun::Finished && status.exitCode == 0) {
        SetText(kIdDriverStatus, LoadSummary(name, g_app.view.HmdResult(), g_app.view.ControllersResult()));
    } else {
        const std::string problem = LineAfter(status.output, "Problem: ");
        SetText(kIdDriverStatus, name + " does not load" + (problem.empty() ? "." : ": " + problem));
    }
}

namespace {

void StoreDriver(const DriverEntry& e, bool force)
{
    g_app.applying = true;
    EnableWindow(Item(kIdApply), FALSE);
    SetText(kIdDriverOutput, "Storing " + e.file + "...");
    const HWND hwnd = g_app.hwnd;
    RunAsync([e, force, hwnd] {
        ToolRun run =
            RunTool(SettingsTool(e.x86), L"set-driver \"" + e.path + L"\"" + (force ? L" --force" : L""), kToolSeconds);
        PostMessageW(hwnd, kApplyDone, 0, reinterpret_cast<LPARAM>(new ApplyDone{e, force, run}));
    });
}

}  // namespace

void Apply()
{
    const LRESULT i = SendMessageW(Item(kIdDriverList), LB_GETCURSEL, 0, 0);
    if (i < 0 || i >= static_cast<LRESULT>(g_app.drivers.size()) || g_app.applying) {
        if (i < 0)
            SetText(kIdDriverOutput, "Pick a driver in the list first.");
        return;
    }
    StoreDriver(g_app.drivers[static_cast<size_t>(i)], false);
}

void OnApplyDone(const ApplyDone& a)
{
    g_app.applying = false;
    EnableWindow(Item(kIdApply), TRUE);
    std::string text;
    if (a.run.outcome == ToolRun::NotStarted)
        text = std::string("The ") + (a.entry.x86 ? "x86" : "x64") + " Aurxconf.exe is not installed, so " +
               a.entry.file + " was not stored.";
    else if (a.run.outcome == ToolRun::TimedOut)
        text = "Aurxconf did not finish within " + std::to_string(a.run.seconds) + " s; nothing may have been stored.";
    else
        text = a.run.output;
    SetWindowTextW(Item(kIdDriverOutput), EditText(text).c_str());
    // A refusal that the settings tool lets the user overrule: ask, as its
    // --force would.
    if (!a.forced && a.run.outcome == ToolRun::Finished && a.run.exitCode == 2 &&
        a.run.output.find("--force") != std::string::npos) {
        const std::wstring question = EditText(a.run.output) + L"\r\nStore " + WideFromUtf8(a.entry.file) + L" anyway?";
        if (MessageBoxW(g_app.hwnd, question.c_str(), L"Aurivex", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
            StoreDriver(a.entry, true);
            return;
        }
    }
    g_app.config = ReadConfigured();
    InvalidateRect(Item(kIdDriverList), nullptr, TRUE);
    if (!a.entry.x86)
        LoadLiveView();
}

void MeasureDriverItem(MEASUREITEMSTRUCT* m)
{
    m->itemHeight = static_cast<UINT>(40 * g_app.scale);
}

void DrawDriverItem(const DRAWITEMSTRUCT* d)
{
    if (d->itemID == static_cast<UINT>(-1) || d->itemID >= g_app.drivers.size())
        return;
    const DriverEntry& e = g_app.drivers[d->itemID];
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    HDC dc = d->hDC;
    FillRect(dc, &d->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    const int pad = static_cast<int>(6 * g_app.scale);
    RECT r = d->rcItem;
    r.left += pad;
    r.top += static_cast<int>(3 * g_app.scale);
    HGDIOBJ old = SelectObject(dc, g_app.bold);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    std::wstring title = WideFromUtf8(e.file) + (e.x86 ? L"   x86" : L"   x64");
    if (IsChosen(e))
        title += e.x86 ? L"   \x2022 chosen for x86" : L"   \x2022 chosen for x64";
    DrawTextW(dc, title.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, g_app.font);
    r.top += static_cast<int>(18 * g_app.scale);
    COLORREF verdictColor =
        e.checked ? (e.passed ? RGB(0x1e, 0x7a, 0x36) : RGB(0xb0, 0x30, 0x20)) : RGB(0x70, 0x70, 0x70);
    if (selected)
        verdictColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    SetTextColor(dc, verdictColor);
    const std::wstring verdict = e.checked ? WideFromUtf8(e.verdict) : L"checking...";
    DrawTextW(dc, verdict.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    if (d->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &d->rcItem);
}

}  // namespace aurivex
