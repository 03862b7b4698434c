// One frame of an animation definition: an offset, how long it lasts (in Step calls or in
// milliseconds) and its place in one of the definition's sequences.
#pragma once

#include "engine/Stream/Database/PexaClassStreamer.h"

#include <cstdint>
#include <list>

class PexaAnimDef;
class PexaStream;

class PexaAnimFrame : public virtual PexaClassStreamer {
public:
    using Position = std::list<PexaAnimFrame*>::iterator;

    // Unattached, no offset, one step, 40 ms (25 frames per second).
    PexaAnimFrame();
    PexaAnimFrame(const PexaAnimFrame&) = delete;
    PexaAnimFrame& operator=(const PexaAnimFrame&) = delete;
    // Leaves its sequence.
    ~PexaAnimFrame() override;

    // 24 bytes: offset x, y, z, step count, duration, rate.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    // Leaves its current sequence, then joins the end of sequence `sequence` of `definition`
    // (made when missing).
    virtual void Attach(PexaAnimDef* definition, int32_t sequence);
    // Leaves its sequence, when it has one, and forgets the definition. Returns the sequence's
    // new frame count (0 when the frame was not attached).
    virtual int32_t Detach();
    virtual void SetOffset(float x, float y, float z);
    // Frames per second; the duration becomes 1000 / rate ms, or 0 (held) for a rate of 0.
    virtual void SetRate(float rate);

    PexaAnimDef* GetDefinition() const { return fDefinition; }
    float GetOffsetX() const { return fOffsetX; }
    float GetOffsetY() const { return fOffsetY; }
    float GetOffsetZ() const { return fOffsetZ; }
    int32_t GetStepCount() const { return fStepCount; }
    void SetStepCount(int32_t steps) { fStepCount = steps; }
    // Milliseconds; 0 holds the frame when the player runs by time.
    float GetDuration() const { return fDuration; }
    void SetDuration(float milliseconds) { fDuration = milliseconds; }
    float GetRate() const { return fRate; }
    int32_t GetSequenceIndex() const { return fSequenceIndex; }
    // The frame's entry in its sequence's frame list; valid only while attached.
    Position GetPosition() const { return fPosition; }

private:
    friend class PexaAnimDef;

    PexaAnimDef* fDefinition = nullptr;
    float fOffsetX = 0.0f;
    float fOffsetY = 0.0f;
    float fOffsetZ = 0.0f;
    int32_t fStepCount = 1;
    float fDuration = 40.0f;
    float fRate = 25.0f;
    int32_t fSequenceIndex = 0;
    Position fPosition{};
};
