// The printing stand-in on libcups: the default destination, its default paper and raster
// resolution, a page drawn in memory through the drawing stand-in's contexts (and cairo for
// text), sent as PWG raster.
#include "platform/win32/Print.h"
#include "platform/win32/Print_test.h"

#include "platform/win32/Gdi32Internal.h"
#include "platform/win32/User32.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <cups/cups.h>
#include <cups/raster.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <strings.h>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kConnectTimeoutMs = 10000;
// What a printer may answer and still be printed on: resolutions between these, and a page
// (drawn whole in memory) of no more than these pixels.
constexpr int kMinDpi = 72, kMaxDpi = 2400;
constexpr int64_t kMaxPageSide = 20000, kMaxPagePixels = int64_t{80} * 1000 * 1000;

// A resolution the printer gives, in dots per inch; 0 when it is outside what is printed on.
int DotsPerInch(int value, ipp_res_t units)
{
    // One inch is 2.54 cm, and the whole-number division rounds down: 118 dots per cm give 29972 /
    // 100 = 299.
    const int64_t dpi = units == IPP_RES_PER_CM ? int64_t{value} * 254 / 100 : int64_t{value};
    return dpi >= kMinDpi && dpi <= kMaxDpi ? static_cast<int>(dpi) : 0;
}

// Whether a paper (hundredths of millimetres) at a resolution makes a page within the bounds.
bool PageFits(int64_t width, int64_t length, int dpiX, int dpiY)
{
    if (width <= 0 || length <= 0 || dpiX <= 0 || dpiY <= 0) return false;
    // An inch is 2540 hundredths of a millimetre. A4 (21000 by 29700) at 300 dpi gives 2480 by
    // 3507 pixels and fits; at 1200 dpi it gives 9921 by 14031, about 139 million pixels, and is
    // refused.
    const int64_t w = width * dpiX / 2540, h = length * dpiY / 2540;
    return w > 0 && h > 0 && w <= kMaxPageSide && h <= kMaxPageSide && w * h <= kMaxPagePixels;
}
constexpr const char* kRasterFormat = "image/pwg-raster";

struct Settings {
    std::optional<std::string> printerUri;  // none: CUPS's default destination
    // Taken from the front, one for each dialog that would be shown; an empty queue counts as a
    // cancelled dialog.
    std::deque<bool> dialogAnswers;
};

Settings& S()
{
    static Settings settings;
    return settings;
}

// A height of 0 and an empty face ask Printer::Text for its defaults.
struct Font {
    int height = 0;
    std::string face;
};

// A font handle is only a key into this map and points at nothing.
std::map<uintptr_t, Font>& Fonts()
{
    static std::map<uintptr_t, Font> fonts;
    return fonts;
}
// The last handle given out. CreateFontA adds 8 first, so the first handle is 0x7F008, and a
// deleted font's number is not used again.
uintptr_t gNextFont = 0x7F000;

// The font caches that drawing text fills are given back when the program ends.
void ReleaseFontsAtExit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            // cairo goes first, because its font caches hold fontconfig objects that must be
            // released before FcFini.
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
}

// A printer chosen in the dialog, with its document while one is open.
class Printer : public trn2gdi::Target {
public:
    // The order matters: the raster writes through http_, and cancelling the job needs both the
    // connection and the destination, so those two are released last.
    ~Printer() override
    {
        if (raster_) cupsRasterClose(raster_);
        // Reached when the printer is dropped in the middle of a document or after a failed page,
        // since EndDoc sets finished_ only when no page has failed.
        if (job_ > 0 && !finished_) cupsCancelDestJob(http_, dest_, job_);
        if (page_) cairo_surface_destroy(page_);
        if (info_) cupsFreeDestInfo(info_);
        if (http_) httpClose(http_);
        if (dest_) cupsFreeDests(1, dest_);
    }

