// The software renderer's target (engine id 5): its ports are software render ports; after they
// have drawn an ordinary frame it shows the frame with the video engine's Flip; during a pick
// pass nothing is shown.
#pragma once

#include "engine/Graphics/Renderers/PexaRenderTarget.h"

class PexaPXTRenderer;

class PexaPXTRenderTarget : public PexaRenderTarget {
public:
    explicit PexaPXTRenderTarget(PexaPXTRenderer* renderer);
    ~PexaPXTRenderTarget() override;

    // A software render port of this target.
    PexaRenderPort* CreatePort() override;
    void Refresh() override;
};
