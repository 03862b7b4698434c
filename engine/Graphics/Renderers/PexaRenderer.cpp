/*
 * Turns each refresh message into one refresh of the renderer's targets, in list order. The
 * message's data becomes the pick request for the length of that pass, and targets read it through
 * the renderer to tell picking from ordinary drawing. The renderer owns its targets and deletes
 * them when it goes.
 */
#include "engine/Graphics/Renderers/PexaRenderer.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"

#include <algorithm>
#include <utility>
#include <vector>

PexaRenderer::PexaRenderer(PexaVideoEngine* videoEngine, const PexaRendererDef*, int32_t) : mVideoEngine(videoEngine)
{
    // The video engine listens to the renderer, which is how it hears the farewell broadcast by
    // the destructor.
    if (mVideoEngine)
        AddListener(mVideoEngine);
    if (PexaRenderClock* clock = PexaRenderClock::Get())
        clock->GetRefreshBroadcaster().AddListener(this);
}

PexaRenderer::~PexaRenderer()
{
    BroadcastMessage(PexaMsgRendererGone, static_cast<PexaRenderer*>(this));
    while (!mTargets.empty()) {
        PexaRenderTarget* target = mTargets.front();
        delete target;  // leaves the list as it goes
        if (!mTargets.empty() && mTargets.front() == target)
            mTargets.pop_front();
    }
}

PexaRenderTarget* PexaRenderer::CreateTarget()
{
    return new PexaRenderTarget(this, 0);
}

void PexaRenderer::RefreshTargets()
{
    // A target deleted by a listener during the refresh is skipped, not touched.
    std::vector<PexaRenderTarget*> targets = std::move(mFrameTargets);
    targets.assign(mTargets.begin(), mTargets.end());
    for (PexaRenderTarget* target : targets)
        if (std::find(mTargets.begin(), mTargets.end(), target) != mTargets.end())
            target->Refresh();
    mFrameTargets = std::move(targets);
}

void PexaRenderer::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != PexaMsgRefresh)
        return;
    // Clears the request on every way out of the function, exceptions included, so the pick
    // pointer does not outlive its message.
    struct Clear {
        PexaPickRecord*& request;
        ~Clear() { request = nullptr; }
    } clear{mPickRequest};
    // Null data means an ordinary frame.
    mPickRequest = static_cast<PexaPickRecord*>(data);
    RefreshTargets();
}

bool PexaRenderer::QueryMessage(PexaMessageID, void*, int32_t)
{
    return false;
}
