// The secret tower played through the whole game: dressing the model from the wardrobe and the
// shelves, saving and deleting outfits, taking portraits, browsing and printing the book, and
// coming back to find everything kept.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxPrintJob.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/common/CCmnCtrlFlashButtons.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/tower/CTowerCtrlFabricShelves.h"
#include "game/tower/CTowerCtrlPortraitBk.h"
#include "game/tower/CTowerModViewFabricShelves.h"
#include "game/tower/CTowerModViewModel.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/CTowerCtrlSequencePlayer.h"
#include "game/tower/CTowerViewPortraitBk.h"
#include "game/tower/CTowerViewEnchantedWardrobe.h"
#include "game/tower/CTowerViewSecretTower.h"
#include "game/tower/TowerFunctions.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "platform/win32/Print_test.h"
#include "tests/LxToolsII/Printing/IppPrinter.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Pixel centres of the tower screen's elements (origin top left).
struct At {
    int x, y;
};
constexpr At kDragonfly{600, 40};
constexpr At kDrawer[8] = {{33, 20}, {91, 20}, {33, 66}, {91, 66}, {33, 112}, {91, 112}, {33, 158}, {91, 158}};
constexpr At kWardrobePicture{65, 335};
constexpr At kOutfitPicture{67, 290};
constexpr At kWardrobeLeft{28, 414};
constexpr At kWardrobeRight{107, 414};
constexpr At kWardrobeDelete{70, 454};
constexpr At kShelf[4] = {{535, 52}, {535, 98}, {535, 144}, {535, 190}};
constexpr At kSwatch[4] = {{604, 88}, {604, 140}, {604, 192}, {604, 244}};
constexpr At kSaveOutfit{163, 98};
constexpr At kSavePicture{476, 98};
constexpr At kMirror{476, 158};
constexpr At kTurnRight{470, 370};
constexpr At kBook{600, 435};
constexpr At kPouch{510, 435};
constexpr At kBookDelete{102, 412};
constexpr At kBookPrint{182, 412};
constexpr At kBookClose{92, 62};
constexpr At kBookRight{566, 418};
// Points on the model's top and skirt (front view).
constexpr At kModelTop{320, 215};
constexpr At kModelSkirt{320, 320};

class TowerPlay : public PlayTest {
protected:
    // Nerys (princess 0) signed in as user 1, who wears a skirt and a top.
    void SeedPlayer(int32_t princess = 0, const std::string& previous = "Garden")
    {
        WithDatabase([princess, previous](CTrn2Database& db) {
            UserRecord user;
            user.IDUser = 1;
            user.IDPrincess = princess;
            user.SnowGlobe = "1";
            user.Look[kLookBody].Ref = "B1,S";
            user.Look[kLookBody].Colour = "1910";
            user.Look[kLookHair].Ref = "H1";
            user.Look[kLookHair].Colour = "2010";
            user.Look[kLookEyes].Ref = "E1";
            user.Look[kLookEyes].Colour = "2100";
            db.SaveUserRow(user);
            SessionRecord session;
            db.GetSession(session);
            session.IDUser = 1;
            session.PrevModule = previous;
            db.SaveSession(session);
        });
    }
    // The mirror button leaves the tower; once the mirror is built the game goes on there and
    // the child closes the window in it.
    void LeaveByTheMirror()
    {
        script.Click(kMirror.x, kMirror.y);
        if (IsBuilt("Mirror"))
            script.WaitForModule("Mirror", 5000).CloseWindow();
    }
    static std::vector<std::string> AndTheMirror(std::vector<std::string> modules)
    {
        if (IsBuilt("Mirror"))
            modules.push_back("Mirror");
        return modules;
    }
    static CTowerCtrlSecretTower& Tower() { return *CTowerCtrlSecretTower::Live(); }
    // Skips the introduction and waits until the player may click.
    void EnterTower()
    {
        script.WaitForModule("Tower").Wait(200).Key(SDLK_SPACE).WaitUntil("the introduction is over", [] {
            return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
        });
    }
    PlayScript& ClickAt(At at) { return script.Click(at.x, at.y).Wait(60); }
    static std::string Worn(int32_t layer)
    {
        return Tower().Model()->Model().GetModelSprite()->Engine().GetValue(layer, kDolKindRef);
    }
    static std::string WornTexture(int32_t layer)
    {
        return Tower().Model()->Model().GetModelSprite()->Engine().GetValue(layer, kDolKindTexture);
    }
    static std::string WornColour(int32_t layer)
    {
        return Tower().Model()->Model().GetModelSprite()->Engine().GetValue(layer, kDolKindColour);
    }
    // The shelves' swatches that are disabled, by name: the one stuck to the pointer.
    static std::vector<std::string> DisabledSwatches()
    {
        std::vector<std::string> disabled;
        for (const char* shelf : {"COLOR_DLG", "PATTERN_DLG", "SPECIALPATTERN_DLG", "SPECIALEFFECT_DLG"})
            if (const LxDlgUnknown* dialog = Tower().View().FindChildOf<LxDlgUnknown>(shelf))
                for (PexaElement* e : dialog->GetChildren())
                    if (auto* b = dynamic_cast<LxButton*>(e); b && b->IsDisabled())
                        disabled.push_back(b->GetElementName());
        return disabled;
    }
};

