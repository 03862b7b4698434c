// Draws a described picture with cairo: its background, its shape by the named drawing
// routine (turned about the centre when asked), then its label in small type: on a plate under
// the shape for pictures that stand for something, on the picture for small buttons, several
// lines and full-screen pictures. The result is
// straight (not premultiplied) RGBA bytes, rows top to bottom, the layout of the engine's
// canvases.
//
// A screen that needs a look of its own registers a routine under a new shape name (see
// SampleShapes.cpp); the routine draws in picture pixels with the origin at the top-left.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

class SamplePainter {
public:
    using Routine = void (*)(cairo_t* cr, const SamplePicture& picture);

    // Replaces a routine of the same name.
    static void Register(const std::string& shape, Routine routine);
    static bool Knows(const std::string& shape);

    // width * height * 4 bytes. An unknown shape throws SampleDataError at the picture's place.
    static std::vector<uint8_t> Paint(const SamplePicture& picture);

    // Helpers for routines.
    static void SetColour(cairo_t* cr, const SampleColour& colour);
    // The picture's fill as the source: its colour, or its gradient over the picture's height.
    static void SetFill(cairo_t* cr, const SamplePicture& picture);
    // Fills the current path with the fill and strokes it with the outline (when its width is
    // above 0), then with the outline's stripe when it has one; the path is used up.
    static void FillAndOutline(cairo_t* cr, const SamplePicture& picture);
    // Straight RGBA bytes of an ARGB32 image surface.
    static std::vector<uint8_t> Unpremultiply(cairo_surface_t* surface);

    // The height of the plate under the shape that carries the picture's label (0 when the
    // label is written on the picture itself).
    static double PlateHeight(const SamplePicture& picture);

private:
    static void DrawLabel(cairo_t* cr, const SamplePicture& picture, double plate);
};
