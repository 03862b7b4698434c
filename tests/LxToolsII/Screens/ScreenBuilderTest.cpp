// The screen builder over a screen database and resource databases made here: which rows make
// which elements, how they look, where their pictures come from, and what a damaged or
// hostile database does.
#include "tests/support/LxScreenData.h"
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxAnimationFrame.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "LxToolsII/Sources/LxDlgAlert.h"
#include "LxToolsII/Sources/LxSurfaceElement.h"
#include "LxToolsII/Sources/LxDlgCallback.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxFont.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxTexte.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/World/Anim/PexaAnimDef.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// Checks the screen builder against databases made afresh for each test. SetUp lets Describe fill
// a screen database, adds two resource databases in a temporary folder mapped as drive D, opens
// them all and points the builder at them. A test then builds a screen into a dialog, or calls one
// Setup function on a lone element, and reads the result back; later tests also draw the screen,
// click it and open alerts. Elements hold locks on pictures from the resource databases, so
// TearDown drops the elements before it closes the databases.
class ScreenBuilder : public LxScreenHarness {
protected:
    // The kit is started once for the whole suite, before the first database is opened, and
    // stopped after the last test; files and databases are per test.
    static void SetUpTestSuite() { LxVDKDatabase::StartKit(); }
    static void TearDownTestSuite() { LxVDKDatabase::StopKit(); }

    void SetUp() override
    {
        LxScreenHarness::SetUp();
        // The mapping has to come before the first D: path below, since that is what leads those
        // paths into the temporary folder.
        Kernel32Test::SetDriveRoot('D', folder.Path());
        folder.Write("Data/Test/.keep");
        {
            // The inner block ends the writer's life before the same file is opened for reading
            // further down.
            LxScreenData data("D:\\Data\\Test\\TestGI.vdb");
            Describe(data);
        }
        // Each picture is given as width, height and colour. No two colours in the two files are
        // alike, so one pixel of a drawn frame tells which picture is there.
        LxScreenData::MakeResources("D:\\Data\\Test\\TestGI.pxt",
                                    {{"PIC_RED", {40, 30, 0xF80000}},
                                     {"BTN_UP", {32, 32, 0x00F800}},
                                     {"BTN_DOWN", {32, 32, 0x0000F8}},
                                     {"FRAME_A", {10, 10, 0xF8F800}},
                                     {"FRAME_B", {12, 12, 0x00F8F8}}});
        // ONLY_HERE and SND_CLICK are in this second file alone, which is what lets the tests tell
        // a search of one entry from a search of both.
        LxScreenData::MakeResources("D:\\Data\\Test\\TestSFX.pxt", {{"ONLY_HERE", {8, 8, 0xF800F8}}},
                                    {{"SND_CLICK", std::vector<int16_t>(2205, 100)}});
        screens = std::make_unique<LxVDKDatabase>("D:\\Data\\Test\\TestGI.vdb", kLxFullPath);
        // Open returns the index of the new entry. The tests pass these numbers, 0 and 1, as the
        // builder's last argument, and -1 to search both, so the order of the two calls matters.
        ASSERT_EQ(list.Open("D:\\Data\\Test\\TestGI.pxt", kLxFullPath, true, false, 1, kLxPXTBudget), 0);
        ASSERT_EQ(list.Open("D:\\Data\\Test\\TestSFX.pxt", kLxFullPath, true, false, 1, kLxPXTBudget), 1);
        // The builder gets plain pointers here; the fixture keeps ownership of the database and
        // the list, and both must live as long as the builder is used.
        builder.SetScreenDatabase(screens.get());
        builder.SetResourceList(&list);
    }
    void TearDown() override
    {
        // The order matters: the dialog and whatever alerts are left in the world release their
        // picture locks first, then the resource databases close, then the screen database, and
        // the drive mapping goes last.
        dialog.reset();
        app->ResetWorld();
        list.CloseAll(true);
        screens.reset();
        LxScreenHarness::TearDown();
        Kernel32Test::ClearDriveRoots();
    }

