// An image whose picture is painted by code into a canvas the element owns. Painting is lazy:
// Redraw throws the picture away, and the element paints it again (Draw) the next time it is
// about to be rendered. With auto-redraw on, a picture older than the redraw period (time
// since the element was last rendered) is thrown away too, so it is repainted.
//
// A subclass paints in Draw(): it sizes the canvas and fills it. A Draw that leaves the canvas
// empty keeps the element from being drawn (and picked).
#pragma once

#include "LxToolsII/Sources/LxImage.h"
#include "engine/Core/Stopwatch.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"

#include <cstdint>

enum : uint16_t {
    kLxAutoRedraw = 0x1,  // repaint when the picture is older than the redraw period
};

class LxSurfaceElement : public LxImage {
public:
    LxSurfaceElement();
    // Shows no canvas; the painted canvas goes with the element.
    ~LxSurfaceElement() override;

    // Stops the redraw clock (keeping its time) and empties the canvas, so it is painted again
    // before the next render.
    virtual void Redraw();
    // Paints the canvas; nothing here.
    virtual void Draw();
    using LxImage::Draw;

    // Before drawing: an empty canvas is painted first; still empty, the element is culled.
    bool IsCulled(const PexaMatrix& renderMatrix, const PexaMatrix& projection, PexaRenderPipeline* pipeline) override;
    // Draws the canvas, then the redraw clock restarts from 0.
    void Draw(PexaRenderPipeline* pipeline, const PexaMatrix& renderMatrix, const PexaMatrix& view,
              const PexaMatrix& projection, void* userData, int32_t passFlags) override;
    // With auto-redraw on and the clock running, a picture as old as the period is redrawn.
    void Step(float elapsedMs) override;

    PexaCanvas& GetSurface() { return fSurface; }
    bool IsSurfaceEmpty() const { return fSurface.GetWidth() == 0 || fSurface.GetHeight() == 0; }
    int32_t GetRedrawPeriod() const { return fRedrawPeriod; }
    void SetRedrawPeriod(int32_t ms) { fRedrawPeriod = ms; }
    uint16_t GetAutoRedraw() const { return fAutoRedraw; }
    void SetAutoRedraw(uint16_t flags) { fAutoRedraw = flags; }
    const Stopwatch& GetRedrawClock() const { return fRedrawClock; }

protected:
    PexaCanvas fSurface;
    int32_t fRedrawPeriod = 5000;
    Stopwatch fRedrawClock;
    uint16_t fAutoRedraw = 0;
};
