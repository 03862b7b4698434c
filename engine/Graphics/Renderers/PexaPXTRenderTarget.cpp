#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"

#include "engine/Engines/PexaRendererDef.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"

#include <algorithm>
#include <list>
#include <utility>
#include <vector>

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
    PexaRenderer* renderer = GetRenderer();
    if (!renderer || renderer->GetPickRequest()) {
        PexaRenderTarget::Refresh();
        return;
    }
    // Every port draws first; only when one of them changed (or the screen no longer shows what
    // was copied there) are they all copied, in order, and the page flipped. A flip shows the
    // back page, which is older than the last frame, so copying only the ports that changed
    // would show the others' older pictures.
    // The two lists live in members so that a frame allocates nothing once they have grown to
    // the number of ports (see mFramePorts).
    const std::list<PexaRenderPort*>& list = GetPorts();
    std::vector<PexaRenderPort*> ports = std::move(mFramePorts);
    // The software ports still there once all have drawn.
    std::vector<PexaPXTRenderPort*> soft = std::move(mFrameSoftPorts);
    ports.assign(list.begin(), list.end());
    soft.clear();
    const auto alive = [&list](PexaRenderPort* port) {
        return std::find(list.begin(), list.end(), port) != list.end();
    };
    bool drew = false, changed = false;
    for (PexaRenderPort* port : ports) {
        if (!alive(port))  // deleted by a listener during the frame
            continue;
        auto* own = dynamic_cast<PexaPXTRenderPort*>(port);
        port->RenderFrame();
        if (!own) {
            drew = changed = true;
            continue;
        }
        drew = drew || !own->DrewNothing();
        changed = changed || !own->ScreenIsCurrent();
    }
    for (PexaRenderPort* port : ports)
        if (alive(port))
            if (auto* own = dynamic_cast<PexaPXTRenderPort*>(port))
                soft.push_back(own);
    CountFrame(drew);
    if (changed) {
        // Each page holds what was copied into it two copies ago (one, when the pages held
        // still): a copy carries what this frame and the frame of the last copy changed, over
        // every port (the frames between drew nothing), so that a port copied later does not
        // leave an earlier one's older pixels under its own.
        bool part = true;
        PexaRect region{0, 0, 0, 0};
        for (PexaPXTRenderPort* port : soft) {
            part = part && port->CanCopyPart();
            Unite(region, port->GetChangedOnWindow());
            Unite(region, port->GetLastCopiedChange());
        }
        for (PexaPXTRenderPort* port : soft)
            port->CopyToScreen(part ? &region : nullptr);
        if (PexaVideoEngine* engine = renderer->GetVideoEngine())
            engine->Flip();
    }
    mFramePorts = std::move(ports);
    mFrameSoftPorts = std::move(soft);
    Probe(kPexaFrameShown);
}
