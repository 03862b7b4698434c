// The sticker book's guide: its voices (CStarGuideVo) and its sound effects (CStarGuideSFX),
// with the current princess's code, which names the voices, the board's screen, the drawer's
// screen and the print frame. Construction starts the princess's ambience.
#pragma once

#include "game/starstory/CStarGuideSFX.h"
#include "game/starstory/CStarGuideVo.h"

#include <string>

class LxDBInterface;

class CStarGuide : public CStarGuideVo, public CStarGuideSFX {
public:
    // Reads the current princess from the game database.
    explicit CStarGuide(LxDBInterface* builder);
    // With a code already known (no database read).
    CStarGuide(LxDBInterface* builder, const std::string& code);
    ~CStarGuide() override;

    std::string GetPrincessCode() const { return fCode; }
    // No voice and no sound plays.
    bool IsQuiet() const { return !GetVoiceChannel() && !GetSoundChannel(); }
    // No voice starts and no sound plays any more.
    void Mute()
    {
        SetVoiceMuted(true);
        SetSoundMuted(true);
    }

    // The ambience of a code, or none (nullptr).
    static const char* AmbienceKey(const std::string& code);

private:
    void Start();

    std::string fCode;
};
