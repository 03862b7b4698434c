// Printing as the print job uses it: the print dialog (or the default printer without one),
// the printer's device context with its device mode, a document of pages, and a font for the
// caption.
//
// The printer is CUPS's default destination (libcups); a test sets it through Print_test.h.
// The printer's context draws into a page in memory at the printer's raster resolution (the
// lowest it takes for PWG raster) over the printable area of its default paper; each page is
// sent to the printer as PWG raster, one job a document. Text is drawn with cairo.
#pragma once

#include "platform/win32/Gdi32.h"
#include "platform/win32/Win32Types.h"

// ---- the print dialog ----
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;   // out: a DEVMODEA in global memory, freed by the caller
    HGLOBAL hDevNames;  // out: none here
    HDC hDC;            // out with PD_RETURNDC
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
};
using LPPRINTDLGA = PRINTDLGA*;

constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr int16_t DMORIENT_PORTRAIT = 1;
constexpr int16_t DMORIENT_LANDSCAPE = 2;

struct DEVMODEA {
    char dmDeviceName[32];
    WORD dmSize;
    DWORD dmFields;
    int16_t dmOrientation;
};

// Without PD_RETURNDEFAULT the dialog would ask the user; there is none to ask here, so it
// answers as the test interface tells it (cancelled unless told otherwise). FALSE when it is
// cancelled or there is no printer.
BOOL PrintDlgA(LPPRINTDLGA dialog);
// The printer context with the device mode's orientation (a new page takes it); the context.
HDC ResetDCA(HDC dc, const DEVMODEA* mode);

// ---- documents ----
struct DOCINFOA {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput;
    LPCSTR lpszDatatype;
    DWORD fwType;
};
constexpr int SP_ERROR = -1;

// A job on the printer; its id (> 0) or SP_ERROR.
int StartDocA(HDC dc, const DOCINFOA* info);
// A white page; > 0, or SP_ERROR outside a document.
int StartPage(HDC dc);
// Sends the page; > 0, or SP_ERROR when it could not be sent.
int EndPage(HDC dc);
// Ends the job; > 0 once the printer has taken the whole document, else SP_ERROR.
int EndDoc(HDC dc);

// ---- mapping and text ----
constexpr int MM_TEXT = 1;
// Only MM_TEXT (one unit a device pixel, y downwards) is known; the previous mode, 0 for another.
int SetMapMode(HDC dc, int mode);

struct HFONT__;
using HFONT = HFONT__*;
constexpr DWORD ANSI_CHARSET = 0;
// A font by face name and cell height in device pixels (the other attributes are not used);
// "Times" and other serif faces draw in a serif face.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName);
// Fonts are selected into printer contexts only; the previous font, or none.
HFONT SelectObject(HDC dc, HFONT font);
BOOL DeleteObject(HFONT font);
// Black text with its cell's top-left at (x, y) on a printer's page.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
