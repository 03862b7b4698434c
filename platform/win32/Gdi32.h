// The drawing calls the engine uses: device contexts, DIB sections in memory, block copies
// onto windows and DirectDraw surfaces, solid brushes and the display's size and depth.
//
// A device context draws into memory: a DIB section selected into a memory context, a
// window's client area (GetDC, shown when the call ends) or a DirectDraw surface (its GetDC).
// Pixel formats: 16 bits 5-5-5 or 5-6-5 by the masks, 24 bits, 32 bits 0x00RRGGBB.
#pragma once

#include "platform/win32/Win32Types.h"

using COLORREF = DWORD;
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // negative: rows top to bottom
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// With BI_BITFIELDS the three channel masks (red, green, blue) follow the header in place of
// the colour table.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// "DISPLAY" (any other driver name fails): a context on the whole desktop.
HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData);
// A memory context (the reference context is not needed); draws into the bitmap selected into it.
HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
// 16, 24 or 32 bits; uncompressed or with BI_BITFIELDS masks; rows padded to 4 bytes.
// No file mapping section is offered (section must be none).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// A bitmap or brush cannot be deleted while selected into a context.
BOOL DeleteObject(HGDIOBJ object);
// For a bitmap: fills a BITMAP (size must be at least sizeof(BITMAP)); returns bytes written.
int GetObjectA(HGDIOBJ object, int size, LPVOID out);
// SRCCOPY between any two contexts; the pixels are converted between their formats.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// Copies (scaling by nearest pixel) a DIB from memory; returns the rows copied, 0 on failure.
int StretchDIBits(HDC dest, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
// Drawing is never deferred here, so there is nothing to finish.
BOOL GdiFlush();
HBRUSH CreateSolidBrush(COLORREF color);

// Bitmaps and brushes are objects of the kind above, as on Windows.
inline HGDIOBJ ToObject(HBITMAP b) { return reinterpret_cast<HGDIOBJ>(b); }
inline HGDIOBJ ToObject(HBRUSH b) { return reinterpret_cast<HGDIOBJ>(b); }
inline HGDIOBJ SelectObject(HDC dc, HBITMAP b) { return SelectObject(dc, ToObject(b)); }
inline HGDIOBJ SelectObject(HDC dc, HBRUSH b) { return SelectObject(dc, ToObject(b)); }
inline BOOL DeleteObject(HBITMAP b) { return DeleteObject(ToObject(b)); }
inline BOOL DeleteObject(HBRUSH b) { return DeleteObject(ToObject(b)); }
inline int GetObjectA(HBITMAP b, int size, LPVOID out) { return GetObjectA(ToObject(b), size, out); }

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
// The display's (or a memory context's bitmap's) width, height and depth, and pixels per inch
// (96 but for a printer's context).
int GetDeviceCaps(HDC dc, int index);
