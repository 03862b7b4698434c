/*
 * Builds the tower from its databases and then works as the switchboard between the view, the
 * controllers and the voice sequence. The constructor sets everything up but leaves the module
 * stopped; Run starts the introduction and the pouch blinking. Messages for the module arrive in
 * ListenToMessage, while what controllers send arrives in the relay, which either calls a module
 * method or sends the message on to all controllers. Animation ends drive the slower steps:
 * opening the pouch or book only starts an animation, and OnAnimationEnd does the real change. The
 * destructor takes things down in an order that matters.
 */
#include "game/tower/CTowerCtrlSecretTower.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/common/CCmnCtrlFlashButtons.h"
#include "game/database/CTrn2Database.h"
#include "game/tower/CTowerCtrlPortraitBk.h"
#include "game/tower/CTowerCtrlSequencePlayer.h"
#include "game/tower/CTowerViewSecretTower.h"
#include "game/tower/LxObjectKiller.h"
#include "game/tower/TowerFunctions.h"
#include "game/tower/TowerMessage.h"
#include "engine/World/PexaWorld.h"

#include <vector>

namespace {

// Set by the constructor and cleared as the last step of the destructor, so Live still answers
// while the tower is being taken down.
CTowerCtrlSecretTower* gLive = nullptr;

constexpr int32_t kLocation = kLxSearchPath;

// The introduction: the long lists of a first visit (the shelves voice only for princess 0)
// and the single voice of a later one, by row: 0 empty pouch, 1 some items, 2 all found.
const char* const kLongEmpty0[] = {"STOW_??NOITEM1_VOF", "STOW_??WARDROBE1_VOF", "STOW_??ARROWS_VOF",
                                   "STOW_??TRYONMODEL_VOF", "STOW_??SHELVES1_VOF", "STOW_??BEAUOUTFIT1_VOF"};
// The lists do not carry their lengths: IntroList returns 6 for the lists of princess 0 and 5 for
// the others, so a voice added or removed here needs its count changed there.
const char* const kLongEmpty[] = {"STOW_??NOITEM1_VOF", "STOW_??WARDROBE1_VOF", "STOW_??ARROWS_VOF",
                                  "STOW_??TRYONMODEL_VOF", "STOW_??BEAUOUTFIT1_VOF"};
const char* const kLongItems0[] = {"STOW_??ALLITEM1_VOF", "STOW_??WARDROBE1_VOF", "STOW_??ARROWS_VOF",
                                   "STOW_??TRYONMODEL_VOF", "STOW_??SHELVES1_VOF", "STOW_??BEAUOUTFIT1_VOF"};
const char* const kLongItems[] = {"STOW_??ALLITEM1_VOF", "STOW_??WARDROBE1_VOF", "STOW_??ARROWS_VOF",
                                  "STOW_??TRYONMODEL_VOF", "STOW_??BEAUOUTFIT1_VOF"};
const char* const kSingle[3][1] = {{"STOW_??NOITEM2_VOF"}, {"STOW_??MOREITEM2_VOF"}, {"STOW_??ALLITEM2_VOF"}};

}  // namespace

LxModule* CTowerCtrlSecretTower::Create()
{
    if (gLive)
        return gLive;
    return new CTowerCtrlSecretTower;
}

CTowerCtrlSecretTower* CTowerCtrlSecretTower::Live()
{
    return gLive;
}

