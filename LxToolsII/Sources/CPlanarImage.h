// A picture split into four byte planes (red, green, blue, alpha), resized with a separable
// filter: a horizontal pass into an intermediate image, then a vertical pass, each through one
// list of contributing source pixels per output column or row. The game makes its reduced
// copies of pictures (stored thumbnails, portraits, printed copies) with it.
#pragma once

#include <cstdint>
#include <memory>

class PexaCanvas;

// A filter kernel: weight of a source pixel at a distance (in source pixels) from the centre.
using LxFilterFunction = double (*)(double);

// Cubic convolution with a = -1, support 2: with t = |x|, t^3 - 2t^2 + 1 below 1,
// -t^3 + 5t^2 - 8t + 4 from 1 to below 2, 0 beyond.
double CubicFilter(double x);

class CPlanarImage {
public:
    // The canvas's pixels as planes; the canvas is kept (not owned) and receives the result of
    // Zoom, so it must outlive the image. Throws PexaError code 1 when the planes cannot be had.
    explicit CPlanarImage(PexaCanvas* canvas);
    // width x height of red 50, green 50, blue 50, alpha 0, without a canvas. Throws PexaError
    // code 45 for a negative size and code 1 when the planes cannot be had.
    CPlanarImage(int32_t width, int32_t height);
    CPlanarImage(const CPlanarImage&) = delete;
    CPlanarImage& operator=(const CPlanarImage&) = delete;
    ~CPlanarImage();

    // Sizes the canvas to the image and writes the planes into it as its pixel bytes.
    PexaCanvas* ToCanvas(PexaCanvas* canvas);

    // Resizes the picture to width x height with the filter of that support and writes the
    // result into the canvas the image was made from; the image keeps its own planes. Returns
    // that canvas, or null (canvas untouched) for an image without a canvas, a negative size,
    // or when memory runs out.
    PexaCanvas* Zoom(LxFilterFunction filter, double support, int32_t width, int32_t height);

    // The size in pixels (whole numbers).
    float GetWidth() const { return float(fWidth); }
    float GetHeight() const { return float(fHeight); }
    PexaCanvas* GetCanvas() const { return fCanvas; }
    // Plane 0 red, 1 green, 2 blue, 3 alpha; row-major, top row first.
    uint8_t* GetPlane(int32_t index) const { return fPlanes[index].get(); }

private:
    void Allocate(int32_t width, int32_t height);

    std::unique_ptr<uint8_t[]> fPlanes[4];
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    PexaCanvas* fCanvas = nullptr;
};
