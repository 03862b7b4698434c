// The renderer a video engine linked: the root of the chain renderer -> render targets (one
// per engine window) -> render ports (one per layer rectangle) that every frame walks. It owns
// its targets, listens to the render clock's refresh broadcaster and tells its listeners (the
// video engine first) of its deletion with -701.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Engines/PexaRendererDef.h"

#include <cstdint>
#include <list>
#include <vector>

class PexaRenderTarget;
class PexaVideoEngine;
struct PexaPickRecord;

class PexaRenderer : public PexaBroadcaster, public PexaListener {
public:
    // No targets and no pick request; the video engine hears this renderer's messages and the
    // renderer hears the render clock's refreshes. The definition and flag are for the
    // derived renderers.
    PexaRenderer(PexaVideoEngine* videoEngine, const PexaRendererDef* definition, int32_t flag);
    // Broadcasts -701 with itself, then deletes its targets, first to last.
    ~PexaRenderer() override;

    // A new target of this renderer, appended to its list (the base makes a plain target of
    // engine id 0).
    virtual PexaRenderTarget* CreateTarget();
    // Refresh of every target, in creation order.
    virtual void RefreshTargets();

    // -605: the data is kept as the pick request while the targets refresh.
    void ListenToMessage(PexaMessageID id, void* data) override;
    bool QueryMessage(PexaMessageID id, void* out, int32_t extra) override;

    PexaVideoEngine* GetVideoEngine() const { return mVideoEngine; }
    const std::list<PexaRenderTarget*>& GetTargets() const { return mTargets; }
    int32_t CountTargets() const { return static_cast<int32_t>(mTargets.size()); }
    // The pick record of the refresh being handled (a pick pass), or none.
    PexaPickRecord* GetPickRequest() const { return mPickRequest; }

private:
    friend class PexaRenderTarget;

    PexaVideoEngine* mVideoEngine;
    std::list<PexaRenderTarget*> mTargets;
    // Room for RefreshTargets' list of the targets, kept from frame to frame so that a frame
    // allocates nothing (taken out while it is in use, so a nested refresh has a list of its own).
    std::vector<PexaRenderTarget*> mFrameTargets;
    PexaPickRecord* mPickRequest = nullptr;
};