// The relay is made before the body runs because every controller built below is connected to it.
CTowerCtrlSecretTower::CTowerCtrlSecretTower() : fRelay(std::make_unique<CCtrlListener>(*this))
{
    gLive = this;
    // DoPeriodical has nothing to time until Run has made the blink watch.
    SetStopped(true);
    LxCApplication* app = LxCApplication::GetInstance();
    if (LxMouseEvents* mouse = app->GetMouseEvents())
        mouse->Enable(true);

    fResources = std::make_unique<LxPXTDatabase>();
    // The comparison is between pointers, not texts; it is true for the first list entry alone,
    // which gets mode 2 while the others get 1.
    for (const char* file : kResourceFiles)
        fResources->Open(file, kLocation, true, false, file == kResourceFiles[0] ? 2 : 1, kLxPXTBudget);
    fScreens = std::make_unique<LxVDKDatabase>(kScreenFile, kLocation);
    // The builder is given plain pointers, so both databases have to stay alive as long as it may
    // build from them.
    fBuilder.SetScreenDatabase(fScreens.get());
    fBuilder.SetResourceList(fResources.get());
    fDatabase = std::make_unique<CTrn2Database>("Data\\General\\LxData.vdb", kLocation);

    CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Instance();
    voices->resourceList = fResources.get();

    PrincessRecord princess;
    fDatabase->GetCurrentPrincess(princess);
    TowerPrincess().id = int16_t(princess.IDPrincess);
    TowerPrincess().code = princess.Prefix.substr(0, 2);

    SessionRecord session;
    fDatabase->GetSession(session);
    // Read now, because the destructor overwrites PrevModule with "Tower".
    fFromPouch = session.PrevModule == "Pouch";

    // The princess code goes into every voice key queued while the tower is up; the hook that
    // was there before comes back when the tower goes.
    fPreviousHook = voices->nameFilter;
    voices->nameFilter = &PrincessKeyInPlace;

    fView = new CTowerViewSecretTower(fBuilder);
    fView->AddListener(this);
    fBuilder.BuildScreen(fView, "STOW_DLG", -1);

    std::vector<ItemRecord> items;
    fDatabase->GetItems(items, princess.IDPrincess);
    int32_t found = 0;
    fPouchEmpty = true;
    for (const ItemRecord& item : items) {
        if (item.InPouch)
            fPouchEmpty = false;
        if (item.Collected)
            ++found;
    }
    // The comparison is exact: 20 collected items set the flag, 19 do not.
    fAllFound = found == kItemsPerPrincess;

    fView->Open(app->GetWorld(), app->GetViewport(), fPouchEmpty, nullptr, nullptr);

    // Each controller is connected both ways, module to controller and controller to relay, before
    // its Init, so that nothing sent during Init is lost.
    fWardrobe = new CTowerCtrlEnchantedWardrobe(*fView, fBuilder, *fDatabase, *fResources);
    PexaBroadcaster::AddListener(fWardrobe.Get());
    fWardrobe->AddListener(fRelay.get());
    fWardrobe->Init();

    fShelves = new CTowerCtrlFabricShelves(*fView, fBuilder, *fDatabase);
    PexaBroadcaster::AddListener(fShelves.Get());
    fShelves->AddListener(fRelay.get());
    fShelves->Init();

    fModel = new CTowerCtrlModel(*fView, *fDatabase, *fResources);
    PexaBroadcaster::AddListener(fModel.Get());
    fModel->AddListener(fRelay.get());

    // The controllers fill fFlash through the relay, so this has to follow their construction.
    // Once there is something to flash, the mark is saved as false for every item read, not just
    // for those behind a flashing button.
    if (!fFlash.empty()) {
        for (ItemRecord& item : items)
            item.WarnSTCollect = false;
        fDatabase->SaveCollections(items);
    }
    // Sent when all three controllers are listening, so each of them can count on the others being
    // there.
    ToControllers(TowerMessage::kBuilt, static_cast<LxModule*>(this));
    CCmnCtrlFlashButtons::Flash(fFlash, nullptr, 0, 0, CCmnCtrlFlashButtons::kFlashCount,
                                CCmnCtrlFlashButtons::kFlashPeriod);
    if (fFromPouch) {
        // Set before the animation starts; otherwise OnAnimationEnd would take its end for an
        // opened pouch and leave for the pouch again.
        fPouchReturning = true;
        fView->ReturnPouch();
    }
}

CTowerCtrlSecretTower::~CTowerCtrlSecretTower()
{
    // The controllers hear this while the view, the databases and the other controllers still
    // exist.
    ToControllers(TowerMessage::kClosing, nullptr);
    CCmnCtrlFlashButtons::StopAll();
    fBlinkWatch.reset();
    delete fSequence;
    fSequence = nullptr;
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent())
        sound->StopAll(false);
    // Nothing of the tower may hear the voice player once the tower is gone.
    if (CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Existing()) {
        voices->RemoveListener(this);
        // The list is cleared only while it is still this tower's own, so a list set by someone
        // else in the meantime survives.
        if (voices->resourceList == fResources.get())
            voices->resourceList = nullptr;
        voices->nameFilter = fPreviousHook;
    }
    // A linked view belongs to the world, which is emptied below; only an unlinked one has to be
    // deleted here.
    if (fView && !fView->IsLinked())
        delete fView;
    fView = nullptr;
    SessionRecord session;
    // The session is read again before saving, so that only PrevModule changes and the other
    // fields keep their present values.
    fDatabase->GetSession(session);
    session.PrevModule = "Tower";
    fDatabase->SaveSession(session);
    // An open book's controller goes before the world is emptied: it leaves its linked book to
    // the world, and must not look at it once the world has deleted it.
    delete fPortraitBook;
    fPortraitBook = nullptr;
    LxCApplication::GetInstance()->ResetWorld();
    TowerSetCursorShown(true);
    // The controllers go before the pictures and the screens they were made from.
    fModel = nullptr;
    fShelves = nullptr;
    fWardrobe = nullptr;
    fResources.reset();
    fScreens.reset();
    fQuit = true;
    gLive = nullptr;
}

