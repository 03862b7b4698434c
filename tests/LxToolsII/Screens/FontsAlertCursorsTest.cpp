// Fonts from font pictures, the system alert, the cursors from the game folder's pictures,
// and the code-drawn standard button that uses a font.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxCursorManager.h"
#include "LxToolsII/Sources/LxFileTypePng.h"
#include "LxToolsII/Sources/LxFont.h"
#include "LxToolsII/Sources/LxStdButton.h"
#include "LxToolsII/Sources/LxSysAlert.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/TempFolder.h"

#include <vector>

namespace {

// A font picture of 256 cells `size` high and 8 wide: the cell of 'x' holds a 5-pixel wide
// mark, the cell of 'i' a 1-pixel one, the cell of 0xE9 (e acute) a 2-pixel one; every other
// cell is empty.
PexaCanvas* FontPicture(int32_t size)
{
    // The cells are stacked in one column: the cell of code c starts at row c * size, so size 10
    // gives a picture 8 x 2560. The caller receives a raw pointer; the first test deletes it after
    // writing the file, while the button test hands it to MakeFont and leaves it there.
    auto* canvas = new PexaCanvas;
    canvas->SetSize(8, 256 * size, nullptr);
    canvas->Lock(2);
    uint8_t* p = canvas->GetPixels();
    // Fills columns from to to, both included, and leaves the cell's first and last row empty.
    // With size 10, 'x' (code 120) covers rows 1201 to 1208.
    auto mark = [&](int c, int from, int to) {
        for (int y = c * size + 1; y < c * size + size - 1; ++y)
            for (int x = from; x <= to; ++x) {
                // Assumes rows of 8 pixels with 4 bytes each and no padding, so pixel (1, 1201)
                // starts at byte (1201 * 8 + 1) * 4 = 38436.
                uint8_t* q = p + (y * 8 + x) * 4;
                q[0] = q[1] = q[2] = 0;
                // The fourth byte makes the pixel opaque. Glyph widths are measured from opaque
                // pixels, so this byte counts, not the black colour.
                q[3] = 0xFF;
            }
    };
    mark('x', 1, 5);
    mark('i', 3, 3);
    mark(0xE9, 2, 3);
    canvas->Unlock();
    return canvas;
}

// A 32 x 32 picture of one colour.
void WritePicture(const std::string& path, uint32_t rgb)
{
    PexaCanvas canvas;
    canvas.SetSize(32, 32, nullptr);
    // Multiplying by 257 widens an 8-bit channel to 16 bits over the full range: 0 stays 0 and
    // 0xFF becomes 0xFFFF. The red term is shifted but not masked, so rgb must fit in 24 bits.
    canvas.FillRect(PexaRGBColor{uint16_t((rgb >> 16) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257),
                                 uint16_t((rgb & 0xFF) * 257), 0xFFFF},
                    nullptr, 1, 0, 0xFFFFFFFFu);
    LxFileTypePng png;
    // ASSERT_EQ needs a function returning void and leaves only this helper: after a failed write
    // the calling test still goes on to its next line.
    ASSERT_EQ(png.Write(&canvas, path), kLxPngOK) << path;
}

// Maps drive T: to a temporary folder, so the tests can use Windows paths for files they write
// themselves. The folder is a member and is therefore destroyed only after TearDown has run.
class Toolkit : public LxScreenHarness {
protected:
    void SetUp() override
    {
        LxScreenHarness::SetUp();
        Kernel32Test::SetDriveRoot('T', folder.Path());
        // Gives the temporary folder its Resources subfolder before a test writes pictures into
        // it.
        folder.Write("Resources/keep");
    }
    void TearDown() override
    {
        // The harness is taken down while T: still resolves; only then is the mapping cleared, so
        // that it does not carry over into the next test.
        LxScreenHarness::TearDown();
        Kernel32Test::ClearDriveRoots();
    }
    TempFolder folder;
};

}  // namespace

