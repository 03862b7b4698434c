/*
 * Ties the engine's frame player to the image sprite. Step advances the player, shows the current
 * frame's canvas and passes a newly reached frame to HandleArrival, which plays its sound, applies
 * its pause mark and ends a non-looping sequence. The last handled frame and the label are plain
 * pointers into the definition's frames, so SetAnimation clears them before it deletes a
 * definition.
 */
#include "LxToolsII/Sources/LxAnimation.h"

#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "LxToolsII/Sources/LxAnimationFrame.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"

namespace {

const std::string kNoLabel;

LxSoundEngine* SoundEngine()
{
    LxCApplication* application = LxCApplication::GetInstance();
    if (application && application->GetSoundEngine())
        return application->GetSoundEngine();
    return LxSoundEngine::GetCurrent();
}

}  // namespace

LxAnimation::LxAnimation()
{
    fKind = kLxElementAnimation;
}

LxAnimation::~LxAnimation()
{
    SetAnimation(nullptr);
}

void LxAnimation::SetAnimation(LxAnimationDescription* definition)
{
    LxAnimationDescription* previous = fOwned;
    // The player lets go of the old definition first; only then does its lock count show whether
    // anyone else still holds it.
    SetAnimDef(definition);
    if (previous && previous != definition && previous->GetLockCount() == 0) {
        // Has to happen while the old definition and its frames still exist, since it reads the
        // frame to learn whose it is.
        if (fLastHandled && fLastHandled->GetDefinition() == previous)
            fLastHandled = nullptr;
        fLabel = nullptr;
        previous->ClearSequences();
        delete previous;
    }
    fOwned = definition;
}

const std::string& LxAnimation::GetCurrentLabel() const
{
    return fLabel ? *fLabel : kNoLabel;
}

void LxAnimation::Step(float elapsedMs)
{
    PexaAnim::Step(elapsedMs);
    auto* frame = dynamic_cast<LxAnimationFrame*>(GetCurrentFrame());
    auto* canvasFrame = dynamic_cast<PexaCanvasAnimFrame*>(GetCurrentFrame());
    SetCanvas(canvasFrame ? canvasFrame->GetCanvas() : nullptr);
    // A frame is handled once while it stays current, so a looping sequence of a single frame does
    // not play its sound or report its end again.
    if (frame && frame != fLastHandled)
        HandleArrival(frame);
    LxImage::Step(elapsedMs);
}

void LxAnimation::HandleArrival(LxAnimationFrame* frame)
{
    auto* self = static_cast<LxSprite*>(this);
    if (PexaSound* sound = frame->GetSound()) {
        if (LxSoundEngine* engine = SoundEngine()) {
            sound->LockObject();  // the channel takes this lock over
            if (engine->PlayOnGroup(kLxSoundEffects, sound, false, false))
                BroadcastMessage(LxMsgAnimFrameSound, self);
            else
                sound->UnlockObject();  // refused: the lock goes back
        }
    }
    if (frame->IsPause())
        Pause(true);
    fLabel = &frame->GetLabel();
    const PexaAnimSequence* sequence = GetAnimDef() ? GetAnimDef()->FindSequence(GetSequenceIndex()) : nullptr;
    if (sequence && !sequence->frames.empty() && sequence->frames.back() == frame) {
        if (!IsLooping()) {
            // The last frame is still recorded as handled below, so if frame 0 is a different
            // frame, the Step that finds it current treats it as an arrival.
            if (fRewindAtEnd)
                SetFrameIndex(0, 0);
            if (!IsPaused()) {
                // Pauses both bases directly rather than through Pause, so reaching the end sends
                // the sequence-end message without a paused message.
                PexaElement::Pause(true);
                PexaAnim::Pause(true);
            }
        }
        BroadcastMessage(LxMsgAnimSequenceEnd, self);
    }
    fLastHandled = frame;
}

void LxAnimation::Pause(bool pause)
{
    if (pause == IsPaused())
        return;
    PexaElement::Pause(pause);
    PexaAnim::Pause(pause);
    BroadcastMessage(pause ? LxMsgAnimPaused : LxMsgAnimResumed, static_cast<LxSprite*>(this));
}

void LxAnimation::Align()
{
    // An axis the alignment keeps holds the offset added last time: take it off first.
    SetOffset(GetOffsetX() - fFrameOffsetX, GetOffsetY() - fFrameOffsetY);
    LxImage::Align();
    PexaAnimFrame* frame = GetCurrentFrame();
    fFrameOffsetX = frame ? frame->GetOffsetX() : 0.0f;
    fFrameOffsetY = frame ? frame->GetOffsetY() : 0.0f;
    SetOffset(GetOffsetX() + fFrameOffsetX, GetOffsetY() + fFrameOffsetY);
}

void LxAnimation::ReadClassData(PexaStream& stream)
{
    LxImage::ReadClassData(stream);
}

void LxAnimation::WriteClassData(PexaStream& stream)
{
    LxImage::WriteClassData(stream);
}
