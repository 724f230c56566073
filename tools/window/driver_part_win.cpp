#include "driver_part_win.h"

#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app_win.h"
#include "child_win.h"
#include "datagram.h"
#include "receiver_diagnosis.h"
#include "receiver_status_win.h"
#include "udp_settings.h"
#include "window_ids.h"

namespace aurx::window {

namespace {

constexpr int kCheckWorkers = 4;

bool IsChosen(const DriverEntry& e)
{
    // Each build has its own configured driver, so an entry is compared with the one for its own
    // build. Names match without regard to case, and nothing counts as chosen unless the folder
    // came from the registry.
    const std::string& chosen = e.x86 ? g_app.config.driver32 : g_app.config.driver64;
    return g_app.config.folderFromRegistry && !chosen.empty() && _stricmp(chosen.c_str(), e.file.c_str()) == 0;
}

// The list item's text: what the owner-drawn item shows, in words, for
// screen readers and for finding an entry by its file name.
std::wstring ItemText(const DriverEntry& e)
{
    return WideFromUtf8(e.file +
                        (!e.usable ? " (not a driver): "
                         : e.x86   ? " (x86): "
                                   : " (x64): ") +
                        (e.checked ? e.verdict : std::string("checking...")));
}

const char* BuildName(bool x86)
{
    return x86 ? "x86" : "x64";
}

// The folder's build of the same driver for the other Aurx, or null.
const DriverEntry* FindTwin(const DriverEntry& e)
{
    // The result points into g_app.drivers, so it holds only until the next RescanDrivers replaces
    // that list.
    const std::string twin = TwinFile(e.file, e.x86);
    for (const DriverEntry& d : g_app.drivers)
        if (d.usable && d.x86 != e.x86 && !twin.empty() && _stricmp(d.file.c_str(), twin.c_str()) == 0)
            return &d;
    return nullptr;
}

void FillDriverList()
{
    HWND list = Item(kIdDriverList);
    const LRESULT old = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // Redrawing is off while the list is emptied and refilled, so the user does not see it
    // flicker; the invalidation at the end paints it once.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    int select = -1;
    for (size_t i = 0; i < g_app.drivers.size(); ++i) {
        // Items are added in the order of g_app.drivers. The rest of the code uses a list position
        // directly as an index into that vector.
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ItemText(g_app.drivers[i]).c_str()));
        if (IsChosen(g_app.drivers[i]) && !g_app.drivers[i].x86)
            select = static_cast<int>(i);
    }
    // An earlier selection is kept by position if that position still exists. Otherwise the chosen
    // x64 driver is selected, and -1 selects nothing.
    SendMessageW(list, LB_SETCURSEL, old >= 0 && old < static_cast<LRESULT>(g_app.drivers.size()) ? old : select, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void UpdateDriverItem(size_t index)
{
    HWND list = Item(kIdDriverList);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    // A list box has no message to change an item's text, so the item is taken out and put back at
    // the same place. Removing the selected item drops the selection, which is why it is read
    // before and set again after.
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
    g_app.drivers = window::ScanDrivers(g_app.config.folder);
    // Check results still on their way carry the old number, and OnCheckDone drops them: their
    // index may now mean another driver.
    ++g_app.scanGeneration;
    g_app.checksPending = true;
    SetWindowTextW(Item(kIdDriverFolder), (L"Drivers in " + g_app.config.folder).c_str());
    FillDriverList();
    ShowDriverDetails();
}

void OnCheckDone(const CheckDone& c)
{
    if (c.generation != g_app.scanGeneration || c.index >= g_app.drivers.size())
        return;
    DriverEntry& e = g_app.drivers[c.index];
    e.checked = true;
    e.passed = CheckPassed(c.run);
    e.verdict = CheckVerdict(c.run);
    e.details = CheckFindings(c.run.output);
    UpdateDriverItem(c.index);
    // The details pane shows the selected entry alone, so a result for another one changes just
    // its list item.
    if (SendMessageW(Item(kIdDriverList), LB_GETCURSEL, 0, 0) == static_cast<LRESULT>(c.index))
        ShowDriverDetails();
}

namespace {

void StartChecks()
{
    // OnStatusDone calls this after every current load, but the checks should run once per scan;
    // the flag, set by RescanDrivers, sees to that.
    if (!g_app.checksPending)
        return;
    g_app.checksPending = false;
    const unsigned generation = g_app.scanGeneration;
    // Each check in a child process with a time limit, a few at a time.
    struct Work {
        std::vector<DriverEntry> drivers;
        std::vector<size_t> indices;  // each one's place in the list
        // Starts at -1 because InterlockedIncrement returns the value after adding, so the first
        // worker gets 0.
        volatile LONG next = -1;
    };
    // The workers share this copy and never touch g_app, which the main thread may change
    // meanwhile. The last worker to finish frees it.
    auto work = std::make_shared<Work>();
    for (size_t i = 0; i < g_app.drivers.size(); ++i)
        if (g_app.drivers[i].usable)
            work->drivers.push_back(g_app.drivers[i]), work->indices.push_back(i);
    const HWND hwnd = g_app.hwnd;
    for (int w = 0; w < kCheckWorkers && w < static_cast<int>(work->drivers.size()); ++w) {
        RunAsync([work, generation, hwnd] {
            for (;;) {
                // Each worker takes the next undone driver until none is left, so one slow driver
                // holds up one worker and the others carry on.
                const LONG i = InterlockedIncrement(&work->next);
                if (i >= static_cast<LONG>(work->drivers.size()))
                    return;
                const DriverEntry& e = work->drivers[static_cast<size_t>(i)];
                ToolRun run = RunTool(SettingsTool(e.x86), L"check --machine \"" + e.path + L"\"", kToolSeconds);
                PostMessageW(
                    hwnd, kCheckDone, 0,
                    reinterpret_cast<LPARAM>(new CheckDone{generation, work->indices[static_cast<size_t>(i)], run}));
            }
        });
    }
}

}  // namespace

// Loads Aurx, and so the configured driver, in a child first: this very
// program with /probe, which does what the live view is about to do and
// ends. Only a probe that finished in time clears the load in this process,
// so a driver that hangs or crashes in DllMain cannot take the window down.
void LoadLiveView()
{
    g_app.statusLive = false;
    // Unloaded before the probe begins, so no old driver stays in the window while the new one is
    // judged.
    g_app.view.Unload();
    // A second call while a probe is still running makes the first result stale, and OnStatusDone
    // ignores it.
    const unsigned generation = ++g_app.loadGeneration;
    const std::string driver = g_app.config.driver64;
    SetText(kIdDriverStatus,
            driver.empty() ? "Looking at the configuration..." : "Checking that " + DriverName(driver) + " loads...");
    const HWND hwnd = g_app.hwnd;
    RunAsync([generation, hwnd] {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        auto* done = new StatusDone{generation, RunTool(self, L"/probe", kToolSeconds), {}};
        if (done->probe.outcome == ToolRun::Outcome::Finished &&
            (done->probe.exitCode & ~kProbeResults) == kProbeLoaded)
            done->status = RunTool(SettingsTool(false), L"status --machine", kToolSeconds);
        PostMessageW(hwnd, kStatusDone, 0, reinterpret_cast<LPARAM>(done));
    });
}

void OnStatusDone(const StatusDone& s)
{
    if (s.generation != g_app.loadGeneration)
        return;
    // Before the tests below, so the list's checks start even when the configured driver hangs or
    // crashes and the user needs their verdicts to pick another. A stale result has returned
    // above; the newer load's result starts them instead.
    StartChecks();
    const std::string name = DriverName(g_app.config.driver64);
    const ToolRun& probe = s.probe;
    if (probe.outcome == ToolRun::Outcome::TimedOut) {
        SetText(kIdDriverStatus, name + " did not answer within " + std::to_string(probe.seconds) +
                                     " s, so this window does not load it: choose another driver.");
        return;
    }
    // The code for a missing Aurx is tested whole and before the masked comparison, which would
    // otherwise report it as a crash of the driver.
    if (probe.outcome != ToolRun::Outcome::Finished || probe.exitCode == kProbeNoAurx) {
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
    // A status run that did not finish gives a default verdict.
    const StatusVerdict verdict =
        s.status.outcome == ToolRun::Outcome::Finished ? ReadStatusVerdict(s.status.output) : StatusVerdict{};
    if (g_app.config.driver64.empty()) {
        SetText(kIdDriverStatus, "No x64 driver is chosen: pick one and press Apply.");
    } else if (verdict.live) {
        g_app.statusLive = true;
        // Remembers what the summary below shows, so RefreshStatus writes again only when a result
        // changes.
        g_app.shownResults[0] = g_app.view.HmdResult();
        g_app.shownResults[1] = g_app.view.ControllersResult();
        g_app.udpLine.clear();
        // Zero makes the first RefreshStatus read the receiver's block at once instead of waiting
        // out the interval.
        g_app.udpReadAt = 0;
        SetText(kIdDriverStatus, LoadSummary(name, g_app.shownResults[0], g_app.shownResults[1]));
        RefreshStatus();
    } else {
        SetText(kIdDriverStatus,
                verdict.loads ? name + " loads, but: " + verdict.problem
                              : name + " does not load" + (verdict.problem.empty() ? "." : ": " + verdict.problem));
    }
}

namespace {

using aurx::udp::ReceiverVerdict;

// The receiver's block is read this often, not every frame.
constexpr ULONGLONG kUdpReadMs = 250;

bool IsUdp(const std::string& driver)
{
    return _stricmp(driver.c_str(), aurx::udp::kUdpFile) == 0;
}

// " (opentrack UDP)", or nothing when no datagram has come.
std::string FormatName(aurx::udp::DatagramFormat f)
{
    const char* name = aurx::udp::DatagramFormatName(f);
    return name ? std::string(" (") + name + ")" : std::string();
}

// Who holds the port: an Aurivex program still on the earlier values, which
// it leaves within a second, or another program.
std::string PortHeldLine(std::uint16_t port)
{
    const std::string p = std::to_string(port);
    aurx::udp::PortHolder holder;
    // The live view's own Udp among them: it too takes the change up.
    if (aurx::udp::FindPortHolder(port, &holder))
        return "Udp: Aurivex's own " + holder.program + " (process " + std::to_string(holder.process) +
               ") still holds port " + p +
               " by the earlier UdpPort or UdpAddress; it takes up the new value within a "
               "second.";
    return "Udp: another program holds port " + p +
           ": close it (opentrack's own UDP input, for one), or send to another port and set UdpPort to it.";
}

// What the tracker does, as Udp's receiver sees it; empty when the receiver
// has nothing to say yet (the load summary stands then).
std::string UdpLine()
{
    const aurx::udp::ReceiverReading r = aurx::udp::ReadReceiverStatus();
    if (!r.settings.Ok())
        return "Udp has no device: its UdpPort or UdpAddress value is not usable (Aurxconf status says how to mend "
               "it).";
    if (r.source != aurx::udp::StatusSource::Block)
        return {};
    const aurx::udp::BlockStatus& s = r.status;
    const std::string port = std::to_string(r.settings.values.port);
    const std::string endpoint = aurx::udp::FormatIPv4(r.settings.values.address) + ":" + port;
    switch (aurx::udp::Diagnose(s)) {
    case ReceiverVerdict::PortHeld:
        return PortHeldLine(r.settings.values.port);
    case ReceiverVerdict::NoSocket:
        return "Udp: no socket could be opened for port " + port + "; trying again.";
    case ReceiverVerdict::NoReceiver:
        return {};
    case ReceiverVerdict::Receiving: {
        if (s.posesPerSecond <= 0)
            return "Udp: receiving poses from " + endpoint + FormatName(s.lastFormat);
        char rate[32];
        std::snprintf(rate, sizeof rate, s.posesPerSecond >= 10 ? "%.0f" : "%.1f", s.posesPerSecond);
        return "Udp: receiving " + std::string(rate) + " poses a second from " + endpoint + FormatName(s.lastFormat);
    }
    case ReceiverVerdict::Unreadable:
        return "Udp: datagrams arrive on port " + port + ", but none it can read: set the tracker's output to " +
               aurx::udp::DatagramOutputsText(false) + ".";
    case ReceiverVerdict::Quiet:
        return "Udp: nothing arriving on port " + port + ": is the tracker sending here?";
    case ReceiverVerdict::Listening:
        break;
    }
    return "Udp: listening on port " + port + "...";
}

}  // namespace

// The status line follows what the live view reads, frame by frame, and for
// Udp what its receiver hears.
void RefreshStatus()
{
    if (!g_app.statusLive)
        return;
    if (IsUdp(g_app.config.driver64)) {
        const ULONGLONG now = GetTickCount64();
        // This return also skips the comparison of results below, so with Udp the whole line is
        // looked at about four times a second, whereas other drivers are looked at on every call.
        if (now - g_app.udpReadAt < kUdpReadMs)
            return;
        g_app.udpReadAt = now;
        const std::string line = UdpLine();
        if (!line.empty()) {
            if (line != g_app.udpLine) {
                g_app.udpLine = line;
                SetText(kIdDriverStatus, line);
            }
            // A receiver line takes the place of the load summary for as long as there is one.
            return;
        }
        if (!g_app.udpLine.empty()) {
            g_app.udpLine.clear();
            g_app.shownResults[0] = g_app.shownResults[1] = -1;  // shown again below
        }
    }
    const int32_t hmd = g_app.view.HmdResult(), controllers = g_app.view.ControllersResult();
    if (hmd == g_app.shownResults[0] && controllers == g_app.shownResults[1])
        return;
    g_app.shownResults[0] = hmd;
    g_app.shownResults[1] = controllers;
    SetText(kIdDriverStatus, LoadSummary(DriverName(g_app.config.driver64), hmd, controllers));
}

namespace {

void StoreDriver(const DriverEntry& e, bool force, bool twin, const std::string& earlier)
{
    // Set before the thread starts and cleared in OnApplyDone, so a second press of Apply cannot
    // start another store alongside this one.
    g_app.applying = true;
    EnableWindow(Item(kIdApply), FALSE);
    SetText(kIdDriverOutput, earlier + "Storing " + e.file + "...");
    const HWND hwnd = g_app.hwnd;
    // The entry is captured by value: e may refer into g_app.drivers, which a rescan can replace
    // while the tool runs.
    RunAsync([e, force, twin, earlier, hwnd] {
        ToolRun run = RunTool(SettingsTool(e.x86),
                              L"set-driver --machine \"" + e.path + L"\"" + (force ? L" --force" : L""), kToolSeconds);
        PostMessageW(hwnd, kApplyDone, 0, reinterpret_cast<LPARAM>(new ApplyDone{e, force, run, twin, earlier}));
    });
}

// set-driver's result line: Stored, Refused, Forcible or WriteFailed.
std::string SetDriverResult(const ToolRun& run)
{
    // Empty when the tool did not finish, so its output is not searched for a result.
    return run.outcome == ToolRun::Outcome::Finished
               ? aurxconf::MachineResult(aurxconf::MachineLines(run.output)).outcome
               : std::string();
}

bool Stored(const ToolRun& run)
{
    return SetDriverResult(run) == aurxconf::MarkName(aurxconf::Mark::Stored);
}

}  // namespace

void Apply()
{
    const LRESULT i = SendMessageW(Item(kIdDriverList), LB_GETCURSEL, 0, 0);
    // A press during a running store is ignored without a word; a missing selection gets a
    // sentence.
    if (i < 0 || i >= static_cast<LRESULT>(g_app.drivers.size()) || g_app.applying) {
        if (i < 0)
            SetText(kIdDriverOutput, "Pick a driver in the list first.");
        return;
    }
    const DriverEntry& e = g_app.drivers[static_cast<size_t>(i)];
    if (!e.usable) {
        SetText(kIdDriverOutput, e.file + " is " + e.verdict + ": pick a driver.");
        return;
    }
    StoreDriver(e, false, false, "");
}

void OnApplyDone(const ApplyDone& a)
{
    g_app.applying = false;
    EnableWindow(Item(kIdApply), TRUE);
    std::string text;
    if (a.run.outcome == ToolRun::Outcome::NotStarted)
        text = std::string("The ") + BuildName(a.entry.x86) + " Aurxconf.exe is not installed, so " + a.entry.file +
               " was not stored.";
    else if (a.run.outcome == ToolRun::Outcome::TimedOut)
        text = "Aurxconf did not finish within " + std::to_string(a.run.seconds) + " s; nothing may have been stored.";
    else if (const auto lines = aurxconf::MachineLines(a.run.output); !lines.empty())
        text = SetDriverReport(lines);
    else
        text = ForWindow(a.run.output);
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    text = a.earlier + text;
    SetWindowTextW(Item(kIdDriverOutput), EditText(text).c_str());
    // A refusal that the settings tool lets the user overrule: ask, as its
    // --force would.
    if (!a.forced && SetDriverResult(a.run) == aurxconf::MarkName(aurxconf::Mark::Forcible)) {
        const std::wstring question = EditText(SetDriverReport(aurxconf::MachineLines(a.run.output))) + L"\r\nStore " +
                                      WideFromUtf8(a.entry.file) + L" anyway?";
        if (MessageBoxW(g_app.hwnd, question.c_str(), L"Aurivex", MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES) {
            StoreDriver(a.entry, true, a.twin, a.earlier);
            return;
        }
    }
    // Both builds of Aurx read one folder: the other build gets the same
    // driver when the folder has its build, so the choice holds for every
    // program.
    const DriverEntry* twin = a.twin ? nullptr : FindTwin(a.entry);
    const char *own = BuildName(a.entry.x86), *other = BuildName(!a.entry.x86);
    if (twin && Stored(a.run)) {
        StoreDriver(*twin, false, true, text + "\n");
        return;
    }
    g_app.config = ReadConfigured();
    if (a.twin) {
        // Each build by the file it got: the first one stored is this one's twin.
        const DriverEntry* first = FindTwin(a.entry);
        const std::string firstFile = first ? first->file : DriverName(a.entry.file);
        text += Stored(a.run) ? "\nStored " + firstFile + " for " + other + " programs and " + a.entry.file + " for " +
                                    own + " programs."
                              : "\n" + a.entry.file + " was not stored, so " + own + " programs keep their driver.";
    } else if (Stored(a.run)) {
        const std::string kept = a.entry.x86 ? g_app.config.driver64 : g_app.config.driver32;
        text += "\n" + a.entry.file + " is stored for " + own + " programs; " + other + " programs keep " +
                (kept.empty() ? std::string("no driver") : kept) + ", since the folder has no " + other + " build of " +
                DriverName(a.entry.file) + ".";
    }
    SetWindowTextW(Item(kIdDriverOutput), EditText(text).c_str());
    InvalidateRect(Item(kIdDriverList), nullptr, TRUE);
    if (!a.entry.x86 || a.twin)
        LoadLiveView();
}

void ShowDriverDetails()
{
    const LRESULT i = SendMessageW(Item(kIdDriverList), LB_GETCURSEL, 0, 0);
    if (i < 0 || i >= static_cast<LRESULT>(g_app.drivers.size())) {
        SetText(kIdDriverDetails, "");
        return;
    }
    const DriverEntry& e = g_app.drivers[static_cast<size_t>(i)];
    std::string text = e.file + (e.usable ? std::string(", built for the ") + BuildName(e.x86) + " Aurx" : "") +
                       (IsChosen(e) ? std::string(", chosen for ") + BuildName(e.x86) + " programs" : "") + ": " +
                       (e.checked ? e.verdict : "being checked...") + "\n";
    if (!e.details.empty() && e.details.find('\n') + 1 < e.details.size())
        text += e.details;  // more than the one finding the verdict names
    if (e.usable) {
        // Announces what OnApplyDone will do, by the same FindTwin, so the text and the action
        // agree.
        const DriverEntry* twin = FindTwin(e);
        text += twin ? "Apply sets " + twin->file + " for " + BuildName(twin->x86) + " programs too."
                     : std::string("The folder has no ") + BuildName(!e.x86) + " build of it: " + BuildName(!e.x86) +
                           " programs keep their driver.";
    }
    SetWindowTextW(Item(kIdDriverDetails), EditText(text).c_str());
}

namespace {

HWND g_tip = nullptr;
// The entry under the pointer, or -1; ListHover writes it and DriverTipText reads it.
int g_tipItem = -1;
std::wstring g_tipText;

// The list's own messages pass here first: the tip follows the entry under
// the pointer.
LRESULT CALLBACK ListHover(HWND list, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR)
{
    if (msg == WM_MOUSEMOVE && g_tip) {
        const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, lp);
        // The high word is nonzero when the point lies outside the list's client area; the low
        // word then still names the nearest item, so it must not be used.
        const int item = HIWORD(hit) ? -1 : static_cast<int>(LOWORD(hit));
        if (item != g_tipItem) {
            g_tipItem = item;
            // To the tooltip the whole list is one tool, so moving between entries would leave the
            // old text up. Hiding it makes it ask for the text again when it next appears.
            SendMessageW(g_tip, TTM_POP, 0, 0);
        }
    }
    return DefSubclassProc(list, msg, wp, lp);
}

}  // namespace

// Needs the main window and the list to exist, since the tip is owned by the one and attached to
// the other.
void AddDriverTip()
{
    HWND list = Item(kIdDriverList);
    g_tip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, g_app.hwnd, nullptr, g_app.instance, nullptr);
    if (!g_tip)
        return;
    TTTOOLINFOW tool = {};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = g_app.hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    // The text is asked for each time the tip is about to show, by a notification to the main
    // window, so it can differ from entry to entry and follow a check's progress.
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(g_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Setting a width also lets the tip break a long verdict over several lines.
    SendMessageW(g_tip, TTM_SETMAXTIPWIDTH, 0, static_cast<LPARAM>(420 * g_app.scale));
    SetWindowSubclass(list, ListHover, 1, 0);
}

// The tip's text: the whole verdict of the entry under the pointer.
const wchar_t* DriverTipText()
{
    g_tipText.clear();
    if (g_tipItem >= 0 && static_cast<size_t>(g_tipItem) < g_app.drivers.size()) {
        const DriverEntry& e = g_app.drivers[static_cast<size_t>(g_tipItem)];
        g_tipText = WideFromUtf8(e.file + ": " + (e.checked ? e.verdict : std::string("being checked...")));
    }
    // Points into g_tipText, which outlives the call; it stays good until the next call changes
    // that string.
    return g_tipText.c_str();
}

void MeasureDriverItem(MEASUREITEMSTRUCT* m)
{
    // Room for the two lines DrawDriverItem paints: at scale 1 the title begins 3 pixels down and
    // the verdict at 21, of 40.
    m->itemHeight = static_cast<UINT>(40 * g_app.scale);
}

void DrawDriverItem(const DRAWITEMSTRUCT* d)
{
    // An item number of -1 comes when an empty list is drawn for its focus; there is no entry to
    // show then.
    if (d->itemID == static_cast<UINT>(-1) || d->itemID >= g_app.drivers.size())
        return;
    const DriverEntry& e = g_app.drivers[d->itemID];
    const bool selected = (d->itemState & ODS_SELECTED) != 0;
    const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
    HDC dc = d->hDC;
    FillRect(dc, &d->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dc, TRANSPARENT);
    const int pad = static_cast<int>(6 * g_app.scale);
    RECT r = d->rcItem;
    r.left += pad;
    r.top += static_cast<int>(3 * g_app.scale);
    // Keeps the font the list's device context came with. The second SelectObject below drops its
    // result on purpose, and the last one puts this font back.
    HGDIOBJ old = SelectObject(dc, g_app.bold.Get());
    SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : e.usable ? GetSysColor(COLOR_WINDOWTEXT) : grey);
    std::wstring title = WideFromUtf8(e.file) + (!e.usable ? L"   not a driver" : e.x86 ? L"   x86" : L"   x64");
    if (IsChosen(e))
        title += e.x86 ? L"   \x2022 chosen for x86" : L"   \x2022 chosen for x64";
    DrawTextW(dc, title.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, g_app.font.Get());
    r.top += static_cast<int>(18 * g_app.scale);
    // Grey for a file that is no driver, green for a passed check, red for a failed one, and a
    // middle grey while the check is pending. On a selected item the system's highlight text
    // colour replaces them, since these could be unreadable on the highlight.
    COLORREF verdictColor = !e.usable   ? grey
                            : e.checked ? (e.passed ? RGB(0x1e, 0x7a, 0x36) : RGB(0xb0, 0x30, 0x20))
                                        : RGB(0x70, 0x70, 0x70);
    if (selected)
        verdictColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    SetTextColor(dc, verdictColor);
    const std::wstring verdict = e.checked ? WideFromUtf8(e.verdict) : L"checking...";
    DrawTextW(dc, verdict.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    if (d->itemState & ODS_FOCUS)
        DrawFocusRect(dc, &d->rcItem);
}

}  // namespace aurx::window