TEST_F(TowerPlay, DressSaveAndDeleteOutfitsAndComeBack)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    script.CheckFrame("tower");
    // The second skirt of the first drawer, lifted and dropped on the model.
    ClickAt(kDrawer[0]);
    ClickAt(kWardrobeRight);
    ClickAt(kWardrobePicture);
    ClickAt(kModelSkirt);
    script.Do([] { EXPECT_EQ(Worn(5), "S2"); });
    // A colour on the top, then the printed pattern on the skirt, which then takes no colour.
    ClickAt(kShelf[0]);
    ClickAt(kSwatch[1]);
    // Taken, the swatch is disabled while its copy goes with the pointer.
    script.Do([] {
        const LxButton* stuck = Tower().Shelves()->Model().GetStuckSwatch();
        ASSERT_NE(stuck, nullptr);
        EXPECT_EQ(DisabledSwatches(), std::vector<std::string>{stuck->GetElementName()});
    });
    ClickAt(kModelTop);
    ClickAt(kShelf[2]);  // another shelf: the stuck colour goes back
    script.Do([] { EXPECT_EQ(DisabledSwatches(), std::vector<std::string>{}) << "the colour put back"; });
    ClickAt(kSwatch[0]);
    ClickAt(kModelSkirt);
    ClickAt(kShelf[0]);
    ClickAt(kSwatch[0]);
    ClickAt(kModelSkirt);
    script.Do([] {
        EXPECT_EQ(WornColour(4), "3002");
        EXPECT_EQ(WornTexture(5), "1111");
        EXPECT_EQ(WornColour(5), "");
        // The swatches put back are enabled again; the one still taken is not.
        EXPECT_EQ(DisabledSwatches(), std::vector<std::string>{"DOL_3001_THB"});
    });
    ClickAt(kShelf[0]);  // closes the shelf
    ClickAt(kModelTop);  // the swatch goes back
    script.Do([] { EXPECT_EQ(DisabledSwatches(), std::vector<std::string>{}) << "every swatch put back"; });
    script.CheckFrame("dressed");

    // Saved: the wardrobe shows the outfit drawer with it, and the button waits for the voice.
    ClickAt(kSaveOutfit);
    script.Do([] {
        EXPECT_EQ(Tower().Wardrobe()->Model().fCurrent, 7);
        EXPECT_EQ(Tower().Wardrobe()->Model().fDrawers[7].fItems.size(), 1u);
        EXPECT_TRUE(Tower().Model()->Model().GetButton(CTowerModViewModel::kSaveOutfit)->IsDisabled());
    });
    script.WaitUntil("the save button is back", [] {
        return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSaveOutfit)->IsDisabled();
    });
    script.CheckFrame("saved");
    // Everything off through the outfit drawer's take-off picture, then the outfit on again.
    ClickAt(kWardrobeLeft);
    ClickAt(kWardrobePicture);
    script.Do([] {  // the rules put the default top and skirt on a model without a dress
        EXPECT_EQ(Worn(5), "S1");
        EXPECT_EQ(Worn(4), "T1");
    });
    ClickAt(kWardrobeRight);
    ClickAt(kOutfitPicture);
    ClickAt(kModelTop);
    script.Do([] {
        EXPECT_EQ(Worn(5), "S2");
        EXPECT_EQ(WornTexture(5), "1111");
        EXPECT_EQ(WornColour(4), "3002");
    });
    // A second outfit (without the top), deleted after the confirming second click.
    ClickAt(kDrawer[1]);
    ClickAt(kWardrobeLeft);
    ClickAt(kWardrobePicture);  // the tops come off
    ClickAt(kSaveOutfit);
    script.WaitUntil("the save button is back", [] {
        return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSaveOutfit)->IsDisabled();
    });
    ClickAt(kWardrobeDelete);
    script.Do([] { EXPECT_EQ(Tower().Wardrobe()->Model().fDrawers[7].fItems.size(), 2u); });
    ClickAt(kWardrobeDelete);
    script.Do([] {
        EXPECT_EQ(Tower().Wardrobe()->Model().fDrawers[7].fItems.size(), 1u);
        std::vector<OutfitRecord> outfits;
        Tower().Database().GetUserOutfits(outfits);
        EXPECT_EQ(outfits.size(), 1u);
    });

    LeaveByTheMirror();
    Play();
    EXPECT_EQ(ModulesRun(), AndTheMirror({"Tower"}));
    WithDatabase([](CTrn2Database& db) {
        EXPECT_EQ(db.Session().PrevModule, "Tower");
        OutfitRecord worn;
        ASSERT_TRUE(db.GetCurrentOutfit(worn));
        EXPECT_EQ(worn.Skirt.Ref, "S2");
    });

    // Back in the tower: the saved outfit and the worn clothes are there.
    // The same script goes on, so that the frames of both visits are compared together.
    StartAt("Tower");
    EnterTower();
    script.Do([] {
        EXPECT_EQ(Tower().Wardrobe()->Model().fDrawers[7].fItems.size(), 1u);
        EXPECT_EQ(Worn(5), "S2");
        EXPECT_EQ(WornTexture(5), "1111");
    });
    script.CheckFrame("back");
    LeaveByTheMirror();
    Play();
}

