#include "game/hub/mirror/CMirrorPrincessTalk.h"

CMirrorPrincessTalk::CMirrorPrincessTalk()
{
    AddListener(this);
}

CMirrorPrincessTalk::~CMirrorPrincessTalk()
{
    (void)fUnused;
}

void CMirrorPrincessTalk::Talk(const std::string& name, LxPXTDatabase* resources, int16_t entryIndex,
                               int32_t endMessage, bool lock)
{
    if (fInputLock != 0)
        return;
    // The lock is taken once the line before has been cut (cutting it broadcasts its end
    // message, which may be the same number and would clear the new lock at once), and only
    // when the line plays: a line that is not found never ends and would lock for good.
    Play(name, resources, entryIndex, endMessage);
    if (lock && endMessage != 0 && GetChannel())
        fInputLock = endMessage;
    fLastVoice = name;
    fLastResources = resources;
    fLastEntry = entryIndex;
}

void CMirrorPrincessTalk::StopTalk()
{
    fInputLock = 0;
    Finish();
}

void CMirrorPrincessTalk::Repeat()
{
    Play(fLastVoice, fLastResources, fLastEntry, 0);
}

void CMirrorPrincessTalk::ListenToMessage(PexaMessageID id, void* /*data*/)
{
    if (id != 0 && id == fInputLock)
        fInputLock = 0;
}
