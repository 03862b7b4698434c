#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"

#include "engine/Engines/PexaRendererDef.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"

PexaPXTRenderTarget::PexaPXTRenderTarget(PexaPXTRenderer* renderer) : PexaRenderTarget(renderer, kPexaRendererSoftware) {}

PexaPXTRenderTarget::~PexaPXTRenderTarget() = default;

PexaFrameProbe PexaPXTRenderTarget::sProbe = nullptr;

void PexaPXTRenderTarget::SetFrameProbe(PexaFrameProbe probe)
{
    sProbe = probe;
}

PexaRenderPort* PexaPXTRenderTarget::CreatePort()
{
    return new PexaPXTRenderPort(this);
}

void PexaPXTRenderTarget::Refresh()
{
    PexaRenderTarget::Refresh();
    PexaRenderer* renderer = GetRenderer();
    if (renderer && !renderer->GetPickRequest()) {
        if (PexaVideoEngine* engine = renderer->GetVideoEngine())
            engine->Flip();
        Probe(kPexaFrameShown);
    }
}
