// A named block of shared memory, mapped: the FreeTrack mapping, the centre
// request, Udp's block and its status. Header-only, for the DLLs too.
#pragma once
#include <windows.h>

#include <cstddef>

#include "owners.h"

namespace aurx::win32 {

// Names follow the session's rule: a plain name, or one under Local\, lives
// in this logon session's namespace (each desktop user has their own);
// Global\ is never used.
class SharedMapping {
public:
    enum class Access {
        Read,
        ReadWrite
    };

    // Creates the mapping of bytes, or opens it when it is there already
    // (Existed), and maps it read-write. ERROR_SUCCESS or the error; on an
    // error nothing is held.
    DWORD Create(const wchar_t* name, size_t bytes)
    {
        Close();
        const ULONGLONG size = bytes;
        mapping_.Reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                          static_cast<DWORD>(size), name));
        if (!mapping_)
            return GetLastError();
        existed_ = GetLastError() == ERROR_ALREADY_EXISTS;
        return Map(FILE_MAP_READ | FILE_MAP_WRITE, bytes);
    }

    // Opens a mapping that is there and maps its first bytes; fails when
    // there is none or when it is smaller (a block of another build).
    DWORD Open(const wchar_t* name, size_t bytes, Access access)
    {
        Close();
        const DWORD rights = access == Access::Read ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE;
        mapping_.Reset(OpenFileMappingW(rights, FALSE, name));
        if (!mapping_)
            return GetLastError();
        existed_ = true;
        return Map(rights, bytes);
    }

    void Close()
    {
        view_.Reset();
        mapping_.Reset();
        existed_ = false;
    }

    void* View() const { return view_.Get(); }
    template <class T>
    T* As() const
    {
        return static_cast<T*>(view_.Get());
    }
    // The mapping was there before this process created or opened it.
    bool Existed() const { return existed_; }
    explicit operator bool() const { return static_cast<bool>(view_); }

private:
    DWORD Map(DWORD rights, size_t bytes)
    {
        view_.Reset(MapViewOfFile(mapping_.Get(), rights, 0, 0, bytes));
        if (view_)
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        Close();
        return error;
    }

    // Declared after the handle, so the view goes first.
    UniqueHandle mapping_;
    UniqueView view_;
    bool existed_ = false;
};

}  // namespace aurx::win32
