// The mirror's screen "CHWK": the dressed model of the user without dress, top and skirt, the
// category buttons that open the body, hair and eye panels, the face-photo button, the
// gemstone that confirms the look and the return button, with the princess speaking the
// steps. On a first visit (the look was never confirmed) the categories open one after the
// other as each step is completed; on a later visit every completed category is open.
//
// Message numbers of the screen's buttons: 1001 body panel, 1002 hair panel, 1003 eye panel,
// 1004 face photo, 1005 confirm, 1006 leave. Leaving and the face photo wait for the click
// sound to end; while one waits, every message is ignored.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/database/DolLayerValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFaceMapping;
class CMirrorBtn;
class CMirrorPrincessTalk;
class CMirrorSubDlg;
class CTrn2Database;
class CTrn2DolSprite;
class LxAnimation;
class LxButton;
class LxDBInterface;
class LxPXTDatabase;
class PexaSoundChannel;

constexpr int32_t kMirrorDialogId = 5000;
constexpr int32_t kMirrorVoiceEnd = 5999;

class CMirrorDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    struct Swatch {
        std::string Ref;
        int32_t layer = 0;
        int32_t kind = 0;
    };

    enum : int32_t { kShowBody = 1001, kShowHair = 1002, kShowEyes = 1003, kImportFace = 1004, kConfirm = 1005, kLeave = 1006 };
    static constexpr uint32_t kReminderMs = 15000;

    explicit CMirrorDlg(CMirrorPrincessTalk* talk);
    ~CMirrorDlg() override;

    // Builds everything below the screen "CHWK", which must already be built into the dialog:
    // a required element it lacks is a PexaError naming it. The database is used during the
    // call only.
    void Init(LxPXTDatabase* resources, CTrn2Database& database, LxDBInterface* builder);
    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;
    // The user's Generated flag, look, worn outfit and model picture.
    void SaveUser(CTrn2Database& database);

    // For tests and the module.
    CTrn2DolSprite* GetModel() const { return fModel; }
    CMirrorBtn& Buttons() { return *fButtons; }
    CMirrorSubDlg* Panel(int32_t kind) const { return kind >= 0 && kind < int32_t(fPanels.size()) ? fPanels[size_t(kind)].get() : nullptr; }
    CFaceMapping* GetFaceMapping() const { return fFaceMapping.get(); }
    LxAnimation* GetPixie() const { return fPixie; }
    bool IsFirstVisit() const { return fFirstVisit; }
    bool IsGenerated() const { return fGenerated; }
    bool IsReminderOn() const { return fReminderOn; }
    int32_t GetPendingAction() const { return fPendingAction; }
    int32_t GetCurrentStep() const { return fCurrentStep; }
    int32_t GetPrincess() const { return fPrincess; }
    const std::string& GetPreviousModule() const { return fPreviousModule; }
    const std::string& GetReturnButtonName() const { return fReturnButtonName; }
    const std::map<std::string, Swatch>& GetSwatches() const { return fSwatches; }

    // The princess index of an IDPrincess: 0 to 2, anything else taken as the nearest.
    static int32_t PrincessIndex(int32_t idPrincess);
    static const char* PrincessCode(int32_t princess);

private:
    LxButton* RequireButton(const std::string& name) const;
    void SetUpCategoryButtons();
    void BuildPanels(LxDBInterface* builder);
    void SetStateFromUser(CTrn2Database& database);
    void MarkCurrentLook(CTrn2Database& database);
    void SetUpReturnButton(LxDBInterface* builder);
    void StackByDepth();
    void Greet();
    void ApplyChoice(int32_t kind, void* data);
    void AdvanceStep();
    void StepVoice(const void* data);
    void HoverVoice(const void* data);
    void Confirm();
    void OpenFaceMapping();
    void CloseFaceMapping(bool applyLook);
    void SetMainButtonsPickable(bool pickable);
    void Leave();
    void Redress();
    void ShowPanel(int32_t kind);
    void Say(const std::string& key);
    void ShowPixie();

    std::map<std::string, Swatch> fSwatches;
    CTrn2DolSprite* fModel = nullptr;  // a child of the dialog, which deletes it
    std::unique_ptr<CMirrorBtn> fButtons;
    Stopwatch fReminderClock;
    LxPXTDatabase* fResources = nullptr;
    CMirrorPrincessTalk* fTalk;
    PexaSoundChannel* fClickChannel = nullptr;
    LxAnimation* fPixie = nullptr;  // a child of the dialog
    bool fFirstVisit = true;
    int32_t fPendingAction = 0;
    int32_t fCurrentStep = 0;
    int32_t fLastStep = 2;
    std::string fPreviousModule;
    int32_t fPrincess = 0;
    std::string fStepVoices[18];
    std::string fVisitVoices[6];
    std::string fReturnButtonName;
    std::vector<std::unique_ptr<CMirrorSubDlg>> fPanels;
    int32_t fVoicedMessage = 0;
    bool fReminderOn = false;
    LxButton* fHoveredButton = nullptr;
    bool fGenerated = false;
    bool fProgressed = false;
    std::unique_ptr<CFaceMapping> fFaceMapping;

    static int32_t sGroupCounter;
};