TEST_F(Toolkit, FontsComeFromFontPicturesAndAreFoundByTheirExactName)
{
    PexaCanvas* picture = FontPicture(10);
    LxFileTypePng png;
    ASSERT_EQ(png.Write(picture, "T:\\Resources\\defaultfont.png"), kLxPngOK);
    delete picture;

    // The last argument is the cell height and has to match the size the picture was drawn with,
    // here 10.
    LxFont* font = app->AddFont("T:\\Resources\\defaultfont.png", "default", 10);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(app->GetFont("default"), font);
    int32_t cellWidth = 0, cellHeight = 0, rowStep = 0;
    font->GetMetrics(cellWidth, cellHeight, rowStep);
    EXPECT_EQ(cellWidth, 8);
    EXPECT_EQ(cellHeight, 10);
    EXPECT_TRUE(font->IsProportional());
    // The mark runs over columns 1 to 5, so the width is 5 and not the cell's 8.
    EXPECT_EQ(font->GetGlyphTable().at('x').width, 5) << "glyphs measured from their opaque pixels";
    // The space cell has no opaque pixel, so this width cannot be the measure of a mark.
    EXPECT_EQ(font->GetSpaceWidth(), 3);
    // Every character code draws its own cell, letters beyond ASCII too.
    EXPECT_EQ(font->TextWidth("x"), 5);
    // One pixel of letter spacing goes between neighbours and none after the last: 5 + 1 + 1 + 1 +
    // 2 = 10, while "x" alone stays 5. Where char is signed, 0xE9 is negative, so this also checks
    // that the code is turned into a cell index from 0 to 255.
    EXPECT_EQ(font->TextWidth("xi\xE9"), 5 + 1 + 1 + 1 + 2);
    EXPECT_EQ(font->GetLetterSpacing(), 1);
    EXPECT_EQ(font->GetCanvas()->PexaDBObject::GetLockCount(), 2) << "the font manager's lock and the font's";

    // A repeated name is not refused: a second font is made and counted, but the lookup by name
    // keeps returning the first.
    LxFont* twin = app->AddFont("T:\\Resources\\defaultfont.png", "default", 12);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(app->GetFont("default"), font) << "the first of two fonts of one name";
    // One letter too few and one too many: neither a prefix nor a longer name may match.
    EXPECT_EQ(app->GetFont("defaul"), nullptr);
    EXPECT_EQ(app->GetFont("defaultt"), nullptr);

    EXPECT_EQ(app->AddFont("T:\\Resources\\missing.png", "other", 10), nullptr);
    // The bytes begin with the real PNG signature, so looking at the signature alone would not
    // reject this file; reading has to fail further on.
    folder.Write("Resources/broken.png", "\x89PNG\r\n\x1a\n not really");
    EXPECT_EQ(app->AddFont("T:\\Resources\\broken.png", "other", 10), nullptr);
    EXPECT_EQ(app->GetFonts().size(), 2u) << "nothing registered for a missing or unreadable picture";
    // The fonts are gone after this, so font and twin must not be used below.
    app->DeleteAll();
    EXPECT_TRUE(app->GetFonts().empty());
}

TEST_F(Toolkit, CursorsComeFromTheGameFoldersPictures)
{
    LxCursorManager::SetBusyCursor();
    EXPECT_EQ(GetCursor(), nullptr) << "nothing to show before the pictures are read";
    WritePicture("T:\\Resources\\cursor_normal.png", 0xFFFFFF);
    WritePicture("T:\\Resources\\cursor_busy.png", 0x0000FF);
    WritePicture("T:\\Resources\\cursor_pen.png", 0xFF0000);
    WritePicture("T:\\Resources\\icon.png", 0x00FF00);
    // The argument is the game folder, not its Resources folder. All four pictures have to be
    // there for the call to return true.
    ASSERT_TRUE(LxCursorManager::LoadCursors("T:\\"));
    const HCURSOR standard = LxCursorManager::GetStdCursor(), busy = LxCursorManager::GetBusyCursor(),
                  pen = LxCursorManager::GetPenCursor();
    ASSERT_NE(standard, nullptr);
    EXPECT_NE(busy, standard);
    EXPECT_NE(pen, busy);
    EXPECT_NE(LxCursorManager::GetIcon(), nullptr);
    // Windows puts the class cursor back when the pointer moves over the window, so a cursor set
    // with SetCursor alone would be lost at the next move. That is why the steps below check both
    // places.
    auto classCursor = [&] { return reinterpret_cast<HCURSOR>(GetClassLongA(Hwnd(), GCL_HCURSOR)); };

    // The rows depend on their order, since each starts from the cursor the row before left. A
    // null handle means hidden.
    const struct {
        void (*call)();
        HCURSOR shown;
    } steps[] = {
        {&LxCursorManager::SetBusyCursor, busy},  {&LxCursorManager::SetPenCursor, pen},
        {&LxCursorManager::HideCursor, nullptr},  {&LxCursorManager::ShowCursor, standard},
        {&LxCursorManager::SetPenCursor, pen},    {&LxCursorManager::HideCursor, nullptr},
        {&LxCursorManager::ShowCursor, standard},  // the standard cursor, not the pen shown before hiding
    };
    for (const auto& s : steps) {
        s.call();
        EXPECT_EQ(GetCursor(), s.shown);
        EXPECT_EQ(classCursor(), s.shown) << "the class keeps it when the pointer moves";
        EXPECT_EQ(User32Test::CursorShown(), s.shown != nullptr);
    }
    LxCursorManager::SetBusyCursor();
    // Whatever number is passed, the standard cursor has to replace the busy one.
    LxCursorManager::SetStdCursor(1234);
    EXPECT_EQ(GetCursor(), standard);

    // The handles kept in standard, busy and pen are stale from here on; the checks below ask the
    // manager again.
    LxCursorManager::DestroyCursors();
    EXPECT_EQ(GetCursor(), nullptr);
    // One missing picture makes LoadCursors return false, yet the others are still loaded. The
    // null pen cursor also shows that the destroyed handle was not kept.
    std::filesystem::remove(folder.Path() + "/Resources/cursor_pen.png");
    EXPECT_FALSE(LxCursorManager::LoadCursors("T:\\")) << "a missing picture is reported";
    EXPECT_EQ(LxCursorManager::GetPenCursor(), nullptr);
    EXPECT_NE(LxCursorManager::GetBusyCursor(), nullptr);
}