    // The screens every case reads.
    virtual void Describe(LxScreenData& d)
    {
        // The arguments after the screen are kind, element name, message number, x, y and PosZ.
        // The kinds used are 0 image, 1 animation, 2 button, 3 movie and 4 text.
        const uint32_t test = d.AddScreen("TEST_SCREEN");
        d.AddSprite(test, 0, "PIC_RED", 7001, -200, 100, 10);
        d.AddSprite(test, 2, "BTN_PLAY", 7002, 0, -100, 5);
        d.AddSprite(test, 1, "ANIM_WAVE", 7003, 100, 50, 0);
        // Kind 5 lies just past the known kinds, so this row must leave no element behind.
        d.AddSprite(test, 5, "SKIPPED_KIND", 7004, 0, 0, 0);
        // The name is in neither resource database, so the picture lookup fails while the row
        // itself is well formed.
        d.AddSprite(test, 0, "NO_SUCH_PICTURE", 7005, 0, 0, 0);
        d.AddSprite(test, 2, "BTN_UP_ONLY", 7006, 150, -150, 0);
        d.AddSprite(test, 0, "ONLY_HERE", 7007, 0, 0, 0);
        const uint32_t other = d.AddScreen("OTHER");
        d.AddSprite(other, 0, "BTN_UP", 1, 0, 0, 0);
        // Three rows, with kinds just above, well above and below the known range 0 to 4: the
        // screen exists but yields no elements.
        const uint32_t odd = d.AddScreen("ODD_KINDS");
        d.AddSprite(odd, 5, "A", 1, 0, 0, 0);
        d.AddSprite(odd, 9, "B", 1, 0, 0, 0);
        d.AddSprite(odd, -1, "C", 1, 0, 0, 0);
        d.AddScreen("EMPTY");
        const uint32_t alert = d.AddScreen("ALERT");
        d.AddSprite(alert, 0, "PIC_RED", 0, -100, -100, 1);
        // This row is what sets ALERT apart from NO_CLOSE below, which has the same picture and
        // nothing that closes the alert.
        d.AddSprite(alert, 2, "GLOB_CANCEL", 2, 50, 50, 1);
        d.AddButton("GLOB_CANCEL", "BTN_UP");
        const uint32_t media = d.AddScreen("MEDIA");
        d.AddSprite(media, 3, "MOV_INTRO", 7010, -320, -240, 2);
        d.AddSprite(media, 4, "TXT_NAME", 7011, -100, 20, 3);
        // No movie description is added for this name, so the row makes an element whose set-up
        // fails.
        d.AddSprite(media, 3, "MOV_MISSING", 7012, 0, 0, 0);
        d.AddMovie("MOV_INTRO", "Data\\Test\\intro.mov", 30, 30);
        // Three hundred characters are more than the 255 that the builder keeps; TXT_LONG does the
        // same for the text and the font name.
        d.AddMovie("MOV_LONG", std::string(300, 'p'), 80, 0);
        d.AddTexte("TXT_NAME", 200, 24, "Type your name", "Arial", true);
        d.AddTexte("TXT_LONG", 50, 10, std::string(300, 't'), std::string(300, 'f'), false);
        const uint32_t noClose = d.AddScreen("NO_CLOSE");
        d.AddSprite(noClose, 0, "PIC_RED", 0, -100, -100, 1);
        // The pictures are given in the order up, down, roll-over, disabled. The empty roll-over
        // and the unknown disabled picture are two different cases: the first falls back on the up
        // picture, the second leaves the state without one.
        d.AddButton("BTN_PLAY", "BTN_UP", "BTN_DOWN", "", "NO_SUCH_PICTURE");
        d.AddButton("BTN_UP_ONLY", "BTN_UP");
        // This is the first animation added; the damaged-database test relies on that when it
        // inserts a frame row for animation 1 by hand.
        const uint32_t wave = d.AddAnimation("ANIM_WAVE", false);
        // Rows out of Frame order: the row order places the frames.
        d.AddFrame(wave, {0, 9, "FRAME_A", 0, 0, 10, false, "SND_CLICK", "first"});
        // Offsets 3 and -4, delay 0 and the pause flag are all set on this frame so that one row
        // covers the less common columns.
        d.AddFrame(wave, {0, 1, "FRAME_B", 3, -4, 0, true, "", ""});
        // Sequence 2 follows sequence 0 directly, which leaves a gap at 1 that the builder has to
        // fill with an empty sequence. The label "far" lets a later test find this row again.
        d.AddFrame(wave, {2, 0, "FRAME_A", 0, 0, 25, false, "", "far"});
        d.AddAnimation("ANIM_NO_FRAMES", true);
    }

