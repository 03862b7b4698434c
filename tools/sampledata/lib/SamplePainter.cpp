#include "tools/sampledata/lib/SamplePainter.h"

#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SampleShapes.h"
#include "tools/sampledata/lib/SampleTypeface.h"

#include <cmath>
#include <map>
#include <mutex>

namespace {

constexpr const char* kLabelFace = "DejaVuSans.ttf";

struct Routines {
    std::mutex mutex;
    std::map<std::string, SamplePainter::Routine> byName;
    bool builtIn = false;
};

Routines& TheRoutines()
{
    static Routines routines;
    return routines;
}

SamplePainter::Routine Find(const std::string& shape)
{
    Routines& r = TheRoutines();
    bool needBuiltIn = false;
    {
        std::lock_guard lock(r.mutex);
        needBuiltIn = !r.builtIn;
        r.builtIn = true;
    }
    if (needBuiltIn)
        SampleShapes::RegisterAll();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(shape);
    return it == r.byName.end() ? nullptr : it->second;
}

double Luminance(const SampleColour& c)
{
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

}  // namespace

void SamplePainter::Register(const std::string& shape, Routine routine)
{
    Routines& r = TheRoutines();
    std::lock_guard lock(r.mutex);
    r.byName[shape] = routine;
}

bool SamplePainter::Knows(const std::string& shape)
{
    return Find(shape) != nullptr;
}

void SamplePainter::SetColour(cairo_t* cr, const SampleColour& colour)
{
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
}

void SamplePainter::SetFill(cairo_t* cr, const SamplePicture& picture)
{
    if (!picture.hasFill2) {
        SetColour(cr, picture.fill);
        return;
    }
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, picture.height);
    cairo_pattern_add_color_stop_rgba(gradient, 0, picture.fill.r, picture.fill.g, picture.fill.b, picture.fill.a);
    cairo_pattern_add_color_stop_rgba(gradient, 1, picture.fill2.r, picture.fill2.g, picture.fill2.b, picture.fill2.a);
    cairo_set_source(cr, gradient);
    cairo_pattern_destroy(gradient);
}

void SamplePainter::FillAndOutline(cairo_t* cr, const SamplePicture& picture)
{
    SetFill(cr, picture);
    if (picture.outlineWidth <= 0) {
        cairo_fill(cr);
        return;
    }
    cairo_fill_preserve(cr);
    SetColour(cr, picture.outline);
    cairo_set_line_width(cr, picture.outlineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void SamplePainter::DrawLabel(cairo_t* cr, const SamplePicture& picture)
{
    const std::string& text = picture.label.empty() ? picture.name : picture.label;
    if (!picture.showLabel || text.empty())
        return;
    // One line, or several split at line feeds.
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    double size = picture.labelSize;
    SampleTypeface::Use(cr, kLabelFace, size);
    double widest = 0;
    for (const std::string& line : lines) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        widest = std::max(widest, extents.x_advance);
    }
    // A label wider than the picture is set smaller, down to 4 pixels; then it is cut.
    const double room = picture.width - 4.0;
    if (widest > room && room > 0) {
        size = std::max(4.0, std::floor(size * room / widest));
        SampleTypeface::Use(cr, kLabelFace, size);
    }
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double lineHeight = std::round(font.height);
    // Tall pictures carry a one-line label near their bottom edge, small ones in their middle;
    // a label of several lines stands in the middle.
    double y = 0;
    if (picture.labelAt == "top")
        y = std::round(10 + font.ascent);
    else if (lines.size() > 1)
        y = std::round((picture.height - lineHeight * double(lines.size() - 1) + font.ascent - font.descent) / 2);
    else if (picture.height >= 60)
        y = std::round(picture.height - 6 - font.descent);
    else
        y = std::round((picture.height + font.ascent - font.descent) / 2);
    SampleColour colour = picture.labelColour;
    if (!picture.hasLabelColour)
        colour = Luminance(picture.fill) > 0.55 ? SampleColour{0, 0, 0, 1} : SampleColour{1, 1, 1, 1};
    SetColour(cr, colour);
    for (const std::string& line : lines) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        const double x = std::round((picture.width - extents.x_advance) / 2);
        cairo_move_to(cr, std::max(1.0, x), y);
        cairo_show_text(cr, line.c_str());
        y += lineHeight;
    }
}

std::vector<uint8_t> SamplePainter::Unpremultiply(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        uint8_t* out = pixels.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            const uint32_t argb = row[x];
            const uint32_t a = argb >> 24;
            if (a == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            auto straight = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
            out[0] = straight((argb >> 16) & 0xFF);
            out[1] = straight((argb >> 8) & 0xFF);
            out[2] = straight(argb & 0xFF);
            out[3] = uint8_t(a);
        }
    }
    return pixels;
}

std::vector<uint8_t> SamplePainter::Paint(const SamplePicture& picture)
{
    Routine routine = Find(picture.shape);
    if (!routine)
        throw SampleDataError(picture.where, "the picture " + picture.name + " has the shape \"" + picture.shape +
                                                 "\", which no drawing routine draws");
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        throw SampleDataError(picture.where, "cairo cannot make a picture of that size");
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetColour(cr, picture.background);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    cairo_save(cr);
    if (picture.turn != 0) {
        cairo_translate(cr, picture.width / 2.0, picture.height / 2.0);
        cairo_rotate(cr, picture.turn * M_PI / 180.0);
        cairo_translate(cr, -picture.width / 2.0, -picture.height / 2.0);
    }
    routine(cr, picture);
    cairo_restore(cr);
    cairo_new_path(cr);
    DrawLabel(cr, picture);

    std::vector<uint8_t> pixels = Unpremultiply(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}
