/*
 * Starts effects by index or by key and keeps the channel of the latest one. DoPeriodical has to
 * be called regularly, because that is where a finished effect is noticed and the channel let go;
 * until then the guide does not count as quiet.
 */
#include "game/starstory/CStarGuideSFX.h"

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "game/starstory/StarStoryTypes.h"

namespace {
// The order must follow StarSoundIndex. If the count grows without a new key, the last entries are
// null and Play skips them.
const char* const kSoundKeys[kStarSoundCount] = {
    "STAR_ARROW_SFX",       "STAR_BACKG_SFX",        "STAR_CLEAR_SFX",     "STAR_CLOSEDRAWER_SFX",
    "STAR_COLOR_SFX",       "STAR_DROPOBJECT_SFX",   "STAR_INCHARACTER_SFX", "STAR_INSTICKER_SFX",
    "STAR_OPENDRAWER_SFX",  "STAR_OUTCHARACTER_SFX", "STAR_OUTSTICKER_SFX", "STAR_OUTLINE_SFX",
    "STAR_PRINT_SFX",       "STAR_UNDO_SFX",         "GLOB_DRAGONFLY_SFX",
};
}  // namespace

CStarGuideSFX::CStarGuideSFX(LxDBInterface* builder) : fSoundBuilder(builder) {}

CStarGuideSFX::~CStarGuideSFX() = default;

const char* CStarGuideSFX::SoundKey(int32_t index)
{
    if (index < 0 || index >= kStarSoundCount)
        return nullptr;
    return kSoundKeys[index];
}

void CStarGuideSFX::Play(int32_t index)
{
    if (const char* key = SoundKey(index))
        PlayKey(key);
}

void CStarGuideSFX::PlayKey(const std::string& key)
{
    if (fSoundMuted)
        return;
    LxSoundEngine* sound = LxSoundEngine::GetCurrent();
    if (!sound)
        return;
    fSoundChannel = sound->PlaySound(kLxSoundEffects, key, fSoundBuilder ? fSoundBuilder->GetResourceList() : nullptr,
                                     -1, false, false);
}

void CStarGuideSFX::DoPeriodical()
{
    if (!fSoundChannel)
        return;
    uint32_t elapsed = 0, length = 0;
    fSoundChannel->GetPosition(&elapsed, &length);
    // Both values start at 0, so a channel that reports nothing gives 0 >= 0 and is dropped as
    // finished.
    if (elapsed >= length)
        fSoundChannel = nullptr;
}