    // Declared first and therefore destroyed last, after the databases whose files are in it.
    TempFolder folder;
    std::unique_ptr<LxVDKDatabase> screens;
    LxPXTDatabase list;
    LxDBInterface builder;
    std::unique_ptr<LxDlgUnknown> dialog = std::make_unique<LxDlgUnknown>();
};

// Runs the function and turns its outcome into text to compare: the message of a PexaError, its
// Text() if the message is empty, or "no error". An exception of another type is not caught and
// fails the test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const PexaError& e) {
        return e.message.empty() ? std::string(e.Text()) : e.message;
    }
    return "no error";
}

}  // namespace

TEST_F(ScreenBuilder, BuildsOneElementPerRowOfTheKindsItKnows)
{
    ASSERT_TRUE(builder.BuildScreen(dialog.get(), "TEST_SCREEN", -1));
    EXPECT_EQ(dialog->GetElementName(), "TEST_SCREEN");
    std::vector<std::string> names;
    for (PexaElement* e : dialog->GetChildren())
        names.push_back(dynamic_cast<LxSprite*>(e)->GetElementName());
    // Seven rows give six names, because the row of kind 5 drops out and the row with the unknown
    // picture still makes an element.
    EXPECT_EQ(names, (std::vector<std::string>{"PIC_RED", "BTN_PLAY", "ANIM_WAVE", LxSprite::kUnnamed, "BTN_UP_ONLY",
                                               "ONLY_HERE"}))
        << "rows in RecID order; kind 5 makes nothing; a failed set-up keeps the default name";

    LxImage* image = dialog->FindImage("PIC_RED");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetElementKind(), kLxElementImage);
    EXPECT_EQ(image->GetMessageNumber(), 7001);
    EXPECT_FLOAT_EQ(image->GetPosition().x, -200.0f);
    EXPECT_FLOAT_EQ(image->GetPosition().y, 100.0f);
    EXPECT_FLOAT_EQ(image->GetPosition().z, -10.0f) << "PosZ 10 gives z -10";
    EXPECT_EQ(image->GetFlags() & 0x300u, 0x300u);
    EXPECT_EQ(image->GetBlendSource(), 6);
    EXPECT_EQ(image->GetBlendDestination(), 7);
    EXPECT_EQ(image->GetHorizontalAlignment(), kPexaAlignStart);
    EXPECT_EQ(image->GetVerticalAlignment(), kPexaAlignStart);
    EXPECT_FLOAT_EQ(image->GetWidth(), 40.0f);
    EXPECT_FLOAT_EQ(image->GetHeight(), 30.0f);

    // The failed element can be looked up by the default name because it is the one child of this
    // screen that kept it.
    auto* missing = dynamic_cast<LxImage*>(dialog->FindChild(LxSprite::kUnnamed));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetCanvas(), nullptr) << "shows nothing";
    EXPECT_EQ(missing->GetMessageNumber(), 7005) << "but is placed and numbered";

    LxAnimation* anim = dialog->FindAnimation("ANIM_WAVE");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->GetFlags() & 0x300u, 0u) << "an animation gets no flag bits";
    EXPECT_EQ(anim->GetBlendSource(), 6);
}

TEST_F(ScreenBuilder, ScreensWithoutARowOrWithoutKnownKinds)
{
    // A name set beforehand shows that a failed build leaves the dialog as it was, rather than
    // renaming it and then giving up.
    dialog->SetElementName("UNTOUCHED");
    EXPECT_FALSE(builder.BuildScreen(dialog.get(), "NO_SUCH_SCREEN", -1));
    EXPECT_FALSE(builder.BuildScreen(dialog.get(), "", -1));
    EXPECT_EQ(dialog->GetElementName(), "UNTOUCHED");
    EXPECT_EQ(dialog->CountChildren(), 0);
    // Success depends on finding the screen's row and not on making elements: ODD_KINDS and EMPTY
    // both return true with no children, and the dialog still takes the name.
    EXPECT_TRUE(builder.BuildScreen(dialog.get(), "ODD_KINDS", -1));
    EXPECT_EQ(dialog->GetElementName(), "ODD_KINDS");
    EXPECT_EQ(dialog->CountChildren(), 0);
    EXPECT_TRUE(builder.BuildScreen(dialog.get(), "EMPTY", -1));
    EXPECT_EQ(dialog->CountChildren(), 0);
}

