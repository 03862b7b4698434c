// The credits' screen: its pages, shown one at a time. Each pass of the main loop moves the
// page on show one fade step (6553 on a 16-bit alpha scale) or lets it rest for 3000 ms; after
// the last page, or once the player has asked to leave, the dialog sends -100 to its listeners.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <list>
#include <string>

class LxDBInterface;
struct PexaEvent;

class CCreditsDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    CCreditsDlg();
    ~CCreditsDlg() override;

    void SetBuilder(LxDBInterface* builder) { fBuilder = builder; }
    // The twelve page names in order; each page of the screen is hidden.
    void LoadPages();

    // A click on the page on show (3040) or a space key (3100) asks to leave.
    void ListenToMessage(PexaMessageID id, void* data) override;
    void KeyDown(const PexaEvent* event);
    void Skip() { fSkip = true; }
    void DoPeriodical() override;

    // The next page, made transparent and shown; -100 when none is left.
    void NextPage();
    // One step towards opaque (FadeIn) or transparent (FadeOut); false when there already.
    bool FadeIn(LxSprite* page);
    bool FadeOut(LxSprite* page);
    void MakeTransparent(LxSprite* page);

    LxSprite* GetPage() const { return fPage; }
    const std::list<std::string>& GetPageNames() const { return fPageNames; }
    bool IsSkipping() const { return fSkip; }

    static constexpr uint32_t kDisplayMs = 3000;
    static constexpr int32_t kFadeStep = 6553;
    static const char* const kPages[12];

private:
    Stopwatch fPageTime;
    bool fFadingIn = false;
    bool fSkip = false;
    std::list<std::string> fPageNames;
    LxSprite* fPage = nullptr;
    LxDBInterface* fBuilder = nullptr;
};
