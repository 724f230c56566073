/*
 * Turns keyboard, mouse and gamepad input into the controls a program acts on once per pass.
 * Low-level hooks and a pad poll, both on one InputThread, report ups and downs to a Board under a
 * mutex. Keys binds that board from Keys.ini or the defaults, and each Pass takes the board's
 * states and hands them to Controls. Start has to come before Pass, since the thread it makes is
 * what Apply binds; without that thread Pass answers with empty controls. InputCapture is
 * separate: it runs a thread and hooks of its own and latches the first press for a caller that
 * polls Take.
 */
#include "keys_win.h"

#include <mmsystem.h>

#include <mutex>

#include "profile_folder_win.h"
#include "whole_file.h"

namespace aurx::keys {

namespace {

constexpr DWORD kPadPeriodMs = 4;       // 250 polls a second
constexpr DWORD kVerifyPeriodMs = 100;  // a look at the system's key state while something is held
// Posted to the thread rather than to a window, so it arrives with a null hwnd. Messages from
// WM_APP up are left to applications, so no system message has this number.
constexpr UINT kRebindMessage = WM_APP + 1;
constexpr BYTE kTriggerThreshold = 30;  // XInput's XINPUT_GAMEPAD_TRIGGER_THRESHOLD

// XInput's state record, as <xinput.h> lays it out.
struct PadState {
    DWORD dwPacketNumber;
    WORD wButtons;
    BYTE bLeftTrigger, bRightTrigger;
    SHORT sThumbLX, sThumbLY, sThumbRX, sThumbRY;
};
using GetPadState = DWORD(WINAPI*)(DWORD, PadState*);

// With -1 as the length, the count includes the closing zero: L"ab" gives n = 3, is written into
// three bytes and cut back to two. A failed conversion gives an empty string.
std::string Utf8(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &s[0], n, nullptr, nullptr);
    s.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return s;
}

// The button of a low-level mouse message, 0 for a move or the wheel.
std::uint32_t MouseButton(WPARAM message, const MSLLHOOKSTRUCT* m, bool* down)
{
    *down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
            message == WM_XBUTTONDOWN;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return kMouseLeft;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return kMouseRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return kMouseMiddle;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        // Both side buttons share one pair of messages; which of them it was is in the high word
        // of mouseData.
        return HIWORD(m->mouseData) == XBUTTON2 ? kMouseX2 : kMouseX1;
    default:
        return 0;
    }
}

// XInput's pads, loaded once per process by the system's full path as the
// XInput driver loads it; the newer ones where the DirectX runtime is not
// installed.
GetPadState PadReader()
{
    // A function-local static is set up once even when two threads arrive together, which can
    // happen here: the input thread and a caller of PadConnected both come through. A null result
    // is kept as well, so a failed search is not repeated.
    static const GetPadState reader = []() -> GetPadState {
        for (const wchar_t* name : {L"xinput1_3.dll", L"xinput1_4.dll", L"xinput9_1_0.dll"}) {
            wchar_t path[MAX_PATH];
            const UINT n = GetSystemDirectoryW(path, MAX_PATH);
            // Leaves room for the backslash, the longest name (15 characters) and the closing
            // zero, 17 in all. A buffer that is too small makes the call return the size needed,
            // which this test turns away too.
            if (n == 0 || n + 20 >= MAX_PATH)
                break;
            lstrcatW(path, L"\\");
            lstrcatW(path, name);
            if (HMODULE m = LoadLibraryW(path)) {  // never freed: a pad may be polled to the end
                // A library that loads but lacks the function does not end the search; the next
                // name is tried.
                if (auto get = reinterpret_cast<GetPadState>(
                        reinterpret_cast<void (*)()>(GetProcAddress(m, "XInputGetState"))))
                    return get;
            }
        }
        return nullptr;
    }();
    return reader;
}

// The buttons held on pad index, triggers past the threshold as buttons; 0
// for a pad that is not there.
std::uint32_t PadButtons(GetPadState getPad, int index, bool* connected = nullptr)
{
    PadState s = {};
    const bool there = getPad && getPad(static_cast<DWORD>(index), &s) == ERROR_SUCCESS;
    if (connected)
        *connected = there;
    if (!there)
        return 0;
    std::uint32_t buttons = s.wButtons;
    // The threshold itself is not a press: 30 reads as released, 31 as held.
    if (s.bLeftTrigger > kTriggerThreshold)
        buttons |= kPadLeftTrigger;
    if (s.bRightTrigger > kTriggerThreshold)
        buttons |= kPadRightTrigger;
    return buttons;
}

}  // namespace

