// The princess buttons of the chooser: they blink together to draw the eye, tell the dialog
// when the pointer enters, leaves or clicks one (7000, 7010, 7040, then the button's own
// message number) and when it has rested 2000 ms on a button with a voice (7200). Buttons of
// one group are exclusive: a click checks one and unchecks the others. While any inhibitor
// answers true, the buttons ignore the pointer.
#pragma once

#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CChooseInhibiteur;
class LxButton;
class LxPXTDatabase;

struct ChooseButtonEntry {
    LxButton* button = nullptr;
    int32_t group = 0;
    bool enabled = true;
    bool blink = false;
    int32_t blinkCount = 0;
    struct {
        LxPXTDatabase* list = nullptr;
        std::string key;
        bool lock = false;
    } voice;
    std::string code;
    int32_t index = -1;
};

class CChooseBtn : public PexaListener, public PexaBroadcaster, public PexaPeriodical {
public:
    static constexpr int32_t kEntered = 7000;
    static constexpr int32_t kLeft = 7010;
    static constexpr int32_t kClicked = 7040;
    static constexpr int32_t kRested = 7200;
    static constexpr uint32_t kRestMs = 2000;
    static constexpr uint32_t kBlinkMs = 750;

    CChooseBtn();
    ~CChooseBtn() override;

    void Register(LxButton* button, const ChooseButtonEntry& entry);
    void AddInhibitor(CChooseInhibiteur* inhibitor) { fInhibitors.push_back(inhibitor); }
    void SetBlink(LxButton* button, bool blink);
    void SetBlinkGroup(int32_t group, bool blink);

    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    const ChooseButtonEntry* Entry(LxButton* button) const;
    bool IsInhibited() const;

private:
    void BlinkStep();
    void Leave(ChooseButtonEntry& entry);

    std::map<LxButton*, ChooseButtonEntry> fEntries;
    Stopwatch fHoverWatch;
    Stopwatch fBlinkWatch;
    LxButton* fHovered = nullptr;
    std::vector<CChooseInhibiteur*> fInhibitors;
};