TEST_F(TowerPlay, PortraitsInTheBookBrowsedAndPrinted)
{
    IppPrinter printer;
    ASSERT_TRUE(printer.Ready()) << printer.Log();
    PrintTest::SetDefaultPrinter(printer.Uri());
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    ClickAt(kSavePicture);
    script.WaitUntil("the picture button is back", [] {
        return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSavePicture)->IsDisabled();
    });
    ClickAt(kTurnRight);
    ClickAt(kSavePicture);
    script.WaitUntil("the book has taken the picture in", [] { return !Tower().View().IsBusy(); });
    ClickAt(kBook);
    script.WaitUntil("the book is open", [] { return Tower().PortraitBook() != nullptr; });
    script.Wait(500).CheckFrame("book");
    ClickAt(kBookRight);
    script.Do([] { EXPECT_EQ(Tower().PortraitBook()->Model().GetCurrentIndex(), 1); });
    script.Do([] { LxPrintJob::Global().SetCaption(""); });
    ClickAt(kBookPrint);
    script.Do([] {  // the book's own line goes under the portrait
        std::string caption;
        ASSERT_TRUE(Tower().Database().GetRessource("PrintPortraitString", caption));
        EXPECT_FALSE(caption.empty());
        EXPECT_EQ(LxPrintJob::Global().GetCaption(), caption);
    });
    script.CheckFrame("printed");
    ClickAt(kBookClose);
    script.Wait(100).CheckFrame("closing");
    script.WaitUntil("the book is closed", [] { return !Tower().View().IsBusy() && !Tower().PortraitBook(); });
    LeaveByTheMirror();
    Play();
    PrintTest::UseSystemDefaultPrinter();
    EXPECT_EQ(printer.JobFiles(1).size(), 1u);
    WithDatabase([](CTrn2Database& db) {
        std::vector<PortraitRecord> portraits;
        db.GetUserPortraits(portraits);
        EXPECT_EQ(portraits.size(), 2u);
    });
}