// The thread that reads the inputs: the hooks' callbacks run on it, as
// Windows calls a low-level hook on the thread that set it, while that
// thread waits for messages. One per process.
class InputThread {
public:
    // The event has to exist before the thread that sets it. Waiting for it means the thread's
    // message queue is there when the constructor returns, so the message posted by a Bind that
    // follows has somewhere to go.
    InputThread()
    {
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, Main, this, 0, &id_);
        if (thread_)
            WaitForSingleObject(ready_, 5000);
    }
    // The hooks are taken off by the thread itself on WM_QUIT. The wait comes before the members
    // go, because the hooks' callbacks use the board and the lock.
    ~InputThread()
    {
        if (thread_) {
            PostThreadMessageW(id_, WM_QUIT, 0, 0);
            WaitForSingleObject(thread_, 5000);
            CloseHandle(thread_);
        }
        CloseHandle(ready_);
    }
    InputThread(const InputThread&) = delete;
    InputThread& operator=(const InputThread&) = delete;

    // The board changes at once, under the lock, but the hooks are left to the input thread:
    // Windows calls a low-level hook on the thread that set it, and that thread has to pump
    // messages. The message asks it to run Hook.
    void Bind(const std::vector<Binding>& bindings)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            board_.Bind(bindings);
        }
        PostThreadMessageW(id_, kRebindMessage, 0, 0);
    }
    void States(std::vector<BindingState>* states)
    {
        std::lock_guard<std::mutex> hold(lock_);
        *states = board_.States();
    }
    // Whether pad index answers now (false also when XInput is missing).
    bool PadConnected(int index)
    {
        // Asks XInput directly on the caller's thread. It touches neither the board nor
        // padButtons_, so it needs no lock.
        bool connected = false;
        PadButtons(PadReader(), index, &connected);
        return connected;
    }

