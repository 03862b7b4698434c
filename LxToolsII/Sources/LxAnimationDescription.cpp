/*
 * Makes every new frame an LxAnimationFrame and attaches it to this definition under the requested
 * sequence before returning it.
 */
#include "LxToolsII/Sources/LxAnimationDescription.h"

#include "LxToolsII/Sources/LxAnimationFrame.h"

LxAnimationDescription::LxAnimationDescription() = default;

LxAnimationDescription::~LxAnimationDescription() = default;

PexaAnimFrame* LxAnimationDescription::NewFrame(int32_t sequence)
{
    auto* frame = new LxAnimationFrame;
    frame->Attach(this, sequence);
    return frame;
}
