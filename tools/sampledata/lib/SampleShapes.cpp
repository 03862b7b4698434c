#include "tools/sampledata/lib/SampleShapes.h"

#include "tools/sampledata/lib/SampleDolls.h"
#include "tools/sampledata/lib/SamplePainter.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The shape's box, kept inside the picture by half the outline's width.
struct Box {
    double x0, y0, x1, y1;
    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    double CentreX() const { return (x0 + x1) / 2; }
    double CentreY() const { return (y0 + y1) / 2; }
};

Box Inside(const SamplePicture& p)
{
    const double inset = p.outlineWidth > 0 ? p.outlineWidth / 2 : 0;
    return {inset, inset, p.width - inset, p.height - inset};
}

void Rect(cairo_t* cr, const SamplePicture& p)
{
    const Box b = Inside(p);
    cairo_rectangle(cr, b.x0, b.y0, b.Width(), b.Height());
    SamplePainter::FillAndOutline(cr, p);
}

void Rounded(cairo_t* cr, const SamplePicture& p)
{
    const Box b = Inside(p);
    const double r = std::min(b.Width(), b.Height()) / 4;
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.x1 - r, b.y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, b.x1 - r, b.y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, b.x0 + r, b.y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, b.x0 + r, b.y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    SamplePainter::FillAndOutline(cr, p);
}

void Ellipse(cairo_t* cr, const SamplePicture& p)
{
    const Box b = Inside(p);
    cairo_save(cr);
    cairo_translate(cr, b.CentreX(), b.CentreY());
    cairo_scale(cr, b.Width() / 2, b.Height() / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    SamplePainter::FillAndOutline(cr, p);
}

void Diamond(cairo_t* cr, const SamplePicture& p)
{
    const Box b = Inside(p);
    cairo_move_to(cr, b.CentreX(), b.y0);
    cairo_line_to(cr, b.x1, b.CentreY());
    cairo_line_to(cr, b.CentreX(), b.y1);
    cairo_line_to(cr, b.x0, b.CentreY());
    cairo_close_path(cr);
    SamplePainter::FillAndOutline(cr, p);
}

void Star(cairo_t* cr, const SamplePicture& p)
{
    const Box b = Inside(p);
    const double outer = std::min(b.Width(), b.Height()) / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? inner : outer;
        const double x = b.CentreX() + r * std::cos(angle);
        const double y = b.CentreY() + r * std::sin(angle);
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    SamplePainter::FillAndOutline(cr, p);
}

void None(cairo_t*, const SamplePicture&) {}

// A sheet (a page, a book) turned by the picture's turn: drawn smaller as it turns, so that its
// four corners stay inside the picture instead of being cut off at its edges.
void Sheet(cairo_t* cr, const SamplePicture& p)
{
    const double angle = p.turn * M_PI / 180.0;
    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    const double w = p.width, h = p.height;
    const double scale = p.turn == 0 ? 1.0 : std::min({1.0, w / (w * c + h * s), h / (w * s + h * c)}) * 0.97;
    SamplePicture sheet = p;
    sheet.outlineWidth = p.outlineWidth / scale;
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -w / 2, -h / 2);
    Rect(cr, sheet);
    cairo_restore(cr);
}

// The standard pointer: an arrow whose tip is the top-left pixel (the hot spot 0, 0).
void Arrow(cairo_t* cr, const SamplePicture& p)
{
    const double s = std::min(p.width, p.height) / 32.0;
    const double points[][2] = {{0.5, 0.5}, {0.5, 23}, {6, 17.5}, {10, 27}, {14, 25.5}, {10, 16.5}, {17.5, 16.5}};
    for (size_t i = 0; i < std::size(points); ++i)
        i == 0 ? cairo_move_to(cr, points[i][0] * s, points[i][1] * s) : cairo_line_to(cr, points[i][0] * s, points[i][1] * s);
    cairo_close_path(cr);
    SamplePainter::FillAndOutline(cr, p);
}

// A dress to wear on the model (a package's or a shop's): the body and view come from the
// picture's file name, <ref>_<p4>_<texture>_<body>_<frame>_<view>.png; a name without them
// (a thumbnail) shows the dress alone.
void DollDress(cairo_t* cr, const SamplePicture& p)
{
    std::string name = p.name.substr(p.name.find_last_of("\\/") == std::string::npos ? 0 : p.name.find_last_of("\\/") + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
        name.resize(name.size() - 4);
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '_')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    std::string body = "D0910";
    int32_t view = 1;
    if (parts.size() == 6 && parts[5].size() == 1 && parts[5][0] >= '1' && parts[5][0] <= '4') {
        body = parts[3];
        view = parts[5][0] - '0';
    }
    SampleDolls::PaintDress(cr, body, view, p.width, p.height, p.fill.r, p.fill.g, p.fill.b, p.outline.r, p.outline.g,
                            p.outline.b);
}