private:
    static DWORD WINAPI Main(LPVOID self)
    {
        static_cast<InputThread*>(self)->Loop();
        return 0;
    }

    static LRESULT CALLBACK KeyboardHook(int code, WPARAM message, LPARAM data)
    {
        if (code == HC_ACTION && g_self) {
            const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
            // A low-level hook gives left and right modifiers their own codes, such as
            // VK_LCONTROL, so the board can tell the sides apart.
            const Source s{Device::Key, 0, k->vkCode};
            std::lock_guard<std::mutex> hold(g_self->lock_);
            // Keys pressed while Alt is down can come as the SYS messages, so both pairs count. A
            // held key repeats its down message, and each repeat is passed to the board as another
            // Down.
            if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)
                g_self->board_.Down(s);
            else if (message == WM_KEYUP || message == WM_SYSKEYUP)
                g_self->board_.Up(s);
        }
        return CallNextHookEx(nullptr, code, message, data);  // never swallowed
    }

    static LRESULT CALLBACK MouseHook(int code, WPARAM message, LPARAM data)
    {
        // Moves are dropped before the lock is taken, as they come far more often than buttons.
        // The wheel gets as far as MouseButton, which answers 0 for it.
        if (code == HC_ACTION && g_self && message != WM_MOUSEMOVE) {
            bool down = false;
            if (const std::uint32_t button =
                    MouseButton(message, reinterpret_cast<const MSLLHOOKSTRUCT*>(data), &down)) {
                const Source s{Device::Mouse, 0, button};
                std::lock_guard<std::mutex> hold(g_self->lock_);
                if (down)
                    g_self->board_.Down(s);
                else
                    g_self->board_.Up(s);
            }
        }
        return CallNextHookEx(nullptr, code, message, data);
    }

    // Sets the hooks the bindings need, and takes off the others.
    void Hook()
    {
        // Runs on the input thread only, at its start and after each rebind. The needs are read
        // under the lock, but the hooks are set after it is released, so nobody waits for the lock
        // during those calls.
        bool keys, mouse;
        {
            std::lock_guard<std::mutex> hold(lock_);
            keys = board_.Uses(Device::Key);
            mouse = board_.Uses(Device::Mouse);
            pads_ = board_.Uses(Device::Pad);
        }
        const HINSTANCE self = GetModuleHandleW(nullptr);
        // A hook already in place is left alone, so a rebind that still needs the device does not
        // lose events between taking it off and setting it again.
        if (keys && !keyboard_)
            keyboard_ = SetWindowsHookExW(WH_KEYBOARD_LL, KeyboardHook, self, 0);
        if (!keys && keyboard_) {
            UnhookWindowsHookEx(keyboard_);
            keyboard_ = nullptr;
        }
        if (mouse && !mouse_)
            mouse_ = SetWindowsHookExW(WH_MOUSE_LL, MouseHook, self, 0);
        if (!mouse && mouse_) {
            UnhookWindowsHookEx(mouse_);
            mouse_ = nullptr;
        }
        if (pads_) {
            getPad_ = PadReader();
            // Without the 1 ms timer period a 4 ms wait can stretch to a whole system tick,
            // commonly about 15 ms. Each timeBeginPeriod needs one matching timeEndPeriod, so
            // fastTimer_ records a success and keeps a second rebind from asking again.
            if (!fastTimer_)
                fastTimer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
        } else if (fastTimer_) {
            timeEndPeriod(1);
            fastTimer_ = false;
        }
    }

    void PollPads()
    {
        if (!getPad_)
            return;
        for (int pad = 0; pad < kPads; ++pad) {
            const std::uint32_t buttons = PadButtons(getPad_, pad);
            // Only the bits that differ from the last poll are events. With 0x1000 held before and
            // 0x3000 now, changed is 0x2000 and one Down follows. A pad that is pulled out reads
            // as 0, so what it held goes up.
            const std::uint32_t changed = buttons ^ padButtons_[pad];
            if (!changed)
                continue;
            padButtons_[pad] = buttons;
            std::lock_guard<std::mutex> hold(lock_);
            // Walks one bit at a time, as a Source carries a single button. The right trigger's
            // bit is the last one looked at.
            for (std::uint32_t bit = 1; bit <= kPadRightTrigger; bit <<= 1) {
                if (changed & bit) {
                    const Source source{Device::Pad, static_cast<std::uint8_t>(pad), bit};
                    if (buttons & bit)
                        board_.Down(source);
                    else
                        board_.Up(source);
                }
            }
        }
    }

    // An up the hooks did not see (the secure desktop, a locked session)
    // leaves nothing held for long.
    void Verify()
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!board_.AnyHeld())
            return;
        // The callback answers whether a source is still down. It runs with lock_ held, and
        // std::mutex is not recursive, so it must not take the lock itself.
        board_.Verify([this](const Source& s) {
            switch (s.device) {
            case Device::Key:
                // The high bit is the state now; the low bit tells of earlier presses and is
                // masked out.
                return (GetAsyncKeyState(static_cast<int>(s.code)) & 0x8000) != 0;
            case Device::Mouse: {
                static const int kButtons[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2};
                // The table is indexed by the mouse code, so its order has to follow the codes'
                // order. A code past the last button counts as held, which keeps the index inside
                // the table.
                return s.code > kMouseX2 || (GetAsyncKeyState(kButtons[s.code]) & 0x8000) != 0;
            }
            case Device::Pad:
                break;
            }
            // Pads have no system key state, so the last poll stands in for it. PollPads runs
            // earlier in the same turn of the loop.
            return (padButtons_[s.pad] & s.code) != 0;
        });
    }

    void Loop()
    {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue, before anyone posts to it
        // Set before any hook, because the callbacks ignore events while it is null.
        g_self = this;
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);  // the hooks hold up every input
        Hook();
        SetEvent(ready_);
        DWORD lastVerify = GetTickCount();
        for (;;) {
            // Nothing held and no pad bound: sleep until a message comes. Something held: wake
            // every 100 ms for Verify. A bound pad: wake every 4 ms whatever else is held.
            DWORD wait = INFINITE;
            {
                std::lock_guard<std::mutex> hold(lock_);
                if (board_.AnyHeld())
                    wait = kVerifyPeriodMs;
            }
            if (pads_)
                wait = kPadPeriodMs;
            // The mask takes in sent messages, which is how a hook call reaches the thread, so a
            // key press ends even an endless wait. The next turn then sees the held input and
            // picks the shorter wait.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
            // The hooks are called from within this.
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    Unhook();
                    return;
                }
                if (msg.message == kRebindMessage && msg.hwnd == nullptr)
                    Hook();
                DispatchMessageW(&msg);
            }
            if (pads_)
                PollPads();
            const DWORD now = GetTickCount();
            // Unsigned subtraction stays right when the tick count wraps after about 49.7 days:
            // from 0xFFFFFFF0 to 0x60 gives 112 ms, and the check runs.
            if (now - lastVerify >= kVerifyPeriodMs) {
                lastVerify = now;
                Verify();
            }
        }
    }

    void Unhook()
    {
        if (keyboard_)
            UnhookWindowsHookEx(keyboard_);
        if (mouse_)
            UnhookWindowsHookEx(mouse_);
        keyboard_ = mouse_ = nullptr;
        if (fastTimer_)
            timeEndPeriod(1);
        fastTimer_ = false;
        g_self = nullptr;
    }

    // A hook callback gets no pointer of the caller's, so it finds the object here. This is what
    // limits the class to one object at a time.
    static InputThread* g_self;
    std::mutex lock_;  // the board: the hooks, the pad poll and the program's passes
    Board board_;
    HANDLE thread_ = nullptr, ready_ = nullptr;
    DWORD id_ = 0;
    // From here down the members are used by the input thread alone once it runs, so they are read
    // outside the lock.
    HHOOK keyboard_ = nullptr, mouse_ = nullptr;
    bool pads_ = false, fastTimer_ = false;
    GetPadState getPad_ = nullptr;
    std::uint32_t padButtons_[kPads] = {};
};

