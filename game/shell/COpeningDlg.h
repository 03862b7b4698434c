// The opening's screen: a sequence of steps, each showing one element of the screen (a movie,
// played to its end, or a picture, shown while its sound plays or for its time), then IntroDone
// to its listeners. A space key jumps to the end.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>
#include <vector>

class LxDBInterface;
class PexaSoundChannel;
struct PexaEvent;

constexpr PexaMessageID kTrn2MsgIntroDone = 7500;

class COpeningDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    // The logo film (a movie element), the title picture and the title's music.
    static constexpr const char* kLogoFilm = "INTR_QLLOGO_AQT";
    static constexpr const char* kTitlePicture = "INTR_TITLETRN2_BKG";
    static constexpr const char* kTitleMusic = "INTR_TRN2_AMB";
    struct Step {
        LxSprite* element = nullptr;  // a movie or a picture of the screen
        std::string sound;            // played with a picture; may be empty
        uint32_t duration = 0;        // ms a picture shows; 0: as long as its sound
    };

    COpeningDlg();
    // Gives the pointer back and stops every sound, the title music too.
    ~COpeningDlg() override;

    void SetBuilder(LxDBInterface* builder) { fBuilder = builder; }
    // The logo film, then the title picture (hidden until its turn) with its music; starts the
    // first step.
    void SetUpSteps();
    void StartStep();
    void StartMovieStep();
    void StartImageStep();
    // Ends the step and starts the next one, or jumps to the end.
    void NextStep(bool toEnd);
    void KeyDown(const PexaEvent* event);

    // Keys (3100) and the film's end (3420); everything else is ignored.
    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    const std::vector<Step>& GetSteps() const { return fSteps; }
    size_t GetCurrentStep() const { return fCurrent; }
    bool IsDone() const { return fDone; }

    // A picture whose sound cannot be played shows this long, so that the opening never waits
    // for a sound that will not come.
    static constexpr uint32_t kSilentPictureMs = 4000;

private:
    Step* Current() { return fCurrent < fSteps.size() ? &fSteps[fCurrent] : nullptr; }

    bool fHideCursor = true;
    bool fDone = false;
    std::vector<Step> fSteps;
    size_t fCurrent = 0;
    Stopwatch fStopwatch;
    uint32_t fHoldMs = 0;  // the current picture's time; 0 = none
    PexaSoundChannel* fChannel = nullptr;
    LxDBInterface* fBuilder = nullptr;
};
