// An export as a typed function pointer. Header-only.
#pragma once
#include <windows.h>

namespace aurx::win32 {

// The export name of module as F, or null. Through void (*)(): FARPROC's
// own signature is nobody's, and a direct cast warns.
template <class F>
F ProcAddress(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace aurx::win32
