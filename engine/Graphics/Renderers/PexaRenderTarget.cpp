/*
 * Keeps a target in its renderer's list, owns the ports drawn into it, and refreshes them in list
 * order. Constructors and destructors do the linking at both levels, so a port or target enters
 * and leaves its list with its own lifetime. Refreshing also feeds the frame counters shared by
 * all targets.
 */
#include "engine/Graphics/Renderers/PexaRenderTarget.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "engine/Graphics/Renderers/PexaRenderer.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {
PexaEngineOwner* OwnerOf(PexaRenderer* renderer)
{
    PexaVideoEngine* engine = renderer ? renderer->GetVideoEngine() : nullptr;
    return engine ? engine->GetEngineOwner() : nullptr;
}
}  // namespace

PexaRenderTarget::PexaRenderTarget(PexaRenderer* renderer, int32_t engineID)
    : PexaEngine(engineID, OwnerOf(renderer)), mRenderer(renderer)
{
    if (mRenderer)
        mRendererPosition = mRenderer->mTargets.insert(mRenderer->mTargets.end(), this);
}

PexaRenderTarget::~PexaRenderTarget()
{
    BroadcastMessage(PexaMsgRenderTargetGone, static_cast<PexaRenderTarget*>(this));
    while (!mPorts.empty()) {
        PexaRenderPort* port = mPorts.front();
        delete port;  // leaves the list as it goes
        // The port's destructor erases its own entry from mPorts, which must therefore still exist
        // here; this check drops an entry left behind, so the loop ends.
        if (!mPorts.empty() && mPorts.front() == port)
            mPorts.pop_front();
    }
    if (mRenderer)
        mRenderer->mTargets.erase(mRendererPosition);
}

PexaRenderPort* PexaRenderTarget::CreatePort()
{
    return new PexaRenderPort(this);
}

uint64_t PexaRenderTarget::sFrames = 0;
uint64_t PexaRenderTarget::sChangedFrames = 0;

void PexaRenderTarget::Refresh()
{
    if (!mRenderer || !mRenderer->GetPickRequest())
        CountFrame(true);  // a plain target cannot tell what changed
    // A port deleted by a listener during the frame is skipped, not touched.
    std::vector<PexaRenderPort*> ports = std::move(mFramePorts);
    // Ports created during the frame are missing from this copy and wait for the next refresh. The
    // search below compares addresses only, so a deleted port is not dereferenced.
    ports.assign(mPorts.begin(), mPorts.end());
    for (PexaRenderPort* port : ports)
        if (std::find(mPorts.begin(), mPorts.end(), port) != mPorts.end())
            port->RenderFrame();
    mFramePorts = std::move(ports);
}
