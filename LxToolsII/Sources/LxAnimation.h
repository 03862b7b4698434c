// The image sprite that plays a frame animation: the engine's player steps through the frames
// of a definition by the time that passed, and on each pass the sprite shows the current
// frame's picture (placed by the frame's offset). When a frame arrives the sprite plays its
// sound on the effects group (3330), pauses on a pause frame (3300), keeps its label, and at
// the last frame of the sequence broadcasts 3320; a non-looping animation then pauses there
// (going back to frame 0 of sequence 0 first when rewind-at-end is set). Screens restart an
// ended animation with Pause(false) after choosing or rewinding its sequence.
//
// Messages carry the animation (as LxSprite*): 3300 paused, 3310 resumed, 3320 last frame of
// the sequence, 3330 a frame sound started.
#pragma once

#include "LxToolsII/Sources/LxImage.h"
#include "engine/World/Anim/PexaAnim.h"

#include <string>

class LxAnimationDescription;
class LxAnimationFrame;

class LxAnimation : public LxImage, public PexaAnim {
public:
    LxAnimation();
    // Drops the definition (deleting it when nobody else holds it).
    ~LxAnimation() override;

    // Gives the player the definition (locked; the old one released) and deletes the
    // definition given before when no lock holds it any more.
    virtual void SetAnimation(LxAnimationDescription* definition);
    // The per-pass step (the world's element step and the player's step).
    void Step(float elapsedMs) override;
    // Pauses or resumes the element and the player and broadcasts 3300 or 3310; nothing when
    // the animation is already in that state.
    void Pause(bool pause) override;
    // The canvas element's alignment, moved by the current frame's offset.
    void Align() override;
    // The element's class data (the player stores nothing).
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    bool IsPaused() const { return GetPauseCount() != 0; }
    bool GetRewindAtEnd() const { return fRewindAtEnd; }
    void SetRewindAtEnd(bool rewind) { fRewindAtEnd = rewind; }
    // The label of the frame handled last ("" before any).
    const std::string& GetCurrentLabel() const;
    LxAnimationDescription* GetDescription() const { return fOwned; }
    LxAnimationFrame* GetLastHandledFrame() const { return fLastHandled; }

private:
    void HandleArrival(LxAnimationFrame* frame);

    LxAnimationDescription* fOwned = nullptr;
    LxAnimationFrame* fLastHandled = nullptr;
    const std::string* fLabel = nullptr;
    bool fRewindAtEnd = false;
    float fFrameOffsetX = 0.0f;  // the frame offset Align added last
    float fFrameOffsetY = 0.0f;
};