    // Connects to the destination and learns its paper and resolution; false when it cannot
    // print PWG raster.
    bool Open(cups_dest_t* dest)
    {
        // Ownership passes here before anything can fail, so the destructor frees dest whatever
        // Open returns.
        dest_ = dest;
        // The game has nobody to ask for a printer's password: a printer that wants one refuses.
        cupsSetPasswordCB2([](const char*, http_t*, const char*, const char*, void*) -> const char* { return nullptr; },
                           nullptr);
        http_ = cupsConnectDest(dest_, CUPS_DEST_FLAGS_NONE, kConnectTimeoutMs, nullptr, nullptr, 0, nullptr, nullptr);
        if (!http_) return false;
        info_ = cupsCopyDestInfo(http_, dest_);
        if (!info_) return false;
        if (!cupsCheckDestSupported(http_, dest_, info_, "document-format", kRasterFormat)) return false;
        if (!cupsGetDestMediaDefault(http_, dest_, info_, 0, &size_)) return false;
        ipp_attribute_t* res = cupsFindDestSupported(http_, dest_, info_, "pwg-raster-document-resolution");
        for (int i = 0; res && i < ippGetCount(res); ++i) {
            int y = 0;
            ipp_res_t units;
            const int value = ippGetResolution(res, i, &y, &units);
            const int x = DotsPerInch(value, units);
            y = DotsPerInch(y, units);
            // Keeps the usable resolution with the lowest horizontal value, which keeps the page
            // small: of 300 and 600 dpi it takes 300. If none is usable, dpiX_ stays 0 and Open
            // fails.
            if (x > 0 && y > 0 && (dpiX_ == 0 || x < dpiX_)) {
                dpiX_ = x;
                dpiY_ = y;
            }
        }
        // The size is checked before MakePage allocates the page.
        return dpiX_ > 0 && PageFits(size_.width, size_.length, dpiX_, dpiY_) && MakePage();
    }

    // A page of the other orientation (drawn white).
    bool SetLandscape(bool landscape)
    {
        // Asking for the present orientation keeps the page with what is drawn on it; a change
        // replaces the page.
        if (landscape == landscape_ && page_) return true;
        landscape_ = landscape;
        return MakePage();
    }

    // Returned by reference so that SelectObject can read the old handle and store the new one in
    // the same place.
    HFONT& SelectedFont() { return font_; }

    // The whole page in device pixels, portrait.
    int PageWidth() const { return Pixels(size_.width, dpiX_); }
    int PageHeight() const { return Pixels(size_.length, dpiY_); }

    // Lends out the printable area only. The bits start at its top left pixel, 4 bytes to a pixel,
    // while the pitch stays that of the whole page; so point (0, 0) of the context lies where the
    // margins end.
    bool Acquire(trn2gdi::Pixels& out) override
    {
        if (!page_) return false;
        RECT area = Printable();
        uint8_t* data = cairo_image_surface_get_data(page_);
        int stride = cairo_image_surface_get_stride(page_);
        out.bits = data + static_cast<ptrdiff_t>(area.top) * stride + area.left * 4;
        out.width = area.right - area.left;
        out.height = area.bottom - area.top;
        out.pitch = stride;
        trn2gdi::SetFormat(out, 32);
        return out.width > 0 && out.height > 0;
    }
    // The pixels were written without cairo's knowledge; this makes it drop what it may have
    // cached before it draws text on them.
    void Commit(const RECT&) override { cairo_surface_mark_dirty(page_); }
    // Turning the page swaps the axes. For a printer of 300 by 600 dpi, a landscape page answers
    // 300 vertically and 600 horizontally.
    int32_t PixelsPerInch(bool vertical) const override { return vertical != landscape_ ? dpiY_ : dpiX_; }

