#include "cursorlook_child_win.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_win.h"
#include "cursorlook_control.h"
#include "ini_edit.h"
#include "ini_file.h"
#include "whole_file.h"
#include "window_ids.h"
#include "words.h"

namespace aurx::window {

namespace {

std::wstring ConfigPath()
{
    return ProgramFolder() + L"Config.ini";
}

// Replaces Config.ini by edit(its text), keeping the rest of the file. A
// file that is there but cannot be read now (an editor writing it) is left
// alone: an edit of nothing would lose the rest of it.
template <class Edit>
bool EditConfig(Edit edit)
{
    const std::wstring path = ConfigPath();
    const aurx::win32::WholeFile file = aurx::win32::ReadWholeFile(path, aurx::win32::Sharing::NotWithWriters);
    if (file.outcome != aurx::win32::WholeFile::Outcome::Read &&
        file.outcome != aurx::win32::WholeFile::Outcome::Missing)
        return false;
    // Replaced in one step, so Cursorlook never reads half a file.
    return aurx::win32::ReplaceWholeFile(path, edit(file.bytes)) == ERROR_SUCCESS;
}

bool WriteSensitivity(const char* key, float value)
{
    return EditConfig(
        [&](const std::string& text) { return SetIniValue(text, "Main", key, FormatSensitivity(value)); });
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    return s.substr(start);
}

// What each box showed when last read or written, so leaving a box that
// was not changed writes nothing.
std::string g_shown[5];

// Cursorlook's output cut into lines: its state replies are read, not shown.
cursorlook::LineSplitter g_lines;

}  // namespace

void AppendCursorlook(const std::string& text)
{
    // Cursorlook answers each command, and announces a change made with its
    // hot key, by a state line; everything else is for people.
    std::string shown;
    // Output arrives in arbitrary pieces, so a line cut between two messages waits in g_lines for
    // its end. The window's own sentences pass through here too and therefore end in a line feed.
    g_lines.Feed(text.data(), text.size(), [&](const std::string& line) {
        cursorlook::RunState state;
        if (cursorlook::ParseStateReply(line, &state)) {
            // Sets the flag alone; the buttons change when UpdateCursorlookState next runs.
            g_app.cursorlookPaused = state == cursorlook::RunState::Paused;
            return;
        }
        if (line.compare(0, std::strlen(cursorlook::kUnknownCommandReply), cursorlook::kUnknownCommandReply) == 0)
            return;
        shown += line + "\n";
    });
    if (!shown.empty())
        AppendOutput(g_app.cursorlookText, kIdCursorlookOutput, shown);
}

void UpdateCursorlookState()
{
    const bool running = g_app.cursorlook.Running();
    EnableWindow(Item(kIdStart), !running);
    EnableWindow(Item(kIdStop), running);
    EnableWindow(Item(kIdPause), running);
    // A stopped child has no pause to resume, so the next start begins with the button at Pause.
    if (!running)
        g_app.cursorlookPaused = false;
    SetWindowTextW(Item(kIdPause), g_app.cursorlookPaused ? L"Res&ume" : L"&Pause");
    std::string state = !running ? "Cursorlook is stopped."
                        : g_app.cursorlookPaused
                            ? "Cursorlook is paused: the pointer stays where it is."
                            : "Cursorlook is running (process " + std::to_string(g_app.cursorlook.Pid()) + ").";
    SetText(kIdCursorlookState, state);
}

void StartCursorlook()
{
    DWORD error = 0;
    // Drops an unfinished line of the previous run, which would otherwise be joined to the first
    // line of this one.
    g_lines = {};
    if (!g_app.cursorlook.Start(ProgramFolder() + L"Cursorlook.exe", L"", g_app.hwnd, kCursorlookOutput,
                                kCursorlookExited, &error, true)) {
        AppendCursorlook("Cursorlook.exe could not be started (system error " + std::to_string(error) +
                         "): reinstall Aurivex.\n");
    } else {
        // From the first command on, Cursorlook also says when its own hot
        // key pauses or resumes it.
        g_app.cursorlook.Send(cursorlook::CommandLine(cursorlook::ControlCommand::State));
    }
    UpdateCursorlookState();
}

void StopCursorlook()
{
    if (!g_app.cursorlook.Running())
        return;
    // Cursorlook is asked to stop first and has up to 2 s to end by itself before it is
    // terminated.
    g_app.cursorlook.Stop(cursorlook::CommandLine(cursorlook::ControlCommand::Stop));
    AppendCursorlook("Cursorlook stopped.\n");
    UpdateCursorlookState();
}

// Through Cursorlook's control channel: its pause keeps the pointer from
// jumping by what the head did meanwhile, which stopping it would not. The
// state line it answers updates the buttons.
void TogglePause()
{
    if (!g_app.cursorlook.Running())
        return;
    // The flag is not flipped here: if the command fails or is not obeyed, the button keeps
    // showing the state last reported.
    g_app.cursorlook.Send(cursorlook::CommandLine(g_app.cursorlookPaused ? cursorlook::ControlCommand::Resume
                                                                         : cursorlook::ControlCommand::Pause));
}

void ShowSensitivity(int axis)
{
    wchar_t buf[96];
    // wsprintfW has no floating-point format, so the value is rounded to whole tenths and printed
    // as two integers: 4.5 gives 45, shown as 4 and 5.
    const int whole = static_cast<int>(g_app.sens[axis] * 10.0f + 0.5f);
    wsprintfW(buf, axis == 0 ? L"Sensitivity &X (sideways): %d.%d" : L"Sensitivity &Y (up and down): %d.%d", whole / 10,
              whole % 10);
    SetWindowTextW(Item(axis == 0 ? kIdSensXLabel : kIdSensYLabel), buf);
}

void OnSlider(HWND slider, int code)
{
    const int axis = slider == Item(kIdSensX) ? 0 : 1;
    // The slider counts in tenths: position 45 is a sensitivity of 4.5.
    const LRESULT pos = SendMessageW(slider, TBM_GETPOS, 0, 0);
    g_app.sens[axis] = static_cast<float>(pos) / 10.0f;
    ShowSensitivity(axis);
    if (code == TB_THUMBTRACK)
        return;  // written when the thumb is let go
    const char* key = axis == 0 ? "SensX" : "SensY";
    if (WriteSensitivity(key, g_app.sens[axis]))
        SetText(kIdCursorlookState, std::string(key) + " = " + FormatSensitivity(g_app.sens[axis]) +
                                        " written to Config.ini; a running Cursorlook applies it at once.");
    else
        SetText(kIdCursorlookState,
                "Config.ini beside Cursorlook could not be written: check that the folder "
                "is writable.");
}

void ReadSensitivities()
{
    // Cursorlook's own reader with an ANSI path, as Cursorlook opens it, so
    // the sliders start where it would.
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    ini::IniFile ini("Config.ini", exe);
    const cursorlook::CursorlookConfig config = cursorlook::ReadConfig(ini);
    const double read[2] = {config.sensX, config.sensY};
    for (int axis = 0; axis < 2; ++axis) {
        const double v = read[axis] == read[axis] ? read[axis] : cursorlook::kSettings[axis].fallback;
        g_app.sens[axis] = static_cast<float>(v < kMinSens ? kMinSens : v > kMaxSens ? kMaxSens : v);
    }
}

}  // namespace aurx::window