// Picks the voices from the pouch state and the pending flag. Princess 0 on a first visit with
// some items has row 1 and gets kLongItems0 with count 6; on a later visit the same row gives
// kSingle[1] with count 1. Rows 1 and 2 share their long list.
const char* const* CTowerCtrlSecretTower::IntroList(int32_t& count) const
{
    // An empty pouch wins even when all items have been found.
    const int32_t row = fPouchEmpty ? 0 : (fAllFound ? 2 : 1);
    const int16_t princess = TowerPrincess().id;
    if (TowerIntroPending(princess)) {
        count = princess == 0 ? 6 : 5;
        if (row == 0)
            return princess == 0 ? kLongEmpty0 : kLongEmpty;
        return princess == 0 ? kLongItems0 : kLongItems;
    }
    count = 1;
    return kSingle[row];
}

void CTowerCtrlSecretTower::StartIntro()
{
    int32_t count = 0;
    const char* const* list = IntroList(count);
    fSequence = new CTowerCtrlSequencePlayer;
    // The sequence player sends this after each voice with null data, which is how ListenToMessage
    // recognises a step.
    fSequence->fStepMessage = CCmnCtrlDelayVO::kVoiceEnded;
    fSequence->AddListener(this);
    // Set before Play, since each finished voice counts it down.
    fIntroLeft = count;
    fSequence->Play(list, count, TowerMessage::kIntroDone);
    // The ambience lives in the game's own sound list, beside the other screens' ambiences.
    LxCApplication* app = LxCApplication::GetInstance();
    if (LxSoundEngine* sound = LxSoundEngine::GetCurrent(); sound && app)
        sound->PlaySound(kLxSoundAmbience, PrincessKey("STOW_??STOW_AMB"), app->GetResourceDatabases(), -1, false, true);
}

// Coming from the pouch there is no introduction, so the mouse call that OnIntroDone would make is
// made here instead. The controllers are told of leaving once the base class's Run has returned.
void CTowerCtrlSecretTower::Run()
{
    if (fFromPouch) {
        if (LxMouseEvents* mouse = LxCApplication::GetInstance()->GetMouseEvents())
            mouse->Enable(false);
    } else {
        StartIntro();
    }
    fBlinkWatch = std::make_unique<Stopwatch>();
    fBlinkWatch->Restart(0);
    SetStopped(false);
    LxModule::Run();
    ToControllers(TowerMessage::kLeaving, static_cast<LxModule*>(this));
}

// Step n falls due at n * 500 ms, so the 12 steps run from 0 to 5500 ms, even ones passing true
// and odd ones false; the last, step 11, passes false. A late pass does one step only, and the
// following passes catch up.
void CTowerCtrlSecretTower::DoPeriodical()
{
    if (!fBlinkWatch)
        return;
    const uint32_t elapsed = fBlinkWatch->Elapsed();
    if (elapsed < fBlinkStep * 500)
        return;
    if (fBlinkStep < kBlinkSteps) {
        // Steps are counted for an empty pouch too, so kBlinkOver still comes after 6000 ms.
        if (!fPouchEmpty)
            fView->BlinkPouch(fBlinkStep % 2 == 0);
        fBlinkStep += 1;
    }
    if (fBlinkStep == kBlinkSteps && elapsed >= kBlinkMs) {
        SetStopped(true);
        fBlinkWatch.reset();
        ToControllers(TowerMessage::kBlinkOver, static_cast<LxModule*>(this));
    }
}

