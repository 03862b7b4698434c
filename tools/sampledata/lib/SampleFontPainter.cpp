/*
 * Draws a whole font picture in one pass on a single cairo surface. Each byte code becomes a code
 * point, then UTF-8 for cairo's text calls, and is drawn under a clip of its own. Typeface, size
 * and colour are set once before the loop and hold for all glyphs.
 */
#include "tools/sampledata/lib/SampleFontPainter.h"

#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SamplePainter.h"
#include "tools/sampledata/lib/SampleTypeface.h"

#include <cairo.h>

#include <string>

namespace {

// Codes 0x80 to 0x9F of the Windows Latin-1 code page; 0 where the code page has none.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes at most, so code points must stay below 0x10000; the euro sign 0x20AC becomes E2 82
// AC.
std::string Utf8(char32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

}  // namespace

char32_t SampleFontPainter::CodePoint(uint8_t code)
{
    if (code <= 0x20 || code == 0x7F || code == 0xA0)
        return 0;
    if (code >= 0x80 && code < 0xA0)
        return kHighControls[code - 0x80];
    // The remaining codes equal their Unicode code points: 0xE9 stays 0xE9.
    return code;
}

std::vector<uint8_t> SampleFontPainter::Paint(const SampleFontPicture& font)
{
    const int32_t width = font.cellWidth;
    const int32_t height = 256 * font.cellHeight;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // Cairo reports failure through a status, not a null pointer, and a failed surface also puts
    // its context in error, so one check covers both.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw SampleDataError(font.where, "cairo cannot make the font picture");
    }
    // Nothing frees the cairo objects automatically, so an exception must release them on its way
    // out.
    try {
        SampleTypeface::Use(cr, font.typeface, font.pixelSize);
    } catch (...) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw;
    }
    SamplePainter::SetColour(cr, font.colour);
    for (int code = 0; code < 256; ++code) {
        const char32_t c = CodePoint(uint8_t(code));
        if (!c)
            continue;
        const std::string text = Utf8(c);
        const double top = double(code) * font.cellHeight;
        // Clips only ever shrink by intersection; without the save and restore, the second cell's
        // clip would be empty.
        cairo_save(cr);
        cairo_rectangle(cr, 0, top, width, font.cellHeight);
        cairo_clip(cr);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, text.c_str(), &extents);
        // The glyph's ink starts one pixel in from the cell's left edge.
        cairo_move_to(cr, 1 - extents.x_bearing, top + font.baseline);
        cairo_show_text(cr, text.c_str());
        cairo_restore(cr);
    }
    // Must come before the surface is destroyed, as it reads the surface's pixels.
    std::vector<uint8_t> pixels = SamplePainter::Unpremultiply(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}