    int StartDoc(const char* name)
    {
        // A Printer carries one document: job_ stays set after EndDoc, so a second StartDoc is
        // refused.
        if (job_ > 0) return SP_ERROR;
        std::string title = name && *name ? name : "Document";
        if (cupsCreateDestJob(http_, dest_, info_, &job_, title.c_str(), 0, nullptr) != IPP_STATUS_OK || job_ <= 0) {
            // Back to 0, so that the destructor has no job to cancel and StartDoc may be tried
            // again.
            job_ = 0;
            return SP_ERROR;
        }
        // The final 1 marks this as the job's last document. On failure job_ stays set, which
        // leaves the cancelling to the destructor.
        if (cupsStartDestDocument(http_, dest_, info_, job_, title.c_str(), kRasterFormat, 0, nullptr, 1) !=
            HTTP_STATUS_CONTINUE)
            return Fail();
        // The raster stream hands its bytes to Write with this object as context, so it must be
        // closed before the Printer goes.
        raster_ = cupsRasterOpenIO(&Printer::Write, this, CUPS_RASTER_WRITE_PWG);
        if (!raster_) return Fail();
        return job_;
    }

    int StartPage()
    {
        if (!raster_ || failed_ || !page_) return SP_ERROR;
        // All pages share one surface, so the page before must be wiped off.
        Clear();
        return 1;
    }

