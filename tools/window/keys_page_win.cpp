/*
 * Keeps six rows of controls in a parent window and turns button clicks into edits of the keys
 * file. A Bind click starts an input capture and a timer that polls it; the captured input goes
 * through Write, which checks it against the other actions, stores the file and repaints from what
 * the file then says. Clear takes the same path without a capture. All state sits in g_keys, so a
 * process has one such page, and CreateKeysPage must come first because controls are looked up
 * under its parent.
 */
#include "keys_page_win.h"

#include <memory>
#include <string>
#include <vector>

#include "encoding.h"
#include "keys_file.h"
#include "keys_win.h"
#include "whole_file.h"
#include "window_ids.h"

namespace aurx::window {

namespace {

using aurx::keys::Action;
using aurx::keys::Binding;

// Sizes both tables below and the id blocks: kIdKeysName, kIdKeysBinding, kIdKeysBind and
// kIdKeysClear each need this many consecutive ids free, as a row's controls are found by adding
// its index.
constexpr int kActions = 6;
constexpr UINT_PTR kCaptureTimer = 0x4B45;  // "KE"
constexpr UINT kCapturePeriodMs = 30;
// Row order. The index is shared with kActionLabels and the control ids, so the two tables must be
// reordered together.
const Action kPageActions[kActions] = {Action::Centre, Action::Pause,       Action::HoldToTrack,
                                       Action::Zero,   Action::NextProfile, Action::PreviousProfile};
const wchar_t* const kActionLabels[kActions] = {L"Centre",        L"Pause",        L"Hold to track",
                                                L"Zero (centre)", L"Next profile", L"Previous profile"};

struct Page {
    HWND parent = nullptr;
    std::vector<HWND> controls;
    // Set exactly while a capture runs; OnCaptureTimer and ShowKeysPage test it to know whether
    // one does.
    std::unique_ptr<aurx::keys::InputCapture> capture;
    int capturing = -1;  // the action waiting for its input
    std::string state;   // the last word of the page, kept over a read again
};
Page g_keys;

HWND Control(int id)
{
    return GetDlgItem(g_keys.parent, id);
}

void Say(const std::string& text)
{
    SetWindowTextW(Control(kIdKeysState), aurx::win32::WideFromUtf8(text).c_str());
}

std::string FileText(const std::wstring& path)
{
    return aurx::win32::ReadWholeFile(path, aurx::win32::Sharing::WithWriters).bytes;
}

// False when the file could not be replaced. The directory call's result is ignored since it fails
// whenever the folder exists; it creates just the last level of the path.
bool Store(const std::wstring& path, const std::string& text)
{
    CreateDirectoryW(path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    return aurx::win32::ReplaceWholeFile(path, text) == ERROR_SUCCESS;
}

// What every program has now: the file's keys and the defaults for the rest
// (Ctrl+Alt+P is Cursorlook's alone); empty with the problem when the file
// does not read.
std::vector<Binding> InEffect(const std::string& text, std::string* problem)
{
    const aurx::keys::KeysRead read = aurx::keys::ReadKeys(text);
    // One problem sets the whole file aside: the caller gets the defaults alone and the first
    // problem's text. On success problem is not touched, so callers pass in an empty string.
    if (!read.Ok()) {
        *problem = "Keys.ini " + aurx::keys::ProblemText(read.problems.front()) +
                   "; the programs keep the keys they had. Mend the line, or bind the action again here.";
        return aurx::keys::DefaultBindings(true);
    }
    return aurx::keys::WithDefaults(read.bindings, aurx::keys::DefaultBindings(true));
}

// Reads the file afresh instead of showing what was just written, so the rows also reflect edits
// made elsewhere.
void Refresh()
{
    std::string problem;
    const std::vector<Binding> bindings = InEffect(FileText(aurx::keys::KeysFilePath()), &problem);
    for (int i = 0; i < kActions; ++i) {
        // Stays "none" for an action with no binding or one without inputs. Two inputs read as "A
        // or B (mode)".
        std::string text = "none";
        for (const Binding& b : bindings) {
            if (b.action != kPageActions[i] || b.inputs.empty())
                continue;
            text.clear();
            for (const aurx::keys::Input& input : b.inputs)
                text += (text.empty() ? "" : " or ") + aurx::keys::InputName(input);
            text += std::string(" (") + aurx::keys::ModeName(b.mode) + ")";
        }
        SetWindowTextW(Control(kIdKeysBinding + i), aurx::win32::WideFromUtf8(text).c_str());
    }
    // A problem in the file hides the last message but does not erase it; it returns once the file
    // reads again.
    Say(problem.empty() ? g_keys.state : problem);
}

// Harmless when nothing is being captured, so callers need not check first.
void StopCapture()
{
    KillTimer(g_keys.parent, kCaptureTimer);
    g_keys.capture.reset();
    g_keys.capturing = -1;
}

// Binds (input given) or clears the action, unless the input is another's.
void Write(int index, const aurx::keys::Input* input)
{
    const std::wstring path = aurx::keys::KeysFilePath();
    const std::string text = FileText(path);
    Binding binding;
    binding.action = kPageActions[index];
    const std::string name = aurx::keys::ActionName(binding);
    if (input) {
        std::string problem;
        // When the file has a problem this compares against the defaults, and the problem's text
        // is left for Refresh to report.
        for (const Binding& b : InEffect(text, &problem)) {
            // The action's own inputs are no conflict, so binding the same input again succeeds.
            if (b.action == binding.action)
                continue;
            for (const aurx::keys::Input& other : b.inputs) {
                if (other == *input) {
                    g_keys.state = aurx::keys::InputName(*input) + " is " + aurx::keys::ActionName(b) +
                                   "'s already: clear it there first.";
                    Refresh();
                    return;
                }
            }
        }
        // A binding holds at most this one input; for Clear the list stays empty, which is how
        // WithBinding is told to unbind.
        binding.inputs.push_back(*input);
    }
    if (!Store(path, aurx::keys::WithBinding(text, binding))) {
        g_keys.state = "Keys.ini could not be written (" + aurx::win32::Utf8FromWide(path) + ").";
    } else {
        g_keys.state = input ? name + " is " + aurx::keys::InputName(*input) + " now, in every Aurivex program."
                             : name + " is bound to nothing now.";
    }
    Refresh();
}

void CALLBACK OnCaptureTimer(HWND, UINT, UINT_PTR, DWORD)
{
    // KillTimer does not remove a timer message already in the queue, so a late call can arrive
    // after the capture has ended.
    if (!g_keys.capture)
        return;
    aurx::keys::Input input;
    const aurx::keys::InputCapture::State state = g_keys.capture->Take(&input);
    if (state == aurx::keys::InputCapture::State::Waiting)
        return;
    // Copied first, because StopCapture resets the index to -1.
    const int index = g_keys.capturing;
    StopCapture();
    if (state == aurx::keys::InputCapture::State::Cancelled) {
        g_keys.state = "Nothing bound: Esc gave up.";
        Refresh();
        return;
    }
    Write(index, &input);
}

}  // namespace

void CreateKeysPage(HWND parent, HINSTANCE instance)
{
    // Set before any control is made, since Control searches under it. Calling this twice would
    // append a second set of controls.
    g_keys.parent = parent;
    auto make = [&](int id, const wchar_t* cls, const wchar_t* text, DWORD style) {
        // The size is a placeholder until LayoutKeysPage runs, and without WS_VISIBLE the control
        // starts hidden. For a child window the menu argument carries its id.
        g_keys.controls.push_back(CreateWindowExW(0, cls, text, WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 10, 10,
                                                  parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                                  nullptr));
    };
    make(kIdKeysNote, L"STATIC",
         L"Click Bind, then press the key (with Ctrl, Alt, Shift or Win if you like), a mouse button other than the "
         L"left one, or a pad button; Esc gives up. It works whichever window is in front.",
         SS_LEFT | SS_NOPREFIX);
    for (int i = 0; i < kActions; ++i) {
        make(kIdKeysName + i, L"STATIC", kActionLabels[i], SS_LEFT | SS_NOPREFIX);
        make(kIdKeysBinding + i, L"STATIC", L"", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS | SS_SUNKEN);
        make(kIdKeysBind + i, L"BUTTON", L"Bind", BS_PUSHBUTTON | WS_TABSTOP);
        make(kIdKeysClear + i, L"BUTTON", L"Clear", BS_PUSHBUTTON | WS_TABSTOP);
    }
    make(kIdKeysState, L"STATIC", L"", SS_LEFT | SS_NOPREFIX);
}

void SetKeysPageFont(HFONT font)
{
    // The controls do not take ownership of the font, so it must outlive their use of it.
    for (HWND c : g_keys.controls)
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void ShowKeysPage(bool shown)
{
    // Leaving the page ends a capture, or the next key pressed elsewhere would be bound unseen.
    if (!shown && g_keys.capture)
        StopCapture();
    for (HWND c : g_keys.controls)
        ShowWindow(c, shown ? SW_SHOWNA : SW_HIDE);
    if (shown)
        Refresh();
}

void LayoutKeysPage(float x, float y, float width, float scale)
{
    auto place = [&](int id, float px, float py, float w, float h) {
        // Edges are rounded, not sizes, so neighbours keep meeting at fractional scales. At 1.25,
        // px 10 and w 104 give left 13 and right 143.
        const int left = static_cast<int>(px * scale + 0.5f), top = static_cast<int>(py * scale + 0.5f);
        const int right = static_cast<int>((px + w) * scale + 0.5f), bottom = static_cast<int>((py + h) * scale + 0.5f);
        MoveWindow(Control(id), left, top, right - left, bottom - top, TRUE);
    };
    place(kIdKeysNote, x, y, width, 64);
    y += 64 + 8;
    const float name = 104, button = 52;
    // The binding text takes what the fixed columns leave: a width of 500 gives 500 - 104 - 116 -
    // 6 = 274. Below 226 it would turn negative.
    const float binding = width - name - 2 * (button + 6) - 6;
    for (int i = 0; i < kActions; ++i) {
        place(kIdKeysName + i, x, y + 5, name, 18);
        place(kIdKeysBinding + i, x + name + 6, y + 3, binding, 22);
        place(kIdKeysBind + i, x + name + 6 + binding + 6, y, button, 28);
        place(kIdKeysClear + i, x + name + 6 + binding + 6 + button + 6, y, button, 28);
        y += 28 + 6;
    }
    place(kIdKeysState, x, y + 2, width, 64);
}

bool KeysPageCommand(int id)
{
    if (id >= kIdKeysBind && id < kIdKeysBind + kActions) {
        // A second Bind click drops the running capture and starts over for the new row.
        StopCapture();
        g_keys.capturing = id - kIdKeysBind;
        g_keys.capture.reset(new aurx::keys::InputCapture());
        Binding b;
        b.action = kPageActions[g_keys.capturing];
        g_keys.state = "Press the input for " + aurx::keys::ActionName(b) + " (Esc gives up).";
        Say(g_keys.state);
        // The callback receives the ticks, so the parent needs no timer handling of its own, but
        // its thread must keep dispatching messages.
        SetTimer(g_keys.parent, kCaptureTimer, kCapturePeriodMs, OnCaptureTimer);
        return true;
    }
    if (id >= kIdKeysClear && id < kIdKeysClear + kActions) {
        StopCapture();
        Write(id - kIdKeysClear, nullptr);
        return true;
    }
    return false;
}

}  // namespace aurx::window
