// The scene's root: the world owns its top-level elements and its viewports, steps the
// elements once per pass with the time that passed (-604 from the render clock), and after a
// step asks the layers which element is under the pointer, telling its own listeners the
// answer (-602). Stored as a plain container ('Econ').
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/Stopwatch.h"
#include "engine/World/PexaElementWorld.h"
#include "engine/World/PexaPickRecord.h"

#include <cstdint>
#include <list>

class PexaInputEngine;
class PexaViewport;

enum PexaWorldTimeMode : int32_t {
    kPexaWorldFixedStep = 0,  // steps of the step length, once enough time passed
    kPexaWorldRealTime = 1,   // every pass, by the time that passed
    kPexaWorldAveraged = 2,   // steps of the running average of the time that passed
};

class PexaWorld : public PexaElementWorld, public PexaListener, public PexaBroadcaster {
public:
    using ElementList = std::list<PexaElement*>;

    // Not paused, clock stopped, real time with steps clamped to 500 ms and at least 1 ms
    // apart; listens to the render clock's steps.
    PexaWorld();
    // Deletes every top-level element, every viewport and the input engine.
    ~PexaWorld() override;

    // -604 steps; -350 of the input engine forgets it.
    void ListenToMessage(PexaMessageID id, void* data) override;

    // true: the first pause stops the clock and pauses every element; false: the last
    // unpause stops the clock again (so the next step counts from 0) and unpauses them.
    virtual void Pause(bool pause);
    virtual void Step();
    // Deletes the current input engine and keeps this one (listening for its deletion).
    virtual void SetInputEngine(PexaInputEngine* engine);
    // The input engine; the first call while engine windows exist makes a Windows input
    // engine for the first of them.
    virtual PexaInputEngine* GetInputEngine();
    // Steps each element (its successor taken first), deletes those that asked for it with
    // flag 0x2 and steps the children of the others.
    virtual void StepElements(ElementList::const_iterator first, ElementList::const_iterator end, float elapsedMs);
    virtual void PauseElements(bool pause, ElementList::const_iterator first, ElementList::const_iterator end);
    // Sends -607 with the pointer to the top supervisor; an answered request is broadcast as
    // -602. While the pointer, its buttons and the top supervisor are as at the last pick, and
    // since then frames were drawn, none of them changed and no element was changed through its
    // setters, the last answer is told again without a pick pass. (What changes otherwise, a
    // canvas's pixels say, is picked at the pass after the frame that shows it.)
    virtual void Pick();

    // Viewports, in the order they were linked.
    int32_t CountViewports() const override;
    PexaElementViewport* GetViewport(int32_t index) const override;
    const std::list<PexaViewport*>& GetViewports() const { return mViewports; }

    int32_t GetPauseCounter() const { return mPauseCounter; }
    const Stopwatch& GetClock() const { return mClock; }
    int32_t GetTimeMode() const { return mTimeMode; }
    void SetTimeMode(int32_t mode) { mTimeMode = mode; }
    uint32_t GetStepLength() const { return mStep; }
    void SetStepLength(uint32_t ms) { mStep = ms; }
    uint32_t GetMaximumElapsed() const { return mMaximum; }
    void SetMaximumElapsed(uint32_t ms) { mMaximum = ms; }
    uint32_t GetMinimumElapsed() const { return mMinimum; }
    void SetMinimumElapsed(uint32_t ms) { mMinimum = ms; }
    // The record of the last pick request.
    const PexaPickRecord& GetPickRecord() const { return mPick; }

private:
    friend class PexaViewport;

    int32_t mPauseCounter = 0;
    Stopwatch mClock;
    int32_t mTimeMode = kPexaWorldRealTime;
    uint32_t mStep = 40;
    uint32_t mMaximum = 500;
    uint32_t mMinimum = 1;
    uint32_t mAverageCount = 0;
    uint32_t mAverageTotal = 0;
    std::list<PexaViewport*> mViewports;
    PexaInputEngine* mInputEngine = nullptr;
    PexaPickRecord mPick;
    // The last pick that ran, and what it depended on.
    struct LastPick {
        bool valid = false;
        PexaPickRecord record;
        const void* asked = nullptr;
        uint64_t frames = 0, changedFrames = 0;
        uint64_t sceneChanges = 0;
    } mLastPick;
};
