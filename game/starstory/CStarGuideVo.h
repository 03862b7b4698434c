// The sticker book's spoken prompts: one voice at a time on the voice group, chosen by
// StarVoiceIndex and named with the current princess's code. A welcome or warning voice cannot
// be cut by another prompt; the space bar skips a skippable one. The idle stopwatch brings a
// hint after 20 s of nothing while the child holds or paints something, and the open-the-drawer
// prompt after a minute otherwise.
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>
#include <vector>

class LxDBInterface;
class PexaSoundChannel;

class CStarGuideVo : public PexaPeriodical, public PexaListener {
public:
    static constexpr uint32_t kHintIdleMs = 20000;
    static constexpr uint32_t kIdleMs = 60000;

    explicit CStarGuideVo(LxDBInterface* builder);
    ~CStarGuideVo() override;

    // The 25 keys with the code ("STAR_" + code + word; the last "GLOB_" + code + "DRAGON_VOF").
    void BuildVoiceKeys(const std::string& code);

    // Refused when muted, while a voice that is not interruptible plays, for the voice that is
    // current, and when the voice cannot be found or started (nothing is then recorded).
    bool PlayVoice(int32_t index);
    // The welcome voices are skippable and cannot be cut. When the voice does not start, the
    // board is not held for it.
    void PlayWelcomeFirst();
    void PlayWelcomeAgain();
    void PlayForEvent(int32_t controlId);
    void PlayMaxPictures() { PlayWarning(9); }
    void PlayOutlineAgain() { PlayWarning(13); }
    void PlayDefaultColorsAgain() { PlayWarning(7); }
    void PlayLastPage() { PlayWarning(8); }
    void PlayClearAgain() { PlayWarning(3); }

    void RestartIdle() { fIdle.Restart(); }
    void SetHintMode(bool on);

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    void SetNextPageUsed(bool used) { fNextPageUsed = used; }
    void SetPreviousPageUsed(bool used) { fPreviousPageUsed = used; }
    bool IsNextPageUsed() const { return fNextPageUsed; }
    bool IsPreviousPageUsed() const { return fPreviousPageUsed; }
    void SetCategory(int32_t category) { fCategory = category; }
    int32_t GetCategory() const { return fCategory; }
    void SetHasPortraits(bool has) { fHasPortraits = has; }
    bool HasPortraits() const { return fHasPortraits; }
    bool IsHintMode() const { return fHintMode; }
    bool IsInterruptible() const { return fInterruptible; }
    bool IsSkippable() const { return fSkippable; }
    int32_t GetCurrentVoice() const { return fCurrentVoice; }
    PexaSoundChannel* GetVoiceChannel() const { return fVoiceChannel; }
    void SetVoiceMuted(bool muted) { fVoiceMuted = muted; }
    bool IsVoiceMuted() const { return fVoiceMuted; }
    const std::vector<std::string>& GetVoiceKeys() const { return fVoiceKeys; }
    const Stopwatch& GetIdleStopwatch() const { return fIdle; }

private:
    void PlayWarning(int32_t index);
    void PlayWelcome(int32_t index);
    void CheckIdle();

    bool fNextPageUsed = false;
    bool fPreviousPageUsed = false;
    std::vector<std::string> fVoiceKeys;
    LxDBInterface* fVoiceBuilder;
    int32_t fCategory = -1;
    bool fHintMode = false;
    bool fHasPortraits = false;
    Stopwatch fIdle;
    bool fInterruptible = false;
    bool fSkippable = true;
    int32_t fCurrentVoice = -1;
    PexaSoundChannel* fVoiceChannel = nullptr;
    bool fVoiceMuted = false;
};