InputThread* InputThread::g_self = nullptr;

// The state leaves Waiting once, for Pressed or Cancelled, and never goes back, so another capture
// takes a new object.
struct InputCapture::Impl {
    static Impl* g_self;
    std::mutex lock;  // the state and the input: the hooks' thread and Take
    State state = State::Waiting;
    Input input;
    HANDLE thread = nullptr, ready = nullptr;
    DWORD id = 0;

    void Pressed(const Source& source, std::uint8_t modifiers)
    {
        std::lock_guard<std::mutex> hold(lock);
        // The first press wins; later ones are ignored until the caller has looked, and after.
        // Input and state change under one lock, so Take cannot see a press without its source.
        if (state != State::Waiting)
            return;
        input.source = source;
        input.modifiers = modifiers;
        state = State::Pressed;
    }
    // The modifiers held as another key goes down: the system's own state,
    // which the hook sees before the key's own change.
    static std::uint8_t Held()
    {
        std::uint8_t m = 0;
        // VK_CONTROL, VK_MENU and VK_SHIFT cover both sides of the keyboard. The Windows keys have
        // no such common code, so each is listed.
        const struct {
            int vk;
            std::uint8_t modifier;
        } keys[] = {{VK_CONTROL, kCtrl}, {VK_MENU, kAlt}, {VK_SHIFT, kShift}, {VK_LWIN, kWin}, {VK_RWIN, kWin}};
        for (const auto& k : keys)
            if (GetAsyncKeyState(k.vk) & 0x8000)
                m = static_cast<std::uint8_t>(m | k.modifier);
        return m;
    }
    static LRESULT CALLBACK Keyboard(int code, WPARAM message, LPARAM data)
    {
        if (code == HC_ACTION && g_self && (message == WM_KEYDOWN || message == WM_SYSKEYDOWN)) {
            const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
            const Source s{Device::Key, 0, k->vkCode};
            if (k->vkCode == VK_ESCAPE) {
                std::lock_guard<std::mutex> hold(g_self->lock);
                // An Escape that comes after a press does not undo it.
                if (g_self->state == State::Waiting)
                    g_self->state = State::Cancelled;
            } else if (!ModifierOf(s)) {
                // A modifier alone is passed over so that a chord can be caught: for Ctrl+R the
                // Ctrl down does nothing, and the R down is kept with kCtrl.
                g_self->Pressed(s, Held());
            }
        }
        return CallNextHookEx(nullptr, code, message, data);
    }
    static LRESULT CALLBACK Mouse(int code, WPARAM message, LPARAM data)
    {
        if (code == HC_ACTION && g_self && message != WM_MOUSEMOVE) {
            bool down = false;
            const std::uint32_t button = MouseButton(message, reinterpret_cast<const MSLLHOOKSTRUCT*>(data), &down);
            // The left button stays the window's own, for clicking.
            if (down && button && button != kMouseLeft)
                g_self->Pressed({Device::Mouse, 0, button}, Held());
        }
        return CallNextHookEx(nullptr, code, message, data);
    }
    static DWORD WINAPI Main(LPVOID self)
    {
        static_cast<Impl*>(self)->Loop();
        return 0;
    }
    void Loop()
    {
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        g_self = this;
        const HINSTANCE module = GetModuleHandleW(nullptr);
        HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, Keyboard, module, 0);
        HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, Mouse, module, 0);
        const GetPadState getPad = PadReader();
        SetEvent(ready);
        // The buttons down at the last poll. Releases are stored too, so letting go and pressing
        // again counts as new.
        std::uint32_t held[kPads] = {};
        for (int pad = 0; pad < kPads; ++pad)
            held[pad] = PadButtons(getPad, pad);  // held at the start: no press
        for (;;) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, kPadPeriodMs, QS_ALLINPUT);
            bool quit = false;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                quit = quit || msg.message == WM_QUIT;
            if (quit)
                break;
            for (int pad = 0; pad < kPads; ++pad) {
                const std::uint32_t buttons = PadButtons(getPad, pad);
                const std::uint32_t pressed = buttons & ~held[pad];
                held[pad] = buttons;
                // A Source names one button, so of several pressed within one poll the lowest bit
                // is taken: 0x3000 & (~0x3000 + 1) is 0x1000. Keyboard modifiers are not joined to
                // a pad button.
                if (pressed)
                    Pressed({Device::Pad, static_cast<std::uint8_t>(pad), pressed & (~pressed + 1)}, 0);
            }
        }
        UnhookWindowsHookEx(keyboard);
        UnhookWindowsHookEx(mouse);
        g_self = nullptr;
    }
};

