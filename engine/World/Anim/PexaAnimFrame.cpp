/*
 * Ties a frame to its place in a definition's sequence. Attach and Detach keep the list, the
 * sequence's frame count and the definition's total in step. The stored list iterator stays valid
 * while other frames come and go, so a frame leaves without a search.
 */
#include "engine/World/Anim/PexaAnimFrame.h"

#include "engine/Stream/PexaStream.h"
#include "engine/World/Anim/PexaAnimDef.h"

PexaAnimFrame::PexaAnimFrame() = default;

PexaAnimFrame::~PexaAnimFrame()
{
    Detach();
}

void PexaAnimFrame::ReadClassData(PexaStream& stream)
{
    // The order must match WriteClassData. Duration and rate are read separately; neither is
    // derived from the other.
    stream >> fOffsetX >> fOffsetY >> fOffsetZ >> fStepCount >> fDuration >> fRate;
}

void PexaAnimFrame::WriteClassData(PexaStream& stream)
{
    stream << fOffsetX << fOffsetY << fOffsetZ << fStepCount << fDuration << fRate;
}

void PexaAnimFrame::Attach(PexaAnimDef* definition, int32_t sequence)
{
    // Leaving first keeps a frame out of two lists at once; if GetSequence then throws, the frame
    // stays unattached.
    Detach();
    if (!definition)
        return;
    PexaAnimSequence* target = definition->GetSequence(sequence);
    target->frames.push_back(this);
    fPosition = std::prev(target->frames.end());
    ++target->frameCount;
    ++definition->fTotalFrames;
    fDefinition = definition;
    fSequenceIndex = sequence;
}

int32_t PexaAnimFrame::Detach()
{
    if (!fDefinition)
        return 0;
    PexaAnimSequence* own = fDefinition->FindSequence(fSequenceIndex);
    int32_t count = 0;
    if (own) {
        own->frames.erase(fPosition);
        count = --own->frameCount;
        --fDefinition->fTotalFrames;
    }
    fDefinition = nullptr;
    fPosition = {};
    return count;
}

void PexaAnimFrame::SetOffset(float x, float y, float z)
{
    fOffsetX = x;
    fOffsetY = y;
    fOffsetZ = z;
}

void PexaAnimFrame::SetRate(float rate)
{
    fRate = rate;
    // A rate of 25 gives 40 ms. A negative rate gives a negative duration, which the player holds
    // like 0.
    fDuration = rate == 0.0f ? 0.0f : 1000.0f / rate;
}
