// The engine's own software renderer (renderer kind 5): its targets flip the video engine
// after every ordinary frame.
#pragma once

#include "engine/Graphics/Renderers/PexaRenderer.h"

#include <cstdint>

class PexaPXTRenderer : public PexaRenderer {
public:
    // A non-zero flag gives the render ports a z-buffer.
    PexaPXTRenderer(PexaVideoEngine* videoEngine, const PexaRendererDef* definition, int32_t flag);
    ~PexaPXTRenderer() override;

    // A software target (engine id 5).
    PexaRenderTarget* CreateTarget() override;

    bool HasZBuffer() const { return mZBuffer != 0; }

    // The definition both video engines list for it.
    static PexaRendererDef GetDefinition();

private:
    uint8_t mZBuffer;
};