// Messages that concern the module alone end here; animation ends and the end of the introduction
// also go to the controllers, and unknown ones go to the controllers and the base class.
void CTowerCtrlSecretTower::ListenToMessage(PexaMessageID id, void* data)
{
    if (IsDisabledButtonClick(id, data))
        return;
    switch (id) {
    case TowerMessage::kDragonflyClicked:
        // The click only queues the sound. Leaving waits for kExitSoundDone, the id handed to
        // Queue, so the sound is heard first.
        TowerListenToVoicePlayer(this);
        CCmnCtrlDelayVO::Instance()->Queue("GLOB_DRAGONFLY_SFX", -1, TowerMessage::kExitSoundDone, false, 0);
        return;
    case TowerMessage::kExitSoundDone:
        if (LxCApplication* app = LxCApplication::GetInstance()) {
            app->GoToModule("Garden");
            app->SetTransition("Transition", 1);
        }
        fQuit = true;
        return;
    case TowerMessage::kBookClicked:
        fView->OpenBook();
        return;
    case TowerMessage::kPouchClicked:
        fView->OpenPouch();
        return;
    case LxMsgAnimSequenceEnd:
        OnAnimationEnd(data);
        ToControllers(id, data);
        return;
    case TowerMessage::kVoiceFinished:
        if (data == nullptr)  // the sequence player's step, not the voice player's own end
            OnIntroVoiceDone();
        return;
    case TowerMessage::kIntroDone:
        // The data is the sequence player itself, so the controllers get the message before
        // OnIntroDone gives the player up.
        ToControllers(id, data);
        OnIntroDone();
        return;
    default:
        break;
    }
    ToControllers(id, data);
    LxModule::ListenToMessage(id, data);
}

// Runs inside the sequence player's step message, before the player queues its next voice. Pausing
// here therefore holds the list at this point until ResumeIntro, giving the controllers time to
// show what the voice spoke about.
void CTowerCtrlSecretTower::OnIntroVoiceDone()
{
    CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Instance();
    // Returning here leaves fIntroLeft as it is, so such a voice does not count as heard.
    if (!voices->voiceEnded)
        return;
    const std::string name = voices->GetCurrentName();
    if (name == PrincessKey("STOW_??WARDROBE1_VOF")) {
        ToControllers(TowerMessage::kIntroWardrobe, static_cast<LxModule*>(this));
        if (fSequence)
            fSequence->Pause(true);
    } else if (name == PrincessKey("STOW_??SHELVES1_VOF") && TowerPrincess().id == 0) {
        ToControllers(TowerMessage::kIntroShelves, static_cast<LxModule*>(this));
        if (fSequence)
            fSequence->Pause(true);
    } else if (name == PrincessKey("STOW_??ARROWS_VOF")) {
        ToControllers(TowerMessage::kIntroArrows, nullptr);
        if (fSequence)
            fSequence->Pause(true);
    }
    fIntroLeft -= 1;
}

// The introduction stops being pending only when every voice was heard. Skipping a list of 5
// during the third voice leaves fIntroLeft at 3, and the long list plays again on the next visit.
void CTowerCtrlSecretTower::OnIntroDone()
{
    if (fIntroLeft == 0)
        TowerIntroPending(TowerPrincess().id) = false;
    // This call comes from within the player's own broadcast, and its Stop still writes a member
    // afterwards, so the player must not be destroyed before that returns.
    LxObjectKiller<CTowerCtrlSequencePlayer>::Kill(fSequence);
    if (LxMouseEvents* mouse = LxCApplication::GetInstance()->GetMouseEvents())
        mouse->Enable(false);
}

void CTowerCtrlSecretTower::ResumeIntro()
{
    if (fSequence)
        fSequence->Pause(false);
}

void CTowerCtrlSecretTower::OnAnimationEnd(void* data)
{
    // The pointer must have been sent as an LxSprite, since the cast from void cannot adjust it;
    // sprites that are not animations are ignored.
    auto* animation = dynamic_cast<LxAnimation*>(static_cast<LxSprite*>(data));
    if (!animation)
        return;
    // Sequences above 1 matter only for the pouch and the book, where the returning flags tell a
    // closing animation from an opening one. The end of sequence 0 or 1 resumes a paused
    // introduction and has no effect on one that is playing.
    if (animation->GetSequenceIndex() > 1) {
        if (animation == fView->GetAnimation(CTowerViewSecretTower::kPouch)) {
            if (fPouchReturning) {
                fPouchReturning = false;
                fView->EndPouchAnimation();
            } else {
                GoToPouch();
            }
        } else if (animation == fView->GetAnimation(CTowerViewSecretTower::kBook)) {
            if (fBookReturning) {
                fBookReturning = false;
                fView->EndBookAnimation();
            } else {
                OpenPortraitBook();
            }
        }
        return;
    }
    ResumeIntro();
}

