// The face-photo screen opened from the mirror on the sample faces: the faces imported once,
// the opening voice and the blinking remove button, the arrows, and the three ways out; an
// empty face list; a window switch while the screen is open.
#include "MirrorFixture.h"

#include "LxToolsII/Sources/LxImage.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/dress/CTrn2DolSprite.h"
#include "game/hub/mirror/CFaceMapping.h"
#include "game/hub/mirror/CFaceMappingDlg.h"
#include "game/hub/mirror/CMirror.h"
#include "game/hub/mirror/CMirrorDlg.h"

#include <SDL2/SDL_keycode.h>

using namespace mirror_test;

namespace {

class FaceMapping : public MirrorTest {
protected:
    void TearDown() override
    {
        mirror.reset();
        MirrorTest::TearDown();
    }
    // A returning user with a confirmed look (or, unconfirmed, one still making it) opens the
    // face-photo screen.
    void OpenFaces(bool generated = true)
    {
        SeedUser(0, kComplete, generated, "Garden");
        mirror = std::make_unique<CMirror>();
        dlg = mirror->GetDialog();
        Pass();
        Click(dlg->FindButton("CHWK_IMPORTPICT"));
        ASSERT_TRUE(PassUntil([&] { return dlg->GetFaceMapping() != nullptr; }));
        faces = dlg->GetFaceMapping()->GetDialog();
        Pass();  // the opening pass
    }
    bool Plays(const std::string& name) { return PlaysVoice(*mirror, name); }
    void ClickFace(int32_t which) { Click(faces->GetButton(which)); }
    // Space cuts the opening voice; the buttons work from the next pass.
    void SkipOpening()
    {
        TypeKey(SDLK_SPACE);
        Pass();
        ASSERT_FALSE(faces->IsInputLocked());
    }
    std::string ShownThumb()
    {
        for (const FaceRecord& face : faces->GetFaces()) {
            auto* canvas = mirror->Resources().FindByName(kPexaCanvasClassID, face.ExportThumbail, 0);
            const bool shown = canvas && faces->GetThumb()->GetCanvas() == canvas;
            if (canvas)
                canvas->Unlock();
            if (shown)
                return face.ExportThumbail;
        }
        return "";
    }
    // Passes until the mirror has closed the screen.
    void WaitClosed() { ASSERT_TRUE(PassUntil([&] { return dlg->GetFaceMapping() == nullptr; })); }

