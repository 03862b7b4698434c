#include "tools/sampledata/lib/SamplePainter.h"

#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SampleShapes.h"
#include "tools/sampledata/lib/SampleTypeface.h"

#include <cctype>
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
    if (!picture.hasOutlineStripe) {
        cairo_stroke(cr);
        return;
    }
    cairo_stroke_preserve(cr);
    SetColour(cr, picture.outlineStripe);
    cairo_set_line_width(cr, picture.outlineWidth / 2);
    cairo_stroke(cr);
}

namespace {

// The label's lines and the type they are set in: the picture's label size, smaller (down to
// 4 pixels) when the widest line would not fit the picture's width. Leaves the face set on cr.
struct LabelLayout {
    std::vector<std::string> lines;
    double widest = 0;
    double lineHeight = 0;
    double ascent = 0;
    double descent = 0;
};

LabelLayout Layout(cairo_t* cr, const SamplePicture& picture, const std::string& text)
{
    LabelLayout layout;
    // One line, or several split at line feeds.
    layout.lines.emplace_back();
    for (char c : text) {
        if (c == '\n')
            layout.lines.emplace_back();
        else
            layout.lines.back() += c;
    }
    double size = picture.labelSize;
    SampleTypeface::Use(cr, kLabelFace, size);
    auto widest = [&] {
        double w = 0;
        for (const std::string& line : layout.lines) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, line.c_str(), &extents);
            w = std::max(w, extents.x_advance);
        }
        return w;
    };
    layout.widest = widest();
    // A label wider than the picture is set smaller, down to 4 pixels; then it is cut.
    const double room = picture.width - 4.0;
    if (layout.widest > room && room > 0) {
        size = std::max(4.0, std::floor(size * room / layout.widest));
        SampleTypeface::Use(cr, kLabelFace, size);
        layout.widest = widest();
    }
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    layout.lineHeight = std::round(font.height);
    layout.ascent = font.ascent;
    layout.descent = font.descent;
    return layout;
}

const std::string& LabelText(const SamplePicture& picture)
{
    return picture.label.empty() ? picture.name : picture.label;
}

bool FullScreen(const SamplePicture& picture)
{
    return picture.width >= 640 && picture.height >= 480;
}

