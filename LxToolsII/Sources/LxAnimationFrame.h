// One frame of a toolkit animation: the engine's canvas frame (picture, offset, duration) with
// a sound played when the frame becomes current, a pause mark and a label. The sound and the
// picture are each held by one lock while set. The sound, pause mark and label are not stored
// with the frame's chunk data.
#pragma once

#include "engine/World/Anim/PexaCanvasAnimFrame.h"

#include <string>

class PexaSound;

class LxAnimationFrame : public PexaCanvasAnimFrame {
public:
    LxAnimationFrame();
    // Releases the sound, then the picture.
    ~LxAnimationFrame() override;

    // Locks the new sound once and releases one lock of the old one.
    void SetSound(PexaSound* sound);
    void SetPause(bool pause) { fPause = pause; }
    void SetLabel(const std::string& label) { fLabel = label; }

    PexaSound* GetSound() const { return fSound; }
    bool IsPause() const { return fPause; }
    const std::string& GetLabel() const { return fLabel; }

private:
    PexaSound* fSound = nullptr;
    bool fPause = false;
    std::string fLabel;
};