InputCapture::Impl* InputCapture::Impl::g_self = nullptr;

InputCapture::InputCapture() : impl_(new Impl())
{
    impl_->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    impl_->thread = CreateThread(nullptr, 0, Impl::Main, impl_.get(), 0, &impl_->id);
    if (impl_->thread)
        WaitForSingleObject(impl_->ready, 5000);
}

InputCapture::~InputCapture()
{
    // The thread works on impl_ itself, so it is told to quit and waited for before impl_ is
    // freed.
    if (impl_->thread) {
        PostThreadMessageW(impl_->id, WM_QUIT, 0, 0);
        WaitForSingleObject(impl_->thread, 5000);
        CloseHandle(impl_->thread);
    }
    CloseHandle(impl_->ready);
}

InputCapture::State InputCapture::Take(Input* input)
{
    std::lock_guard<std::mutex> hold(impl_->lock);
    // *input is written only for a press; otherwise the caller's value stays as it was. Taking
    // does not clear the press, so a later call gives the same answer.
    if (impl_->state == State::Pressed)
        *input = impl_->input;
    return impl_->state;
}

std::wstring KeysFilePath()
{
    std::wstring folder = aurx::pipeline::UserProfileFolder();  // ...\Aurivex\Profiles
    // Keys.ini sits beside the profiles' folder, not in it, so the last part of the path is cut
    // off. An empty result means no file: the defaults are bound and nothing is watched.
    const size_t slash = folder.rfind(L'\\');
    if (folder.empty() || slash == std::wstring::npos)
        return std::wstring();
    return folder.substr(0, slash) + L"\\Keys.ini";
}

// Members are set up in the order the class declares them, and pathText_ is made from path_, so
// path_ has to stay declared before it.
Keys::Keys(bool withPause) : defaults_(DefaultBindings(withPause)), path_(KeysFilePath()), pathText_(Utf8(path_)) {}

