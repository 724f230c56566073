/*
 * Gives the window's code its shared g_app and the helpers that turn UTF-8 into control text, run
 * work on a thread of its own and keep the tail of a program's output in an edit control.
 */
#include "app_win.h"

#include <memory>

#include "words.h"

namespace aurx::window {

App g_app;

HWND Item(int id)
{
    return GetDlgItem(g_app.hwnd, id);
}

void SetText(int id, const std::string& utf8)
{
    SetWindowTextW(Item(id), WideFromUtf8(utf8).c_str());
}

std::wstring EditText(const std::string& utf8)
{
    std::wstring in = WideFromUtf8(utf8), out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        // Edit controls break lines at CR LF: "a\nb" becomes "a\r\nb", while an existing "\r\n"
        // stays.
        if (in[i] == L'\n' && (i == 0 || in[i - 1] != L'\r'))
            out += L'\r';
        out += in[i];
    }
    return out;
}

void RunAsync(std::function<void()> work)
{
    auto* job = new std::function<void()>(std::move(work));
    const aurx::win32::UniqueHandle thread(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            // The thread owns the job from here; RunAsync deletes it only when no thread started.
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
            (*f)();
            return 0;
        },
        job, 0, nullptr));
    if (!thread)
        delete job;
}

void AppendOutput(std::wstring& kept, int id, const std::string& text)
{
    kept += EditText(ForWindow(text));
    // The last few kilobytes are enough to read what it said.
    constexpr size_t kKeep = 8192;
    // Cuts from the front: 10000 characters lose their first 1808.
    if (kept.size() > kKeep)
        kept.erase(0, kept.size() - kKeep);
    HWND edit = Item(id);
    SetWindowTextW(edit, kept.c_str());
    SendMessageW(edit, EM_SETSEL, kept.size(), kept.size());
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

}  // namespace aurx::window
