// Plays a list of voices one after the other through the common delayed voice-over player,
// tells its listeners after each finished voice and at the end of the list, pauses and
// resumes, and ends at once on the space bar.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"

#include <cstdint>
#include <memory>

class CCmnCtrlDelayVO;
class LxKeyboardEvents;

class CTowerCtrlSequencePlayer : public PexaBroadcaster, public PexaListener {
public:
    static constexpr int32_t kSpace = 32;

    CTowerCtrlSequencePlayer();
    ~CTowerCtrlSequencePlayer() override;

    void Play(const char* const* list, int32_t count, PexaMessageID doneMessage);
    void Pause(bool pause);
    void ListenToMessage(PexaMessageID id, void* data) override;

    bool IsPlaying() const { return fPlaying; }
    int32_t GetNext() const { return fNext; }
    bool IsDone() const { return fDone; }

    PexaMessageID fStepMessage = 0;

private:
    void Attach();
    void PlayNext();
    void Stop(bool notify);
    void SendDone();

    const char* const* fList = nullptr;
    int32_t fCount = 0;
    int32_t fNext = 0;
    bool fPlaying = false;
    PexaMessageID fDoneMessage = 0;
    CCmnCtrlDelayVO* fVoices;
    std::unique_ptr<LxKeyboardEvents> fKeyboard;
    bool fDone = false;
};