    int EndPage()
    {
        if (!raster_ || !page_ || failed_) return SP_ERROR;
        // The pixels are read directly below, so cairo has to finish its pending drawing first.
        cairo_surface_flush(page_);
        cups_page_header2_t header;
        pwg_media_t* media = pwgMediaForSize(size_.width, size_.length);
        if (!media || !cupsRasterInitPWGHeader(&header, media, "srgb_8", dpiX_, dpiY_, "one-sided", nullptr) ||
            !cupsRasterWriteHeader2(raster_, &header)) {
            Fail();
            return SP_ERROR;
        }
        const uint8_t* data = cairo_image_surface_get_data(page_);
        const int stride = cairo_image_surface_get_stride(page_);
        // The header has already been sent, so its size decides how many rows and bytes must
        // follow, even where the page in memory differs by a pixel from rounding.
        const int w = static_cast<int>(header.cupsWidth), h = static_cast<int>(header.cupsHeight);
        const int sw = cairo_image_surface_get_width(page_), sh = cairo_image_surface_get_height(page_);
        std::vector<uint8_t> row(header.cupsBytesPerLine, 255);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // A landscape page is turned a quarter clockwise onto the portrait paper: its
                // left edge runs along the top of the paper.
                int sx = landscape_ ? y : x;
                // With a landscape page of 3507 by 2480, paper pixel (0, 0) reads page pixel (0,
                // 2479), the bottom left corner, and paper pixel (2479, 0) reads (0, 0), the top
                // left corner.
                int sy = landscape_ ? sh - 1 - x : y;
                // White, for paper pixels that fall outside the page in memory.
                uint32_t px = 0xFFFFFF;
                if (sx >= 0 && sx < sw && sy >= 0 && sy < sh)
                    std::memcpy(&px, data + static_cast<ptrdiff_t>(sy) * stride + sx * 4, 4);
                // cairo keeps a pixel as one 32-bit word with red in bits 16 to 23, and the raster
                // wants the bytes red, green, blue: 0xFF8000 becomes 255, 128, 0.
                row[x * 3] = static_cast<uint8_t>(px >> 16);
                row[x * 3 + 1] = static_cast<uint8_t>(px >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(px);
            }
            // A short row breaks the stream for good; Fail makes later pages and EndDoc answer
            // SP_ERROR too.
            if (cupsRasterWritePixels(raster_, row.data(), header.cupsBytesPerLine) < header.cupsBytesPerLine) {
                Fail();
                return SP_ERROR;
            }
        }
        return 1;
    }

    int EndDoc()
    {
        if (!raster_) return SP_ERROR;
        // The raster must be closed while the document's request is still open, and clearing the
        // pointer keeps the destructor from closing it again.
        cupsRasterClose(raster_);
        raster_ = nullptr;
        // Leaves finished_ false, so the destructor cancels the job with the broken page.
        if (failed_) return SP_ERROR;
        finished_ = true;
        if (cupsFinishDestDocument(http_, dest_, info_) != IPP_STATUS_OK) return SP_ERROR;
        return job_;
    }

    // Draws black text with its cell's top at y in the printable area's coordinates.
    bool Text(const Font& font, int x, int y, const char* text, int length)
    {
        if (!page_ || length < 0) return false;
        if (length == 0) return true;
        // The page's text is Latin-1; cairo takes UTF-8.
        std::string utf8;
        for (int i = 0; i < length; ++i) {
            auto c = static_cast<unsigned char>(text[i]);
            // Latin-1 codes equal the Unicode ones, so two bytes are enough above 0x7F: 0xE9
            // becomes 0xC3 0xA9.
            if (c < 0x80) utf8 += static_cast<char>(c);
            else {
                utf8 += static_cast<char>(0xC0 | (c >> 6));
                utf8 += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        ReleaseFontsAtExit();
        RECT area = Printable();
        cairo_t* cr = cairo_create(page_);
        // Keeps text out of the margins, the same area that Acquire lends out.
        cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
        cairo_clip(cr);
        bool serif = font.face.empty() || strcasecmp(font.face.c_str(), "Times") == 0 ||
                     strcasestr(font.face.c_str(), "serif") != nullptr || strcasestr(font.face.c_str(), "roman") != nullptr;
        cairo_select_font_face(cr, serif ? "serif" : font.face.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        const double cell = font.height > 0 ? font.height : 16;
        cairo_set_font_size(cr, cell);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        // cairo's font size is not the height of the cell, so the font is measured once and scaled
        // to fit. For a cell of 16 with ascent 15 and descent 5, the scale is 0.8, the size 12.8,
        // and ascent and descent come to 12 and 4.
        double scale = fe.ascent + fe.descent > 0 ? cell / (fe.ascent + fe.descent) : 1.0;
        cairo_set_font_size(cr, cell * scale);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // cairo places text by its baseline, which lies the scaled ascent below the top of the
        // cell.
        cairo_move_to(cr, area.left + x, area.top + y + fe.ascent * scale);
        cairo_show_text(cr, utf8.c_str());
        // A cairo context keeps its first error, so this one check covers the calls above.
        bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        return ok;
    }

private:
    // Uses the same rounding as PageFits, so the page made has the size that was checked; the
    // 64-bit product cannot overflow.
    static int Pixels(int hundredthsOfMm, int dpi) { return static_cast<int>(int64_t{hundredthsOfMm} * dpi / 2540); }

    // The printable area on the page as it is oriented now: the paper's margins, turned with it.
    RECT Printable() const
    {
        int left = Pixels(size_.left, dpiX_), right = Pixels(size_.right, dpiX_);
        int top = Pixels(size_.top, dpiY_), bottom = Pixels(size_.bottom, dpiY_);
        int w = cairo_image_surface_get_width(page_), h = cairo_image_surface_get_height(page_);
        // The page's left edge lies along the paper's top, so each margin moves one side on.
        // Margins of left 10, top 20, right 30 and bottom 40 on a page of 3507 by 2480 give the
        // area (20, 30) to (3467, 2470).
        if (landscape_) return RECT{top, right, w - bottom, h - left};
        return RECT{left, top, w - right, h - bottom};
    }

    // Replaces the page, with its sides swapped for landscape. On failure page_ is null, which
    // Acquire, StartPage, EndPage and Text test for.
    bool MakePage()
    {
        if (page_) cairo_surface_destroy(page_);
        int w = landscape_ ? PageHeight() : PageWidth();
        int h = landscape_ ? PageWidth() : PageHeight();
        page_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        // cairo reports a failed creation through the surface's status and not by a null pointer.
        if (cairo_surface_status(page_) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(page_);
            page_ = nullptr;
            return false;
        }
        Clear();
        return true;
    }

    void Clear()
    {
        cairo_t* cr = cairo_create(page_);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
    }

    // Marks the document as failed for the rest of this Printer's life, as nothing clears failed_.
    int Fail()
    {
        failed_ = true;
        return SP_ERROR;
    }

    // Called by the raster stream to pass its bytes on to the open print request; -1 tells it that
    // the connection did not take them.
    static ssize_t Write(void* self, unsigned char* buffer, size_t length)
    {
        auto* p = static_cast<Printer*>(self);
        if (cupsWriteRequestData(p->http_, reinterpret_cast<const char*>(buffer), length) != HTTP_STATUS_CONTINUE)
            return -1;
        return static_cast<ssize_t>(length);
    }

    cups_dest_t* dest_ = nullptr;
    http_t* http_ = nullptr;
    cups_dinfo_t* info_ = nullptr;
    // Paper size and margins in hundredths of a millimetre, kept as portrait whatever the page's
    // orientation.
    cups_size_t size_{};
    int dpiX_ = 0;
    int dpiY_ = 0;
    bool landscape_ = false;
    cairo_surface_t* page_ = nullptr;
    cups_raster_t* raster_ = nullptr;
    int job_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    HFONT font_ = nullptr;
};

// Null when the context's target is not a Printer; the functions below that take a context test
// for it.
Printer* PrinterOf(HDC dc) { return dynamic_cast<Printer*>(trn2gdi::TargetOf(dc).get()); }

// The caller owns the result and must free it with cupsFreeDests, which Printer does once Open has
// taken it. Null means there is no printer.
cups_dest_t* DefaultDestination()
{
    const Settings& s = S();
    if (!s.printerUri) return cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    // An address set but empty stands for a machine without a printer, unlike no address at all.
    if (s.printerUri->empty()) return nullptr;
    cups_dest_t* dest = cupsGetDestWithURI(nullptr, s.printerUri->c_str());
    if (!dest) return nullptr;
    cups_dest_t* copy = nullptr;
    int n = cupsCopyDest(dest, 0, &copy);  // a copy that cupsFreeDests can free like any other
    cupsFreeDests(1, dest);
    if (n != 1) return nullptr;
    // A printer named by its address is reached at that address.
    copy->num_options = cupsAddOption("printer-uri-supported", s.printerUri->c_str(), copy->num_options, &copy->options);
    return copy;
}

}  // namespace

BOOL PrintDlgA(LPPRINTDLGA dialog)
{
    if (!dialog || dialog->lStructSize != sizeof(PRINTDLGA)) return FALSE;
    // Cleared before anything can fail, so the caller finds no old handles after FALSE.
    dialog->hDC = nullptr;
    dialog->hDevMode = nullptr;
    dialog->hDevNames = nullptr;
    // Asking for the default printer shows no dialog, and so uses up no queued answer.
    if (!(dialog->Flags & PD_RETURNDEFAULT)) {
        Settings& s = S();
        bool ok = !s.dialogAnswers.empty() && s.dialogAnswers.front();
        if (!s.dialogAnswers.empty()) s.dialogAnswers.pop_front();
        if (!ok) return FALSE;
    }
    cups_dest_t* dest = DefaultDestination();
    if (!dest) return FALSE;
    auto printer = std::make_shared<Printer>();
    // No release of dest is needed on failure: the Printer owns it by now.
    if (!printer->Open(dest)) return FALSE;
    HGLOBAL mode = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEA));
    if (!mode) return FALSE;
    auto* dm = static_cast<DEVMODEA*>(GlobalLock(mode));
    // The block is zeroed and the copy stops one short of its end, so the name is terminated even
    // when cut. dest is still valid here because printer holds it.
    std::strncpy(dm->dmDeviceName, dest->name ? dest->name : "", sizeof dm->dmDeviceName - 1);
    dm->dmSize = sizeof(DEVMODEA);
    dm->dmFields = DM_ORIENTATION;
    dm->dmOrientation = DMORIENT_PORTRAIT;
    GlobalUnlock(mode);
    // Without this flag the printer is let go on return, and the caller gets only the mode block.
    if (dialog->Flags & PD_RETURNDC) {
        dialog->hDC = trn2gdi::CreateTargetDC(printer);
        if (!dialog->hDC) {
            GlobalFree(mode);
            return FALSE;
        }
    }
    dialog->hDevMode = mode;
    return TRUE;
}

