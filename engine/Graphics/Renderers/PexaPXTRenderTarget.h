// The software renderer's target (engine id 5): after its ports have drawn an ordinary frame
// it shows the frame with the video engine's Flip; during a pick pass nothing is shown.
#pragma once

#include "engine/Graphics/Renderers/PexaRenderTarget.h"

class PexaPXTRenderer;

class PexaPXTRenderTarget : public PexaRenderTarget {
public:
    explicit PexaPXTRenderTarget(PexaPXTRenderer* renderer);
    ~PexaPXTRenderTarget() override;

    void Refresh() override;
};
