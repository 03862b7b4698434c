// The mirror module on its sample data: a first visit led step by step to a confirmed and saved
// look, the greetings and buttons of each kind of visit, where the return button leads, and
// the faults of the screen's data and of saving.
#include "MirrorFixture.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/hub/mirror/CMirror.h"
#include "game/hub/mirror/CMirrorBtn.h"
#include "game/hub/mirror/CMirrorDlg.h"
#include "game/hub/mirror/CMirrorPrincessTalk.h"
#include "game/hub/mirror/CMirrorSubDlg.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>

using namespace mirror_test;

namespace {

// Plays the mirror screen through clicks, pointer rests, key presses and timed passes, then reads
// the outcome from the dialog, the voice channel, the model's layers and the game database. A test
// seeds the signed-in user first, because the greeting, the enabled buttons and the return target
// follow from that user's row and the session, and only then builds the mirror. Deleting the
// mirror stores the look, so the database is read after the reset. The three factories build
// nothing: their addresses are compared with the application's next and transition modules.
LxModule* GardenModule() { return nullptr; }
LxModule* TowerModule() { return nullptr; }
LxModule* TransitionModule() { return nullptr; }

class MirrorScreen : public MirrorTest {
protected:
    // The names tie the session's PrevModule text to a factory: a user who came from "Tower" is
    // expected to leave to &TowerModule.
    void SetUp() override
    {
        MirrorTest::SetUp();
        app->RegisterModule(&GardenModule, "Garden");
        app->RegisterModule(&TowerModule, "Tower");
        app->RegisterModule(&TransitionModule, "Transition");
    }
    // The mirror goes first because its end writes to the game database, and the base then stops
    // the database kit, clears drive G: and removes the folder.
    void TearDown() override
    {
        mirror.reset();
        MirrorTest::TearDown();
    }
    // The assignment builds the new mirror before it deletes an old one, so a loop must reset the
    // mirror at the end of each case. Otherwise the old mirror would save its look over the user
    // just seeded for the new one.
    void Open()
    {
        mirror = std::make_unique<CMirror>();
        dlg = mirror->GetDialog();
        Pass();
    }
    LxButton* Button(const std::string& name) const { return dlg->FindButton(name); }
    // The kind is 0 for the body panel, 1 for hair and 2 for eyes.
    LxButton* PanelButton(int32_t kind, const std::string& name) const { return dlg->Panel(kind)->FindButton(name); }
    // The result of Find is dereferenced unchecked, so the name must be one of the dialog's
    // registered buttons.
    MirrorButtonEntry& Entry(const std::string& name) const { return *dlg->Buttons().Find(Button(name)); }
    // The button's own state and the dialog's entry for it must agree; either one alone makes the
    // button count as not enabled.
    bool Enabled(const std::string& name) const { return !Button(name)->IsDisabled() && Entry(name).enabled; }
    // Whether the voice channel plays that sound of the mirror's files.
    bool Plays(const std::string& name) { return PlaysVoice(*mirror, name); }
    // Whether the pixie leaves any pixel of the screen covered: shown with a picture that
    // has at least one pixel that is not fully transparent.
    bool PixieCovers() const
    {
        // A hidden pixie counts as covering nothing, whatever her canvas holds.
        LxAnimation* pixie = dlg->GetPixie();
        PexaCanvas* canvas = pixie->IsVisible() ? pixie->GetCanvas() : nullptr;
        if (!canvas)
            return false;
        // The pixels are read between Lock and Unlock, and the answer is kept in a local so that
        // the canvas is unlocked on every path from here.
        canvas->Lock(kPexaLockRead);
        bool covers = false;
        const uint8_t* pixels = canvas->GetPixels();
        // The fourth byte of each pixel is its alpha: for pixel 3 that is byte 15. The loop ends
        // at the first pixel that is not fully transparent, and does not run at all without
        // pixels.
        for (int32_t i = 0; pixels && i < canvas->GetWidth() * canvas->GetHeight() && !covers; ++i)
            covers = pixels[i * 4 + 3] != 0;
        canvas->Unlock();
        return covers;
    }
    // The model's layer holds the bare shape, such as "B3", while the user's row stores "B3,S" for
    // the same body.
    std::string BodyRef() { return dlg->GetModel()->Engine().Layer(kDolBody).Ref; }