TEST_F(TowerPlay, ADressStaysOnUntilItsOwnDrawerTakesItOff)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    ClickAt(kDrawer[3]);
    ClickAt(kWardrobePicture);
    ClickAt(kModelTop);
    script.Do([] {
        EXPECT_EQ(Worn(3), "D1");
        EXPECT_TRUE(Tower().Model()->IsDressed());
        EXPECT_TRUE(Tower().Wardrobe()->View().GetDrawerButton(2)->IsDisabled());
        EXPECT_TRUE(Tower().Wardrobe()->View().GetDrawerButton(4)->IsDisabled());
    });
    script.CheckFrame("in a dress");
    // Taking the hair-dos off leaves the dress on: sleeves and accessories stay closed.
    ClickAt(kDrawer[5]);
    ClickAt(kWardrobeLeft);
    ClickAt(kWardrobePicture);
    script.Do([] {
        EXPECT_EQ(Worn(3), "D1");
        EXPECT_TRUE(Tower().Model()->IsDressed());
        EXPECT_TRUE(Tower().Wardrobe()->View().GetDrawerButton(2)->IsDisabled());
    });
    // A click on a closed drawer does nothing.
    ClickAt(kDrawer[2]);
    script.Do([] { EXPECT_EQ(Tower().Wardrobe()->Model().fCurrent, 5); });
    // The dress drawer's take-off picture takes the dress off and opens them again.
    ClickAt(kDrawer[3]);
    ClickAt(kWardrobeLeft);
    ClickAt(kWardrobePicture);
    script.Do([] {
        EXPECT_EQ(Worn(3), "");
        EXPECT_FALSE(Tower().Model()->IsDressed());
        EXPECT_FALSE(Tower().Wardrobe()->View().GetDrawerButton(2)->IsDisabled());
        EXPECT_FALSE(Tower().Wardrobe()->View().GetDrawerButton(4)->IsDisabled());
    });
    LeaveByTheMirror();
    Play();
}

// On a dress the colours and patterns are grey and a click on one is refused with the voice;
// the special effects keep their pictures, are taken without a word against them and go on the
// dress, which the model keeps wearing.
TEST_F(TowerPlay, OnADressTheSpecialEffectsAreTakenAndWornAndTheColoursAndPatternsRefused)
{
    // The voices asked for while the tower is up, by their keys before the princess code.
    static std::vector<std::string> asked;
    asked.clear();
    static auto refusals = [] {
        return std::count_if(asked.begin(), asked.end(), [](const std::string& name) {
            return name == "STOW_??NOMODIFD_VOF" || name == "STOW_??NOMODIFA_VOF";
        });
    };
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    script.Do([] {
        CCmnCtrlDelayVO* voices = CCmnCtrlDelayVO::Instance();
        voices->nameFilter = [inner = voices->nameFilter](std::string& name) {
            asked.push_back(name);
            if (inner)
                inner(name);
        };
    });
    ClickAt(kDrawer[3]);
    ClickAt(kWardrobePicture);
    ClickAt(kModelTop);
    std::string dressColour, dressTexture;
    script.Do([&] {
        ASSERT_EQ(Worn(3), "D1");
        ASSERT_TRUE(Tower().Model()->IsDressed());
        dressColour = WornColour(3);
        dressTexture = WornTexture(3);
        // Only the special effects show their own pictures; every other swatch its grey one.
        std::vector<std::string> usable;
        for (const SwatchRecord& r : Tower().Shelves()->Model().GetSwatches())
            if (r.button->GetStateCanvas(kLxButtonUp) == r.up)
                usable.push_back(r.button->GetElementName());
        std::sort(usable.begin(), usable.end());
        EXPECT_EQ(usable, (std::vector<std::string>{"STOW_SEF1_THB", "STOW_SEF2_THB"}));
        asked.clear();
    });
    // The first swatch of the colours, the patterns and the special patterns: refused, nothing
    // taken, and the dress as it was after a click on it.
    for (int32_t shelf : {0, 1, 2}) {
        ClickAt(kShelf[shelf]);
        ClickAt(kSwatch[0]);
        ClickAt(kModelTop);
        script.Do([&, shelf] {
            EXPECT_FALSE(Tower().Shelves()->Model().IsStuck()) << "shelf " << shelf;
            EXPECT_EQ(std::count(asked.begin(), asked.end(), "STOW_??NOMODIFD_VOF"), 1) << "shelf " << shelf;
            EXPECT_EQ(WornColour(3), dressColour) << "shelf " << shelf;
            EXPECT_EQ(WornTexture(3), dressTexture) << "shelf " << shelf;
            asked.clear();
        });
    }
    // Each effect in turn, taken and dropped on the dress.
    struct Effect {
        int32_t swatch;
        const char* name;
        const char* ref;
    };
    ClickAt(kShelf[3]);
    for (const Effect& e : {Effect{0, "STOW_SEF1_THB", "F1"}, Effect{1, "STOW_SEF2_THB", "F2"}}) {
        ClickAt(kSwatch[e.swatch]);
        script.Do([e] {
            const LxButton* stuck = Tower().Shelves()->Model().GetStuckSwatch();
            ASSERT_NE(stuck, nullptr) << e.name;
            EXPECT_EQ(stuck->GetElementName(), e.name);
        });
        ClickAt(kModelTop);
        script.Do([e] {
            EXPECT_EQ(Worn(kDolEffect), e.ref);
            EXPECT_EQ(Worn(3), "D1") << e.name;
            EXPECT_TRUE(Tower().Model()->IsDressed()) << e.name;
            EXPECT_EQ(refusals(), 0) << e.name;
        });
    }
    LeaveByTheMirror();
    Play();
}

