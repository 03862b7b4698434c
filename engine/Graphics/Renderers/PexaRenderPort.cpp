/*
 * Ties a port's lifetime to its place in the target's port list; drawing and copying are left to
 * derived classes.
 */
#include "engine/Graphics/Renderers/PexaRenderPort.h"

#include "engine/Core/PexaMessages.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"

PexaRenderPort::PexaRenderPort(PexaRenderTarget* target) : mTarget(target)
{
    // A list iterator stays valid while other ports come and go, so the destructor can erase this
    // entry without searching.
    if (mTarget)
        mTargetPosition = mTarget->mPorts.insert(mTarget->mPorts.end(), this);
}

PexaRenderPort::~PexaRenderPort()
{
    BroadcastMessage(PexaMsgRenderPortGone, static_cast<PexaRenderPort*>(this));
    if (mTarget)
        mTarget->mPorts.erase(mTargetPosition);
}

void PexaRenderPort::SetViewportRect(const PexaRect& rect)
{
    mViewportRect = rect;
}

void PexaRenderPort::RenderFrame() {}

void PexaRenderPort::CopyToCanvas(PexaCanvas*) {}
