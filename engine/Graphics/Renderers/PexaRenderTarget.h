// A renderer's drawing target for one engine window. It is an engine, so that canvases can
// keep their textures for it as engine implementations (they die with it), and it owns the
// render ports drawn into it. Its deletion is told with -700 (the target as data) before its
// ports go, then with the engine's -350.
#pragma once

#include "engine/Engines/PexaEngine.h"

#include <cstdint>
#include <list>
#include <vector>

class PexaEngineWindow;
class PexaRenderPort;
class PexaRenderer;

class PexaRenderTarget : public PexaEngine {
public:
    // Joins the end of the renderer's target list; its engine owner is the renderer's video
    // engine's.
    PexaRenderTarget(PexaRenderer* renderer, int32_t engineID);
    // Broadcasts -700, deletes its ports first to last, leaves the renderer's list, then ends
    // the engine part.
    ~PexaRenderTarget() override;

    // A new port of this target, appended to its list (the base makes a plain port).
    virtual PexaRenderPort* CreatePort();
    // RenderFrame of every port, in creation order.
    virtual void Refresh();

    // Count the frames drawn (pick passes aside) over every target, and those among them whose
    // drawing changed something or could not tell: while frames are drawn and none changes,
    // the picture on every screen stands still.
    static uint64_t GetFrames() { return sFrames; }
    static uint64_t GetChangedFrames() { return sChangedFrames; }

    PexaRenderer* GetRenderer() const { return mRenderer; }
    const std::list<PexaRenderPort*>& GetPorts() const { return mPorts; }
    int32_t CountPorts() const { return static_cast<int32_t>(mPorts.size()); }
    // The engine window this target draws for, as set by that window; none at first.
    PexaEngineWindow* GetWindow() const { return mWindow; }
    void SetWindow(PexaEngineWindow* window) { mWindow = window; }

protected:
    // Room for a refresh's list of the ports, kept from frame to frame so that a frame
    // allocates nothing. A refresh takes it out for its frame and puts it back after it, so a
    // refresh started from inside another one works on a list of its own.
    std::vector<PexaRenderPort*> mFramePorts;

    static void CountFrame(bool changed)
    {
        ++sFrames;
        if (changed)
            ++sChangedFrames;
    }

private:
    friend class PexaRenderPort;

    static uint64_t sFrames;
    static uint64_t sChangedFrames;

    std::list<PexaRenderPort*> mPorts;
    PexaRenderer* mRenderer;
    std::list<PexaRenderTarget*>::iterator mRendererPosition;
    PexaEngineWindow* mWindow = nullptr;
};
