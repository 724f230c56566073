// What a window shows, as pixels: copied from the screen, where the X
// server composed it, so it is what a person sees.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace aurx::window::test {

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB, top row first
    bool operator==(const Pixels& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
    bool operator!=(const Pixels& o) const { return !(*this == o); }
};

// The screen's pixels inside the rectangle (screen coordinates).
inline Pixels CaptureScreen(const RECT& r)
{
    Pixels p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    if (p.width <= 0 || p.height <= 0)
        return p;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = p.width;
    bi.bmiHeader.biHeight = -p.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, p.width, p.height, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const auto* src = static_cast<const uint32_t*>(bits);
    p.rgb.assign(src, src + static_cast<size_t>(p.width) * p.height);
    for (uint32_t& v : p.rgb)
        v &= 0xFFFFFF;
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return p;
}

// A window's client area as it is on the screen.
inline Pixels CaptureClient(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    POINT tl = {0, 0};
    ClientToScreen(hwnd, &tl);
    OffsetRect(&r, tl.x, tl.y);
    return CaptureScreen(r);
}

// How many pixels differ between two captures of one size.
inline size_t Differing(const Pixels& a, const Pixels& b)
{
    if (a.width != b.width || a.height != b.height)
        return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        n += a.rgb[i] != b.rgb[i];
    return n;
}

// How many distinct colours: a blank capture has one or two.
inline size_t Colours(const Pixels& p)
{
    std::vector<uint32_t> v = p.rgb;
    std::sort(v.begin(), v.end());
    return static_cast<size_t>(std::unique(v.begin(), v.end()) - v.begin());
}

// A 24-bit BMP file, bottom row first as the format wants.
inline bool WriteBmp(const Pixels& p, const std::wstring& path)
{
    const int rowBytes = (p.width * 3 + 3) & ~3;
    const DWORD imageBytes = static_cast<DWORD>(rowBytes) * p.height;
    BITMAPFILEHEADER fh = {};
    BITMAPINFOHEADER ih = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + imageBytes;
    ih.biSize = sizeof ih;
    ih.biWidth = p.width;
    ih.biHeight = p.height;
    ih.biPlanes = 1;
    ih.biBitCount = 24;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = imageBytes;
    std::vector<unsigned char> data(imageBytes);
    for (int y = 0; y < p.height; ++y) {
        unsigned char* row = data.data() + static_cast<size_t>(p.height - 1 - y) * rowBytes;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.rgb[static_cast<size_t>(y) * p.width + x];
            row[x * 3] = static_cast<unsigned char>(v);
            row[x * 3 + 1] = static_cast<unsigned char>(v >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(v >> 16);
        }
    }
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD w = 0;
    bool ok = WriteFile(f, &fh, sizeof fh, &w, nullptr) && WriteFile(f, &ih, sizeof ih, &w, nullptr) &&
              WriteFile(f, data.data(), imageBytes, &w, nullptr);
    CloseHandle(f);
    return ok;
}

}  // namespace aurx::window::test