    std::unique_ptr<CMirror> mirror;
    CMirrorDlg* dlg = nullptr;
    CFaceMappingDlg* faces = nullptr;
};

TEST_F(FaceMapping, TheFacesAreImportedOnceAndTheOpeningVoiceHoldsTheButtons)
{
    OpenFaces();
    ASSERT_EQ(faces->GetFaces().size(), 2u);
    EXPECT_EQ(faces->GetFaces()[0].IDFace, 2);  // highest Indexed first
    EXPECT_EQ(ShownThumb(), "face2_thumb");
    for (const FaceRecord& face : faces->GetFaces())
        for (const std::string* name : {&face.Export9Front, &face.Export9Left, &face.Export9Right, &face.Export6Front,
                                        &face.ExportThumbail}) {
            PexaDBObject* picture = mirror->Resources().FindByName(kPexaCanvasClassID, *name, 0);
            EXPECT_NE(picture, nullptr) << *name;
            if (picture)
                picture->Unlock();
        }
    {
        CTrn2Database db(kGame, kLxFullPath);
        std::vector<FaceRecord> stored;
        db.GetFaces(stored);
        for (const FaceRecord& face : stored)
            EXPECT_TRUE(face.Imported) << face.IDFace;
    }
    // Two faces: the selection voice, the remove button blinking, the buttons locked.
    EXPECT_TRUE(Plays("CHWK_LGSELFACE_VOF"));
    EXPECT_TRUE(faces->IsInputLocked());
    EXPECT_TRUE(faces->IsFlashing());
    for (int32_t which = CFaceMappingDlg::kRight; which <= CFaceMappingDlg::kSelect; ++which)
        EXPECT_TRUE(faces->GetButton(which)->GetFlags() & kPexaCanvasElementNoPick) << which;
    // The mirror's own main buttons are out of reach meanwhile.
    EXPECT_TRUE(dlg->FindButton("CHWK_GEMSTONE")->GetFlags() & kPexaCanvasElementNoPick);
    ClickFace(CFaceMappingDlg::kRight);
    EXPECT_EQ(faces->GetIndex(), 0);
    // The remove button changes 13 times, 500 ms apart (the first at once), and is unchecked
    // 6.5 s after the opening.
    LxButton* remove = faces->GetButton(CFaceMappingDlg::kRemove);
    int changes = 1;
    bool last = remove->IsChecked();
    for (int i = 0; i < 6300 / 20 - 3; ++i) {
        Pass();
        if (remove->IsChecked() != last) {
            ++changes;
            last = remove->IsChecked();
        }
    }
    EXPECT_EQ(changes, 13);
    Passes(20);
    EXPECT_FALSE(remove->IsChecked());
    EXPECT_FALSE(remove->IsToggle());
    EXPECT_FALSE(faces->IsFlashing());

    // Faces imported once are not read again.
    mirror.reset();
    fs::remove_all(folder / "Data" / "UserFaces");
    OpenFaces();
    EXPECT_EQ(faces->GetFaces().size(), 2u);
    EXPECT_EQ(ShownThumb(), "face2_thumb");
}

TEST_F(FaceMapping, TheArrowsGoRoundAndTheChosenFaceGoesOnTheModel)
{
    OpenFaces();
    SkipOpening();
    ClickFace(CFaceMappingDlg::kRight);
    EXPECT_EQ(faces->GetIndex(), 1);
    EXPECT_EQ(ShownThumb(), "face1_thumb");
    ClickFace(CFaceMappingDlg::kRight);
    EXPECT_EQ(faces->GetIndex(), 0);
    ClickFace(CFaceMappingDlg::kLeft);
    EXPECT_EQ(faces->GetIndex(), 1);
    ClickFace(CFaceMappingDlg::kSelect);
    WaitClosed();
    EXPECT_EQ(StoredUser().Look[kLookFace].Ref, "1");
    CTrn2DolEngine& engine = dlg->GetModel()->Engine();
    EXPECT_EQ(engine.Layer(kDolFace).Ref + "/" + engine.Layer(kDolFace).Colour, "1/x");
    EXPECT_EQ(dlg->FindButton("CHWK_GEMSTONE")->GetFlags(), 0u);
    // The face is drawn: the model shows the face's own front picture.
    engine.BuildAllKeys(kDolLook, kDolFront);
    EXPECT_EQ(engine.Layer(kDolFace).key, "head_D_x_S_1_x_1_1");

    // Removing the face empties the face layer; back changes nothing.
    Click(dlg->FindButton("CHWK_IMPORTPICT"));
    ASSERT_TRUE(PassUntil([&] { return dlg->GetFaceMapping() != nullptr; }));
    faces = dlg->GetFaceMapping()->GetDialog();
    Pass();
    SkipOpening();
    ClickFace(CFaceMappingDlg::kRemove);
    WaitClosed();
    EXPECT_EQ(StoredUser().Look[kLookFace].Ref, "");
    EXPECT_EQ(dlg->GetModel()->Engine().Layer(kDolFace).Ref, "");
    Click(dlg->FindButton("CHWK_IMPORTPICT"));
    ASSERT_TRUE(PassUntil([&] { return dlg->GetFaceMapping() != nullptr; }));
    faces = dlg->GetFaceMapping()->GetDialog();
    Pass();
    SkipOpening();
    ClickFace(CFaceMappingDlg::kBack);
    WaitClosed();
    EXPECT_EQ(StoredUser().Look[kLookFace].Ref, "");
    EXPECT_EQ(StoredUser().Look[kLookBody].Ref, "B3,S");
}

// The chosen face is on the model as soon as the screen closes, whether the look is still
// being made (the bare look) or already confirmed: the model's draw list holds its picture.
TEST_F(FaceMapping, TheChosenFaceIsDrawnAtOnceBeforeAndAfterTheLookIsConfirmed)
{
    for (bool generated : {false, true}) {
        SCOPED_TRACE(generated ? "confirmed look" : "look being made");
        OpenFaces(generated);
        SkipOpening();
        ClickFace(CFaceMappingDlg::kRight);
        ClickFace(CFaceMappingDlg::kSelect);
        WaitClosed();
        ASSERT_EQ(dlg->IsGenerated(), generated);
        CTrn2DolEngine& engine = dlg->GetModel()->Engine();
        ASSERT_EQ(engine.Layer(kDolFace).Ref, "1");
        // The keys as the mirror's last drawing left them, filtered as a look is drawn.
        DolDrawList list;
        engine.BuildDrawList(engine.Layers(), list, nullptr, kDolLook, nullptr, kDolFront);
        std::string face;
        for (const DolDrawEntry& e : list)
            if (e.layer == kDolFace)
                face = e.key;
        EXPECT_EQ(face, "head_D_x_S_1_x_1_1");
        mirror.reset();
    }
}

TEST_F(FaceMapping, WithoutFacesTheHelpVoicePlaysTheArrowsDoNothingAndSelectRemoves)
{
    Sql(kFaces, "DELETE FROM T_Faces");
    OpenFaces();
    SeedUser(0, {"B3,S", "1930", "H4", "2040", "E2", "2300", "2"}, true, "Garden");
    EXPECT_TRUE(faces->GetFaces().empty());
    EXPECT_TRUE(Plays("CHWK_LGREFHELPFILE_VOF"));
    EXPECT_FALSE(faces->IsFlashing());
    SkipOpening();
    ClickFace(CFaceMappingDlg::kRight);
    ClickFace(CFaceMappingDlg::kLeft);
    EXPECT_EQ(faces->GetIndex(), 0);
    EXPECT_EQ(faces->GetThumb()->GetCanvas(), nullptr);
    EXPECT_EQ(StoredUser().Look[kLookFace].Ref, "2");
    ClickFace(CFaceMappingDlg::kSelect);
    WaitClosed();
    EXPECT_EQ(StoredUser().Look[kLookFace].Ref, "");
}

TEST_F(FaceMapping, RestingOnBackSpeaksItsHintUnlessThePointerLeaves)
{
    OpenFaces();
    SkipOpening();
    const auto [x, y] = Centre(faces->GetButton(CFaceMappingDlg::kBack));
    MoveTo(x, y);
    EXPECT_EQ(faces->GetQueuedVoice(), "CHWK_LGPMIRROR1_VOF");
    MoveTo(0, 230);
    Passes(100);
    EXPECT_FALSE(Plays("CHWK_LGPMIRROR1_VOF"));
    MoveTo(x, y);
    Passes(73);
    EXPECT_FALSE(Plays("CHWK_LGPMIRROR1_VOF"));
    Passes(3);
    EXPECT_TRUE(Plays("CHWK_LGPMIRROR1_VOF"));
}

TEST_F(FaceMapping, SwitchingAwayFromTheWindowClosesItWithoutAChange)
{
    OpenFaces();
    SkipOpening();
    ClickFace(CFaceMappingDlg::kRight);
    PexaEvent event;
    event.kind = kPexaEventDeactivate;
    event.window = app->GetWindow();
    mirror->ListenToMessage(PexaMsgWindowEvent, &event);
    EXPECT_EQ(dlg->GetFaceMapping(), nullptr);
    EXPECT_EQ(dlg->FindButton("CHWK_BODYSHAPE")->GetFlags(), 0u);
    EXPECT_EQ(StoredUser().Look[kLookFace].Ref, "");
}

TEST_F(FaceMapping, AScreenWithoutOneOfItsButtonsIsReportedByName)
{
    SeedUser(0, kComplete, true, "Garden");
    Sql("G:\\Data\\Main\\MainGI.vdb", "DELETE FROM Sprites WHERE ElementName = 'CHWK_FMSLECTED'");
    CMirror host;
    try {
        CFaceMapping broken(&host.Resources());
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_NE(e.message.find("CHWK_FMSLECTED"), std::string::npos) << e.message;
    }
}

}  // namespace
