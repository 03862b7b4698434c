// The portrait book's own dialog (screen "PORTRAITBOOK_DLG"): five buttons, the picture of the
// current portrait, and the printing of a portrait inside the decorative frame.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "game/tower/LxPtrCount.h"
#include "game/tower/TowerFunctions.h"

#include <memory>
#include <vector>

class CCmnCtrlVORollOver;
class CTrn2Database;
class LxButton;
class LxDBInterface;
class LxImage;
class PexaCanvas;
struct PortraitRecord;

class CTowerViewPortraitBk : public LxDlgUnknown {
public:
    static constexpr int32_t kPrintWidth = 300;
    static constexpr int32_t kPrintHeight = 487;
    static constexpr uint32_t kNoPrinterAlertFlags = 0x42031;

    CTowerViewPortraitBk(LxDBInterface& builder, CTrn2Database& database);
    ~CTowerViewPortraitBk() override;

    void Open(PexaWorld* world, PexaViewport* viewport, LxDBInterface& builder);
    void LinkToWorld(PexaElementContainer* world) override;
    void Unlink() override;
    void ShowPortrait(const PortraitRecord* portrait);
    // Returns the print job's status, or -1 when nothing was handed to it.
    int32_t PrintPortrait(const PortraitRecord* portrait);
    void PlayIntroVoice(bool empty);
    void SetDeleteDisabled(bool disabled);
    void SetPrintDisabled(bool disabled);
    void SetArrowsDisabled(bool disabled);

    void ListenToMessage(PexaMessageID id, void* data) override;

    bool IsLinked() const { return fLinked != 0; }
    LxButton* GetButton(int32_t index) const { return fButtons[index]; }
    LxImage* GetPortraitPicture() const { return fPortrait; }

    // The printed page: the frame (a white page of the printed size without one) with the
    // portrait resized and centred on it. The caller deletes it; none without the portrait.
    static PexaCanvas* MakePrintPage(PexaCanvas* frame, PexaCanvas* portrait);

private:
    uint8_t fLinked = 0;
    std::vector<LxButton*> fButtons;
    TowerElementMap fMessages;
    std::unique_ptr<CCmnCtrlVORollOver> fRollOver;
    CTrn2Database& fDatabase;
    LxDBInterface& fBuilder;
    LxImage* fPortrait = nullptr;
};