namespace aurx::window {

const SettingBox kSettingBoxes[5] = {
    {kIdRate, "Rate", L"Passes a second (Rate):"},
    {kIdMinCutoff, "MinCutoff", L"Jitter filter at rest, Hz (MinCutoff):"},
    {kIdBeta, "Beta", L"Filter speed-up with head speed (Beta):"},
    {kIdDCutoff, "DCutoff", L"Speed estimate cutoff, Hz (DCutoff):"},
    {kIdDeadzone, "Deadzone", L"Dead zone, degrees (Deadzone):"},
};

void ShowSettings()
{
    char exe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    ini::IniFile ini("Config.ini", exe);
    for (int i = 0; i < 5; ++i) {
        // A key that is missing reads as empty, which the box shows as off. The trimmed text is
        // also what CommitSetting compares with later.
        g_shown[i] = Trimmed(ini.GetString("Main", kSettingBoxes[i].key, ""));
        SetText(kSettingBoxes[i].id, g_shown[i]);
    }
}

// Leaves g_shown alone, so a box showing the same key keeps its old text until ShowSettings runs
// again.
bool SetCursorlookSetting(const char* key, const std::string& value)
{
    return EditConfig([&](const std::string& text) {
        return value.empty() ? RemoveIniValue(text, "Main", key) : SetIniValue(text, "Main", key, value);
    });
}

void CommitSetting(int id)
{
    for (int i = 0; i < 5; ++i) {
        if (kSettingBoxes[i].id != id)
            continue;
        wchar_t buf[64] = {};
        GetWindowTextW(Item(id), buf, 64);
        const std::string value = Trimmed(Utf8FromWide(buf));
        if (value == g_shown[i])
            return;
        const std::string key = kSettingBoxes[i].key;
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (!value.empty() && (end == value.c_str() || *end != 0 || !(number == number))) {
            SetText(kIdCursorlookState,
                    key + " takes a number (" + value + " is none); leave the box empty to turn it off.");
            return;
        }
        // Nothing Cursorlook would warn about and then read otherwise.
        cursorlook::ConfigHint hint;
        const cursorlook::SettingInfo* setting = cursorlook::FindSetting(key);
        if (!value.empty() && setting && cursorlook::CheckSettingValue(*setting, value, &hint)) {
            char range[96] = "";
            if (setting->max > 0)
                std::snprintf(range, sizeof range, " from %g to %g", setting->min, setting->max);
            SetText(kIdCursorlookState, key + " takes a positive number" + range + " (not " + value +
                                            "); leave the box empty to turn it off.");
            return;
        }
        const bool ok = EditConfig([&](const std::string& text) {
            return value.empty() ? RemoveIniValue(text, "Main", key) : SetIniValue(text, "Main", key, value);
        });
        if (!ok) {
            SetText(kIdCursorlookState,
                    "Config.ini beside Cursorlook could not be written: check that the folder is writable.");
            return;
        }
        g_shown[i] = value;
        SetText(kIdCursorlookState, (value.empty() ? key + " taken out of Config.ini (off)"
                                                   : key + " = " + value + " written to Config.ini") +
                                        "; a running Cursorlook applies it at once.");
    }
}

}  // namespace aurx::window
