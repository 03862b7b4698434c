// What a software render port offers its pipeline: it draws the queued primitives, owns the
// buffer rectangle, the colour and depth clears and the z state. The pipeline keeps no copy of
// the z state; it asks for it whenever it queues a primitive.
#pragma once

#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaRect.h"

#include <cstdint>

class PexaRenderTarget;

class PexaRasterizer {
public:
    PexaRasterizer() = default;
    PexaRasterizer(const PexaRasterizer&) = delete;
    PexaRasterizer& operator=(const PexaRasterizer&) = delete;
    virtual ~PexaRasterizer();

    // Draws the primitives queued so far, then resets the pipeline.
    virtual void RenderQueued() = 0;
    // Fills out with the port's buffer rectangle and returns out.
    virtual PexaRect* GetViewportRect(PexaRect* out) = 0;
    // Fills the rectangle (null: the whole port) with the colour.
    virtual void ClearColour(const PexaFloatColor* colour, const PexaRect* rect) = 0;
    // Sets the depth words of the rectangle (null: the whole port) to the farthest depth.
    virtual void ClearZBuffer(const PexaRect* rect) = 0;
    virtual void SetZWrite(int32_t flag) = 0;
    virtual void SetZTest(int32_t flag) = 0;
    virtual void SetZFunc(int32_t func) = 0;
    virtual PexaRenderTarget* GetRenderTarget() = 0;
    // The z test and z write flags and the z function, in that order.
    virtual void GetZState(int32_t* zTest, int32_t* zWrite, int32_t* zFunc) = 0;
};
