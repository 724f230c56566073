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

// The kinds whose "none" is null; each names only how it is closed.
template <class T>
struct NullIsNone {
    using Type = T;
    static Type Invalid() { return nullptr; }
};
// The kinds whose "none" is INVALID_HANDLE_VALUE.
struct InvalidIsNone {
    using Type = HANDLE;
    static Type Invalid() { return INVALID_HANDLE_VALUE; }
};

struct Handle : NullIsNone<HANDLE> {
    static void Close(Type h) { CloseHandle(h); }
};
struct File : InvalidIsNone {
    static void Close(Type h) { CloseHandle(h); }
};
struct Find : InvalidIsNone {
    static void Close(Type h) { FindClose(h); }
};
struct Key : NullIsNone<HKEY> {
    static void Close(Type k) { RegCloseKey(k); }
};
struct Module : NullIsNone<HMODULE> {
    static void Close(Type m) { FreeLibrary(m); }
};
struct View : NullIsNone<void*> {
    static void Close(Type v) { UnmapViewOfFile(v); }
};
struct Window : NullIsNone<HWND> {
    static void Close(Type w) { DestroyWindow(w); }
};
// A pen, brush, font or bitmap made by the program (Create...), typed as
// made; never a stock object (GetStockObject), which nobody owns.
template <class Object>
struct GdiObjectOf : NullIsNone<Object> {
    static void Close(Object o) { DeleteObject(o); }
};
using GdiObject = GdiObjectOf<HGDIOBJ>;
// A DC from CreateCompatibleDC (never one from GetDC or BeginPaint).
struct MemoryDc : NullIsNone<HDC> {
    static void Close(Type dc) { DeleteDC(dc); }
};
struct Menu : NullIsNone<HMENU> {
    static void Close(Type m) { DestroyMenu(m); }
};
// What the system allocated for the caller with LocalAlloc
// (CommandLineToArgvW, FormatMessage).
template <class Pointer>
struct LocalOf : NullIsNone<Pointer> {
    static void Close(Pointer p) { LocalFree(p); }
};
struct Icon : NullIsNone<HICON> {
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
using UniqueFont = Unique<traits::GdiObjectOf<HFONT>>;
using UniqueBitmap = Unique<traits::GdiObjectOf<HBITMAP>>;
using UniqueMemoryDc = Unique<traits::MemoryDc>;
using UniqueMenu = Unique<traits::Menu>;  // CreateMenu, CreatePopupMenu
using UniqueIcon = Unique<traits::Icon>;
template <class Pointer>
using UniqueLocal = Unique<traits::LocalOf<Pointer>>;

// A memory DC with a bitmap of its own selected into it, for drawing off
// screen. The DC's original bitmap goes back in before the DC is deleted,
// and the bitmap is deleted only after it is out of the DC.
class BitmapDc {
public:
    BitmapDc() = default;
    BitmapDc(HDC like, int width, int height) { Create(like, width, height); }
    ~BitmapDc() { Reset(); }
    BitmapDc(const BitmapDc&) = delete;
    BitmapDc& operator=(const BitmapDc&) = delete;

    HDC Get() const { return dc_.Get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    explicit operator bool() const { return static_cast<bool>(dc_); }
    // A new DC and bitmap compatible with like, width by height, in place of
    // the ones held; false, and empty, when either cannot be made.
    bool Create(HDC like, int width, int height)
    {
        Reset();
        bitmap_.Reset(CreateCompatibleBitmap(like, width, height));
        dc_.Reset(CreateCompatibleDC(like));
        if (!bitmap_ || !dc_) {
            Reset();
            return false;
        }
        original_ = SelectObject(dc_.Get(), bitmap_.Get());
        width_ = width;
        height_ = height;
        return true;
    }
    void Reset()
    {
        if (dc_ && original_)
            SelectObject(dc_.Get(), original_);
        original_ = nullptr;
        dc_.Reset();
        bitmap_.Reset();
        width_ = height_ = 0;
    }

private:
    UniqueBitmap bitmap_;
    UniqueMemoryDc dc_;
    HGDIOBJ original_ = nullptr;
    int width_ = 0, height_ = 0;
};

}  // namespace aurx::win32