    std::unique_ptr<CMirror> mirror;
    CMirrorDlg* dlg = nullptr;
};

TEST_F(MirrorScreen, ANewUserIsLedStepByStepToAConfirmedLookThatIsSaved)
{
    // Princess 1 puts VR into the names of the voices below, and the empty look makes the body
    // shape the first step.
    SeedUser(1, {}, false, "ChoosePrincess");
    Open();
    EXPECT_TRUE(Plays("CHWK_VRBODYSHAPE_VOF"));
    EXPECT_TRUE(Enabled("CHWK_BODYSHAPE"));
    EXPECT_TRUE(Entry("CHWK_BODYSHAPE").flashing);
    for (const char* name : {"CHWK_HAIRSTYLE", "CHWK_EYESHAPE", "CHWK_IMPORTPICT", "CHWK_GEMSTONE", "GLOB_DRAGONFLY"})
        EXPECT_FALSE(Enabled(name)) << name;
    // A hide counter other than zero means hidden, so no panel is open before a category button is
    // clicked.
    for (int32_t kind = 0; kind < 3; ++kind)
        EXPECT_NE(dlg->Panel(kind)->GetHideCounter(), 0) << kind;

    Click(Button("CHWK_BODYSHAPE"));
    EXPECT_EQ(dlg->Panel(0)->GetHideCounter(), 0);
    EXPECT_NE(dlg->Panel(1)->GetHideCounter(), 0);
    // The colours wait for a shape.
    Click(PanelButton(0, "CHWK_BODYSWATCH1"));
    // The swatch clicked before a shape was chosen must leave no trace on the body layer.
    EXPECT_EQ(dlg->GetModel()->Engine().Layer(kDolBody).Colour, "");
    Click(PanelButton(0, "CHWK_BSHAPEICON3"));
    EXPECT_EQ(BodyRef(), "B3");
    EXPECT_TRUE(Plays("CHWK_VRSKINTONE_VOF"));
    EXPECT_TRUE(PanelButton(0, "CHWK_BSHAPEICON3")->IsChecked());
    Click(PanelButton(0, "CHWK_BODYSWATCH4"));
    // The swatch number is the third digit of the colour: body swatch 4 gives 1940, hair swatch 3
    // gives 2030 below.
    EXPECT_EQ(dlg->GetModel()->Engine().Layer(kDolBody).Colour, "1940");
    EXPECT_TRUE(Plays("CHWK_VRHAIRSTYLE_VOF"));
    EXPECT_TRUE(Enabled("CHWK_HAIRSTYLE"));
    EXPECT_TRUE(Entry("CHWK_HAIRSTYLE").flashing);
    EXPECT_FALSE(Entry("CHWK_BODYSHAPE").flashing);
    // A second shape is taken, but its step voice is not spoken again.
    Click(PanelButton(0, "CHWK_BSHAPEICON1"));
    // Only the shape changes here. The colour 1940 picked for B3 stays, as the stored "B1,S/1940"
    // at the end confirms.
    EXPECT_EQ(BodyRef(), "B1");
    EXPECT_TRUE(PanelButton(0, "CHWK_BSHAPEICON1")->IsChecked());
    EXPECT_FALSE(PanelButton(0, "CHWK_BSHAPEICON3")->IsChecked());
    EXPECT_FALSE(Plays("CHWK_VRSKINTONE_VOF"));

    Click(Button("CHWK_HAIRSTYLE"));
    EXPECT_NE(dlg->Panel(0)->GetHideCounter(), 0);
    Click(PanelButton(1, "CHWK_HSTYLEICON2"));
    Click(PanelButton(1, "CHWK_HAIRSWATCH3"));
    EXPECT_TRUE(Plays("CHWK_VREYESHAPE_VOF"));
    EXPECT_TRUE(Enabled("CHWK_EYESHAPE"));
    // Hair alone does not open the photo or the gemstone; both wait until the eyes have a shape
    // and a colour.
    EXPECT_FALSE(Enabled("CHWK_IMPORTPICT"));
    EXPECT_FALSE(Enabled("CHWK_GEMSTONE"));

    Click(Button("CHWK_EYESHAPE"));
    Click(PanelButton(2, "CHWK_ESHAPEICON4"));
    EXPECT_TRUE(Plays("CHWK_VREYECOLOR_VOF"));
    Click(PanelButton(2, "CHWK_EYESWATCH2"));
    EXPECT_TRUE(Plays("CHWK_VRREALPRINC_VOF"));
    EXPECT_TRUE(Enabled("CHWK_GEMSTONE"));
    EXPECT_TRUE(Enabled("CHWK_IMPORTPICT"));
    EXPECT_TRUE(Entry("CHWK_GEMSTONE").flashing);
    EXPECT_TRUE(dlg->IsReminderOn());
    EXPECT_FALSE(Enabled("GLOB_DRAGONFLY"));

    // The reminder speaks the last line again after 15 s of waiting.
    Passes(6, 1000);
    // The line has to be over after 6 s, so that hearing it again at 16 s proves a repeat and not
    // the first playing.
    EXPECT_FALSE(Plays("CHWK_VRREALPRINC_VOF"));
    Passes(10, 1000);
    EXPECT_TRUE(Plays("CHWK_VRREALPRINC_VOF"));

    // This click confirms the look. It ends the reminder, disables the gemstone itself and opens
    // the way out, which has been closed until now.
    Click(Button("CHWK_GEMSTONE"));
    EXPECT_TRUE(dlg->IsGenerated());
    EXPECT_FALSE(dlg->IsReminderOn());
    EXPECT_TRUE(Plays("CHWK_VRCONGRA_VOF"));
    // The pixie, which ran through her sequence unseen while the look was made, starts it
    // again from its first frame.
    const PexaAnimSequence* pixieSequence = dlg->GetPixie()->GetDescription()->GetSequence(0);
    EXPECT_TRUE(dlg->GetPixie()->IsVisible());
    EXPECT_FALSE(dlg->GetPixie()->IsPaused());
    EXPECT_EQ(dlg->GetPixie()->GetCurrentFrame(), pixieSequence->frames.front());
    EXPECT_TRUE(PixieCovers());
    EXPECT_FALSE(Enabled("CHWK_GEMSTONE"));
    EXPECT_TRUE(Enabled("GLOB_DRAGONFLY"));
    // The pixie flies off: once her sequence has played, nothing of her stays over the model.
    Passes(30, 100);
    // Thirty passes of 100 ms give her 3 s, enough to reach the end of her sequence and pause
    // there. The picture she stops on must be fully transparent.
    EXPECT_TRUE(dlg->GetPixie()->IsPaused());
    EXPECT_FALSE(PixieCovers());

    Click(Button("GLOB_DRAGONFLY"));
    // The click only notes the action; the module quits in a later pass. The next module is
    // therefore checked after the wait.
    EXPECT_EQ(dlg->GetPendingAction(), CMirrorDlg::kLeave);
    EXPECT_FALSE(mirror->IsQuitting());  // the click sound plays first
    ASSERT_TRUE(PassUntil([&] { return mirror->IsQuitting(); }));
    EXPECT_EQ(app->GetNextModule(), &GardenModule);
    EXPECT_EQ(app->GetTransitionModule(), &TransitionModule);

    // The look is written as the mirror is deleted, so the row must not be read before this.
    mirror.reset();
    const UserRecord user = StoredUser();
    EXPECT_TRUE(user.Generated);
    // The second shape with the first colour, hair icon 2 with swatch 3, and eye icon 4 with
    // swatch 2 are what the clicks above add up to.
    EXPECT_EQ(user.Look[kLookBody].Ref + "/" + user.Look[kLookBody].Colour, "B1,S/1940");
    EXPECT_EQ(user.Look[kLookHair].Ref + "/" + user.Look[kLookHair].Colour, "H2/2030");
    EXPECT_EQ(user.Look[kLookEyes].Ref + "/" + user.Look[kLookEyes].Colour, "E4/2200");
    // The picture's name is the user's id followed by P, here for user 3; the e-mail copy adds
    // "_Email" to it.
    EXPECT_EQ(user.RefImage, "3P");
    LxPXTDatabase shared;
    shared.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 1, kLxPXTBudget);
    for (const char* name : {"3P", "3P_Email"}) {
        PexaDBObject* picture = shared.FindByName(kPexaCanvasClassID, name, 0);
        EXPECT_NE(picture, nullptr) << name;
        // A picture that was found is held for the caller and must be unlocked before the list
        // closes.
        if (picture)
            picture->Unlock();
    }
}