bool HasLetter(const std::string& text)
{
    for (char c : text)
        if (std::isalpha(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// A one-line label goes on a plate under the shape, so that it covers nothing of what it names:
// on a picture from 60 to 200 pixels tall (a dress, a princess's crown, a thumbnail), on a
// smaller one drawn as a thing (a treasure, a creature, a rock, a star or diamond button), and
// on any picture asked to carry it below (or above, for a thing that stands on the edge of a
// panel). A plain rectangle or rounded panel under 60 pixels
// tall is a button whose label is its face; a sign without letters ("<", "+", "7") is the mark
// on a control; a picture under 32 pixels tall has no room for a plate. These keep the label on
// the picture, as do labels of several lines and larger pictures (a globe, a background, a
// page), which keep it near their bottom edge, clear of their outline.
bool OnPlate(const SamplePicture& picture, const std::string& text)
{
    if (picture.labelAt == "below" || picture.labelAt == "above")
        return true;
    if (!picture.labelAt.empty() || text.find('\n') != std::string::npos)
        return false;
    if (picture.height < 32 || picture.height > 200)
        return false;
    if (picture.height >= 60)
        return true;
    const bool panel = picture.shape == "rect" || picture.shape == "rounded" || picture.shape == "none";
    return !panel && HasLetter(text);
}

constexpr double kPlatePadding = 3;  // type to the plate's edge, above and below

// The part of the picture inside its margin, where its shape and label are drawn.
SamplePicture Drawn(const SamplePicture& picture)
{
    SamplePicture drawn = picture;
    drawn.width = picture.width - picture.marginLeft - picture.marginRight;
    drawn.height = picture.height - picture.marginTop - picture.marginBottom;
    drawn.marginLeft = drawn.marginTop = drawn.marginRight = drawn.marginBottom = 0;
    return drawn;
}

}  // namespace

double SamplePainter::PlateHeight(const SamplePicture& picture)
{
    if (picture.marginLeft || picture.marginTop || picture.marginRight || picture.marginBottom)
        return PlateHeight(Drawn(picture));
    const std::string& text = LabelText(picture);
    if (!picture.showLabel || text.empty() || !OnPlate(picture, text))
        return 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const LabelLayout layout = Layout(cr, picture, text);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The shape keeps at least half the picture.
    return std::min(std::floor(picture.height / 2.0), layout.lineHeight + 2 * kPlatePadding);
}

void SamplePainter::DrawLabel(cairo_t* cr, const SamplePicture& picture, double plate)
{
    const std::string& text = LabelText(picture);
    if (!picture.showLabel || text.empty())
        return;
    const LabelLayout layout = Layout(cr, picture, text);
    const std::vector<std::string>& lines = layout.lines;
    SampleColour colour = picture.labelColour;
    const bool clearFill = picture.fill.a < 0.5;
    if (!picture.hasLabelColour)
        colour = Luminance(picture.fill) > 0.55 || (plate > 0 && clearFill) ? SampleColour{0, 0, 0, 1} : SampleColour{1, 1, 1, 1};
    double y = 0;
    if (plate > 0) {
        // The plate: as wide as the line and a little more, centred under the shape, in the
        // picture's fill (white when the fill lets the screen through) with its outline.
        const double width = std::min(double(picture.width), std::ceil(layout.widest) + 4 * kPlatePadding + 2);
        const double x0 = std::floor((picture.width - width) / 2) + 0.5;
        const bool above = picture.labelAt == "above";
        const double top = above ? 0 : picture.height - plate;
        const double y0 = top + 0.5;
        const double w = width - 1, h = plate - 1;
        const double r = std::min(h / 2, 6.0);
        cairo_new_sub_path(cr);
        cairo_arc(cr, x0 + w - r, y0 + r, r, -M_PI / 2, 0);
        cairo_arc(cr, x0 + w - r, y0 + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x0 + r, y0 + h - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        SetColour(cr, clearFill ? SampleColour{1, 1, 1, 1} : SampleColour{picture.fill.r, picture.fill.g, picture.fill.b, 1});
        cairo_fill_preserve(cr);
        SetColour(cr, picture.outline);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        y = std::round(top + (plate + layout.ascent - layout.descent) / 2);
    } else if (picture.labelAt == "top") {
        y = std::round(10 + layout.ascent);
    } else if (lines.size() > 1) {
        y = std::round((picture.height - layout.lineHeight * double(lines.size() - 1) + layout.ascent - layout.descent) / 2);
    } else if (picture.height >= 60) {
        // Large pictures carry a one-line label near their bottom edge, inside the outline of a
        // shape that is not the whole screen; small ones in their middle.
        const double outline = FullScreen(picture) || picture.outlineWidth <= 0 ? 0 : picture.outlineWidth + 4;
        y = std::round(picture.height - 6 - layout.descent - outline);
    } else {
        y = std::round((picture.height + layout.ascent - layout.descent) / 2);
    }
    SetColour(cr, colour);
    for (const std::string& line : lines) {
        cairo_text_extents_t extents;
        cairo_text_extents(cr, line.c_str(), &extents);
        const double x = std::round((picture.width - extents.x_advance) / 2);
        cairo_move_to(cr, std::max(1.0, x), y);
        cairo_show_text(cr, line.c_str());
        y += layout.lineHeight;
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

    // A margin keeps its pixels clear: the drawing takes what lies inside it.
    const SamplePicture drawn = Drawn(picture);
    cairo_translate(cr, picture.marginLeft, picture.marginTop);

    // The shape takes the picture beside the label's plate (above it, or below it when the
    // plate stands on top), when there is one.
    const double plate = PlateHeight(drawn);
    SamplePicture shape = drawn;
    shape.height = int32_t(drawn.height - plate);
    cairo_save(cr);
    if (picture.labelAt == "above")
        cairo_translate(cr, 0, plate);
    if (picture.turn != 0) {
        cairo_translate(cr, shape.width / 2.0, shape.height / 2.0);
        cairo_rotate(cr, picture.turn * M_PI / 180.0);
        cairo_translate(cr, -shape.width / 2.0, -shape.height / 2.0);
    }
    routine(cr, shape);
    cairo_restore(cr);
    cairo_new_path(cr);
    DrawLabel(cr, drawn, plate);

    std::vector<uint8_t> pixels = Unpremultiply(surface);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return pixels;
}