TEST_F(ScreenBuilder, NamesReachTheDatabaseOnlyAsValues)
{
    // Spliced into the query, each of these would select a screen.
    const char* hostile[] = {"ScreenName", "'x' OR 1=1", "x OR 1=1", "TEST_SCREEN OR 1=1", "\"TEST_SCREEN\"",
                             "TEST_SCREEN; DROP TABLE Sprites", "test_screen"};
    // The last name differs from TEST_SCREEN in case alone, so the loop also fixes that screen
    // names are matched with regard to case.
    for (const char* name : hostile) {
        EXPECT_FALSE(builder.BuildScreen(dialog.get(), name, -1)) << name;
        EXPECT_EQ(dialog->CountChildren(), 0) << name;
    }
    LxButton button;
    // ElementName is the name of the column that is searched. Put into the query as bare text it
    // would compare the column with itself and match every row; as a value it matches none.
    EXPECT_FALSE(builder.SetupButton(&button, "ElementName", -1));
    LxAnimation anim;
    EXPECT_FALSE(builder.SetupAnimation(&anim, "ElementName", -1));
    // A full build reads Sprites again, so it would fail if the DROP TABLE in one of the names had
    // been run.
    EXPECT_TRUE(builder.BuildScreen(dialog.get(), "TEST_SCREEN", -1)) << "the tables are all still there";
}

TEST_F(ScreenBuilder, ButtonStatesFallBackOnTheUpPicture)
{
    ASSERT_TRUE(builder.BuildScreen(dialog.get(), "TEST_SCREEN", -1));
    LxButton* play = dialog->FindButton("BTN_PLAY");
    ASSERT_NE(play, nullptr);
    // Kept for the rest of the test: this pointer is what the other states and the second button
    // are compared with.
    PexaCanvas* up = play->GetStateCanvas(kLxButtonUp);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(play->GetCanvas(), up);
    EXPECT_NE(play->GetStateCanvas(kLxButtonDown), nullptr);
    EXPECT_NE(play->GetStateCanvas(kLxButtonDown), up);
    EXPECT_EQ(play->GetStateCanvas(kLxButtonRollOver), up) << "an empty column: the up picture";
    EXPECT_EQ(play->GetStateCanvas(kLxButtonDisabled), nullptr) << "a picture that does not exist: none";
    // The disabled state has no picture of its own here, so the button must choose the up picture
    // when it shows that state.
    play->SetDisabled(true);
    EXPECT_EQ(play->GetCanvas(), up) << "which shows the up picture";
    EXPECT_EQ(play->GetFlags() & 0x300u, 0x300u);

    LxButton* only = dialog->FindButton("BTN_UP_ONLY");
    ASSERT_NE(only, nullptr);
    for (int32_t state = 0; state < 4; ++state)
        EXPECT_EQ(only->GetStateCanvas(state), only->GetStateCanvas(kLxButtonUp)) << state;
    EXPECT_EQ(only->GetStateCanvas(kLxButtonUp), up) << "one picture, loaded once, shared";
    // Held by: BTN_PLAY's up and roll-over states and its shown picture, BTN_UP_ONLY's four
    // states and its shown picture. No lookup lock is left over.
    EXPECT_EQ(up->PexaDBObject::GetLockCount(), 3 + 5);
    // Destroying the dialog gives back all eight locks. The canvas can still be asked afterwards
    // because the resource list is open until TearDown.
    dialog.reset();
    EXPECT_EQ(up->PexaDBObject::GetLockCount(), 0);
}

