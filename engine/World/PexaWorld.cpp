/*
 * Turns step messages from the render clock into steps of a tree of elements, then asks the top
 * supervisor what lies under the pointer. Step reads the stopwatch to decide whether a pass is
 * due, walks the tree through StepElements, and calls Pick only when the world has listeners.
 * Pause shares the counter and the stopwatch with Step, and no step runs while the counter is
 * nonzero. The world owns its input engine and can create it late, when Pick first asks for one.
 */
#include "engine/World/PexaWorld.h"

#include "engine/Core/PexaRenderClock.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Engines/PexaInputEngine.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/Engines/PexaWinInputEngine.h"
#include "engine/World/PexaElement.h"
#include "engine/World/PexaViewport.h"

#include <new>

PexaWorld::PexaWorld()
{
    if (PexaRenderClock* clock = PexaRenderClock::Get())
        clock->GetStepBroadcaster().AddListener(this);
}

PexaWorld::~PexaWorld()
{
    DeleteChildren();
    while (!mViewports.empty())
        delete mViewports.front();  // each viewport leaves the list as it goes
    // The member is cleared before the delete, so a deletion message sent while the engine goes
    // away matches nothing in ListenToMessage.
    PexaInputEngine* engine = mInputEngine;
    mInputEngine = nullptr;
    delete engine;
}

void PexaWorld::ListenToMessage(PexaMessageID id, void* data)
{
    if (id == PexaMsgStep)
        Step();
    else if (id == PexaMsgEngineDeleted && data && data == static_cast<PexaEngine*>(mInputEngine))
        mInputEngine = nullptr;
}

void PexaWorld::Pause(bool pause)
{
    if (pause) {
        // Pauses nest: only the change from 0 to 1 reaches the elements, so two pauses need two
        // unpauses before steps resume.
        if (++mPauseCounter == 1) {
            mClock.Stop();
            mClock.value = 0;
            PauseElements(true, GetChildren().begin(), GetChildren().end());
        }
        return;
    }
    if (mPauseCounter <= 0)
        return;  // not paused: an unpause has nothing to undo
    if (mPauseCounter == 1) {
        mClock.Stop();
        mClock.value = 0;
        PauseElements(false, GetChildren().begin(), GetChildren().end());
    }
    // Lowered only after the elements were told, so a Step called from one of their Pause methods
    // still returns at once.
    --mPauseCounter;
}

void PexaWorld::PauseElements(bool pause, ElementList::const_iterator first, ElementList::const_iterator end)
{
    for (auto it = first; it != end;) {
        PexaElement* element = *it++;
        element->Pause(pause);
        if (element->CountChildren() > 0)
            PauseElements(pause, element->GetChildren().begin(), element->GetChildren().end());
    }
}

void PexaWorld::StepElements(ElementList::const_iterator first, ElementList::const_iterator end, float elapsedMs)
{
    for (auto it = first; it != end;) {
        PexaElement* element = *it++;
        // The flags are read after this call, so an element must not delete itself in Step but set
        // the flag. Its children are then not stepped.
        element->Step(elapsedMs);
        if (element->GetFlags() & kPexaElementDeleteAfterStep)
            delete element;
        else if (element->CountChildren() > 0)
            StepElements(element->GetChildren().begin(), element->GetChildren().end(), elapsedMs);
    }
}

