// One viewport rectangle inside a render target: what a layer draws into. Its deletion is
// told with -702 (the port as data), so that layers drop it.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Graphics/Core/PexaRect.h"

#include <list>

class PexaCanvas;
class PexaRenderTarget;

class PexaRenderPort : public PexaBroadcaster {
public:
    // Joins the end of the target's port list; the viewport rectangle is {0, 0, 0, 0}.
    explicit PexaRenderPort(PexaRenderTarget* target);
    // Broadcasts -702, then leaves the target's list.
    ~PexaRenderPort() override;

    // The rectangle in the window's client coordinates (right and bottom exclusive).
    virtual void SetViewportRect(const PexaRect& rect);
    // Draws one frame; nothing in the base.
    virtual void RenderFrame();
    // Copies the port's image into the canvas; nothing in the base.
    virtual void CopyToCanvas(PexaCanvas* canvas);

    const PexaRect& GetViewportRect() const { return mViewportRect; }
    PexaRenderTarget* GetTarget() const { return mTarget; }

protected:
    PexaRect mViewportRect;

private:
    PexaRenderTarget* mTarget;
    std::list<PexaRenderPort*>::iterator mTargetPosition;
};