TEST_F(ScreenBuilder, AnimationFramesFromTheirRows)
{
    // Index 0 limits pictures to the first file, yet the sound of the first frame is in the
    // second; this sets up the check of GetSound below.
    ASSERT_TRUE(builder.BuildScreen(dialog.get(), "TEST_SCREEN", 0));
    LxAnimation* anim = dialog->FindAnimation("ANIM_WAVE");
    ASSERT_NE(anim, nullptr);
    EXPECT_FALSE(anim->IsLooping());
    EXPECT_TRUE(anim->IsTimeBased());
    const PexaAnimDef* def = anim->GetAnimDef();
    ASSERT_NE(def, nullptr);
    // The count is the highest Sequence in the rows plus one: 2 + 1 = 3.
    ASSERT_EQ(def->GetSequenceCount(), 3) << "sequences 0 to 2, sequence 1 empty";
    const auto& first = def->FindSequence(0)->frames;
    ASSERT_EQ(first.size(), 2u);
    auto* a = static_cast<LxAnimationFrame*>(first.front());
    auto* b = static_cast<LxAnimationFrame*>(first.back());
    // Delay counts in steps of 10 ms, so 10 becomes 100 ms here and 25 becomes 250 ms for the
    // frame in sequence 2.
    EXPECT_FLOAT_EQ(a->GetDuration(), 100.0f) << "Delay 10: 100 ms";
    EXPECT_FLOAT_EQ(b->GetDuration(), 0.0f) << "Delay 0: the frame holds";
    EXPECT_EQ(a->GetCanvas()->GetWidth(), 10) << "FRAME_A came first by row order, though its Frame is 9";
    EXPECT_NE(a->GetSound(), nullptr) << "sounds are searched in every entry, whatever the index";
    EXPECT_EQ(a->GetLabel(), "first");
    EXPECT_TRUE(b->IsPause());
    EXPECT_FLOAT_EQ(b->GetOffsetX(), 3.0f);
    EXPECT_FLOAT_EQ(b->GetOffsetY(), -4.0f);
    EXPECT_FLOAT_EQ(static_cast<LxAnimationFrame*>(def->FindSequence(2)->frames.front())->GetDuration(), 250.0f);

    // One element serves both failures, an animation without frames and a name without a row;
    // after both it must still have no definition.
    LxAnimation none;
    EXPECT_FALSE(builder.SetupAnimation(&none, "ANIM_NO_FRAMES", -1));
    EXPECT_FALSE(builder.SetupAnimation(&none, "NO_SUCH_ANIMATION", -1));
    EXPECT_EQ(none.GetAnimDef(), nullptr);
}

TEST_F(ScreenBuilder, TheEntryIndexChoosesWherePicturesComeFrom)
{
    ASSERT_TRUE(builder.BuildScreen(dialog.get(), "TEST_SCREEN", 0));
    // Taken by position, as the last row of the screen, because an element whose picture was not
    // found does not carry its row's name.
    auto* onlyInEntry1 = dynamic_cast<LxImage*>(dialog->GetChildren().back());
    EXPECT_EQ(onlyInEntry1->GetCanvas(), nullptr) << "entry 0 alone does not hold ONLY_HERE";
    // Local dialogs are gone at the end of the test, so their picture locks are released before
    // TearDown closes the list.
    LxDlgUnknown all;
    ASSERT_TRUE(builder.BuildScreen(&all, "TEST_SCREEN", -1));
    EXPECT_NE(all.FindImage("ONLY_HERE"), nullptr);
    LxDlgUnknown second;
    ASSERT_TRUE(builder.BuildScreen(&second, "TEST_SCREEN", 1));
    EXPECT_EQ(second.FindImage("PIC_RED"), nullptr);
    EXPECT_NE(second.FindImage("ONLY_HERE"), nullptr);
}

