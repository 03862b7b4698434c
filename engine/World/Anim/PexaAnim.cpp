/*
 * Walks a current frame through one sequence of a definition and keeps the frame that would follow
 * in fNext. PlanMove picks the move from the loop, direction and ping-pong flags without changing
 * anything; NextFrame publishes its answer and Advance carries it out. Step measures by counted
 * calls or elapsed time and calls Advance when the current frame is used up. The definition stays
 * locked from SetAnimDef until it is replaced or the player is destroyed.
 */
#include "engine/World/Anim/PexaAnim.h"

#include "engine/Core/PexaError.h"
#include "engine/World/Anim/PexaAnimDef.h"
#include "engine/World/Anim/PexaAnimFrame.h"

#include <cmath>
#include <iterator>

namespace {

// A frame is left by time only when its duration is above 0.
bool Holds(float duration)
{
    // Written as a negation so that NaN holds too: a comparison with NaN is false.
    return !(duration > 0.0f);
}

PexaAnimFrame* FirstOf(const PexaAnimSequence* sequence)
{
    return sequence && !sequence->frames.empty() ? sequence->frames.front() : nullptr;
}

// The frame at `position` of the sequence, its last one past the end, null when empty.
PexaAnimFrame* FrameAt(const PexaAnimSequence* sequence, int32_t position)
{
    if (!sequence || sequence->frames.empty())
        return nullptr;
    if (position < 0)
        position = 0;
    if (position >= int32_t(sequence->frames.size()))
        return sequence->frames.back();
    return *std::next(sequence->frames.begin(), position);
}

// Position of an attached frame in its own sequence.
int32_t PositionOf(const PexaAnimFrame* frame)
{
    const PexaAnimDef* definition = frame->GetDefinition();
    const PexaAnimSequence* own = definition ? definition->FindSequence(frame->GetSequenceIndex()) : nullptr;
    if (!own)
        return 0;
    // A frame does not store its number, so it is counted from the front of the list: the third
    // frame gives 2.
    auto end = std::list<PexaAnimFrame*>::const_iterator(frame->GetPosition());
    return int32_t(std::distance(own->frames.cbegin(), end));
}

}  // namespace

PexaAnim::PexaAnim() = default;

PexaAnim::~PexaAnim()
{
    if (fDefinition)
        fDefinition->Unlock();
}

void PexaAnim::ReadClassData(PexaStream&) {}

void PexaAnim::WriteClassData(PexaStream&) {}

PexaAnimSequence* PexaAnim::CurrentSequence() const
{
    return fDefinition ? fDefinition->FindSequence(fSequenceIndex) : nullptr;
}

PexaAnimDef* PexaAnim::SetAnimDef(PexaAnimDef* definition)
{
    PexaAnimDef* previous = fDefinition;
    if (definition == previous)
        return previous;
    fSequenceIndex = 0;
    fCurrent = nullptr;
    fNext = nullptr;
    fStarted = false;
    if (definition)
        definition->Lock();
    fDefinition = definition;
    if (previous)
        previous->Unlock();
    return previous;
}

void PexaAnim::SetSequence(int32_t index, bool restart)
{
    if (!fDefinition || fDefinition->GetSequenceCount() == 0)
        return;
    int32_t last = fDefinition->GetSequenceCount() - 1;
    if (index > last)
        index = last;
    if (index < 0)
        index = 0;
    // Asking for the current index leaves the frame alone even with restart set, which is why
    // SetFrameIndex and SetFrame set fCurrent themselves afterwards.
    if (index == fSequenceIndex)
        return;
    PexaAnimSequence* target = fDefinition->FindSequence(index);
    if (target->frames.empty())
        fCurrent = nullptr;
    else if (restart || !fCurrent)
        fCurrent = target->frames.front();
    else
        fCurrent = FrameAt(target, PositionOf(fCurrent));
    // Must change before NextFrame, which looks up the sequence through it and expects fCurrent to
    // lie in that list.
    fSequenceIndex = index;
    fStarted = false;
    NextFrame();
}

void PexaAnim::SetFrameIndex(int32_t sequence, int32_t position)
{
    SetSequence(sequence, true);
    fCurrent = FrameAt(CurrentSequence(), position);
    fStarted = false;
    NextFrame();
}

void PexaAnim::SetFrame(PexaAnimFrame* frame)
{
    if (frame && fDefinition) {
        if (frame->GetDefinition() != fDefinition)
            PEXA_THROW(kPexaErrCantSetUnlinkedFrame);
        SetSequence(frame->GetSequenceIndex(), true);
        fCurrent = frame;
        fStarted = false;
    } else {
        fCurrent = nullptr;
    }
    NextFrame();
}

int32_t PexaAnim::FrameIndex()
{
    return fCurrent ? PositionOf(fCurrent) : 0;
}

void PexaAnim::SetTimeBased(bool timeBased)
{
    fTimeBased = timeBased;
    fStarted = false;
}

void PexaAnim::Pause(bool pause)
{
    if (pause) {
        ++fPauseCount;
        return;
    }
    // Step runs only while the count is exactly 0, so each true needs one matching false.
    if (fPauseCount == 1)
        fStarted = false;
    --fPauseCount;
}

