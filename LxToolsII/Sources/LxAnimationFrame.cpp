/*
 * Holds a frame's sound by one lock, taking the new lock before releasing the old so that setting
 * the same sound again never drops its hold.
 */
#include "LxToolsII/Sources/LxAnimationFrame.h"

#include "engine/Os/MSWindows/Sound/PexaSound.h"

LxAnimationFrame::LxAnimationFrame() = default;

LxAnimationFrame::~LxAnimationFrame()
{
    SetSound(nullptr);
    SetCanvas(nullptr);
}

void LxAnimationFrame::SetSound(PexaSound* sound)
{
    if (sound)
        sound->LockObject();
    PexaSound* old = fSound;
    fSound = sound;
    if (old)
        old->UnlockObject();
}
