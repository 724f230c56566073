// Owners of Windows resources: one template, and per kind of handle its
// type, the value that means "none" and the function that closes it. A file
// or find handle is INVALID_HANDLE_VALUE when absent, a process or event
// handle null; each owner knows its own, so no caller tests the wrong one.
// Header-only, for Aurx, its drivers and every tool.
#pragma once
#include <windows.h>

namespace aurx::win32 {

template <class Traits>
class Unique {
public:
    using Type = typename Traits::Type;

    Unique() = default;
    explicit Unique(Type value) : value_(value) {}
    ~Unique() { Reset(); }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : value_(other.Release()) {}
    Unique& operator=(Unique&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }

    Type Get() const { return value_; }
    // For the functions that hand out a resource: closes the one held first.
    Type* Put()
    {
        Reset();
        return &value_;
    }
    // Gives the resource up without closing it.
    Type Release()
    {
        const Type value = value_;
        value_ = Traits::Invalid();
        return value;
    }
    void Reset(Type value = Traits::Invalid())
    {
        if (value_ != Traits::Invalid())
            Traits::Close(value_);
        value_ = value;
    }
    explicit operator bool() const { return value_ != Traits::Invalid(); }

private:
    Type value_ = Traits::Invalid();
};

namespace traits {

struct Handle {
    using Type = HANDLE;
    static Type Invalid() { return nullptr; }
    static void Close(Type h) { CloseHandle(h); }
};
struct File {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { CloseHandle(h); }
};
struct Find {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Type h) { FindClose(h); }
};
struct Key {
    using Type = HKEY;
    static Type Invalid() { return nullptr; }
    static void Close(Type k) { RegCloseKey(k); }
};
struct Module {
    using Type = HMODULE;
    static Type Invalid() { return nullptr; }
    static void Close(Type m) { FreeLibrary(m); }
};
struct View {
    using Type = void*;
    static Type Invalid() { return nullptr; }
    static void Close(Type v) { UnmapViewOfFile(v); }
};
struct Window {
    using Type = HWND;
    static Type Invalid() { return nullptr; }
    static void Close(Type w) { DestroyWindow(w); }
};
struct GdiObject {
    using Type = HGDIOBJ;
    static Type Invalid() { return nullptr; }
    static void Close(Type o) { DeleteObject(o); }
};
struct Icon {
    using Type = HICON;
    static Type Invalid() { return nullptr; }
    static void Close(Type i) { DestroyIcon(i); }
};

}  // namespace traits

using UniqueHandle = Unique<traits::Handle>;  // processes, threads, events, pipes, mappings, jobs
using UniqueFile = Unique<traits::File>;      // CreateFile
using UniqueFind = Unique<traits::Find>;      // FindFirstFile
using UniqueKey = Unique<traits::Key>;
using UniqueModule = Unique<traits::Module>;
using UniqueView = Unique<traits::View>;  // MapViewOfFile
using UniqueWindow = Unique<traits::Window>;
using UniqueGdiObject = Unique<traits::GdiObject>;  // fonts, brushes, pens, bitmaps
using UniqueIcon = Unique<traits::Icon>;

}  // namespace aurx::win32