TEST_F(ScreenBuilder, ADamagedScreenDatabaseFailsWithAPexaError)
{
    // Statements go through the connection that the builder itself reads from, so each change is
    // seen by the next build. The steps build on one another and cannot be reordered.
    VdbDatabase& raw = *screens;
    raw.Execute("ALTER TABLE Sprites RENAME COLUMN PosZ TO Depth");
    EXPECT_EQ(ErrorOf([&] { builder.BuildScreen(dialog.get(), "TEST_SCREEN", -1); }),
              "DBERROR : Field not found: PosZ.\n");
    // The column gets its name back, otherwise the next build would stop at Sprites and not reach
    // the button table.
    raw.Execute("ALTER TABLE Sprites RENAME COLUMN Depth TO PosZ");
    // The column type is changed by copying the table into a new one and renaming that. The
    // columns stand in the same order as before, since SELECT * fills them by position.
    raw.Execute("CREATE TABLE Buttons2 (RecID INTEGER PRIMARY KEY, ElementName TEXT, UpImage INT32, DwnImage TEXT, "
                "RllImage TEXT, DisImage TEXT)");
    raw.Execute("INSERT INTO Buttons2 SELECT * FROM Buttons");
    raw.Execute("DROP TABLE Buttons");
    raw.Execute("ALTER TABLE Buttons2 RENAME TO Buttons");
    EXPECT_EQ(ErrorOf([&] { builder.BuildScreen(dialog.get(), "TEST_SCREEN", -1); }),
              "DBERROR : Data types are different for field UpImage.\n");
    // A bad column after a good picture column: the picture is not left locked.
    raw.Execute("DROP TABLE Buttons");
    // Now the wrong type is on the last picture column, so the error comes after the up and down
    // pictures have already been looked up.
    raw.Execute("CREATE TABLE Buttons (RecID INTEGER PRIMARY KEY, ElementName TEXT, UpImage TEXT, DwnImage TEXT, "
                "RllImage TEXT, DisImage INT32)");
    raw.Execute("INSERT INTO Buttons (ElementName, UpImage, DwnImage, RllImage, DisImage) "
                "VALUES ('BTN_PLAY', 'BTN_UP', 'BTN_DOWN', '', 0)");
    {
        // The button lives in its own block so that its own locks are gone before the count is
        // taken below.
        LxButton button;
        EXPECT_EQ(ErrorOf([&] { builder.SetupButton(&button, "BTN_PLAY", -1); }),
                  "DBERROR : Data types are different for field DisImage.\n");
    }
    // GetCanvas hands back a locked canvas. A count of 1 therefore means that the failed set-up
    // left nothing behind, and the Unlock below balances this call.
    PexaCanvas* up = builder.GetCanvas("BTN_UP", -1);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->PexaDBObject::GetLockCount(), 1) << "only this lookup's lock";
    up->PexaDBObject::Unlock();
    raw.Execute("DROP TABLE AnimDescriptions");
    EXPECT_NE(ErrorOf([&] {
                  LxAnimation anim;
                  builder.SetupAnimation(&anim, "ANIM_WAVE", -1);
              }).find("no such table: AnimDescriptions"),
              std::string::npos)
        << "a missing table is a PexaError too";
    // The table is made again with the same columns, so that the one remaining fault is the
    // sequence number in the row inserted next.
    raw.Execute("CREATE TABLE AnimDescriptions (RecID INTEGER PRIMARY KEY, IDAnimation INT32, Sequence INT32, "
                "Frame INT32, ImgRef TEXT, OffSetX INT32, OffSetY INT32, Delay INT32, Pause BOOLEAN, "
                "SoundName TEXT, Label TEXT)");
    // IDAnimation 1 is ANIM_WAVE. Making room for sequences 0 to 2000000000 would exhaust memory,
    // so the number must be refused before anything is allocated for it.
    raw.Execute("INSERT INTO AnimDescriptions (IDAnimation, Sequence, Frame, ImgRef, OffSetX, OffSetY, Delay, "
                "Pause, SoundName, Label) VALUES (1, 2000000000, 0, '', 0, 0, 0, 0, '', '')");
    EXPECT_NE(ErrorOf([&] {
                  LxAnimation anim;
                  builder.SetupAnimation(&anim, "ANIM_WAVE", -1);
              }).find("Sequence out of range"),
              std::string::npos)
        << "a sequence number no screen has is refused, not made room for";
}

// The last frame of ANIM_WAVE moved to the sequence number of each case: the numbers below the
// limit make room up to them, the limit itself and negative numbers are refused.
TEST_F(ScreenBuilder, SequenceNumbersRunFromZeroToBelowTheLimit)
{
    struct Case {
        int32_t sequence;
        bool accepted;
    };
    // The cases sit on both sides of each bound: the last number allowed, the limit itself, one
    // past it, and the first negative number.
    const Case cases[] = {
        {LxDBInterface::kMaxSequences - 1, true},
        {LxDBInterface::kMaxSequences, false},
        {LxDBInterface::kMaxSequences + 1, false},
        {-1, false},
    };
    VdbDatabase& raw = *screens;
    for (const Case& c : cases) {
        // Each case overwrites the same row, picked by its label, so a case does not depend on
        // what the one before it stored.
        raw.Execute("UPDATE AnimDescriptions SET Sequence = ? WHERE Label = 'far'", {int64_t{c.sequence}});
        LxAnimation anim;
        if (c.accepted) {
            // ErrorOf wraps the accepted case too, so that an unexpected error shows its text in
            // the test output; the inner check covers a plain false.
            ASSERT_EQ(ErrorOf([&] { EXPECT_TRUE(builder.SetupAnimation(&anim, "ANIM_WAVE", -1)); }), "no error")
                << c.sequence;
            ASSERT_NE(anim.GetAnimDef(), nullptr);
            // The sequences between 0 and the chosen number are filled in, hence a count of the
            // number plus one, with the moved frame alone in the last.
            EXPECT_EQ(anim.GetAnimDef()->GetSequenceCount(), c.sequence + 1);
            EXPECT_EQ(anim.GetAnimDef()->FindSequence(c.sequence)->frames.size(), 1u);
        } else {
            EXPECT_NE(ErrorOf([&] { builder.SetupAnimation(&anim, "ANIM_WAVE", -1); }).find("Sequence out of range"),
                      std::string::npos)
                << c.sequence;
        }
    }
}

