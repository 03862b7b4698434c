// The category toolbar: five category buttons that open the drawer on backgrounds,
// characters, colours, princess pictures or stickers (radio buttons that may all be off), and
// the two colour-mode buttons, of which one shows at a time and each switches the page on a
// second click within 9 s.
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Core/Stopwatch.h"

#include <cstdint>
#include <string>

class CStarControlPanel;
class LxButton;
class LxDlgUnknown;
class LxSprite;

class CStarCPLeftToolbar : public PexaListener {
public:
    CStarCPLeftToolbar(CStarControlPanel* panel, LxDlgUnknown* dialog, const std::string& code);
    ~CStarCPLeftToolbar() override;

    void ListenToMessage(PexaMessageID id, void* data) override;
    void Update();
    void SwapModeButtons();
    int32_t GetControlId(const LxSprite* element) const;
    void UncheckAll();
    void SetEnabled(bool enabled);
    void OnClick(int32_t id);

    LxButton* GetButton(int32_t id) const;
    int32_t GetCurrentButton() const { return fCurrentButton; }
    bool IsOutlineButtonShown() const { return fOutlineShown; }
    bool IsDisabled() const { return fDisabled; }

private:
    void Build();
    static void ShowButton(LxButton* button);

    LxButton* fButtons[5] = {};  // categories 1-5
    LxButton* fOutline = nullptr;
    LxButton* fDefaultColours = nullptr;
    Stopwatch fOutlineConfirmation;
    Stopwatch fDefaultConfirmation;
    LxDlgUnknown* fDialog;
    std::string fCode;
    CStarControlPanel* fPanel;
    bool fOutlineShown = false;
    int32_t fCurrentButton = -1;
    bool fDisabled = false;
};