// Counts the clicks without element that reach a controller's listeners.
struct NoElementClicks : PexaListener {
    int32_t count = 0;
    void ListenToMessage(PexaMessageID id, void* data) override { count += id == LxMsgClick && !data; }
};

// A click on a swatch is first told to the whole tower as a click on nothing: the wardrobe lets
// go of the picture it holds to the pointer, and every other controller hears it too.
TEST_F(TowerPlay, ASwatchClickLetsGoOfTheWardrobePictureAndTellsEveryController)
{
    static NoElementClicks seen;
    seen.count = 0;
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    script.Do([] {
        Tower().Model()->AddListener(&seen);
        Tower().Shelves()->AddListener(&seen);
    });
    ClickAt(kShelf[0]);
    ClickAt(kWardrobePicture);
    script.Do([] {
        EXPECT_TRUE(Tower().Wardrobe()->View().IsStuck());
        // The picture on the pointer is a copy of the wardrobe's, of its own class.
        LxSprite* copy = Tower().Wardrobe()->View().GetPointerPicture();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(LxImage));
        EXPECT_EQ(copy->GetElementName(), Tower().Wardrobe()->View().GetItemPicture()->GetElementName());
    });
    ClickAt(kSwatch[2]);
    script.Do([] {
        EXPECT_FALSE(Tower().Wardrobe()->View().IsStuck());
        EXPECT_TRUE(Tower().Shelves()->Model().IsStuck());
        EXPECT_EQ(seen.count, 2) << "the model's and the shelves' controllers";
        Tower().Model()->RemoveListener(&seen);
        Tower().Shelves()->RemoveListener(&seen);
    });
    LeaveByTheMirror();
    Play();
}

// The tower's ambience is the princess's, played from the game's own sound list (the one the
// other screens' ambiences are in, open for the whole run), not from the tower's files.
TEST_F(TowerPlay, TheAmbienceIsThePrincesssFromTheGamesOwnSoundList)
{
    SeedPlayer(1);
    LxSoundEngine::ForgetMissingSounds();
    StartAt("Tower");
    EnterTower();
    script.Do([] {
        LxPXTDatabase* list = LxCApplication::GetInstance()->GetResourceDatabases();
        auto* ambience = static_cast<PexaSound*>(list->FindByName(kPexaSoundClassID, "STOW_VRSTOW_AMB", -1));
        ASSERT_NE(ambience, nullptr) << "the game's own sound list has no STOW_VRSTOW_AMB";
        LxSoundEngine* sound = LxSoundEngine::GetCurrent();
        bool playing = false;
        for (int32_t channel : sound->GetGroup(kLxSoundAmbience))
            playing = playing || sound->GetHeldSound(channel) == ambience;
        ambience->UnlockObject();
        EXPECT_TRUE(playing) << "the ambience channels hold another sound";
        const std::vector<std::string> missing = LxSoundEngine::MissingSounds();
        EXPECT_EQ(std::count(missing.begin(), missing.end(), "STOW_VRSTOW_AMB"), 0);
    });
    LeaveByTheMirror();
    Play();
}