// A garment's thumbnail, DOL_<ref>_THB: a card in the picture's colours with the garment on
// it as it goes on the model (the plain cloth, front view), cut to its own extent and fitted.
void DollGarment(cairo_t* cr, const SamplePicture& p)
{
    static const std::map<char, int32_t> kLayers = {{'G', 2}, {'D', 3}, {'T', 4},  {'S', 5},  {'V', 6},  {'L', 7},
                                                    {'R', 8}, {'M', 9}, {'N', 10}, {'K', 11}, {'A', 12}, {'W', 13}};
    Rounded(cr, p);
    std::string ref = p.name.rfind("DOL_", 0) == 0 ? p.name.substr(4) : p.name;
    ref = ref.substr(0, ref.find('_'));
    const auto layer = ref.empty() ? kLayers.end() : kLayers.find(ref[0]);
    if (layer == kLayers.end())
        return;
    SampleDolls::Picture garment;
    garment.layer = layer->second;
    garment.ref = ref;
    garment.bodyRef = "D0910";
    garment.texture = "1000";
    const std::vector<uint8_t> rgba = SampleDolls::Paint(garment, {});
    constexpr int kW = 240, kH = 390;
    int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
    cairo_surface_t* cloth = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    unsigned char* data = cairo_image_surface_get_data(cloth);
    const int stride = cairo_image_surface_get_stride(cloth);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* in = &rgba[(size_t(y) * kW + size_t(x)) * 4];
            const uint32_t a = in[3];
            auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
            reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride))[x] =
                a << 24 | pre(in[0]) << 16 | pre(in[1]) << 8 | pre(in[2]);
            if (a > 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    cairo_surface_mark_dirty(cloth);
    if (x1 >= 0) {
        const Box b = Inside(p);
        const double w = x1 - x0 + 1, h = y1 - y0 + 1;
        const double k = std::min({3.0, (b.Width() - 16) / w, (b.Height() - 12) / h});
        cairo_save(cr);
        cairo_translate(cr, b.CentreX(), b.CentreY());
        cairo_scale(cr, k, k);
        cairo_translate(cr, -(x0 + w / 2), -(y0 + h / 2));
        cairo_set_source_surface(cr, cloth, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(cloth);
}

// The busy pointer: an hourglass around the picture's centre (the hot spot 16, 16).
void Hourglass(cairo_t* cr, const SamplePicture& p)
{
    const double s = std::min(p.width, p.height) / 32.0;
    cairo_scale(cr, s, s);
    cairo_move_to(cr, 7, 3);
    cairo_line_to(cr, 25, 3);
    cairo_line_to(cr, 25, 6);
    cairo_line_to(cr, 18, 16);
    cairo_line_to(cr, 25, 26);
    cairo_line_to(cr, 25, 29);
    cairo_line_to(cr, 7, 29);
    cairo_line_to(cr, 7, 26);
    cairo_line_to(cr, 14, 16);
    cairo_line_to(cr, 7, 6);
    cairo_close_path(cr);
    SamplePainter::FillAndOutline(cr, p);
    // Sand in the lower bulb, in the outline's colour.
    cairo_move_to(cr, 16, 21);
    cairo_line_to(cr, 22, 27);
    cairo_line_to(cr, 10, 27);
    cairo_close_path(cr);
    SamplePainter::SetColour(cr, p.outline);
    cairo_fill(cr);
}

// The drawing pointer: a pencil whose point is the top-left pixel (the hot spot 0, 0).
void Pen(cairo_t* cr, const SamplePicture& p)
{
    const double s = std::min(p.width, p.height) / 32.0;
    cairo_scale(cr, s, s);
    // The body, from the point towards the lower right.
    cairo_move_to(cr, 0.5, 0.5);
    cairo_line_to(cr, 9, 4);
    cairo_line_to(cr, 30, 25);
    cairo_line_to(cr, 25, 30);
    cairo_line_to(cr, 4, 9);
    cairo_close_path(cr);
    SamplePainter::FillAndOutline(cr, p);
    // The lead at the point.
    cairo_move_to(cr, 0.5, 0.5);
    cairo_line_to(cr, 4.5, 2.2);
    cairo_line_to(cr, 2.2, 4.5);
    cairo_close_path(cr);
    SamplePainter::SetColour(cr, p.outline);
    cairo_fill(cr);
}

// The game's icon: a crown with three points and a band, as large as the picture lets it be
// and centred in it; its outline keeps the picture's width in pixels at any size.
void Crown(cairo_t* cr, const SamplePicture& p)
{
    const double s = std::min(p.width, p.height) / 32.0;
    cairo_translate(cr, (p.width - 32 * s) / 2, (p.height - 32 * s) / 2);
    cairo_scale(cr, s, s);
    cairo_move_to(cr, 3, 26);
    cairo_line_to(cr, 3, 9);
    cairo_line_to(cr, 10, 16);
    cairo_line_to(cr, 16, 5);
    cairo_line_to(cr, 22, 16);
    cairo_line_to(cr, 29, 9);
    cairo_line_to(cr, 29, 26);
    cairo_close_path(cr);
    SamplePicture scaled = p;
    scaled.outlineWidth = p.outlineWidth / s;
    SamplePainter::FillAndOutline(cr, scaled);
    cairo_rectangle(cr, 3, 22, 26, 4);
    SamplePainter::SetColour(cr, p.outline);
    cairo_fill(cr);
}

// A snow globe holding a treasure: a glass ball in the picture's fill on a wooden foot, with the
// treasure inside drawn by the given routine in the picture's outline colour (the treasure's
// own colour), so that globes made from different treasures look as different as they do.
void Globe(cairo_t* cr, const SamplePicture& p, void (*treasure)(cairo_t*, const SamplePicture&))
{
    const double footHeight = std::max(4.0, std::round(p.height * 0.14));
    const double ball = std::min(double(p.width), p.height - footHeight * 0.6) - 4;
    const double cx = p.width / 2.0, cy = 2 + ball / 2;
    // The foot, partly behind the ball.
    const double footWidth = std::round(ball * 0.7);
    cairo_rectangle(cr, std::round(cx - footWidth / 2), p.height - footHeight - 1, footWidth, footHeight);
    SamplePainter::SetColour(cr, SampleColour{0.50, 0.36, 0.20, 1});
    cairo_fill_preserve(cr);
    SamplePainter::SetColour(cr, SampleColour{0.23, 0.16, 0.10, 1});
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The glass.
    cairo_arc(cr, cx, cy, ball / 2, 0, 2 * M_PI);
    SamplePainter::SetColour(cr, SampleColour{p.fill.r, p.fill.g, p.fill.b, 1});
    cairo_fill_preserve(cr);
    SamplePainter::SetColour(cr, SampleColour{0.36, 0.50, 0.69, 1});
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The treasure in the middle of the glass.
    SamplePicture inside = p;
    inside.width = inside.height = int32_t(std::round(ball * 0.56));
    inside.fill = p.outline;
    inside.hasFill2 = false;
    inside.outline = SampleColour{0.23, 0.16, 0.10, 1};
    inside.outlineWidth = 2;
    inside.turn = 0;
    cairo_save(cr);
    cairo_translate(cr, std::round(cx - inside.width / 2.0), std::round(cy - inside.height / 2.0));
    treasure(cr, inside);
    cairo_restore(cr);
    cairo_new_path(cr);
}

void GlobeStar(cairo_t* cr, const SamplePicture& p) { Globe(cr, p, &Star); }
void GlobeDiamond(cairo_t* cr, const SamplePicture& p) { Globe(cr, p, &Diamond); }
void GlobeEllipse(cairo_t* cr, const SamplePicture& p) { Globe(cr, p, &Ellipse); }
void GlobeRounded(cairo_t* cr, const SamplePicture& p) { Globe(cr, p, &Rounded); }
void GlobeCrown(cairo_t* cr, const SamplePicture& p) { Globe(cr, p, &Crown); }

}  // namespace

void SampleShapes::RegisterAll()
{
    SamplePainter::Register("globe_star", &GlobeStar);
    SamplePainter::Register("globe_diamond", &GlobeDiamond);
    SamplePainter::Register("globe_ellipse", &GlobeEllipse);
    SamplePainter::Register("globe_rounded", &GlobeRounded);
    SamplePainter::Register("globe_crown", &GlobeCrown);
    SamplePainter::Register("rect", &Rect);
    SamplePainter::Register("sheet", &Sheet);
    SamplePainter::Register("rounded", &Rounded);
    SamplePainter::Register("ellipse", &Ellipse);
    SamplePainter::Register("diamond", &Diamond);
    SamplePainter::Register("star", &Star);
    SamplePainter::Register("none", &None);
    SamplePainter::Register("arrow", &Arrow);
    SamplePainter::Register("hourglass", &Hourglass);
    SamplePainter::Register("doll_dress", &DollDress);
    SamplePainter::Register("doll_garment", &DollGarment);
    SamplePainter::Register("pen", &Pen);
    SamplePainter::Register("crown", &Crown);
}
