/*
 * Supplies the software kind of renderer: its own target class, a z-buffer flag fixed at
 * construction, and the definition that describes it.
 */
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"

#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"

// Any non-zero flag is kept as 1; the base constructor takes the flag too but ignores it.
PexaPXTRenderer::PexaPXTRenderer(PexaVideoEngine* videoEngine, const PexaRendererDef* definition, int32_t flag)
    : PexaRenderer(videoEngine, definition, flag), mZBuffer(flag != 0 ? 1 : 0)
{
}

PexaPXTRenderer::~PexaPXTRenderer() = default;

PexaRenderTarget* PexaPXTRenderer::CreateTarget()
{
    return new PexaPXTRenderTarget(this);
}

PexaRendererDef PexaPXTRenderer::GetDefinition()
{
    PexaRendererDef def;
    def.kind = kPexaRendererSoftware;
    def.reserved = 0;
    def.name = "Pexa Toolkit";
    def.capabilities = 460;  // 0x1CC
    def.zBufferDepths = 2;   // 16-bit
    def.renderDepths = 29;   // 0x1D
    return def;
}