HDC ResetDCA(HDC dc, const DEVMODEA* mode)
{
    Printer* p = PrinterOf(dc);
    if (!p || !mode) return nullptr;
    // Orientation is the one setting applied, and only when dmFields names it. A change leaves the
    // context with a blank page.
    if ((mode->dmFields & DM_ORIENTATION) && !p->SetLandscape(mode->dmOrientation == DMORIENT_LANDSCAPE)) return nullptr;
    return dc;
}

int StartDocA(HDC dc, const DOCINFOA* info)
{
    Printer* p = PrinterOf(dc);
    return p && info ? p->StartDoc(info->lpszDocName) : SP_ERROR;
}

int StartPage(HDC dc)
{
    Printer* p = PrinterOf(dc);
    return p ? p->StartPage() : SP_ERROR;
}

int EndPage(HDC dc)
{
    Printer* p = PrinterOf(dc);
    return p ? p->EndPage() : SP_ERROR;
}

int EndDoc(HDC dc)
{
    Printer* p = PrinterOf(dc);
    return p ? p->EndDoc() : SP_ERROR;
}

int SetMapMode(HDC dc, int mode)
{
    if (!PrinterOf(dc) || mode != MM_TEXT) return 0;
    // The answer is the mode before the call, which can only have been MM_TEXT; 0 means failure.
    return MM_TEXT;
}