void PexaAnim::Restart()
{
    fCurrent = FirstOf(CurrentSequence());
    fStarted = false;
    NextFrame();
}

PexaAnim::Move PexaAnim::PlanMove() const
{
    const PexaAnimSequence* sequence = CurrentSequence();
    // Past this test there are at least two frames, so std::prev and std::next at either end are
    // sure to find a neighbour.
    if (!fCurrent || !sequence || sequence->frames.size() < 2)
        return {};
    auto at = fCurrent->GetPosition();
    const auto& frames = sequence->frames;
    if (!fBackward) {
        if (std::next(at) != frames.end())
            return {*std::next(at), false};
        // Ping-pong is tested before looping, so it turns even with fLoop off. Going forward at
        // the last of frames 0, 1 and 2, it picks 1 with a turn, looping picks 0, and with neither
        // flag there is no move.
        if (fPingPong)
            return {*std::prev(at), true};
        if (!fLoop)
            return {};
        return {frames.front(), false};
    }
    if (at != frames.begin())
        return {*std::prev(at), false};
    if (fPingPong)
        return {*std::next(at), true};
    if (!fLoop)
        return {};
    return {frames.back(), false};
}

PexaAnimFrame* PexaAnim::NextFrame()
{
    Move move = PlanMove();
    // The flag setters do not refresh fNext, so it reflects the flags as they were at the last
    // call.
    fNext = move.frame ? move.frame : fCurrent;
    return fNext;
}

bool PexaAnim::Advance(bool resetStart)
{
    if (!fDefinition)
        return true;
    if (resetStart)
        fStarted = false;
    if (!fCurrent) {
        // The first frame is only the starting point: the move below still follows, so a forward
        // player with several frames ends on the second.
        fCurrent = FirstOf(CurrentSequence());
        if (!fCurrent) {
            fNext = nullptr;
            return true;
        }
    }
    Move move = PlanMove();
    if (!move.frame) {
        NextFrame();
        return true;
    }
    if (move.turn)
        fBackward = !fBackward;
    fCurrent = move.frame;
    NextFrame();
    return false;
}

void PexaAnim::Step(float elapsed)
{
    if (fPauseCount != 0 || !fDefinition)
        return;
    if (!fCurrent) {
        fCurrent = FirstOf(CurrentSequence());
        if (!fCurrent)
            return;
        NextFrame();
        fStarted = false;
    }
    if (fTimeBased) {
        StepByTime(elapsed);
        return;
    }
    if (!fStarted) {
        fStarted = true;
        fStepCounter = 0;
        return;
    }
    // The arming call is not counted: with a step count of 3, the third call after it moves on. A
    // count of 0 or less acts like 1.
    if (++fStepCounter >= fCurrent->GetStepCount()) {
        fStepCounter = 0;
        Advance(false);
    }
}

void PexaAnim::StepByTime(float elapsed)
{
    if (!fStarted) {
        fStarted = true;
        fRemaining = fCurrent->GetDuration();
        return;
    }
    // An infinite elapsed time would never be used up, and NaN would spoil fRemaining for later
    // steps.
    if (Holds(fCurrent->GetDuration()) || !std::isfinite(elapsed))
        return;
    // Frames are consumed one by one. Once the player must be running round its cycle (after
    // two moves per frame of the sequence every state has come round), the time of one whole
    // cycle is measured and whole cycles are taken off at once, so that a step over many
    // short frames, or over frames too short to change the elapsed time, always ends.
    const PexaAnimSequence* sequence = CurrentSequence();
    const int64_t settle = sequence ? 2 * int64_t(sequence->frames.size()) : 0;
    int64_t moves = 0;
    const PexaAnimFrame* mark = nullptr;
    bool markBackward = false;
    double cycle = 0.0;
    // With 40 ms frames and 40 remaining, a step of 100 makes two moves and carries 20 over, so
    // the third frame has 20 ms to go.
    while (elapsed >= fRemaining) {
        elapsed -= fRemaining;
        float spent = fRemaining;
        if (Advance(false)) {
            // The player has stopped at an end: leftover time is dropped and the frame is armed
            // again.
            fRemaining = fCurrent->GetDuration();
            return;
        }
        fRemaining = fCurrent->GetDuration();
        if (Holds(fRemaining))
            return;
        ++moves;
        if (moves == settle) {
            mark = fCurrent;
            markBackward = fBackward;
            cycle = 0.0;
        } else if (mark) {
            cycle += spent;
            // Direction is compared too, because ping-pong passes a middle frame twice per cycle,
            // once each way. For three looping 40 ms frames and a step of 1000, the mark is set
            // after 6 moves with 760 left, the cycle of 120 closes at 640, and fmod leaves 40,
            // enough for one more move.
            if (fCurrent == mark && fBackward == markBackward) {
                if (cycle > 0.0)
                    elapsed = float(std::fmod(double(elapsed), cycle));
                cycle = 0.0;
            }
        }
    }
    fRemaining -= elapsed;
}
