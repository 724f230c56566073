// A whole file read at once, and a file replaced whole: the settings files
// (Config.ini, the profiles, SteamVR's openvrpaths.vrpath).
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

namespace aurx::win32 {

// Settings files are small: a larger file is refused, never cut, so what is
// written back is never a piece of it.
constexpr std::size_t kWholeFileCap = 16u << 20;

// Config.ini is read NotWithWriters: while another program holds it open
// for writing (an editor saving it in place) the read is Busy, and the
// reader tries again later instead of taking half a file. The profiles and
// SteamVR's file, which their own writers replace whole, are read
// WithWriters, so an editor that keeps them open does not stop the reader.
enum class Sharing {
    NotWithWriters,
    WithWriters
};

struct WholeFile {
    enum class Outcome {
        Read,
        Missing,  // no such file or folder
        Busy,     // held by another program, or a delete still pending
        Failed,   // error says why; ERROR_FILE_TOO_LARGE beyond kWholeFileCap
    };
    Outcome outcome = Outcome::Failed;
    std::string bytes;  // as stored, when Read
    DWORD error = 0;
};
WholeFile ReadWholeFile(const std::wstring& path, Sharing sharing);

// Writes bytes beside path, flushes them to the disk, then moves the new
// file over path in one step: readers see the old file or the new one,
// never a part, even after a crash. ERROR_SUCCESS, or the error, and then
// path is as it was and nothing is left beside it.
DWORD ReplaceWholeFile(const std::wstring& path, const std::string& bytes);

}  // namespace aurx::win32
