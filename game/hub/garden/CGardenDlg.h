// The garden screen: the dialog over the garden background with the animated places of the
// activities (tower, enchanted world, sticker book, mirror), the toolbar (princess button and
// arrows, credits, e-mail, download, quit), the player's dressed model, the princess guide, the
// greeting, the idle prompt, the quit sequence and the dragonfly. It turns the pointer's enter,
// leave and click on each element (by message number) into hints, animation states and the
// module messages it broadcasts with data 0: 1002 credits, 7000 sticker book, 7002 tower,
// 7003 mirror, 7004 enchanted world, 7005 e-mail picture, 7006 sewing room; -100 once the
// goodbye has been spoken.
//
// The screen "GARDEN" must hold the elements the dialog drives (kRequired); one that is missing
// is reported as a PexaError naming it.
#pragma once

#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "engine/Core/PexaPeriodical.h"

#include <cstdint>
#include <map>
#include <string>

class CCmnCtrlIdle;
class CGardenDrgnFly;
class CGardenPrincessGuide;
class CGenVoiceOver;
class CGreeting;
class CQuitting;
class CTrn2Database;
class LxAnimation;
class LxButton;
class LxDBInterface;
class LxImage;
class PexaError;

enum GardenMessage : int32_t {
    kGardenCredits = 1002,
    kGardenStarStory = 7000,
    kGardenTower = 7002,
    kGardenMirror = 7003,
    kGardenWorlds = 7004,
    kGardenEmail = 7005,
    kGardenDownload = 7006,
};

class CGardenDlg : public LxDlgUnknown, public PexaPeriodical {
public:
    static constexpr int32_t kDialogId = 7001;
    static constexpr uint32_t kIdleDelay = 30000;  // ms
    static constexpr int32_t kTowerHighlight = 1029;
    static constexpr int32_t kHighlightOn = 3000;
    static constexpr int32_t kHighlightOff = 3010;
    static constexpr const char* kRequired[] = {
        "MAIN_ENCHWORLD_ANI", "MAIN_STOWER_ANI", "MAIN_SSTORY_ANI", "MAIN_PMIRROR_ANI", "MAIN_CREDITS_ANI",
        "MAIN_DRAGONFLUT_ANI", "MAIN_TOOLBAR_BKG", "MAIN_DOWNLOAD", "MAIN_EMAIL"};

    // Pointer input goes off until the greeting is over.
    explicit CGardenDlg(bool buildVirtualBase);
    // Stores "Garden" as the session's previous module, then deletes its parts (the guide first,
    // which saves the user). A save that fails is reported, never thrown.
    ~CGardenDlg() override;

    // After the screen is built and attached. Throws PexaError when a required element is
    // missing.
    void SetUp();
    void ListenToMessage(PexaMessageID id, void* data) override;
    // Makes the screen interactive once the greeting is over.
    void DoPeriodical() override;

    void OnClick(LxSprite* element);
    void OnMouseEnter(LxSprite* element);
    void OnMouseLeave(LxSprite* element);
    void OnQuitClick();
    void SetTowerHighlight(int32_t state);
    void StartAmbience();
    // Writes the player's princess picture into the next free numbered BMP file of the
    // picture folder in the game folder and tells the player; nothing without a picture, and a
    // file that cannot be written is reported.
    void SaveEmailPicture();

    // Shows state n of an animation (sequence n from its first frame, running and visible) and
    // runs one pass so that the frame is in place at once. Nothing for none.
    static void ShowAnimState(LxAnimation* animation, int32_t sequence);
    // The error that reports an element (or screen) the screen data lacks.
    static PexaError MissingElement(const std::string& name);
    // Shows a failure the screen lives on after, in an alert with the error's text.
    static void Report(const PexaError& error);

    void SetBuilder(LxDBInterface* builder) { fBuilder = builder; }
    LxDBInterface* GetBuilder() const { return fBuilder; }
    CGardenPrincessGuide* GetGuide() const { return fGuide; }
    CTrn2Database* GetDatabase() const { return fDatabase; }
    CCmnCtrlIdle* GetIdle() const { return fIdle; }
    CGreeting* GetGreeting() const { return fGreeting; }
    CQuitting* GetQuitting() const { return fQuitting; }
    CGardenDrgnFly* GetDragonfly() const { return fDragonfly; }
    LxAnimation* GetTowerHighlight() const { return fTowerHighlight; }
    LxImage* GetUserModel() const { return fUserModel; }
    bool IsStarted() const { return fStarted; }

    // Every voice of the garden goes through this player while a garden dialog lives.
    static CGenVoiceOver* s_voicePlayer;
    // Per princess code, whether the first-visit tour is still to come in this program run.
    static std::map<std::string, bool> s_firstVisit;

private:
    void FindElements();
    void SetUpElements();
    void ShowUserModel();
    void StartGreeting();
    void OnPrincessClick();
    void SavePrevModule();
    void DeleteParts();
    void RearmIdle();
    void Send(int32_t message);
    // Tells the garden's listeners to end the game, once.
    void EndGame();

    LxDBInterface* fBuilder = nullptr;
    CGardenPrincessGuide* fGuide = nullptr;
    LxAnimation* fWorlds = nullptr;
    LxAnimation* fTower = nullptr;
    LxAnimation* fStarStory = nullptr;
    LxAnimation* fMirror = nullptr;
    LxAnimation* fTowerHighlight = nullptr;
    LxAnimation* fCredits = nullptr;
    LxImage* fUserModel = nullptr;
    CTrn2Database* fDatabase = nullptr;
    CCmnCtrlIdle* fIdle = nullptr;
    CGreeting* fGreeting = nullptr;
    CQuitting* fQuitting = nullptr;
    CGardenDrgnFly* fDragonfly = nullptr;
    bool fStarted = false;
    bool fEnding = false;
    // The screen's elements found by SetUp.
    LxAnimation* fDragonflyAnimation = nullptr;
    LxImage* fToolbar = nullptr;
    LxButton* fDownload = nullptr;
    LxButton* fEmail = nullptr;
};
