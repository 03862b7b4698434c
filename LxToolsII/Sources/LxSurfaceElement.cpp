/*
 * Paints a picture only when it is about to be needed. Redraw merely empties the canvas; the next
 * IsCulled finds it empty, has the subclass paint it and places the result before LxImage judges
 * visibility. Rendering then restarts the clock that Step holds against the redraw period.
 */
#include "LxToolsII/Sources/LxSurfaceElement.h"

LxSurfaceElement::LxSurfaceElement()
{
    SetCanvas(&fSurface);
}

LxSurfaceElement::~LxSurfaceElement()
{
    // The canvas is a member and dies before the base class, so the base must let go of it first.
    SetCanvas(nullptr);
}

void LxSurfaceElement::Redraw()
{
    fRedrawClock.Stop();
    fSurface.Clear();
}

void LxSurfaceElement::Draw() {}

bool LxSurfaceElement::IsCulled(const PexaMatrix& renderMatrix, const PexaMatrix& projection,
                                PexaRenderPipeline* pipeline)
{
    if (mHide != 0)
        return true;
    if (IsSurfaceEmpty()) {
        Draw();
        if (IsSurfaceEmpty())
            return true;
        // The new picture's size places it in this very frame.
        if (!IsFixedSize())
            PexaCanvasElement::SetSize(static_cast<float>(fSurface.GetWidth()), static_cast<float>(fSurface.GetHeight()));
        Align();
    }
    return LxImage::IsCulled(renderMatrix, projection, pipeline);
}

void LxSurfaceElement::Draw(PexaRenderPipeline* pipeline, const PexaMatrix& renderMatrix, const PexaMatrix& view,
                            const PexaMatrix& projection, void* userData, int32_t passFlags)
{
    LxImage::Draw(pipeline, renderMatrix, view, projection, userData, passFlags);
    fRedrawClock.Restart(0);
}

void LxSurfaceElement::Step(float elapsedMs)
{
    // Redraw stops the clock, so a discarded picture isn't discarded again until a render restarts
    // it.
    if ((fAutoRedraw & kLxAutoRedraw) && !fRedrawClock.stopped &&
        fRedrawClock.Elapsed() >= static_cast<uint32_t>(fRedrawPeriod) && !IsSurfaceEmpty())
        Redraw();
    LxImage::Step(elapsedMs);
}