void CTowerCtrlSecretTower::GoToPouch()
{
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->GoToModule("Pouch");
    fQuit = true;
}

// The animation is ended even when a book is already open, but no second controller is made. The
// new one is connected before kShowBook goes out, so it hears that message too.
void CTowerCtrlSecretTower::OpenPortraitBook()
{
    fView->EndBookAnimation();
    if (fPortraitBook)
        return;
    fPortraitBook = new CTowerCtrlPortraitBk(fBuilder, *fDatabase, *fResources);
    PexaBroadcaster::AddListener(fPortraitBook);
    fPortraitBook->AddListener(fRelay.get());
    fView->SetPickable(false);
    ToControllers(TowerMessage::kShowBook, static_cast<LxModule*>(this));
}

// Undoes OpenPortraitBook. The returning flag is set before CloseBook so that the end of the
// closing animation does not open the book again.
void CTowerCtrlSecretTower::OnPortraitBookClosed()
{
    fView->SetPickable(true);
    fBookReturning = true;
    if (fPortraitBook) {
        // Starting the controller makes it delete itself on its next pass; the pointer is dropped
        // so that the destructor does not delete it a second time.
        fPortraitBook->SetStopped(false);
        fPortraitBook = nullptr;
    }
    fView->CloseBook();
}

// The flag makes the end of the book's animation put the book to rest instead of opening it.
void CTowerCtrlSecretTower::OnPictureTaken()
{
    fView->FillBook();
    fBookReturning = true;
}

// Merges the buttons of several controllers; being a set, it holds a button named twice only once.
void CTowerCtrlSecretTower::AddFlashButtons(const std::set<LxButton*>& buttons)
{
    fFlash.insert(buttons.begin(), buttons.end());
}

// ---------------------------------------------------------------- the relay

CTowerCtrlSecretTower::CCtrlListener::CCtrlListener(CTowerCtrlSecretTower& module)
    : fModule(module),
      fAddFlashButtons(&CTowerCtrlSecretTower::AddFlashButtons),
      fBookClosed(&CTowerCtrlSecretTower::OnPortraitBookClosed),
      fPictureTaken(&CTowerCtrlSecretTower::OnPictureTaken),
      fResumeIntro(&CTowerCtrlSecretTower::ResumeIntro)
{
}

CTowerCtrlSecretTower::CCtrlListener::~CCtrlListener()
{
    fInFlight.clear();
    DetachAll();
}

void CTowerCtrlSecretTower::CCtrlListener::ListenToMessage(PexaMessageID id, void* data)
{
    // A controller may answer a relayed message by sending the same id. That echo is dropped here,
    // as it would otherwise go round without end; other ids may still nest.
    if (fInFlight.count(id))
        return;
    if (IsDisabledButtonClick(id, data))
        return;
    switch (id) {
    case TowerMessage::kGoToMirror:
        if (LxCApplication* app = LxCApplication::GetInstance())
            app->GoToModule("Mirror");
        fModule.fQuit = true;
        return;
    case TowerMessage::kTryOn:
    case TowerMessage::kTakeOffDrawer:
    case TowerMessage::kLandedOnModel:
    case TowerMessage::kDressOn:
    case TowerMessage::kDressOff:
    case TowerMessage::kOutfitSaved:
    case TowerMessage::kWardrobeFull:
    case TowerMessage::kOutfitVoiceDone:
    case TowerMessage::kPortraitDeleted:
        fInFlight.insert(id);
        fModule.ToControllers(id, data);
        fInFlight.erase(id);
        return;
    case TowerMessage::kBookClosed:
        // The view is put back into the world first, because closing the book makes it pickable
        // and starts its animation.
        if (fModule.fView && !fModule.fView->IsLinked())
            fModule.fView->LinkToWorld(LxCApplication::GetInstance()->GetWorld());
        (fModule.*fBookClosed)();
        return;
    // The data must point to a set of buttons. Its entries are copied, so the sender may discard
    // the set afterwards.
    case TowerMessage::kAddFlashButtons:
        (fModule.*fAddFlashButtons)(*static_cast<const std::set<LxButton*>*>(data));
        return;
    case TowerMessage::kPictureTaken:
        (fModule.*fPictureTaken)();
        return;
    case TowerMessage::kArrowsFlashed:
        (fModule.*fResumeIntro)();
        return;
    // Anything not listed above stops here, so a new message between controllers reaches the
    // others only after it is added to the relayed cases.
    default:
        return;
    }
}
