/*
 * Builds four voice keys from the current princess's code and plays them on one channel. The entry
 * voices mark the channel as not idle, so later requests are refused, while roll-over voices leave
 * it idle and can be replaced. DoPeriodical must run regularly: it notices a voice's end, starts
 * the waiting one and fires a roll-over whose delay has passed.
 */
#include "game/sewing/CSewingVO.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "game/database/CTrn2Database.h"

std::string CSewingVO::PrincessCode(int32_t idPrincess)
{
    // An id outside 0 to 2 falls back to the first code, so 3 gives NY.
    static const char* const kCodes[] = {"NY", "VR", "KS"};
    return idPrincess >= 0 && idPrincess < 3 ? kCodes[idPrincess] : kCodes[0];
}

CSewingVO::CSewingVO(LxDBInterface* builder) : fBuilder(builder)
{
    std::string code = PrincessCode(0);
    {
        CTrn2Database game("Data\\General\\LxData.vdb", kLxSearchPath);
        PrincessRecord princess;
        UserRecord user;
        // The princess's own prefix wins only when it has exactly two characters; otherwise the
        // user's IDPrincess decides, and without a user NY stays.
        if (game.GetCurrentPrincess(princess) && princess.Prefix.size() == 2)
            code = princess.Prefix;
        else if (game.GetCurrentUser(user))
            code = PrincessCode(user.IDPrincess);
    }
    // With code VR the welcome key becomes DOWN_VRWELCOME_VOF.
    fKeys[kNoDownload] = "DOWN_" + code + "NODOWNLD_VOF";
    fKeys[kWelcome] = "DOWN_" + code + "WELCOME_VOF";
    fKeys[kDownload] = "DOWN_" + code + "DOWNLOAD_VOF";
    fKeys[kDragonfly] = "GLOB_" + code + "DRAGON_VOF";
    if (LxCApplication* app = LxCApplication::GetInstance())
        if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
            keys->AddListener(this);
}

CSewingVO::~CSewingVO()
{
    if (fChannel)
        fChannel->Stop();
}

void CSewingVO::PlayVoice(int32_t voice)
{
    if (fChannel && !fIdle)
        return;
    LxSoundEngine* sound = LxSoundEngine::GetCurrent();
    if (!sound || voice < 0 || voice > 3)
        return;
    fChannel = sound->PlaySound(kLxSoundVoice, fKeys[voice], fBuilder ? fBuilder->GetResourceList() : nullptr, -1,
                                false, false);
    fPlaying = true;
}

void CSewingVO::PlayWelcome()
{
    PlayVoice(kWelcome);
    // Cleared only after PlayVoice, which would otherwise refuse to replace a roll-over voice
    // still holding the channel.
    fIdle = false;
    fSkippable = true;
}

void CSewingVO::PlayNoDownload()
{
    PlayVoice(kNoDownload);
    fIdle = false;
    fSkippable = true;
}

void CSewingVO::PlayNoDownloadNext()
{
    if (fChannel) {
        fNext = kNoDownload;
        return;
    }
    PlayNoDownload();
}

void CSewingVO::StartRollOver(int32_t voice)
{
    fPendingRollOver = voice;
    fRollOver.Restart();
}

void CSewingVO::CancelRollOver()
{
    fPendingRollOver = -1;
    fRollOver.Stop();
}

void CSewingVO::DoPeriodical()
{
    bool ended = !fChannel;
    if (fChannel) {
        uint32_t elapsed = 0, length = 0;
        fChannel->GetPosition(&elapsed, &length);
        // A channel that reports length 0 counts as ended at once.
        ended = elapsed >= length;
    }
    if (ended) {
        fPlaying = false;
        fChannel = nullptr;
        fIdle = true;
        fSkippable = false;
        if (fNext >= 0) {
            const int32_t next = fNext;
            fNext = -1;
            PlayVoice(next);
            fIdle = false;
            fSkippable = true;
        }
    }
    if (!fRollOver.stopped && fRollOver.Elapsed() >= kRollOverDelay) {
        // If an entry voice holds the channel, PlayVoice refuses and the roll-over is dropped, not
        // retried. Cancelling comes second because it resets the voice number to -1.
        PlayVoice(fPendingRollOver);
        CancelRollOver();
    }
}

void CSewingVO::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != LxMsgKeyDown || !data)
        return;
    const auto* event = static_cast<const PexaEvent*>(data);
    // The space bar comes as its key code or as its character.
    if ((event->key != 32 && event->character != ' ') || !fChannel || !fSkippable)
        return;
    // fNext stays, so a waiting voice starts at the next DoPeriodical.
    fSkippable = false;
    fIdle = true;
    fPlaying = false;
    fChannel->Stop();
    fChannel = nullptr;
}