// The thumbnails of the dresses a parent installs or the sewing room downloads are drawn at the
// size of the wardrobe's own dress thumbnails, so that the drawer shows them in the same place.
TEST_F(TowerPlay, PackageAndShopDressThumbnailsHaveTheSizeOfTheWardrobesOwn)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    ClickAt(kDrawer[3]);
    script.Do([] {
        LxImage* own = Tower().Wardrobe()->View().GetItemPicture();
        ASSERT_TRUE(own && own->GetCanvas());
        const std::pair<uint32_t, uint32_t> size{uint32_t(own->GetCanvas()->GetWidth()),
                                                 uint32_t(own->GetCanvas()->GetHeight())};
        int32_t seen = 0;
        for (const char* folder : {"DressPackage", "DressShop"})
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TRN2_GAME_DATA) / folder)) {
                const std::string name = entry.path().filename().string();
                if (!name.ends_with("_thumb.png"))
                    continue;
                // The picture's size, from the PNG header.
                unsigned char header[24] = {};
                std::ifstream(entry.path(), std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
                auto word = [&](int at) { return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 | uint32_t(header[at + 2]) << 8 | header[at + 3]; };
                EXPECT_EQ(std::make_pair(word(16), word(20)), size) << folder << "/" << name;
                ++seen;
            }
        EXPECT_EQ(seen, 5) << "two package dresses and three of the shop";
    });
    LeaveByTheMirror();
    Play();
}

TEST_F(TowerPlay, ButtonsComeBackWhenTheirVoiceIsDropped)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    // The voice the picture button waits for is dropped from the queue before it plays (as
    // opening the book does); the button still comes back.
    script.Do([] {
        Tower().Model()->TakePicture();
        CCmnCtrlDelayVO::Instance()->Clear();
        EXPECT_TRUE(Tower().Model()->Model().GetButton(CTowerModViewModel::kSavePicture)->IsDisabled());
    });
    script.WaitUntil("the picture button is back", [] {
        return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSavePicture)->IsDisabled() &&
               !Tower().Model()->IsPictureBusy();
    }, 1000);
    // Saving twice leaves the controller listening to the voice player once.
    script.Do([] { Tower().Model()->SaveOutfit(); });
    script.WaitUntil("the outfit button is back", [] {
        return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSaveOutfit)->IsDisabled();
    });
    script.Do([] {
        const int32_t before = Tower().Model()->CountAttachments();
        Tower().Model()->SaveOutfit();
        EXPECT_EQ(Tower().Model()->CountAttachments(), before);
    });
    LeaveByTheMirror();
    Play();
}

TEST_F(TowerPlay, BackFromThePouchThereIsNoIntroductionAndThePouchCloses)
{
    SeedPlayer(0, "Pouch");
    StartAt("Tower");
    script.WaitForModule("Tower").Do([] {
        EXPECT_EQ(Tower().SequencePlayer(), nullptr);
        EXPECT_FALSE(LxCApplication::GetInstance()->GetMouseEvents()->IsDisabled());
        EXPECT_EQ(Tower().View().GetAnimation(CTowerViewSecretTower::kPouch)->GetSequenceIndex(),
                  CTowerViewSecretTower::kClosing);
    });
    script.WaitUntil("the pouch has closed", [] { return !Tower().View().IsBusy(); });
    script.Do([] {
        EXPECT_EQ(Tower().View().GetAnimation(CTowerViewSecretTower::kPouch)->GetSequenceIndex(),
                  CTowerViewSecretTower::kIdle);
    });
    LeaveByTheMirror();
    Play();
}

TEST_F(TowerPlay, ThePrincessKeyHookLeavesWithTheTower)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    script.Do([] { EXPECT_TRUE(bool(CCmnCtrlDelayVO::Instance()->nameFilter)); });
    script.Click(kPouch.x, kPouch.y);
    script.WaitForModule("Pouch");
    script.Do([] { EXPECT_FALSE(bool(CCmnCtrlDelayVO::Instance()->nameFilter)); });
    script.CloseWindow();
    Play();
    EXPECT_EQ(ModulesRun(), (std::vector<std::string>{"Tower", "Pouch"}));
}

