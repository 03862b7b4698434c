// The princess's voice on the chooser: one voice-over whose voice may lock the princess
// buttons until its end message arrives. While a locking voice plays, further requests are
// dropped.
#pragma once

#include "LxToolsII/Sources/LxVoiceOver.h"
#include "engine/Core/PexaListener.h"
#include "game/hub/chooser/CChooseInhibiteur.h"

#include <cstdint>
#include <string>

class LxPXTDatabase;

class CChoosePrincessTalk : public PexaListener, public LxVoiceOver, public CChooseInhibiteur {
public:
    CChoosePrincessTalk();
    ~CChoosePrincessTalk() override;

    // Plays the voice (cutting the one that plays) unless a locking voice plays; with lock and
    // an end message, the buttons are held until that message.
    void Talk(const std::string& key, LxPXTDatabase* list, int16_t index, int32_t endMessage, bool lock);
    // Cuts the voice and lets go of the lock.
    void StopTalk();

    void ListenToMessage(PexaMessageID id, void* data) override;
    bool IsInhibiting() override { return fLock != 0; }

    const std::string& GetLastKey() const { return fLastKey; }

private:
    int32_t fLock = 0;
    std::string fLastKey;
    LxPXTDatabase* fLastList = nullptr;
    int16_t fLastIndex = -1;
};