Keys::~Keys()
{
    Stop();
}

void Keys::Stop()
{
    input_.reset();
}

void Keys::Start(double now, std::vector<std::string>* said)
{
    // Comes first because Read and Apply bind through input_, and Read also asks it about the
    // pads.
    input_.reset(new InputThread());
    // The folder is watched rather than the file, so a Keys.ini that does not exist yet can still
    // be noticed.
    if (!path_.empty())
        watch_.reset(new aurx::pipeline::FolderWatch(path_.substr(0, path_.rfind(L'\\'))));
    if (!Read(true, said))
        Apply(defaults_);  // caught while being written: read again at the next change
    if (watch_ && !haveText_)
        watch_->Read(now, false);
}

void Keys::Apply(const std::vector<Binding>& bindings)
{
    // The board and the controls must hold the same list, since the controls read the states the
    // board makes from it.
    input_->Bind(bindings);
    controls_.Rebind(bindings);
}

bool Keys::Read(bool atStart, std::vector<std::string>* said)
{
    // Replaced whole by the window, perhaps saved in place by an editor: a
    // file held by a writer is read again at the next change.
    aurx::win32::WholeFile file;
    if (!path_.empty())
        file = aurx::win32::ReadWholeFile(path_, aurx::win32::Sharing::NotWithWriters);
    using Outcome = aurx::win32::WholeFile::Outcome;
    if (!path_.empty() && (file.outcome == Outcome::Busy || file.outcome == Outcome::Failed))
        return false;  // what is bound stays
    const std::string& text = file.bytes;
    const bool present = !path_.empty() && file.outcome == Outcome::Read;
    // The text is compared because the watch covers the whole folder. The first read goes on
    // regardless, as something has to be bound.
    if (!atStart && haveText_ && present == present_ && text == text_)
        return true;  // another file of the folder changed
    const bool wasPresent = present_;
    haveText_ = true;
    present_ = present;
    // Kept before it is parsed, so a text with problems is reported once and not again when a
    // neighbouring file changes.
    text_ = text;
    if (!present) {
        Apply(defaults_);
        said->push_back(std::string(atStart || !wasPresent ? "Keys" : "Keys.ini is gone; keys") + " (" +
                        (atStart ? "the defaults; " + pathText_ + " can change them" : "the defaults") +
                        "): " + BindingsText(defaults_));
        return true;
    }
    const KeysRead read = ReadKeys(text);
    // One problem turns the whole file down, its good lines included. Later on the old bindings
    // stay; at the start there are none, so the defaults are both named and bound.
    if (!read.Ok()) {
        for (const KeysProblem& p : read.problems)
            said->push_back(pathText_ + " " + ProblemText(p));
        said->push_back("Keys stay as they were: " +
                        BindingsText(controls_.Bindings().empty() && atStart ? defaults_ : controls_.Bindings()));
        if (atStart)
            Apply(defaults_);
        return true;
    }
    // An action the file does not mention keeps its default.
    const std::vector<Binding> bindings = WithDefaults(read.bindings, defaults_);
    Apply(bindings);
    said->push_back(std::string(atStart ? "Keys" : "Keys changed") + " (" + pathText_ + "): " + BindingsText(bindings));
    bool told[kPads] = {};
    for (const Binding& b : bindings) {
        for (const Input& input : b.inputs) {
            const int pad = input.source.pad;
            // The device is tested first, as the pad number means something only for a pad. told
            // limits it to one line for each pad, however many of its buttons are bound.
            if (input.source.device != Device::Pad || told[pad] || input_->PadConnected(pad))
                continue;
            told[pad] = true;
            said->push_back("Keys: Pad" + std::to_string(pad) + " is not connected now (line " +
                            std::to_string(b.line) + "); its buttons act once it is.");
        }
    }
    return true;
}

PassControls Keys::Pass(double now, std::vector<std::string>* said)
{
    if (!input_)
        return PassControls();
    // The file comes before the states, so a changed file is bound before this pass's states are
    // taken. The result of Read goes to the watch, which thus learns of a file that was busy.
    if (watch_ && watch_->Due(now))
        watch_->Read(now, Read(false, said));
    input_->States(&states_);
    return controls_.Pass(states_);
}

}  // namespace aurx::keys
