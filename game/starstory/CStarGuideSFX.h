// The sticker book's sound effects: one effect at a time on the effects group, looked up by a
// fixed key in the module's resources; the channel is forgotten once its sound has played out.
#pragma once

#include "engine/Core/PexaPeriodical.h"

#include <cstdint>
#include <string>

class LxDBInterface;
class PexaSoundChannel;

class CStarGuideSFX : public PexaPeriodical {
public:
    explicit CStarGuideSFX(LxDBInterface* builder);
    ~CStarGuideSFX() override;

    // The key of StarSoundIndex; an index out of range plays nothing.
    void Play(int32_t index);
    void PlayKey(const std::string& key);
    void DoPeriodical() override;

    static const char* SoundKey(int32_t index);

    void SetSoundMuted(bool muted) { fSoundMuted = muted; }
    bool IsSoundMuted() const { return fSoundMuted; }
    PexaSoundChannel* GetSoundChannel() const { return fSoundChannel; }

protected:
    LxDBInterface* fSoundBuilder;
    PexaSoundChannel* fSoundChannel = nullptr;
    bool fSoundMuted = false;
};
