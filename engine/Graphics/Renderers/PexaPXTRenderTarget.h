// The software renderer's target (engine id 5): its ports are software render ports; after they
// have drawn an ordinary frame it copies them to the screen and shows the frame with the video
// engine's Flip, unless no port changed and the screen still shows their last copies (then
// nothing is copied or flipped); during a pick pass nothing is shown.
//
// A frame probe (for measuring, as the benchmarks do) is told when each software port starts
// drawing a frame, when it starts showing it (the copy into the window, then the flip) and when
// the target has flipped.
#pragma once

#include "engine/Graphics/Renderers/PexaRenderTarget.h"

#include <cstdint>
#include <vector>

enum PexaFramePhase : int32_t {
    kPexaFrameDrawing = 0,
    kPexaFramePresenting = 1,
    kPexaFrameShown = 2,
};
using PexaFrameProbe = void (*)(int32_t phase);

class PexaPXTRenderPort;
class PexaPXTRenderer;

class PexaPXTRenderTarget : public PexaRenderTarget {
public:
    explicit PexaPXTRenderTarget(PexaPXTRenderer* renderer);
    ~PexaPXTRenderTarget() override;

    // A software render port of this target.
    PexaRenderPort* CreatePort() override;
    void Refresh() override;

    // One probe for the process; null (the default) for none.
    static void SetFrameProbe(PexaFrameProbe probe);
    static void Probe(int32_t phase)
    {
        if (sProbe)
            sProbe(phase);
    }

private:
    static PexaFrameProbe sProbe;
    // Room for Refresh's list of the software ports, kept as mFramePorts is.
    std::vector<PexaPXTRenderPort*> mFrameSoftPorts;
};