HFONT CreateFontA(int height, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  LPCSTR faceName)
{
    Font f;
    // The sign is dropped, so -12 and 12 both ask for a cell 12 pixels high.
    f.height = height < 0 ? -height : height;
    f.face = faceName ? faceName : "";
    uintptr_t h = gNextFont += 8;
    Fonts()[h] = f;
    return reinterpret_cast<HFONT>(h);
}

HFONT SelectObject(HDC dc, HFONT font)
{
    Printer* p = PrinterOf(dc);
    if (!p || !Fonts().count(reinterpret_cast<uintptr_t>(font))) return nullptr;
    HFONT old = p->SelectedFont();
    p->SelectedFont() = font;
    // The first selection has no earlier font to give back, so it answers the new one; null is
    // left to mean failure.
    return old ? old : font;
}

BOOL DeleteObject(HFONT font) { return Fonts().erase(reinterpret_cast<uintptr_t>(font)) ? TRUE : FALSE; }

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    Printer* p = PrinterOf(dc);
    if (!p || (!text && length > 0)) return FALSE;
    Font f;
    // A font deleted while still selected is no longer in the map; the text is then drawn with the
    // defaults, a serif face in a cell of 16.
    if (p->SelectedFont()) {
        auto it = Fonts().find(reinterpret_cast<uintptr_t>(p->SelectedFont()));
        if (it != Fonts().end()) f = it->second;
    }
    return p->Text(f, x, y, text, length) ? TRUE : FALSE;
}

namespace PrintTest {

// An empty uri makes PrintDlgA fail as it does with no printer installed.
void SetDefaultPrinter(const std::string& uri) { S().printerUri = uri; }
void UseSystemDefaultPrinter() { S().printerUri.reset(); }
void QueueDialogAnswer(bool ok) { S().dialogAnswers.push_back(ok); }
// The leading :: picks the function at the top of the file; without it this one would call itself.
int DotsPerInch(int value, bool perCentimetre) { return ::DotsPerInch(value, perCentimetre ? IPP_RES_PER_CM : IPP_RES_PER_INCH); }
bool PageFits(int width, int length, int dpiX, int dpiY) { return ::PageFits(width, length, dpiX, dpiY); }

}  // namespace PrintTest
