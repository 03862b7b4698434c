/*
 * Copies a canvas into an offscreen bitmap and prints that bitmap, with a caption, on a single
 * page. SetPicture has to have produced a bitmap before Print, which otherwise returns at once
 * with kLxPrintNoPicture. Print obtains a printer, applies the orientation, works out size and
 * position from both resolutions, and then runs the page steps, each only when the one before it
 * succeeded. The picture is kept after printing, so it can be printed again until FreePicture or
 * the next SetPicture.
 */
#include "LxToolsII/Sources/LxPrintJob.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/User32.h"
#include "platform/win32/Print.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kDialogFlags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;  // 268
constexpr int16_t kLargestPicture = 4095;
constexpr float kScreenToPaper = 1.3333334f;
constexpr int kCaptionLeftOfRightEdge = 300;

// The picture's pixels as a 24-bit bottom-up DIB, stretched onto the printer at (x, y, w, h).
bool StretchPicture(HDC printer, LxQTGWorld& picture, int32_t width, int32_t height, int x, int y, int w, int h)
{
    HDC source = picture.GetDC();
    // BitBlt reads whatever bitmap is selected into the source context, so the picture's own has
    // to be selected first.
    SelectObject(source, picture.GetBitmap());
    HDC memory = CreateCompatibleDC(source);
    if (!memory) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The same header describes the DIB section and the StretchDIBits source, so both agree on the
    // layout; the positive height makes the rows bottom-up.
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP copy = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (copy) {
        HGDIOBJ old = SelectObject(memory, copy);
        // The blit converts the picture to 24 bits and gives StretchDIBits plain memory to read.
        // StretchDIBits returns the number of scan lines copied, so zero counts as failure.
        ok = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) &&
             StretchDIBits(printer, x, y, w, h, 0, 0, width, height, bits, &info, DIB_RGB_COLORS, SRCCOPY) > 0;
        // GDI does not delete a bitmap that is still selected into a context, so the old one goes
        // back first.
        SelectObject(memory, old);
        DeleteObject(copy);
    }
    DeleteDC(memory);
    return ok;
}

}  // namespace

LxPrintJob::LxPrintJob() = default;

LxPrintJob::~LxPrintJob() { FreePicture(); }

// The job is built on the first call and lives until the program ends, so settings made by one
// caller remain for the next.
LxPrintJob& LxPrintJob::Global()
{
    static LxPrintJob job;
    return job;
}

void LxPrintJob::FreePicture() { fPicture.reset(); }

void LxPrintJob::SetPicture(PexaCanvas* canvas)
{
    // The old picture goes before the canvas is looked at, so a null canvas simply leaves the job
    // without one.
    FreePicture();
    if (!canvas) return;
    const int32_t width = canvas->GetWidth(), height = canvas->GetHeight();
    // A canvas too large for an offscreen gives a picture without a bitmap, which prints nothing.
    const bool fits = width > 0 && height > 0 && width <= kLargestPicture && height <= kLargestPicture;
    fPicture = std::make_unique<LxQTGWorld>(static_cast<int16_t>(fits ? width : 0), static_cast<int16_t>(fits ? height : 0),
                                            static_cast<int16_t>(32));
    PixMapHandle map = fPicture->GetPixMap();
    if (!map || !LockPixels(map)) return;
    canvas->Lock(kPexaLockRead);
    const uint8_t* src = canvas->GetPixels();
    auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(map));
    // The upper bits of rowBytes are flags, not length, and must be masked off before it can serve
    // as the row step.
    const int32_t pitch = ((*map)->rowBytes & ~kPixMapFlagBits) / 4 * 4;
    for (int32_t y = 0; src && y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * pitch);
        // The source pointer runs on from row to row without a reset: the canvas pixels are taken
        // as four bytes each with no padding between rows.
        for (int32_t x = 0; x < width; ++x, src += 4) {
            uint32_t r = src[0], g = src[1], b = src[2];
            const uint32_t a = src[3];
            if (a == 0) {
                r = g = b = 255;
            } else if (a != 255) {
                // Laid over white by its alpha.
                r = (r * a + 255 * (255 - a)) / 255;
                // With alpha 128 a green of 100 becomes (100 * 128 + 255 * 127) / 255 = 177.
                g = (g * a + 255 * (255 - a)) / 255;
                b = (b * a + 255 * (255 - a)) / 255;
            }
            // A 32-bit DIB pixel holds red in bits 16 to 23 and blue in the lowest byte, the
            // reverse of the canvas byte order.
            row[x] = (r << 16) | (g << 8) | b;
        }
    }
    canvas->Unlock();
    UnlockPixels(map);
}

