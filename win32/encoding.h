// Text between the encodings Windows and our files use: UTF-8 in the
// program, UTF-16 for the W functions, the ANSI code page for the 8-bit
// registry reads Aurx makes.
#pragma once
#include <string>

namespace aurx::win32 {

std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);
std::wstring WideFromAnsi(const std::string& ansi);
std::string Utf8FromAnsi(const std::string& ansi);
// The text in the ANSI code page; false when a character has no exact ANSI
// form (no best-fit substitutes: a path must name the same file).
bool AnsiFromWide(const std::wstring& wide, std::string* ansi);

}  // namespace aurx::win32