void PexaWorld::Step()
{
    if (mPauseCounter != 0)
        return;
    uint32_t held = mClock.Freeze();
    // The cap goes into the clock too, so a pass that returns early below does not bring the
    // excess back: 2000 ms with a maximum of 500 leaves both at 500. A maximum of 0 means no cap.
    if (mMaximum != 0 && held > mMaximum)
        held = mClock.value = mMaximum;
    // A stopped clock is let through, because returning here would skip the restart below and
    // leave it stopped.
    if (mMinimum != 0 && !mClock.stopped && held < mMinimum) {
        mClock.Unfreeze();
        return;
    }
    if (mClock.stopped)
        mClock.Restart(0);

    // Sixteen samples are summed, and the pass after them sets the step: a total of 640 gives 640
    // >> 4 = 40. That pass's own time is not added. A long gap closes the average early with the
    // samples so far.
    if (mTimeMode == kPexaWorldAveraged) {
        if (held == 0) {
            mAverageCount = mAverageTotal = 0;
            mStep = 40;
        } else if (mAverageCount == 16) {
            mStep = mAverageTotal >> 4;
            mAverageCount = mAverageTotal = 0;
        } else if (held >= 500 && mAverageCount > 0) {
            mStep = mAverageTotal / mAverageCount;
            mAverageCount = mAverageTotal = 0;
        } else {
            ++mAverageCount;
            mAverageTotal += held;
        }
    }
    if (mTimeMode == kPexaWorldRealTime) {
        mStep = held;
    } else if (held < mStep) {
        // The time is kept for the next pass. With a step of 40 and passes 16 ms apart, held goes
        // 16, 32, 48, and the elements then get all 48.
        mClock.Unfreeze();
        return;
    }

    mClock.Restart(0);
    StepElements(GetChildren().begin(), GetChildren().end(), static_cast<float>(held));
    if (CountListeners() > 0)
        Pick();
    mClock.Unfreeze();
}

void PexaWorld::SetInputEngine(PexaInputEngine* engine)
{
    PexaInputEngine* old = mInputEngine;
    mInputEngine = nullptr;
    delete old;
    mInputEngine = engine;
    if (engine)
        engine->AddListener(this);
}

PexaInputEngine* PexaWorld::GetInputEngine()
{
    if (!mInputEngine && PexaWinWindow::CountWindows() > 0) {
        PexaWinWindow* window = PexaWinWindow::GetWindows().front();
        // A failed allocation leaves null, which Pick accepts, and the next call tries again.
        mInputEngine = new (std::nothrow) PexaWinInputEngine(window);
        if (mInputEngine)
            mInputEngine->AddListener(this);
    }
    return mInputEngine;
}

void PexaWorld::Pick()
{
    PexaInputEngine* engine = GetInputEngine();
    PexaSupervisor* top = PexaSupervisor::GetTopSupervisor();
    if (!engine || !top)
        return;
    int16_t x = 0, y = 0;
    engine->GetMousePosition(x, y);
    const uint32_t buttons = engine->IsMouseButtonDown() ? 1u : 0u;
    // Both counters are read before the request goes out, so frames drawn while it is answered
    // count as newer than this pick.
    const uint64_t frames = PexaRenderTarget::GetFrames();
    const uint64_t changedFrames = PexaRenderTarget::GetChangedFrames();
    const LastPick& last = mLastPick;
    // If the last pick saw 100 frames with 40 changed, 103 and 40 allow reuse, while 100 and 40 or
    // 103 and 41 ask again.
    if (last.valid && last.record.screenX == x && last.record.screenY == y && last.record.buttons == buttons &&
        last.asked == top && frames > last.frames && changedFrames == last.changedFrames &&
        PexaElement::GetSceneChanges() == last.sceneChanges) {
        mPick = last.record;  // a listener may have written into the one it was told
        if (mPick.answered)
            BroadcastMessage(PexaMsgPickResult, &mPick);
        return;
    }
    mPick = PexaPickRecord();
    mPick.screenX = x;
    mPick.screenY = y;
    mPick.buttons = buttons;
    mPick.answered = 0;
    // The answer must be in the record when this call returns, since it is copied and tested right
    // after.
    top->ListenToMessage(PexaMsgPickRequest, &mPick);
    // Kept as answered, before any listener hears it.
    mLastPick = LastPick{true, mPick, top, frames, changedFrames, PexaElement::GetSceneChanges()};
    if (mPick.answered)
        BroadcastMessage(PexaMsgPickResult, &mPick);
}

int32_t PexaWorld::CountViewports() const
{
    return static_cast<int32_t>(mViewports.size());
}

PexaElementViewport* PexaWorld::GetViewport(int32_t index) const
{
    if (index < 0 || index >= CountViewports())
        return nullptr;
    auto it = mViewports.begin();
    // Walks the list from its start, so a loop over all viewports is cheaper through GetViewports.
    std::advance(it, index);
    return *it;
}