TEST_F(TowerPlay, TheLongIntroductionIsHeardOnceAndPausesForTheWardrobeShelvesAndArrows)
{
    SeedPlayer();
    StartAt("Tower");
    script.WaitForModule("Tower").Do([] {
        int32_t count = 0;
        const char* const* list = Tower().IntroList(count);
        EXPECT_EQ(count, 6);
        EXPECT_STREQ(list[0], "STOW_??NOITEM1_VOF");
        EXPECT_EQ(CCmnCtrlDelayVO::Instance()->GetCurrentName().rfind("STOW_NY", 0), 0u);
        EXPECT_TRUE(LxCApplication::GetInstance()->GetMouseEvents()->IsDisabled());
    });
    // After the wardrobe voice the list waits for the pixie over the wardrobe.
    script.WaitUntil("the wardrobe's pixie flies", [] {
        LxAnimation* pixie = Tower().View().FindAnimation("GLOB_BIGPIXIE1_ANI");
        return pixie && pixie->GetHideCounter() == 0;
    }, 30000);
    script.Do([] { EXPECT_FALSE(Tower().SequencePlayer()->IsPlaying()); });
    script.WaitUntil("the introduction is over", [] { return !Tower().SequencePlayer(); }, 90000);
    script.Do([] {
        EXPECT_EQ(Tower().IntroVoicesLeft(), 0);
        EXPECT_FALSE(TowerIntroPending(0));
        EXPECT_FALSE(LxCApplication::GetInstance()->GetMouseEvents()->IsDisabled());
        int32_t count = 0;
        EXPECT_STREQ(Tower().IntroList(count)[0], "STOW_??NOITEM2_VOF");  // the next visit's
        EXPECT_EQ(count, 1);
    });
    LeaveByTheMirror();
    Play();
    TowerIntroPending(0) = true;  // as at the start of the program, for the other tests
}

}  // namespace

// After a save the saved-outfit drawer's button flashes for ten seconds. A drawer chosen while
// it flashes, at either phase of the flash, is the one lit when the flash is over: the skirts,
// or the saved outfits chosen again.
TEST_F(TowerPlay, TheDrawerChosenDuringTheSavedFlashIsTheOneLitAfterIt)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    auto lit = [] {
        std::string s;
        for (int32_t d = 0; d < 8; ++d)
            s += Tower().Wardrobe()->View().GetDrawerButton(d)->IsChecked() ? char('0' + d) : '-';
        return s;
    };
    struct Case {
        uint32_t afterSaveMs;
        bool backToSaved;
    };
    const Case cases[] = {{0, true}, {250, true}, {500, true}, {750, true}, {0, false}, {250, false}, {500, false}, {750, false}};
    std::vector<std::string> seen, wanted;
    for (const Case& c : cases) {
        script.WaitUntil("the save button is back", [] {
            return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSaveOutfit)->IsDisabled();
        }, 20000);
        ClickAt(kSaveOutfit).Wait(c.afterSaveMs);
        ClickAt(kDrawer[0]).MoveTo(300, 400).Wait(250);
        if (c.backToSaved)
            ClickAt(kDrawer[7]).MoveTo(300, 400);
        script.Wait(11000).Do([&] { seen.push_back(lit()); });
        wanted.push_back(c.backToSaved ? "-------7" : "0-------");
    }
    LeaveByTheMirror();
    Play();
    EXPECT_EQ(seen, wanted);
}

