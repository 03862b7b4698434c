/*
 * Holds the princess buttons by keeping a locking voice's end message in fLock until that message
 * arrives or StopTalk clears it.
 */
#include "game/hub/chooser/CChoosePrincessTalk.h"

CChoosePrincessTalk::CChoosePrincessTalk()
{
    // Listening to itself brings the end message back here.
    AddListener(this);
}

CChoosePrincessTalk::~CChoosePrincessTalk() = default;

void CChoosePrincessTalk::Talk(const std::string& key, LxPXTDatabase* list, int16_t index, int32_t endMessage, bool lock)
{
    if (fLock != 0)
        return;
    if (lock && endMessage != 0)
        fLock = endMessage;
    Play(key, list, index, endMessage);
    fLastKey = key;
    fLastList = list;
    fLastIndex = index;
}

void CChoosePrincessTalk::StopTalk()
{
    fLock = 0;
    Finish();
}

void CChoosePrincessTalk::ListenToMessage(PexaMessageID id, void*)
{
    if (id == fLock)
        fLock = 0;
}