TEST_F(ScreenBuilder, ABuiltScreenIsDrawnAndClicked)
{
    ASSERT_TRUE(builder.BuildScreen(dialog.get(), "TEST_SCREEN", -1));
    dialog->Attach(app->GetWorld(), app->GetViewport(), nullptr, nullptr);
    // This id is the message number under which the dialog reports to its listeners, as the check
    // for 2001 in the listener shows.
    dialog->SetDialogId(2001);
    struct Log : PexaListener {
        void ListenToMessage(PexaMessageID id, void* data) override
        {
            auto* c = static_cast<LxDlgCallback*>(data);
            // The dialog's message wraps that of the element: messageId 3040 is the click, and the
            // element's own number tells which one was clicked.
            if (id == 2001 && c->messageId == 3040)
                clicked.push_back(c->element->GetMessageNumber());
        }
        std::vector<int32_t> clicked;
    } log;
    dialog->AddListener(&log);
    Pass();
    const User32Test::Frame frame = Frame();
    // The samples are taken from the middle of each picture: PIC_RED is 40 by 30, so its middle is
    // 20 right of and 15 above its corner, at (-180, 115).
    EXPECT_EQ(Rgb(frame, -200 + 20, 100 + 15), 0xF80000u) << "PIC_RED, its lower-left corner at (-200, 100)";
    EXPECT_EQ(Rgb(frame, -200 + 20, 100 - 5), 0u) << "nothing below it";
    EXPECT_EQ(Rgb(frame, 16, -100 + 16), 0x00F800u) << "BTN_PLAY's up picture";
    EXPECT_EQ(Rgb(frame, 100 + 5, 50 + 5), 0xF8F800u) << "ANIM_WAVE's first frame";

    ClickAt(16, -100 + 16);
    EXPECT_EQ(log.clicked, (std::vector<int32_t>{7002}));
    EXPECT_EQ(Rgb(Frame(), 16, -100 + 16), 0x00F800u) << "after the click: roll-over, which is the up picture";
    // The pointer is still on the button, so a press without a release holds the down picture long
    // enough for a frame to be read.
    Press();
    Pass();
    EXPECT_EQ(Rgb(Frame(), 16, -100 + 16), 0x0000F8u) << "pressed: the down picture";
    Release();
}

TEST_F(ScreenBuilder, AnAlertClosesOnItsCloseElementOnly)
{
    // Alerts add themselves to the world, so the tests follow them through its child count, which
    // stays usable after the alert has closed.
    const int32_t before = app->GetWorld()->CountChildren();
    auto* alert = new LxDlgAlert("ALERT", builder, true);
    EXPECT_EQ(alert->GetDialogId(), 101010);
    EXPECT_EQ(alert->CountChildren(), 3) << "two elements and the backdrop, last";
    EXPECT_EQ(alert->GetChildren().back(), static_cast<PexaElement*>(alert->GetBackdrop()));
    EXPECT_FLOAT_EQ(alert->GetPosition().z, -1000.0f + 2.0f) << "in front of the screen";
    EXPECT_EQ(alert->GetBackdrop()->GetSurface().GetWidth(), 640);
    EXPECT_EQ(app->GetWorld()->CountChildren(), before + 1);
    // PIC_RED covers x -100 to -60 and y -100 to -70; the click is in its middle.
    ClickAt(-80, -85);  // PIC_RED
    EXPECT_FALSE(alert->IsCloseRequested());
    ClickAt(300, 200);  // the backdrop
    Pass();
    EXPECT_EQ(app->GetWorld()->CountChildren(), before + 1) << "other clicks leave it open";
    // The button is 32 by 32 with its corner at (50, 50), so (66, 66) is its middle. From here on
    // the alert pointer is not used again.
    ClickAt(66, 66);  // GLOB_CANCEL
    EXPECT_EQ(app->GetWorld()->CountChildren(), before) << "gone on the pass after the click";
}