int32_t LxPrintJob::Print()
{
    if (!fPicture || !fPicture->GetBitmap()) return fStatus = kLxPrintNoPicture;
    fStatus = kLxPrintBegun;
    BITMAP bitmap{};
    GetObjectA(fPicture->GetBitmap(), sizeof bitmap, &bitmap);
    const int32_t width = bitmap.bmWidth, height = bitmap.bmHeight;

    LxCApplication* application = LxCApplication::GetInstance();
    PexaWinWindow* window = application ? application->GetWindow() : nullptr;
    PRINTDLGA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window ? window->GetHandle() : nullptr;
    // PD_RETURNDEFAULT yields the default printer without showing a dialog. It requires the device
    // handles in the structure to be null on entry, which the zero initialisation provides.
    dialog.Flags = fShowDialog ? kDialogFlags : kDialogFlags | PD_RETURNDEFAULT;
    if (fShowDialog && window && window->GetKind() == kPexaWindowFullScreen) {
        // Let the display settle before a Windows dialog shows over it.
        window->PexaBroadcaster::BroadcastMessage(PexaMsgRefresh, nullptr);
    }
    if (!PrintDlgA(&dialog) || !dialog.hDC) {
        if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
        return fStatus = kLxPrintNoPrinter;
    }
    HDC printer = dialog.hDC;
    if (dialog.hDevMode) {
        if (auto* mode = static_cast<DEVMODEA*>(GlobalLock(dialog.hDevMode))) {
            // Set after the dialog has returned, so the job's orientation overrides one chosen
            // there; a value other than kLxPrintLandscape means portrait. ResetDCA has to come
            // before StartDocA, as a context cannot change its orientation within a page.
            mode->dmOrientation = fOrientation == kLxPrintLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            mode->dmFields |= DM_ORIENTATION;
            ResetDCA(printer, mode);
            GlobalUnlock(dialog.hDevMode);
        }
        GlobalFree(dialog.hDevMode);
    }
    // One unit is now one printer pixel, the same measure as HORZRES and VERTRES below.
    SetMapMode(printer, MM_TEXT);
    DOCINFOA document{};
    document.cbSize = sizeof document;
    document.lpszDocName = "Off-Screen";

    // Larger resolution over smaller, times 4/3, so the factor never falls below 4/3; the lower
    // bound of 1 prevents a division by zero. A 96 dpi picture on a 600 dpi printer gives 6.25 *
    // 4/3 = 8.33, and 300 pixels become 2500.
    auto scale = [](int picture, int paper) {
        const float low = static_cast<float>(std::max(1, std::min(picture, paper)));
        return static_cast<float>(std::max(picture, paper)) / low * kScreenToPaper;
    };
    const float sx = scale(GetDeviceCaps(fPicture->GetDC(), LOGPIXELSX), GetDeviceCaps(printer, LOGPIXELSX));
    const float sy = scale(GetDeviceCaps(fPicture->GetDC(), LOGPIXELSY), GetDeviceCaps(printer, LOGPIXELSY));
    const int w = static_cast<int>(width * sx);
    const int h = static_cast<int>(height * sy);
    // Half the paper minus half the picture: 4800 / 2 - 2500 / 2 = 1150. A picture wider than the
    // paper gets a negative start and loses both edges equally.
    const int x0 = GetDeviceCaps(printer, HORZRES) / 2 - w / 2;
    const int y0 = GetDeviceCaps(printer, VERTRES) / 2 - h / 2;

    bool printed = false;
    if (fPicture->GetDC() && StartDocA(printer, &document) > 0) {
        bool page = StartPage(printer) > 0;
        page = page && StretchPicture(printer, *fPicture, width, height, x0, y0, w, h);
        if (page) {
            // The caption grows with the picture: size 10 at a factor of 8.33 gives a font 83
            // printer pixels high.
            HFONT font = CreateFontA(static_cast<int>(fCaptionSize * sx), 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                                     "Times");
            HFONT old = SelectObject(printer, font);
            // The text starts 300 printer pixels left of the picture's right edge, directly at its
            // lower edge.
            if (!fCaption.empty())
                page = TextOutA(printer, static_cast<int>(w + x0 - kCaptionLeftOfRightEdge), static_cast<int>(h + y0),
                                fCaption.c_str(), static_cast<int>(fCaption.size()));
            SelectObject(printer, old);
            DeleteObject(font);
        }
        page = page && EndPage(printer) > 0;
        // A document whose page or ending failed is not printed.
        printed = EndDoc(printer) > 0 && page;
    }
    DeleteDC(printer);
    if (!printed) return fStatus = kLxPrintNoPrinter;
    if (application && application->GetMouseEvents()) application->GetMouseEvents()->Reset();
    return fStatus = kLxPrintPrinted;
}