namespace {

struct RefreshLog : PexaListener {
    // The comparison adds 1 for a refresh and 0 for any other message.
    void ListenToMessage(PexaMessageID id, void*) override { refreshes += id == PexaMsgRefresh; }
    int refreshes = 0;
};

}  // namespace

TEST_F(Toolkit, SystemAlertShowsAMessageBoxCaptionedAlert)
{
    RefreshLog log;
    app->GetWindow()->PexaBroadcaster::AddListener(&log);
    User32Test::ClearMessageBoxCalls();
    // The answer is set in advance, so Show returns at once instead of waiting for a player.
    User32Test::SetMessageBoxAnswer(IDCANCEL);
    LxSysAlert alert;
    EXPECT_EQ(alert.GetResult(), 0);
    EXPECT_EQ(alert.Show("The data disc is missing", 0x11, false), IDCANCEL);
    EXPECT_EQ(alert.GetResult(), IDCANCEL);
    EXPECT_EQ(log.refreshes, 1) << "the full-screen display is refreshed before the box shows";
    EXPECT_EQ(alert.Show("No owner", 0x11, true), IDCANCEL);
    EXPECT_EQ(log.refreshes, 1) << "a box without owner leaves the display alone";
    const std::vector<User32Test::MessageBoxCall> calls = User32Test::MessageBoxCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "The data disc is missing");
    EXPECT_EQ(calls[0].caption, "Alert");
    EXPECT_EQ(calls[0].type, 0x11u);
    // log is a local and the window outlives it, so it leaves the listener list before it goes out
    // of scope.
    app->GetWindow()->PexaBroadcaster::RemoveListener(&log);
}

TEST_F(Toolkit, StandardButtonDrawsItsStatesWithAFont)
{
    PexaCanvas* picture = FontPicture(10);
    LxFont* font = app->MakeFont(picture, "default", 10);
    ASSERT_NE(font, nullptr);

    LxStdButton none;
    none.SetLabel("x");
    // Starting from -1 shows that GetSize really writes the zero.
    float w = -1, h = -1;
    none.GetSize(w, h);
    EXPECT_EQ(w, 0.0f) << "without a font: no size, nothing drawn";
    none.Draw();
    EXPECT_TRUE(none.IsSurfaceEmpty());
    EXPECT_EQ(none.GetDrawnState(), kLxNotDrawn);

    LxStdButton push;
    push.SetFont(font);
    push.SetLabel("x");
    push.SetFixedButtonSize(12, 11);
    // Reads the first byte of the pixel in column 2, row 5: offset (5 * 12 + 2) * 4 = 248. The 12
    // is the fixed width set above and must change with it. The byte is copied before the surface
    // is unlocked.
    auto face = [&] {
        push.GetSurface().Lock(1);
        const uint8_t v = push.GetSurface().GetPixels()[(5 * 12 + 2) * 4];
        push.GetSurface().Unlock();
        return v;
    };
    // No Draw call follows: MouseDown and MouseUp have to redraw the surface themselves.
    push.MouseDown();
    EXPECT_EQ(push.GetDrawnState(), kLxDrawnPressed);
    EXPECT_EQ(push.GetSurface().GetWidth(), 12);
    EXPECT_EQ(push.GetSurface().GetHeight(), 11);
    EXPECT_EQ(face(), 0xAA) << "the pressed face colour";
    push.MouseUp();
    EXPECT_EQ(push.GetDrawnState(), kLxDrawnReleased);
    EXPECT_EQ(face(), 0xCC) << "the released face colour";

    // The heights agree with the larger of the mark's side (14 for a check box, 13 for a radio
    // button) and the font size plus 2: size 16 gives 18, size 10 stays at 14 or 13, and size 11
    // gives exactly 13.
    const struct {
        int32_t style, fontSize;
        float height;
    } sizes[] = {{kLxCheckBox, 10, 14}, {kLxCheckBox, 16, 18}, {kLxRadioButton, 10, 13}, {kLxRadioButton, 11, 13}};
    for (const auto& s : sizes) {
        // Every font here is called "f", so the pointer from MakeFont is used; a lookup by name
        // would return the first one each time.
        LxFont* f = app->MakeFont(FontPicture(s.fontSize), "f", s.fontSize);
        LxStdButton box;
        box.SetFont(f);
        box.SetStyle(s.style);
        box.SetLabel("xi");
        box.GetSize(w, h);
        EXPECT_EQ(h, s.height) << s.style << " " << s.fontSize;
        // Space, text and mark side by side: with the size 10 font a check box is 3 + 7 + 14 = 24
        // wide, and a radio button 23.
        EXPECT_EQ(w, float(f->GetSpaceWidth() + f->TextWidth("xi") + (s.style == kLxCheckBox ? 14 : 13)));
    }
}
