// The module-test dialog: the model sprite "Model" and two buttons. A click on the save button
// (message 1004) saves the model, her outfit and a portrait through the game database; the
// quit button (1005) sends -100, which ends the module.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"

class LxDBInterface;
class LxSprite;

class CModuleTestDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    void SetBuilder(LxDBInterface* builder) { fBuilder = builder; }
    void ListenToMessage(PexaMessageID id, void* data) override;
    // Does nothing: the screen has nothing to time.
    void DoPeriodical() override {}

    // The click handling of a child (or of a sprite standing for one).
    void Clicked(LxSprite* sprite);

    static constexpr int32_t kSaveMessage = 1004;
    static constexpr int32_t kQuitMessage = 1005;
    static constexpr int32_t kModelMessage = 1008;

private:
    // Saves the model and its outfit to the game database for the screen's own user.
    void SaveModel();

    LxDBInterface* fBuilder = nullptr;
};
