// The secret tower module ("Tower"): opens the tower's data, builds the tower screen and its
// controllers (wardrobe, fabric shelves, dressed model, and the portrait book while it is
// open), plays the introduction, blinks the magic pouch, opens the pouch and the book through
// their animations and leaves for the garden, the mirror or the pouch. Controllers talk to
// each other only through the module's relay, which passes what they send to all of them.
#pragma once

#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxModule.h"
#include "engine/Core/PexaBroadcaster.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/Stopwatch.h"
#include "game/tower/CTowerCtrlEnchantedWardrobe.h"
#include "game/tower/CTowerCtrlFabricShelves.h"
#include "game/tower/CTowerCtrlModel.h"
#include "game/tower/LxAutoPtr.h"

#include <cstdint>
#include <functional>
#include <string>
#include <memory>
#include <set>

class CTowerCtrlPortraitBk;
class CTowerCtrlSequencePlayer;
class CTowerViewSecretTower;
class CTrn2Database;
class LxButton;
class LxPXTDatabase;
class LxVDKDatabase;

class CTowerCtrlSecretTower : public LxModule, public PexaBroadcaster, public PexaListener, public PexaPeriodical {
public:
    static constexpr uint32_t kBlinkMs = 6000;
    static constexpr uint32_t kBlinkSteps = kBlinkMs / 500;
    static constexpr int32_t kItemsPerPrincess = 20;

    // The factory registered under "Tower": the live module when there is one.
    static LxModule* Create();
    // The resource databases the module opens for its screens, in list order, and its screen
    // database.
    // The first, shared with other screens, is opened for writing.
    static constexpr const char* kResourceFiles[] = {"Data\\General\\LxData.pxt", "Data\\SecretTower\\SecretTowerGI.pxt",
                                                     "Data\\SecretTower\\SecretTowerVOF.pxt",
                                                     "Data\\SecretTower\\SecretTowerSFX.pxt"};
    static constexpr const char* kScreenFile = "Data\\SecretTower\\SecretTowerGI.vdb";
    static CTowerCtrlSecretTower* Live();

    CTowerCtrlSecretTower();
    ~CTowerCtrlSecretTower() override;

    void Run() override;
    void ListenToMessage(PexaMessageID id, void* data) override;
    void DoPeriodical() override;

    void AddFlashButtons(const std::set<LxButton*>& buttons);
    void OnPortraitBookClosed();
    void OnPictureTaken();
    void ResumeIntro();

    // The relay: what a controller sends to the others.
    class CCtrlListener : public PexaListener {
    public:
        explicit CCtrlListener(CTowerCtrlSecretTower& module);
        ~CCtrlListener() override;
        void ListenToMessage(PexaMessageID id, void* data) override;

    private:
        CTowerCtrlSecretTower& fModule;
        std::multiset<PexaMessageID> fInFlight;
        void (CTowerCtrlSecretTower::*fAddFlashButtons)(const std::set<LxButton*>&);
        void (CTowerCtrlSecretTower::*fBookClosed)();
        void (CTowerCtrlSecretTower::*fPictureTaken)();
        void (CTowerCtrlSecretTower::*fResumeIntro)();
    };

    CTowerViewSecretTower& View() { return *fView; }
    CTowerCtrlEnchantedWardrobe* Wardrobe() const { return fWardrobe.Get(); }
    CTowerCtrlFabricShelves* Shelves() const { return fShelves.Get(); }
    CTowerCtrlModel* Model() const { return fModel.Get(); }
    CTowerCtrlPortraitBk* PortraitBook() const { return fPortraitBook; }
    CTowerCtrlSequencePlayer* SequencePlayer() const { return fSequence; }
    CTrn2Database& Database() { return *fDatabase; }
    const std::set<LxButton*>& ButtonsToFlash() const { return fFlash; }
    bool IsPouchEmpty() const { return fPouchEmpty; }
    bool AllFound() const { return fAllFound; }
    int32_t IntroVoicesLeft() const { return fIntroLeft; }
    // The introduction's list and its length for this visit.
    const char* const* IntroList(int32_t& count) const;

private:
    // The broadcaster the controllers listen to (the module's own).
    void ToControllers(PexaMessageID id, void* data) { PexaBroadcaster::BroadcastMessage(id, data); }
    void StartIntro();
    void OnIntroVoiceDone();
    void OnIntroDone();
    void OnAnimationEnd(void* animation);
    void GoToPouch();
    void OpenPortraitBook();

    LxAutoPtr<CTowerCtrlEnchantedWardrobe> fWardrobe;
    LxAutoPtr<CTowerCtrlFabricShelves> fShelves;
    LxAutoPtr<CTowerCtrlModel> fModel;
    CTowerCtrlPortraitBk* fPortraitBook = nullptr;
    std::unique_ptr<CCtrlListener> fRelay;
    LxDBInterface fBuilder;
    CTowerViewSecretTower* fView = nullptr;
    std::unique_ptr<LxPXTDatabase> fResources;
    std::unique_ptr<LxVDKDatabase> fScreens;
    std::unique_ptr<CTrn2Database> fDatabase;
    std::set<LxButton*> fFlash;
    bool fPouchEmpty = true;
    bool fFromPouch = false;
    bool fAllFound = false;
    std::unique_ptr<Stopwatch> fBlinkWatch;
    bool fPouchReturning = false;
    bool fBookReturning = false;
    uint32_t fBlinkStep = 0;
    int32_t fIntroLeft = 0;
    CTowerCtrlSequencePlayer* fSequence = nullptr;
    std::function<void(std::string&)> fPreviousHook;
};