TEST_F(MirrorScreen, EachKindOfVisitGreetsAndOpensItsButtons)
{
    struct Case {
        const char* what;
        Look look;
        bool generated;
        const char* greeting;
        bool gemstone;   // enabled and flashing
        bool returning;  // the return button is enabled
        bool open;       // hair, eyes and photo are enabled
    };
    // The last case shows that the greeting and the buttons follow different rules. Missing eyes
    // bring back the first-step greeting, yet a look once confirmed keeps the hair, eyes, photo
    // and return buttons open.
    const Case cases[] = {
        {"a new user", {}, false, "CHWK_KSBODYSHAPE_VOF", false, false, false},
        {"a look left before the gemstone", kComplete, false, "CHWK_KSREALPRINC_VOF", true, false, true},
        {"a confirmed look", kComplete, true, "CHWK_KSMODIFY_VOF", false, true, true},
        {"a confirmed look that lost its eyes", {"B3,S", "1930", "H4", "2040", "", "", ""}, true, "CHWK_KSBODYSHAPE_VOF", false,
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeedUser(2, c.look, c.generated, "Garden");
        Open();
        EXPECT_TRUE(Plays(c.greeting));
        EXPECT_EQ(Enabled("CHWK_GEMSTONE"), c.gemstone);
        EXPECT_EQ(Entry("CHWK_GEMSTONE").flashing, c.gemstone);
        EXPECT_EQ(Enabled("GLOB_DRAGONFLY"), c.returning);
        for (const char* name : {"CHWK_HAIRSTYLE", "CHWK_EYESHAPE", "CHWK_IMPORTPICT"})
            EXPECT_EQ(Enabled(name), c.open) << name;
        // Flashing depends on the body alone, so the look without eyes greets with the body shape
        // line but does not flash its button.
        EXPECT_EQ(Entry("CHWK_BODYSHAPE").flashing, c.look.body.empty());
        // The user's own choices show checked, and the frame is the princess's.
        EXPECT_EQ(PanelButton(0, "CHWK_BSHAPEICON3")->IsChecked(), !c.look.body.empty());
        EXPECT_EQ(PanelButton(1, "CHWK_HAIRSWATCH4")->IsChecked(), !c.look.body.empty());
        EXPECT_NE(dlg->FindImage("Frame"), nullptr);
        // Princess 2 has her frame at this x.
        EXPECT_EQ(dlg->FindImage("Frame")->GetPosition().x, -291.0f);
        mirror.reset();
    }
}

TEST_F(MirrorScreen, TheReturnButtonLeadsWhereTheMirrorWasEnteredFrom)
{
    struct Case {
        const char* previous;
        LxModuleFactory target;
        const char* button;
        const char* hoverVoice;
        const char* clickSound;
    };
    // Only "Tower" changes the button and the target. "Garden" differs from the rest in its hover
    // voice alone, and an empty or unknown name is handled like a visit from the sign-in.
    const Case cases[] = {
        {"SignIn", &GardenModule, "GLOB_DRAGONFLY", "CHWK_NYSTOWER_VOF", "GLOB_DRAGONFLY_SFX"},
        {"ChoosePrincess", &GardenModule, "GLOB_DRAGONFLY", "CHWK_NYSTOWER_VOF", "GLOB_DRAGONFLY_SFX"},
        {"Garden", &GardenModule, "GLOB_DRAGONFLY", "GLOB_NYDRAGON_VOF", "GLOB_DRAGONFLY_SFX"},
        {"Tower", &TowerModule, "CHWK_STOWER", "CHWK_NYSTOWER_VOF", "GLOB_STOWER_SFX"},
        {"", &GardenModule, "GLOB_DRAGONFLY", "CHWK_NYSTOWER_VOF", "GLOB_DRAGONFLY_SFX"},
        {"NoSuchScreen", &GardenModule, "GLOB_DRAGONFLY", "CHWK_NYSTOWER_VOF", "GLOB_DRAGONFLY_SFX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        SeedUser(0, kComplete, true, c.previous);
        // Without this, the target left by the case before could satisfy the check of the next
        // module.
        app->GoToModule("");
        Open();
        LxButton* back = Button(c.button);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(dlg->GetReturnButtonName(), c.button);
        EXPECT_EQ(dlg->Buttons().Find(back)->cue.hoverVoice, c.hoverVoice);
        EXPECT_EQ(dlg->Buttons().Find(back)->cue.clickSound, c.clickSound);
        Click(back);
        ASSERT_TRUE(PassUntil([&] { return mirror->IsQuitting(); }));
        EXPECT_EQ(app->GetNextModule(), c.target);
        mirror.reset();
    }
}

TEST_F(MirrorScreen, AButtonNoChoiceBelongsToLeavesTheLookAsItWas)
{
    // The choice behind a button is found by its RefThumb, so renaming that value leaves icon 2 on
    // the screen with no row behind it.
    Sql(kGame, "UPDATE T_DolRef SET RefThumb = 'SOMETHING_ELSE' WHERE RefThumb = 'CHWK_BSHAPEICON2'");
    SeedUser(0, kComplete, true, "Garden");
    Open();
    Click(Button("CHWK_BODYSHAPE"));
    Click(PanelButton(0, "CHWK_BSHAPEICON2"));
    EXPECT_EQ(BodyRef(), "B3");
    // An icon that still has its row must work afterwards, which shows that the click without a
    // match did not block the panel.
    Click(PanelButton(0, "CHWK_BSHAPEICON5"));
    EXPECT_EQ(BodyRef(), "B5");
}

TEST_F(MirrorScreen, RestingOnACategoryButtonSpeaksItsHintOncePerRest)
{
    SeedUser(0, kComplete, true, "Garden");
    Open();
    TypeKey(SDLK_SPACE);  // the greeting is cut short
    const auto [x, y] = Centre(Button("CHWK_HAIRSTYLE"));
    MoveTo(x, y);
    // The hint comes somewhere between 95 and 105 passes of rest, so the test brackets the moment
    // instead of fixing it.
    Passes(95);
    EXPECT_FALSE(Plays("CHWK_NYHSTYLEBTN_VOF"));
    Passes(10);
    EXPECT_TRUE(Plays("CHWK_NYHSTYLEBTN_VOF"));
    // Space silences her; resting on longer does not speak again.
    TypeKey(SDLK_SPACE);
    EXPECT_FALSE(Plays("CHWK_NYHSTYLEBTN_VOF"));
    // This is longer than a full rest, so a counter that started again after the silence would be
    // caught.
    Passes(150);
    EXPECT_FALSE(Plays("CHWK_NYHSTYLEBTN_VOF"));
    // Off and on again: another rest speaks again.
    MoveTo(0, 230);
    MoveTo(x, y);
    Passes(105);
    EXPECT_TRUE(Plays("CHWK_NYHSTYLEBTN_VOF"));
}

TEST_F(MirrorScreen, AScreenWithoutARequiredButtonIsReportedByName)
{
    for (const char* name : {"CHWK_GEMSTONE", "GLOB_DRAGONFLY"}) {
        SCOPED_TRACE(name);
        SeedUser(0, kComplete, true, "Garden");
        const char* screens = "Data/PrincessMirror/PrincessMirrorGI.vdb";
        // The deletion of the case before is still in the folder's copy. Without a fresh file the
        // second case would fail on the gemstone instead of the dragonfly.
        fs::copy_file(BuiltData() / screens, folder / screens, fs::copy_options::overwrite_existing);
        Sql("G:\\Data\\PrincessMirror\\PrincessMirrorGI.vdb", "DELETE FROM Sprites WHERE ElementName = ?", {VdbValue(std::string(name))});
        try {
            // The error must come from the constructor, so merely declaring the mirror is the
            // whole step.
            CMirror broken;
            ADD_FAILURE() << "no error";
        } catch (const PexaError& e) {
            EXPECT_NE(e.message.find(name), std::string::npos) << e.message;
        }
        // A constructor that throws does not run its own destructor, so the world is reset before
        // the next mirror is built in it.
        app->ResetWorld();
    }
}

TEST_F(MirrorScreen, ASaveThatFailsWhenTheMirrorEndsIsShownNotThrown)
{
    SeedUser(0, kComplete, true, "Garden");
    Open();
    // The table is dropped only after opening, when the user has been read, so that the save at
    // the end is the part that fails.
    Sql(kGame, "DROP TABLE T_Users");
    // An error leaving the destructor would end the program, so the mirror has to turn it into a
    // message box. The fixture cleared the recorded boxes, hence exactly one is expected.
    EXPECT_NO_THROW(mirror.reset());
    const auto calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].text.find("could not be saved"), std::string::npos) << calls[0].text;
}

