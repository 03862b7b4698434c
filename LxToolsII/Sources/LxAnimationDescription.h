// The definition of a toolkit animation: numbered sequences of LxAnimationFrame, each sequence
// played in the order its frames were attached. It owns its frames.
#pragma once

#include "engine/World/Anim/PexaCanvasAnimDef.h"

class LxAnimationDescription : public PexaCanvasAnimDef {
public:
    LxAnimationDescription();
    ~LxAnimationDescription() override;

    // A new LxAnimationFrame at the end of the sequence.
    PexaAnimFrame* NewFrame(int32_t sequence) override;
};
