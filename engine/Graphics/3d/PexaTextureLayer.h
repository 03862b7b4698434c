// One further texture stage of a 3D shape's polygons: a canvas (held by one database lock),
// whether its coordinates wrap, and whether it multiplies the previous stage's result.
#pragma once

#include <cstdint>

class PexaCanvas;

class PexaTextureLayer {
public:
    // No canvas, clamped, modulating.
    PexaTextureLayer() = default;
    // A copy holds its own lock on the canvas.
    PexaTextureLayer(const PexaTextureLayer& other);
    PexaTextureLayer& operator=(const PexaTextureLayer& other);
    // A move hands the lock over.
    PexaTextureLayer(PexaTextureLayer&& other) noexcept;
    PexaTextureLayer& operator=(PexaTextureLayer&& other) noexcept;
    ~PexaTextureLayer();

    // Holds one lock on the new canvas instead of the old one (null for none).
    void SetCanvas(PexaCanvas* canvas);
    PexaCanvas* GetCanvas() const { return fCanvas; }

    int32_t wrap = 0;      // nonzero: coordinates wrap; 0: they are clamped
    int32_t modulate = 1;  // 1: texture times the previous stage; otherwise the texture alone

private:
    PexaCanvas* fCanvas = nullptr;
};