// The same, caught at a known toggle of the flash: a save made from another drawer opens the
// saved outfits with their button lit, and the skirts chosen while the flash shows it lit (an
// even toggle) or unlit (an odd one) are the drawer lit when it is over.
TEST_F(TowerPlay, TheSavedFlashBegunLitEndsUnlitWhenAnotherDrawerIsChosenAtEitherToggle)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    static auto savedFlash = []() -> CCmnCtrlFlashButtons* {
        for (CCmnCtrlFlashButtons* f : CCmnCtrlFlashButtons::Flashers())
            if (f->GetButtons().contains(Tower().Wardrobe()->View().GetDrawerButton(7)))
                return f;
        return nullptr;
    };
    auto lit = [] {
        std::string s;
        for (int32_t d = 0; d < 8; ++d)
            s += Tower().Wardrobe()->View().GetDrawerButton(d)->IsChecked() ? char('0' + d) : '-';
        return s;
    };
    auto saveFromTheSkirts = [] {
        Tower().Wardrobe()->Model().SelectCategory(0);
        Tower().Model()->SaveOutfit();
    };
    // The first save opens the saved-outfit drawer, whose button is closed until then.
    script.Do(saveFromTheSkirts);
    std::vector<std::string> seen;
    for (int32_t toggle : {2, 4, 3}) {
        script.WaitUntil("the save button is back", [] {
            return !Tower().Model()->Model().GetButton(CTowerModViewModel::kSaveOutfit)->IsDisabled();
        }, 20000);
        script.Do([&] {
            saveFromTheSkirts();
            EXPECT_EQ(Tower().Wardrobe()->Model().fCurrent, 7);
            ASSERT_NE(savedFlash(), nullptr);
            EXPECT_EQ(savedFlash()->GetToggles(), 0);
            EXPECT_EQ(lit(), "-------7") << "the flash begins lit";
        });
        // The skirts chosen in the same pass as the flash is seen at that toggle.
        script.WaitUntil("the flash is at its toggle", [toggle] {
            CCmnCtrlFlashButtons* flash = savedFlash();
            if (!flash || flash->GetToggles() < toggle)
                return false;
            EXPECT_EQ(flash->GetToggles(), toggle);
            Tower().Wardrobe()->Model().SelectCategory(0);
            return true;
        });
        script.WaitUntil("the flash is over", [] { return !savedFlash(); }, 12000).Do([&] { seen.push_back(lit()); });
    }
    LeaveByTheMirror();
    Play();
    EXPECT_EQ(seen, (std::vector<std::string>{"0-------", "0-------", "0-------"}));
}

// The saved-outfit drawer chosen before anything is saved shows its take-off picture with
// nothing to leaf through. A save with that drawer open shows the new outfit there at once and
// gives the arrows back, the way to the take-off picture; and while the drawer's button
// flashes for the save, each drawer clicked, the saved one among them, opens.
TEST_F(TowerPlay, AnOutfitSavedWithItsDrawerOpenIsShownAndBrowsedThere)
{
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    auto arrows = [] {
        const CTowerViewEnchantedWardrobe& view = Tower().Wardrobe()->View();
        return !view.GetLeftButton()->IsDisabled() && !view.GetRightButton()->IsDisabled();
    };
    ClickAt(kDrawer[7]).MoveTo(300, 400);
    script.Do([&] {
        EXPECT_EQ(Tower().Wardrobe()->Model().fCurrent, 7);
        EXPECT_FALSE(Tower().Wardrobe()->Model().GetCurrentItem()) << "the take-off picture";
        EXPECT_FALSE(arrows()) << "nothing to leaf through";
    });
    ClickAt(kSaveOutfit).MoveTo(300, 400);
    script.Do([&] {
        EXPECT_EQ(Tower().Wardrobe()->Model().fCurrent, 7);
        LxAutoPtr<const CTowerItem> item = Tower().Wardrobe()->Model().GetCurrentItem();
        EXPECT_TRUE(item && item->fOutfit != 0) << "the new outfit is shown";
        EXPECT_TRUE(arrows()) << "the arrows lead to the take-off picture";
    });
    ClickAt(kWardrobeLeft).MoveTo(300, 400);
    script.Do([] { EXPECT_FALSE(Tower().Wardrobe()->Model().GetCurrentItem()) << "left of the outfit"; });
    // The flash lasts ten seconds: a click on a drawer at any time of it is taken.
    std::vector<int32_t> opened, clicked;
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t drawer = i % 2 == 0 ? 0 : 7;
        script.Wait(330);
        ClickAt(kDrawer[drawer]).MoveTo(300, 400);
        script.Do([&opened] { opened.push_back(Tower().Wardrobe()->Model().fCurrent); });
        clicked.push_back(drawer);
    }
    LeaveByTheMirror();
    Play();
    EXPECT_EQ(opened, clicked);
}
