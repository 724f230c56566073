// The folder of this program.
#pragma once
#include <string>

namespace aurx::win32 {

// The folder of this program's file, with its trailing backslash; a path
// longer than MAX_PATH too.
std::wstring ProgramFolder();

}  // namespace aurx::win32