TEST_F(MirrorScreen, APrincessOutsideTheThreeIsTakenAsTheNearest)
{
    // Ids are held to the range 0 to 2: -1 becomes 0 with the NY voices, and 7 becomes 2 with the
    // KS voices. The sign-in stores -1 for a child who has not chosen yet.
    const std::pair<int32_t, const char*> cases[] = {{-1, "NY"}, {7, "KS"}};
    for (const auto& [id, code] : cases) {
        SCOPED_TRACE(id);
        SeedUser(id, kComplete, true, "Garden");
        Open();
        EXPECT_EQ(dlg->GetPrincess(), id < 0 ? 0 : 2);
        EXPECT_TRUE(Plays(std::string("CHWK_") + code + "MODIFY_VOF"));
        EXPECT_NE(dlg->FindImage("Bkg")->GetCanvas(), nullptr);
        mirror.reset();
    }
}

TEST_F(MirrorScreen, LeavingTheGameInTheMiddleKeepsTheLookMadeSoFarUnconfirmed)
{
    SeedUser(0, {}, false, "SignIn");
    Open();
    Click(Button("CHWK_BODYSHAPE"));
    Click(PanelButton(0, "CHWK_BSHAPEICON6"));
    Click(PanelButton(0, "CHWK_BODYSWATCH2"));
    mirror.reset();  // as the module loop deletes it when the window is closed
    const UserRecord user = StoredUser();
    // Ending early keeps the choices and also names the picture, but the look must not count as
    // confirmed.
    EXPECT_FALSE(user.Generated);
    EXPECT_EQ(user.Look[kLookBody].Ref + "/" + user.Look[kLookBody].Colour, "B6,S/1920");
    EXPECT_EQ(user.Look[kLookHair].Ref, "");
    EXPECT_EQ(user.RefImage, "3P");
}

}  // namespace