TEST_F(ScreenBuilder, AnAlertWithoutCloseElementsIsNoDeadEnd)
{
    const int32_t before = app->GetWorld()->CountChildren();
    auto* alert = new LxDlgAlert("NO_CLOSE", builder, true);
    EXPECT_FALSE(alert->HasCloseElement());
    ClickAt(300, 200);  // anywhere on it: here its backdrop
    Pass();
    EXPECT_EQ(app->GetWorld()->CountChildren(), before) << "a click closes it";
    // No pointer is kept: the alert joins the world even though its screen is missing, and the
    // click below is what removes it.
    new LxDlgAlert("NO_SUCH_SCREEN", builder, true);
    EXPECT_EQ(app->GetWorld()->CountChildren(), before + 1);
    ClickAt(0, 0);
    Pass();
    EXPECT_EQ(app->GetWorld()->CountChildren(), before) << "so does an alert whose screen is missing";
}

TEST_F(ScreenBuilder, MovieAndTextRows)
{
    auto* picture = new PexaCanvas;
    picture->SetSize(8, 2560, nullptr);
    // The font must exist before the screen is built, because the text element is checked below to
    // hold this very font.
    LxFont* font = app->MakeFont(picture, "default", 10);
    ASSERT_TRUE(builder.BuildScreen(dialog.get(), "MEDIA", -1));
    // Three rows, three children: the movie without a description counts as well.
    ASSERT_EQ(dialog->CountChildren(), 3);

    LxMovie* movie = dialog->FindMovie("MOV_INTRO");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetElementKind(), kLxElementMovie);
    EXPECT_STREQ(movie->GetPath(), "Data\\Test\\intro.mov");
    EXPECT_EQ(movie->fLocation, kLxSearchPath) << "PathLocation 30 in the row: the search path all the same";
    EXPECT_EQ(movie->fAlternateLocation, kLxAppFolder);
    EXPECT_FALSE(movie->fLoop);
    EXPECT_EQ(movie->GetPlayer(), nullptr) << "not opened by the builder";
    EXPECT_EQ(movie->GetMessageNumber(), 7010);
    EXPECT_FLOAT_EQ(movie->GetPosition().z, -2.0f);
    // The lookup goes by type as well as name: TXT_NAME is a child of the dialog but not a movie.
    EXPECT_EQ(dialog->FindMovie("TXT_NAME"), nullptr);
    EXPECT_NE(dialog->FindChild(LxSprite::kUnnamed), nullptr) << "a movie without a row stays, unnamed";

    auto* text = dynamic_cast<LxTexte*>(dialog->FindChild("TXT_NAME"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetElementKind(), kLxElementText);
    // The row's 200 by 24 is copied to the size and to the box, and the width also becomes the
    // maximum width.
    EXPECT_EQ(text->fWidth, 200);
    EXPECT_EQ(text->fHeight, 24);
    EXPECT_EQ(text->fBoxWidth, 200);
    EXPECT_EQ(text->fBoxHeight, 24);
    EXPECT_EQ(text->fMaxWidth, 200);
    EXPECT_FALSE(text->fAutoWidth);
    EXPECT_FALSE(text->fIdleTransparent);
    EXPECT_EQ(text->fInitialText, "Type your name");
    EXPECT_EQ(text->fFontName, "Arial");
    EXPECT_EQ(text->fFont, font) << "drawn with the font default whatever the row names";
    EXPECT_TRUE(text->fEditable);
    EXPECT_EQ(text->GetText(), "") << "the row's text is kept, not shown";

    // Texts read into buffers: at most 255 characters, terminated.
    LxTexte longText;
    // Lone elements are set up directly, without a dialog; of the 300 characters stored in each
    // column the first 255 remain.
    ASSERT_TRUE(builder.SetupTexte(&longText, "TXT_LONG", -1));
    EXPECT_EQ(longText.fInitialText, std::string(255, 't'));
    EXPECT_EQ(longText.fFontName, std::string(255, 'f'));
    LxMovie longMovie;
    ASSERT_TRUE(builder.SetupMovie(&longMovie, "MOV_LONG", -1));
    EXPECT_EQ(std::string(longMovie.GetPath()), std::string(255, 'p'));
    LxMovie none;
    EXPECT_FALSE(builder.SetupMovie(&none, "NO_SUCH_MOVIE", -1));
    LxTexte noText;
    EXPECT_FALSE(builder.SetupTexte(&noText, "NO_SUCH_TEXT", -1));
}
