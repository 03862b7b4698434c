// The princess mirror as a child plays it: a new child makes her look step by step (body, hair
// and eyes, a face photo, which the model wears at once), confirms it with the gemstone (the
// pixie flies over the model and away) and flies back with the dragonfly;
// the game database then holds her look, her confirmed flag and her model picture.
#include "tests/play/PlayHarness.h"
#include "tests/play/DrawnSwatch.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/hub/mirror/CFaceMapping.h"
#include "game/hub/mirror/CFaceMappingDlg.h"
#include "game/hub/mirror/CMirror.h"
#include "game/hub/mirror/CMirrorDlg.h"
#include "game/hub/mirror/CMirrorSubDlg.h"

#include <SDL2/SDL_keycode.h>

namespace {

class MirrorPlay : public PlayTest {
protected:
    // The running mirror's screen, or none.
    static CMirrorDlg* Mirror()
    {
        LxCApplication* app = LxCApplication::GetInstance();
        auto* mirror = app && app->GetWindow() ? dynamic_cast<CMirror*>(app->GetWindow()->GetSupervisor()) : nullptr;
        return mirror ? mirror->GetDialog() : nullptr;
    }
    // A choice of a panel: its button, then a breath for the click sound.
    PlayScript& Choose(int x, int y) { return script.Click(x, y).Wait(400); }
    // A colour of a panel chosen the same way, whose swatch, once chosen, keeps the colour the
    // model shows (on many of her pixels) and wears the ring: looked at in the breath's last pass.
    PlayScript& ChooseColour(int x, int y, int32_t panel, const std::string& name, int least)
    {
        return script.Click(x, y).Wait(380).Do([panel, name, least] {
            LxButton* swatch = Mirror()->Panel(panel)->FindButton(name);
            ASSERT_TRUE(swatch && swatch->IsChecked()) << name;
            const User32Test::Frame frame = User32Test::ShownFrame(PlayScript::Hwnd());
            const Drawn at = DrawnAt(*swatch);
            const uint32_t colour = FrameRgb(frame, at.MiddleX(), at.MiddleY());
            const Drawn model = DrawnAt(*Mirror()->GetModel());
            int shown = 0;
            for (int y = std::max(model.top, 0); y < std::min(model.bottom, 480); ++y)
                for (int x = std::max(model.left, 0); x < std::min(model.right, 640); ++x)
                    shown += FrameRgb(frame, x, y) == colour;
            EXPECT_GE(shown, least) << name << ": the model " << model.Describe() << " shows its colour " << Hex(colour);
            EXPECT_TRUE(DrawnChosen(frame, at, colour)) << name;
        });
    }
};

TEST_F(MirrorPlay, ANewChildMakesHerLookConfirmsItAndTheRowsKeepIt)
{
    ChildSignedIn(Child(5, 0, "SIGN_SNOWGLOBE05"), "ChoosePrincess", true);
    StartAt("Mirror");
    script.WaitForModule("Mirror", 500).Wait(600).CheckFrame("first visit: only the body button");
    // Body: the third shape, the fourth skin tone.
    Choose(108, 100);
    Choose(578, 118);
    ChooseColour(483, 277, 0, "CHWK_BODYSWATCH4", 2000);
    script.CheckFrame("body chosen: the hair button flashes");
    // Hair: the second style, the third colour.
    Choose(108, 150);
    Choose(530, 118);
    ChooseColour(575, 231, 1, "CHWK_HAIRSWATCH3", 500);
    // Eyes: the fourth shape, the second colour.
    Choose(108, 200);
    Choose(482, 168);
    ChooseColour(529, 231, 2, "CHWK_EYESWATCH2", 20);
    script.CheckFrame("eyes chosen: the gemstone flashes");
    // A face photo: the opening voice is cut with space, the second face is taken.
    script.Click(108, 250)
        .WaitUntil("the face photos open", [] { return Mirror() && Mirror()->GetFaceMapping(); }, 2000)
        .Wait(200)
        .CheckFrame("the face photos")
        .Key(SDLK_SPACE)
        .Wait(100)
        .Click(475, 225)
        .Wait(300)
        .Click(435, 360)
        .WaitUntil("the face photos close", [] { return Mirror() && !Mirror()->GetFaceMapping(); }, 2000)
        .Wait(200)
        .CheckFrame("back from the face photos: the bare look");
    // The gemstone confirms the look; the dragonfly flies back.
    script.Click(108, 320)
        .Wait(250)
        .CheckFrame("confirmed: the pixie")
        .Do([] { EXPECT_TRUE(Mirror()->IsGenerated()); })
        .Wait(2000)
        .CheckFrame("the pixie has flown off")
        .Click(65, 446)
        .WaitForModuleToEnd("Mirror", 3000);
    if (IsBuilt("Garden"))
        script.WaitForModule("Garden", 5000).CloseWindow();
    Play();

    // The garden is next, through the fade; while the garden is not built the game ends there.
    ASSERT_FALSE(ModulesRun().empty());
    EXPECT_EQ(ModulesRun()[0], "Mirror");
    if (IsBuilt("Garden")) {
        ASSERT_GE(ModulesRun().size(), 3u);
        EXPECT_EQ(ModulesRun()[1], "Transition");
        EXPECT_EQ(ModulesRun()[2], "Garden");
    } else {
        EXPECT_EQ(ModulesRun().size(), 1u);
    }
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([](CTrn2Database& db) {
        UserRecord user;
        ASSERT_TRUE(db.GetCurrentUser(user));
        EXPECT_TRUE(user.Generated);
        EXPECT_EQ(user.Look[kLookBody].Ref + " " + user.Look[kLookBody].Colour, "B3,S 1940");
        EXPECT_EQ(user.Look[kLookHair].Ref + " " + user.Look[kLookHair].Colour, "H2 2030");
        EXPECT_EQ(user.Look[kLookEyes].Ref + " " + user.Look[kLookEyes].Colour, "E4 2200");
        EXPECT_EQ(user.Look[kLookFace].Ref, "1");
        EXPECT_EQ(user.RefImage, "5P");
        std::vector<FaceRecord> faces;
        db.GetFaces(faces);
        for (const FaceRecord& face : faces)
            EXPECT_TRUE(face.Imported) << face.IDFace;
    });
}

}  // namespace
