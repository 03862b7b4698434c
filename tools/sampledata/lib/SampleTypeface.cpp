/*
 * Opens font files with FreeType, wraps them as cairo faces and selects them for drawing. Use asks
 * Get for the face, and Get looks it up by its full path in one table shared by the process,
 * opening the file on a first request.
 */
#include "tools/sampledata/lib/SampleTypeface.h"

#include "tools/sampledata/lib/SampleDataError.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <mutex>

namespace {

constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";

// The mutex covers both the library handle and the table.
struct Faces {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::map<std::string, cairo_font_face_t*> byPath;
};

Faces& TheFaces()
{
    static Faces faces;
    return faces;
}

// Only its address matters: cairo tells user data apart by the key's address.
const cairo_user_data_key_t kFaceKey{};

// Run by cairo when it lets go of the face, because a cairo face does not free the FreeType face
// under it.
void DoneFace(void* face)
{
    FT_Done_Face(static_cast<FT_Face>(face));
}

}  // namespace

std::string SampleTypeface::Locate(const std::string& file)
{
    return file.find('/') == std::string::npos ? kFontFolder + file : file;
}

cairo_font_face_t* SampleTypeface::Get(const std::string& file)
{
    const std::string path = Locate(file);
    Faces& faces = TheFaces();
    std::lock_guard lock(faces.mutex);
    if (auto it = faces.byPath.find(path); it != faces.byPath.end())
        return it->second;
    if (!faces.library && FT_Init_FreeType(&faces.library) != 0)
        throw SampleDataError(path, "FreeType does not start");
    FT_Face face = nullptr;
    if (FT_New_Face(faces.library, path.c_str(), 0, &face) != 0)
        throw SampleDataError(path, "cannot open the typeface (is fonts-dejavu-core installed?)");
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(cairoFace, &kFaceKey, face, &DoneFace) != CAIRO_STATUS_SUCCESS) {
        // The cairo face goes first, as it still refers to the FreeType face. DoneFace was not
        // attached, so that one is closed by hand.
        cairo_font_face_destroy(cairoFace);
        FT_Done_Face(face);
        throw SampleDataError(path, "cairo does not take the typeface");
    }
    // The table holds the only reference made here, so callers must not destroy the face they get.
    faces.byPath.emplace(path, cairoFace);
    return cairoFace;
}

void SampleTypeface::Use(cairo_t* cr, const std::string& file, double pixelSize)
{
    cairo_set_font_face(cr, Get(file));
    cairo_set_font_size(cr, pixelSize);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}