// Children draw in list order: the background first, then the model, the frame over the
// model, and every button over the frame.
TEST_F(MirrorScreen, TheBackgroundModelFrameAndButtonsDrawInThatOrder)
{
    SeedUser(1, kComplete, true, "Garden");
    Open();
    // Copied into a vector so that a child's index can be taken as its drawing position.
    std::vector<const PexaElement*> order(dlg->GetChildren().begin(), dlg->GetChildren().end());
    auto at = [&](const PexaElement* e) {
        // An element that is not in the list gets the list's size as its position.
        return std::find(order.begin(), order.end(), e) - order.begin();
    };
    const auto bkg = at(dlg->FindImage("Bkg"));
    const auto model = at(dlg->GetModel());
    const auto frame = at(dlg->FindImage("Frame"));
    // Bounding the background and the frame is enough: the model has to lie between them, so it is
    // in the list too.
    ASSERT_LT(bkg, ptrdiff_t(order.size()));
    ASSERT_LT(frame, ptrdiff_t(order.size()));
    EXPECT_LT(bkg, model);
    EXPECT_LT(model, frame);
    for (const char* name : {"CHWK_BODYSHAPE", "CHWK_HAIRSTYLE", "CHWK_EYESHAPE", "CHWK_IMPORTPICT", "CHWK_GEMSTONE",
                             "GLOB_DRAGONFLY"})
        EXPECT_LT(frame, at(Button(name))) << name;
}
