// Typefaces for the builder's pictures: a font file (Debian's DejaVu by default) opened with
// FreeType and handed to cairo, with fixed rendering options so that every build draws the
// same pixels.
#pragma once

#include <cairo.h>

#include <string>

class SampleTypeface {
public:
    // The cairo face of a font file, opened once per process and kept until it ends. A bare
    // file name is looked for in the DejaVu folder; a path is taken as given. A file FreeType
    // cannot open throws SampleDataError.
    static cairo_font_face_t* Get(const std::string& file);
    // The full path of a font file name, as Get finds it.
    static std::string Locate(const std::string& file);
    // Selects the face, size and the fixed options (grey antialiasing, slight hinting).
    static void Use(cairo_t* cr, const std::string& file, double pixelSize);
};
