// An animation player: follows one definition, one of its sequences and a current frame,
// moving on by elapsed time (Step with milliseconds) or by counted Step calls, looping or
// stopping at the ends, and optionally running back and forth (ping-pong).
//
// Time: the first Step after a start, a restart or a change of frame only arms the frame's
// duration. A frame whose duration is not above 0 (0, negative or not a number) holds.
#pragma once

#include "engine/Stream/Database/PexaClassStreamer.h"

#include <cstdint>

class PexaAnimDef;
class PexaAnimFrame;
struct PexaAnimSequence;
class PexaStream;

class PexaAnim : public virtual PexaClassStreamer {
public:
    PexaAnim();
    PexaAnim(const PexaAnim&) = delete;
    PexaAnim& operator=(const PexaAnim&) = delete;
    // Releases the definition.
    ~PexaAnim() override;

    // A player stores nothing.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    // Follows another definition (locking it and releasing the old one): sequence 0, no
    // current or next frame, not started. The same definition changes nothing. Returns the
    // previous definition.
    virtual PexaAnimDef* SetAnimDef(PexaAnimDef* definition);
    // Moves to another sequence (the index cut to the sequences there are). With `restart`
    // the new sequence's first frame becomes current; otherwise the frame at the current
    // frame's position (or the last one when the sequence is shorter). Nothing happens for the
    // current index, without a definition or without sequences.
    virtual void SetSequence(int32_t index, bool restart);
    // SetSequence (sequence, true), then the frame at `position` (the last one past the end).
    virtual void SetFrameIndex(int32_t sequence, int32_t position);
    // Makes `frame` current, moving to its sequence. Null (or no definition) leaves no current
    // frame. A frame of another definition throws code 25 and changes nothing.
    virtual void SetFrame(PexaAnimFrame* frame);
    // The current frame's position in the current sequence; 0 without one.
    virtual int32_t FrameIndex();
    // Moves one frame on, turning at the ends in ping-pong and wrapping when looping. Returns
    // true when the player did not move (one frame, a non-looping end, nothing to play).
    virtual bool Advance(bool resetStart);
    virtual void SetTimeBased(bool timeBased);
    // Runs the player: by elapsed milliseconds when time based, else one counted step.
    virtual void Step(float elapsed);
    // Nested pause: true adds one, false takes one away (ending the last pause re-arms the frame).
    virtual void Pause(bool pause);
    // Back to the current sequence's first frame, not started.
    virtual void Restart();
    // Recomputes and returns the frame Advance would move to (the current frame when it would
    // not move, null without a current frame).
    virtual PexaAnimFrame* NextFrame();

    PexaAnimDef* GetAnimDef() const { return fDefinition; }
    PexaAnimFrame* GetCurrentFrame() const { return fCurrent; }
    PexaAnimFrame* GetNextFrame() const { return fNext; }
    int32_t GetSequenceIndex() const { return fSequenceIndex; }
    int32_t GetStepCounter() const { return fStepCounter; }
    int32_t GetPauseCount() const { return fPauseCount; }
    bool IsTimeBased() const { return fTimeBased; }
    bool IsStarted() const { return fStarted; }
    float GetRemaining() const { return fRemaining; }
    bool IsLooping() const { return fLoop; }
    void SetLoop(bool loop) { fLoop = loop; }
    bool IsBackward() const { return fBackward; }
    void SetBackward(bool backward) { fBackward = backward; }
    bool IsPingPong() const { return fPingPong; }
    void SetPingPong(bool pingPong) { fPingPong = pingPong; }

private:
    struct Move {
        PexaAnimFrame* frame = nullptr;  // null: the player would not move
        bool turn = false;               // the direction turns with the move
    };

    PexaAnimSequence* CurrentSequence() const;
    Move PlanMove() const;
    void StepByTime(float elapsed);

    PexaAnimDef* fDefinition = nullptr;
    PexaAnimFrame* fCurrent = nullptr;
    PexaAnimFrame* fNext = nullptr;
    int32_t fSequenceIndex = 0;
    int32_t fStepCounter = 0;
    int32_t fPauseCount = 0;
    bool fTimeBased = true;
    bool fLoop = true;
    bool fBackward = false;
    bool fStarted = false;
    bool fPingPong = false;
    float fRemaining = 0.0f;
};
