// A choice panel of the mirror: the shape buttons and the colour buttons of one part of the
// look (0 body, 1 hair, 2 eyes), built from the panel's screen and watched by a button set of
// its own. A click on a choice is passed on to its listeners as 7040 (the click sound), then
// as the panel's kind (the choice, data: the button's entry), then as 6666 (data: the
// MirrorChoice), which the mirror turns into the step voice. On a first visit the colours stay
// disabled until a shape is chosen.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "game/hub/mirror/CMirrorBtn.h"

#include <cstdint>
#include <string>
#include <vector>

class CMirrorInhibiteur;
class CTrn2DolSprite;
class LxDBInterface;
class LxPXTDatabase;
struct MirrorButtonEntry;

constexpr int32_t kMirrorMsgStepVoice = 6666;

struct MirrorChoice {
    int32_t kind = 0;   // the panel's kind
    int32_t which = 0;  // 0 after a shape, 1 after a colour
};

class CMirrorSubDlg : public LxDlgUnknown {
public:
    CMirrorSubDlg(bool firstVisit, CMirrorInhibiteur* inhibitor);
    ~CMirrorSubDlg() override;

    // Called once, after the panel's screen was built into it: the name lists of the kind, the
    // eye patch of the princess (eyes only), the shape and colour groups of the button set.
    // A listed button that the screen lacks is left out.
    void Build(int32_t kind, CTrn2DolSprite* model, LxPXTDatabase* resources, int32_t princess, LxDBInterface* builder);
    void EnableColours();
    void DisableColours();
    bool IsComplete() const { return fShapeChosen && fColourChosen; }

    void ListenToMessage(PexaMessageID id, void* data) override;

    // Shown (hide counter 0) or hidden once more.
    void ShowPanel();
    void HidePanel() { Hide(true); }

    int32_t GetKind() const { return fKind; }
    bool IsStepDone() const { return fStepDone; }
    void SetStepDone(bool done) { fStepDone = done; }
    bool IsShapeChosen() const { return fShapeChosen; }
    bool IsColourChosen() const { return fColourChosen; }
    const std::vector<std::string>& GetShapeNames() const { return fShapeNames; }
    const std::vector<std::string>& GetColourNames() const { return fColourNames; }
    CMirrorBtn& Buttons() { return fButtons; }

    // The names of the panel's buttons: the shapes and colours of each kind.
    static std::vector<std::string> ShapeNames(int32_t kind);
    static std::vector<std::string> ColourNames(int32_t kind);

private:
    void OnChoice(MirrorButtonEntry* entry);
    void AddGroup(const std::vector<std::string>& names);

    LxPXTDatabase* fResources = nullptr;
    CMirrorBtn fButtons;
    bool fColourChosen;
    bool fShapeChosen;
    bool fFirstVisit;
    bool fStepDone = false;
    int32_t fKind = 0;
    MirrorChoice fLastChoice;
    std::vector<std::string> fShapeNames;
    std::vector<std::string> fColourNames;

    static int32_t sGroupCounter;
};
