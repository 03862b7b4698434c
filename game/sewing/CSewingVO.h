// The sewing room's voices: the welcome or nothing-to-download voice on entry (space skips
// it), and the roll-over voices of the download button and the dragonfly, played when the
// pointer has rested on them 1500 ms. One voice at a time, on the voice channel; a voice asked
// for while another holds the channel may wait for it (PlayNoDownloadNext).
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>

class LxDBInterface;
class PexaSoundChannel;

class CSewingVO : public PexaPeriodical, public PexaListener {
public:
    enum Voice : int32_t { kNoDownload = 0, kWelcome = 1, kDownload = 2, kDragonfly = 3 };
    static constexpr uint32_t kRollOverDelay = 1500;

    // The voice keys carry the current princess's code; listens to the application's keys.
    explicit CSewingVO(LxDBInterface* builder);
    ~CSewingVO() override;

    void PlayWelcome();
    void PlayNoDownload();
    // The nothing-to-download voice once the voice that holds the channel has ended or been
    // skipped; at once when none does.
    void PlayNoDownloadNext();
    // Forgets a voice waiting for the channel.
    void CancelNext() { fNext = -1; }
    bool HasNext() const { return fNext >= 0; }
    void StartRollOver(int32_t voice);
    void CancelRollOver();
    bool IsPlaying() const { return fPlaying; }
    // A voice channel is held (a voice plays).
    bool HoldsChannel() const { return fChannel != nullptr; }
    bool IsSkippable() const { return fSkippable; }
    const std::string& Key(int32_t voice) const { return fKeys[voice]; }

    void DoPeriodical() override;
    void ListenToMessage(PexaMessageID id, void* data) override;

    // The princess code of an IDPrincess: NY, VR, KS.
    static std::string PrincessCode(int32_t idPrincess);

private:
    void PlayVoice(int32_t voice);

    std::string fKeys[4];
    Stopwatch fRollOver;
    bool fIdle = true;
    bool fPlaying = false;
    LxDBInterface* fBuilder;
    PexaSoundChannel* fChannel = nullptr;
    int32_t fPendingRollOver = -1;
    int32_t fNext = -1;  // the entry voice waiting for the channel, -1 none
    bool fSkippable = false;
};
