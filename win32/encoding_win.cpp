/*
 * Converts text with the Windows code page functions, in two calls each: the first measures, the
 * second fills a string of exactly that size. UTF-16 is the middle form, so ANSI reaches UTF-8
 * through it.
 */
#include <windows.h>

#include "encoding.h"

namespace aurx::win32 {

namespace {

std::wstring Widen(UINT codePage, const std::string& text)
{
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // The explicit length keeps the terminator out of the count: the two UTF-8 bytes of "é" give n
    // = 1.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &w[0], n);
    return w;
}

}  // namespace

std::wstring WideFromUtf8(const std::string& utf8)
{
    return Widen(CP_UTF8, utf8);
}

std::wstring WideFromAnsi(const std::string& ansi)
{
    return Widen(CP_ACP, ansi);
}

std::string Utf8FromWide(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string Utf8FromAnsi(const std::string& ansi)
{
    return Utf8FromWide(WideFromAnsi(ansi));
}

bool AnsiFromWide(const std::wstring& wide, std::string* ansi)
{
    ansi->clear();
    if (wide.empty())
        return true;
    BOOL lossy = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr,
                                      0, nullptr, &lossy);
    if (n <= 0)
        return false;
    ansi->resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &(*ansi)[0], n,
                        nullptr, &lossy);
    // With code page 1252 "é" becomes one byte and returns true, while a Cyrillic letter is
    // replaced by the default character and returns false. The output is filled even then, so use
    // it only on true.
    return !lossy;
}

}  // namespace aurx::win32
