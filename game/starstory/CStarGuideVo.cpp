/*
 * Decides which spoken prompt may play and when. Prompts go through PlayVoice, whose refusals
 * depend on the mute flag, the current voice and fInterruptible; welcomes and warnings clear that
 * last flag once they have started. DoPeriodical gives idle prompts their chance and resets the
 * voice state when a voice has ended, so without regular calls a protected voice would block all
 * later ones. BuildVoiceKeys must run first, since an empty key list makes PlayVoice refuse every
 * index.
 */
#include "game/starstory/CStarGuideVo.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "game/starstory/StarStoryTypes.h"

namespace {
// The position is the voice index, so the order must match the kStarVo constants. With code "NY",
// index 0 becomes "STAR_NYADDCHAR_VOF"; the dragon key, which has another prefix, is appended last
// as index 24.
const char* const kVoiceWords[kStarVoiceCount - 1] = {
    "ADDCHAR_VOF",  "ADDMODEL_VOF", "ADDSTICK_VOF", "CLEARAGAIN_VOF", "CLEAR_VOF",     "COLORSPOT_VOF",
    "DEFAULTC_VOF", "DEFCAGAIN_VOF", "LASTPAGE_VOF", "MAXPICT_VOF",   "NEWPICT_VOF",   "NOPICT_VOF",
    "OPENDRAW_VOF", "OUTLAGAIN_VOF", "OUTLINE_VOF",  "PRINCPICT_VOF", "PRINTPICT_VOF", "SELBKG_VOF",
    "SELCHAR_VOF",  "SELCOLOR_VOF", "SELSTICK_VOF", "UNDO_VOF",       "WELCOME1_VOF",  "WELCOME2_VOF",
};
constexpr int32_t kSpaceKey = 32;
}  // namespace

CStarGuideVo::CStarGuideVo(LxDBInterface* builder) : fVoiceBuilder(builder)
{
    if (LxCApplication* app = LxCApplication::GetInstance())
        if (LxKeyboardEvents* keys = app->GetKeyboardEvents())
            keys->AddListener(this);
}

CStarGuideVo::~CStarGuideVo() = default;

void CStarGuideVo::BuildVoiceKeys(const std::string& code)
{
    fVoiceKeys.clear();
    for (const char* word : kVoiceWords)
        fVoiceKeys.push_back("STAR_" + code + word);
    fVoiceKeys.push_back("GLOB_" + code + "DRAGON_VOF");
}

bool CStarGuideVo::PlayVoice(int32_t index)
{
    // A protected voice cannot be replaced, and a prompt that is already playing is not started
    // over. Other voices give way to the new one.
    if (fVoiceMuted || (fVoiceChannel && !fInterruptible) || index == fCurrentVoice)
        return false;
    if (index < 0 || index >= static_cast<int32_t>(fVoiceKeys.size()))
        return false;
    LxSoundEngine* sound = LxSoundEngine::GetCurrent();
    PexaSoundChannel* channel =
        sound ? sound->PlaySound(kLxSoundVoice, fVoiceKeys[index], fVoiceBuilder ? fVoiceBuilder->GetResourceList() : nullptr,
                                 -1, false, false)
              : nullptr;
    // A voice that did not start is not the current one: the same prompt may be asked again,
    // and the voice that plays (if any) keeps its channel.
    if (!channel)
        return false;
    fCurrentVoice = index;
    fVoiceChannel = channel;
    return true;
}

void CStarGuideVo::PlayWelcome(int32_t index)
{
    if (PlayVoice(index)) {
        // Set only after the start succeeded: the welcome holds off other voices, but the space
        // key may end it.
        fSkippable = true;
        fInterruptible = false;
    } else if (!fVoiceChannel) {
        // Nothing to wait for: the board must not stay held by a welcome that never plays.
        fSkippable = false;
        fInterruptible = true;
    }
}

void CStarGuideVo::PlayWelcomeFirst()
{
    PlayWelcome(kStarVoWelcome1);
}

void CStarGuideVo::PlayWelcomeAgain()
{
    PlayWelcome(kStarVoWelcome2);
}

void CStarGuideVo::PlayWarning(int32_t index)
{
    if (PlayVoice(index))
        fInterruptible = false;
}

void CStarGuideVo::PlayForEvent(int32_t controlId)
{
    // Indexed by control id; entry 0 is never reached. Plain entries are voice indices: id 1 gives
    // 17, the key ending in SELBKG_VOF. The values -2 to -4 are resolved below from the portraits
    // and from whether a page arrow was used, and -1 stays silent.
    static const int32_t kVoices[] = {-1, 17, 18, 19, -2, 20, 6, 14, 4, 16, 24, 21, -3, -4};
    if (controlId < 1 || controlId > kStarCtlNextPage)
        return;
    int32_t voice = kVoices[controlId];
    if (voice == -2)
        voice = fHasPortraits ? kStarVoPrincessPicture : kStarVoNoPicture;
    else if (voice == -3)
        voice = fPreviousPageUsed ? -1 : kStarVoNewPicture;
    else if (voice == -4)
        voice = fNextPageUsed ? -1 : kStarVoNewPicture;
    if (voice >= 0)
        PlayVoice(voice);
}

void CStarGuideVo::SetHintMode(bool on)
{
    fHintMode = on;
    RestartIdle();
}

void CStarGuideVo::ListenToMessage(PexaMessageID id, void* data)
{
    if (id != LxMsgKeyDown || !data)
        return;
    const auto* event = static_cast<const PexaEvent*>(data);
    if (event->character != kSpaceKey || !fVoiceChannel || !fSkippable)
        return;
    // The protection is lifted here, so another prompt can start at once. The channel and
    // fCurrentVoice stay set until DoPeriodical sees the end or a new voice replaces them.
    fSkippable = false;
    fInterruptible = true;
    fVoiceChannel->Stop();
    RestartIdle();
}

void CStarGuideVo::CheckIdle()
{
    const uint32_t elapsed = fIdle.Elapsed();
    if (fHintMode) {
        if (elapsed < kHintIdleMs)
            return;
        // Restarted before the attempt, so a refused prompt waits another full idle period instead
        // of being tried on each call.
        RestartIdle();
        switch (fCategory) {
        case kStarCharacter: PlayVoice(kStarVoAddCharacter); break;
        case kStarColour: PlayVoice(kStarVoColourSpot); break;
        case kStarPrincessPicture: PlayVoice(kStarVoAddModel); break;
        case kStarSticker: PlayVoice(kStarVoAddSticker); break;
        default: break;
        }
    } else if (elapsed >= kIdleMs) {
        RestartIdle();
        PlayVoice(kStarVoOpenDrawer);
    }
}

void CStarGuideVo::DoPeriodical()
{
    CheckIdle();
    if (!fVoiceChannel)
        return;
    uint32_t elapsed = 0, length = 0;
    fVoiceChannel->GetPosition(&elapsed, &length);
    if (elapsed < length)
        return;
    // Idle time counts from the end of the voice, so a long prompt is not followed at once by an
    // idle one.
    RestartIdle();
    fVoiceChannel = nullptr;
    fInterruptible = true;
    fSkippable = false;
    fCurrentVoice = -1;
}
