// The text field on a headless screen: keys as the engine's key events, clicks through the
// layer or as pick records, the clipboard of the user32 stand-in.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxFont.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxStringField.h"
#include "LxToolsII/Sources/LxTexte.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaMessages.h"
#include "engine/World/PexaPickRecord.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/User32.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_keycode.h>

#include <cstring>
#include <string>

namespace {

// A font picture of 256 cells 10 high and 8 wide, each cell a 5-pixel mark (whichever glyph a
// character maps to, it is 5 pixels wide).
PexaCanvas* FontPicture()
{
    auto* canvas = new PexaCanvas;
    canvas->SetSize(8, 2560, nullptr);
    canvas->Lock(2);
    uint8_t* p = canvas->GetPixels();
    // The mark leaves the cell's first and last row blank: cell 65 starts at row 650 and is marked
    // in rows 651 to 658.
    for (int c = 0; c < 256; ++c)
        for (int y = c * 10 + 1; y < c * 10 + 9; ++y)
            for (int x = 1; x <= 5; ++x) {
                // Rows are taken as packed, 8 pixels of 4 bytes each, so the width given to
                // SetSize and the 8 here must change together.
                uint8_t* q = p + (y * 8 + x) * 4;
                q[0] = q[1] = q[2] = 0;
                q[3] = 0xFF;
            }
    canvas->Unlock();
    return canvas;
}

// Sets only the key code and leaves the character at its default; Char does the reverse, so a test
// event is either an editing key or a typed letter.
PexaEvent Key(int32_t key, uint16_t modifiers = 0)
{
    PexaEvent e;
    e.kind = kPexaEventKeyDown;
    e.key = key;
    e.modifiers = modifiers;
    return e;
}
PexaEvent Char(char c)
{
    PexaEvent e;
    e.kind = kPexaEventKeyDown;
    // The cast keeps Latin-1 letters positive: '\xE9' becomes 233, where a signed char would give
    // -23.
    e.character = static_cast<uint8_t>(c);
    return e;
}

// In this one-line field Up goes to the start of the text and Down to its end, as the cases below
// show.
constexpr int32_t kBackspace = 2, kDelete = 4, kReturn = 3, kLeft = 6, kRight = 7, kUp = 8, kDown = 9;

class TextField : public LxScreenHarness {
protected:
    void SetUp() override
    {
        // The harness comes first because MakeFont needs its app.
        LxScreenHarness::SetUp();
        font_ = app->MakeFont(FontPicture(), "default", 10);
        ASSERT_NE(font_, nullptr);
    }
    void TearDown() override
    {
        // The fields go while the app, the font and log_ still exist, since they hold pointers to
        // the font and have log_ as a listener.
        app->GetWorld()->DeleteChildren();
        LxScreenHarness::TearDown();
    }

    LxStringField* Add(int x = 0, int y = 0)
    {
        auto* field = new LxStringField;
        field->fFont = font_;
        field->fBoxWidth = 100;
        field->fBoxHeight = 16;
        field->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
        field->SetPosition(float(x), float(y), 0.0f);
        field->AddListener(&log_);
        app->GetWorld()->AddElement(field);
        return field;
    }
    // Hands the event straight to the field, past any focus routing, so a field without the focus
    // has to ignore it by itself. The event is a local copy and is gone after the call.
    static void Send(LxStringField* field, PexaEvent event) { field->ListenToMessage(PexaMsgWindowEvent, &event); }
    static void Type(LxStringField* field, const std::string& text)
    {
        for (char c : text) Send(field, Char(c));
    }
    // A press on the field at its local pixel (x, y), as the layer hands it over.
    static void PressAt(LxStringField* field, int x, int y)
    {
        PexaPickRecord record;
        // The half aims at the pixel's centre, so that scaling back cannot round into the
        // neighbour: x = 20 in a box 100 wide gives 0.205, which is 20.5 again. The box width is
        // read at each press because auto width may have changed it.
        record.result.u = (x + 0.5f) / field->fBoxWidth;
        record.result.v = (y + 0.5f) / field->fBoxHeight;
        field->Picked(&record, true);
    }
    // The field's painted pixel (RGBA) at (x, y).
    static uint32_t Painted(LxStringField* field, int x, int y)
    {
        // Reads the picture of the last painting, so a Pass must come before it. Alpha ends up in
        // the lowest byte, which is why callers mask with 0xFF to ask whether a pixel is
        // transparent.
        PexaCanvas& c = field->GetSurface();
        c.Lock(1);
        const uint8_t* p = c.GetPixels() + (y * c.GetWidth() + x) * 4;
        uint32_t v = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        c.Unlock();
        return v;
    }

    LxFont* font_ = nullptr;
    LxMessageLog log_;
};

TEST_F(TextField, TypingAndEditingKeys)
{
    LxStringField* f = Add();
    f->SetFocus(true);
    Type(f, "ab");
    Send(f, Key(kBackspace));
    EXPECT_EQ(f->GetText(), "a");
    EXPECT_EQ(f->GetSelectionStart(), 1);

    f->SetText("abcd");
    // Down puts the caret at 4 and two shifted Lefts pull the start back to 2, so "cd" is selected
    // and the typed x replaces it.
    Send(f, Key(kDown));
    Send(f, Key(kLeft, kPexaModShift));
    Send(f, Key(kLeft, kPexaModShift));
    EXPECT_EQ(f->GetSelectionStart(), 2);
    EXPECT_EQ(f->GetSelectionEnd(), 4);
    Type(f, "x");
    EXPECT_EQ(f->GetText(), "abx");
    EXPECT_EQ(f->GetSelectionStart(), 3);
    EXPECT_EQ(f->GetSelectionEnd(), 3);

    // The cases run in order on one field, each starting from the text and selection the one
    // before left; the first finds "abx" with the caret at 3. Adding or moving a case changes what
    // the later ones must expect.
    struct Case { PexaEvent key; int start, end; const char* text; } cases[] = {
        {Key(kUp), 0, 0, "abx"},
        {Key(kRight, kPexaModShift), 0, 1, "abx"},
        {Key(kRight), 1, 1, "abx"},  // a selection collapses to its end
        {Key(kDelete), 1, 1, "ax"},
        {Key(kDown, kPexaModShift), 1, 2, "ax"},
        {Key(kLeft), 1, 1, "ax"},  // to the selection's start
        {Key(kLeft), 0, 0, "ax"},
        {Key(kLeft), 0, 0, "ax"},  // not below 0
        {Key(kBackspace), 0, 0, "ax"},
        {Char('z'), 1, 1, "zax"},
    };
    for (const Case& c : cases) {
        Send(f, c.key);
        EXPECT_EQ(f->GetText(), c.text);
        EXPECT_EQ(f->GetSelectionStart(), c.start);
        EXPECT_EQ(f->GetSelectionEnd(), c.end);
    }
    PexaEvent control = Char('q');
    control.modifiers = kPexaModControl;
    Send(f, control);
    EXPECT_EQ(f->GetText(), "zax") << "Ctrl+letter is not typed";
    // Return ends the editing: it gives the focus up and leaves the text as it is.
    Send(f, Key(kReturn));
    EXPECT_FALSE(f->HasFocus());
    Type(f, "w");
    EXPECT_EQ(f->GetText(), "zax") << "no keys without the focus";
}

TEST_F(TextField, CharacterFilters)
{
    LxStringField* f = Add();
    f->SetFocus(true);
    f->fFilter = kLxFilterDecimal;
    // A minus is taken only at the front and a point only once, so the second point and the last
    // minus drop out.
    Type(f, "-1.5.2-");
    EXPECT_EQ(f->GetText(), "-1.52");
    f->SetText("");
    f->fFilter = kLxFilterInteger;
    Type(f, "4-2.x");
    EXPECT_EQ(f->GetText(), "42");
    f->SetText("");
    f->fFilter = kLxFilterName;
    // Among the Latin-1 characters, the letters 0xE9 and 0xFC pass, while 0xF0 and the division
    // sign 0xF7 are refused, as are the exclamation mark and the point.
    Type(f, "Ana_b\xE9\xF0\xF7\xFC!.");
    EXPECT_EQ(f->GetText(), "Ana_b\xE9\xFC");
    f->SetText("");
    f->fFilter = kLxFilterText;
    Type(f, "a.b@c\"\xC9\t");
    EXPECT_EQ(f->GetText(), "a.b@c\"");
    // A filter number with no rule of its own lets even a tab through, but still not the character
    // 0.
    f->fFilter = 99;
    EXPECT_TRUE(f->AcceptChar(Char('\t')));
    EXPECT_FALSE(f->AcceptChar(Char('\0')));
}

// A double click at one spot selects all; on an all-selected field it starts a drag instead.
TEST_F(TextField, DoubleClicksAndDragSelection)
{
    LxStringField* f = Add(0, 0);
    f->SetText("hello");
    Pass();
    PressAt(f, 20, 8);
    EXPECT_TRUE(f->HasFocus());
    Trn2Test::AdvanceTickCount(200);
    PressAt(f, 20, 8);
    EXPECT_EQ(f->GetSelectionStart(), 0);
    EXPECT_EQ(f->GetSelectionEnd(), 5);
    Trn2Test::AdvanceTickCount(200);
    // This press also comes 200 ms after the last one, but the whole text is already selected, so
    // it drops the selection and sets the caret.
    PressAt(f, 21, 8);
    EXPECT_EQ(f->GetSelectionStart(), f->GetSelectionEnd()) << "a drag begins at the click";
    // A box pixel becomes a text position by adding what is scrolled off at the left and taking
    // off the margin.
    EXPECT_EQ(f->GetSelectionStart(), f->PositionAt(21 + f->GetScroll() - f->fMargin));
    Trn2Test::AdvanceTickCount(1000);
    PressAt(f, 40, 8);
    EXPECT_EQ(f->GetSelectionEnd(), f->GetSelectionStart()) << "too late for a double click";
}

// The pointer held down and moved right selects from the press to the pointer.
TEST_F(TextField, DraggingThePointerSelects)
{
    LxStringField* f = Add(0, 0);
    // With auto width the box would shrink to the text; a fixed box keeps the pointer positions
    // easy to work out.
    f->fAutoWidth = false;
    f->SetText("abcdefgh");
    Pass();
    const float w = f->GetSurface().GetWidth();
    // Screen positions count from the centre, where the field sits, so -w / 2 is its left edge:
    // for a width of 100 the pointer goes to -46.
    MoveTo(static_cast<int>(-w / 2 + 4), 0);  // on the first letter
    Press();
    EXPECT_TRUE(f->HasFocus());
    EXPECT_TRUE(f->IsDragSelecting());
    // The test reckons 6 pixels a letter, so 18 pixels further right is three letters on.
    MoveTo(static_cast<int>(-w / 2 + 4 + 3 * 6), 0);
    EXPECT_EQ(f->GetSelectionStart(), 0);
    EXPECT_EQ(f->GetSelectionEnd(), f->PositionAt(4 + 3 * 6 - f->fMargin));
    EXPECT_EQ(f->GetSelectionEnd(), 3);
    MoveTo(static_cast<int>(-w / 2 + 4 + 6 * 6), 0);
    EXPECT_EQ(f->GetSelectionEnd(), 6) << "the selection follows the pointer";
    Release();
    EXPECT_FALSE(f->IsDragSelecting());
}

TEST_F(TextField, CopyCutAndPasteKeepToTheFilterAndTheMaximumLength)
{
    LxStringField* from = Add(0, 100);
    LxStringField* to = Add(0, -100);
    from->SetText("hello");
    from->SetFocus(true);
    from->ListenToMessage(PexaMsgCmdSelectAll, nullptr);
    from->ListenToMessage(PexaMsgCmdCopy, nullptr);
    // Only "hel" of the copied "hello" fits: a paste is cut to the maximum length, not refused as
    // a whole.
    to->fMaxLength = 3;
    to->SetFocus(true);
    uint8_t enabled = 0;
    // The return value says whether the field knows the command, and enabled says whether it can
    // be used now.
    EXPECT_TRUE(to->QueryMessage(PexaMsgCmdPaste, &enabled, 0));
    to->ListenToMessage(PexaMsgCmdPaste, nullptr);
    EXPECT_EQ(to->GetText(), "hel");
    EXPECT_EQ(to->GetSelectionStart(), 3);

    // Only the characters the filter takes are pasted.
    from->SetText("12ab-3");
    from->SetSelection(0, 6);
    from->Copy();
    // A maximum of 0 means no limit, so what is missing after the paste was taken out by the
    // filter alone: the letters, and the minus after a digit.
    to->fMaxLength = 0;
    to->fFilter = kLxFilterInteger;
    to->SetText("");
    to->Paste();
    EXPECT_EQ(to->GetText(), "123");

    // Cut leaves the rest; the clipboard holds UTF-8 for other programs.
    from->SetText("caf\xE9!");
    // Positions count Latin-1 characters, one byte each: 1 to 4 is "af\xE9". On the clipboard its
    // last letter takes two bytes, C3 A9.
    from->SetSelection(1, 4);
    from->Cut();
    EXPECT_EQ(from->GetText(), "c!");
    char* shared = SDL_GetClipboardText();
    EXPECT_STREQ(shared, "af\xC3\xA9");
    // SDL allocates the returned text, and the caller has to free it with SDL_free.
    SDL_free(shared);
    SDL_SetClipboardText("na\xC3\xAFve");
    to->fFilter = kLxFilterText;
    to->SetText("");
    to->Paste();
    EXPECT_EQ(to->GetText(), "na\xEFve") << "Latin-1 in the field";

    // With nothing selected Copy is known but disabled, while Select All stays available. A
    // message that is not the field's own is answered with false.
    to->SetSelection(0, 0);
    EXPECT_TRUE(to->QueryMessage(PexaMsgCmdCopy, &enabled, 0));
    EXPECT_EQ(enabled, 0);
    EXPECT_TRUE(to->QueryMessage(PexaMsgCmdSelectAll, &enabled, 0));
    EXPECT_EQ(enabled, 1);
    EXPECT_FALSE(to->QueryMessage(PexaMsgQuit, &enabled, 0));
}

TEST_F(TextField, IdleTransparencyAutoWidthAndScrolling)
{
    LxStringField* withText = Add(0, 100);
    LxStringField* empty = Add(0, -100);
    withText->SetText("abc");
    Pass();
    // Neither holds the focus: the one with text is bare, the empty one shows its box.
    EXPECT_EQ(Painted(withText, 1, 1) & 0xFF, 0u);
    EXPECT_EQ(Painted(withText, 0, 0) & 0xFF, 0u) << "no frame";
    EXPECT_EQ(Painted(empty, 5, 5), 0xEEEEEEFFu) << "background";
    EXPECT_EQ(Painted(empty, 0, 0), 0x666666FFu) << "dark frame at the top left";
    EXPECT_EQ(Painted(empty, empty->fBoxWidth - 1, 5), 0xFFFFFFFFu) << "light frame at the right";
    withText->SetFocus(true);
    Pass();
    EXPECT_EQ(Painted(withText, 1, 1) & 0xFF, 0xFFu) << "the focused field shows its box";

    // Auto width follows the text up to the maximum; the view scrolls to the caret.
    const int32_t abcWidth = font_->TextWidth("abc");
    // The box is the text, a margin of 3 on both sides and 5 pixels more: a text 18 wide would
    // give 29. It has shrunk from the 100 set in Add.
    EXPECT_EQ(withText->fBoxWidth, abcWidth + 2 * 3 + 5);
    Send(withText, Key(kDown));
    // At 5 or more pixels a letter, 150 letters need at least 750, well past the maximum width of
    // 640.
    Type(withText, std::string(150, 'm'));
    Pass();
    EXPECT_EQ(withText->fBoxWidth, 640);
    EXPECT_EQ(withText->GetSurface().GetWidth(), 640);
    // The caret's place in the box is the text width before it less the scroll; it has to fall
    // between 0 and 634, inside the margins.
    const int32_t caretX = withText->WidthUpTo(withText->GetSelectionStart()) - withText->GetScroll();
    EXPECT_GT(withText->GetScroll(), 0);
    EXPECT_LE(caretX, 640 - 2 * 3);
    EXPECT_GE(caretX, 0);
    withText->SetFocus(false);
    EXPECT_EQ(withText->GetScroll(), 0) << "losing the focus scrolls back";
}

// Through the whole engine: a click on the field, then keys typed on the keyboard; the caret
// blinks every 600 ms.
TEST_F(TextField, ClickThenTypeOnTheKeyboard)
{
    LxStringField* f = Add(0, 0);
    Pass();
    ClickAt(0, 0);
    ASSERT_TRUE(f->HasFocus());
    TypeKey(SDLK_h);
    TypeKey(SDLK_i);
    // The backspace takes the i away before the o is typed, which shows that the keys arrive in
    // order.
    TypeKey(SDLK_BACKSPACE);
    TypeKey(SDLK_o);
    EXPECT_EQ(f->GetText(), "ho");
    Passes(25, 20);  // 500 ms
    const bool before = f->IsCaretShown();
    // These 200 ms are shorter than one blink period, so the caret can switch only once in them
    // and comparing the two states is enough.
    Passes(10, 20);
    EXPECT_NE(f->IsCaretShown(), before) << "a blink within 600 ms";
    f->Hide(true);
    Pass();
    EXPECT_FALSE(f->HasFocus()) << "a hidden field gives the focus up";
}

TEST_F(TextField, ADelayedFocusComesAfterTheDelay)
{
    LxStringField* f = Add(0, 0);
    f->fFocusDelay = 300.0f;
    Pass();
    PressAt(f, 10, 8);
    EXPECT_FALSE(f->HasFocus());
    EXPECT_TRUE(f->IsArmed());
    // 200 ms have passed here, less than the delay of 300; the six passes below bring it to 320.
    Passes(10, 20);
    EXPECT_FALSE(f->HasFocus());
    Passes(6, 20);
    EXPECT_TRUE(f->HasFocus());
    EXPECT_FALSE(f->IsArmed());
}

TEST_F(TextField, ClickModeAndRefusedFocusOnlyBroadcast)
{
    LxStringField* clicked = Add(0, 100);
    clicked->fClickMode = true;
    clicked->fSingleClickMessage = 7001;
    LxStringField* refusing = Add(0, -100);
    // The qualified name picks the SetFlags of PexaFocus, whatever other SetFlags the field may
    // have from its other bases.
    refusing->PexaFocus::SetFlags(kPexaFocusRefused);
    refusing->fRefusalMessage = 7002;
    Pass();
    PressAt(clicked, 5, 5);
    EXPECT_FALSE(clicked->HasFocus());
    Trn2Test::AdvanceTickCount(100);
    PressAt(clicked, 5, 5);
    EXPECT_TRUE(clicked->HasFocus()) << "a double click edits";
    PressAt(refusing, 5, 5);
    EXPECT_FALSE(refusing->HasFocus());
    // Two presses, but one message: the double click edits instead of broadcasting again. The cast
    // matters because with several bases the pointer to each can differ, and the log is searched
    // by the LxSprite one.
    EXPECT_EQ(log_.IdsFor(static_cast<LxSprite*>(clicked)), (std::vector<PexaMessageID>{7001}));
    EXPECT_EQ(log_.IdsFor(static_cast<LxSprite*>(refusing)), (std::vector<PexaMessageID>{7002}));
}

TEST_F(TextField, TheTextElementIsAStringFieldOfKindFour)
{
    // Built by hand because Add makes a plain LxStringField.
    auto* texte = new LxTexte;
    texte->fFont = font_;
    texte->fBoxWidth = 60;
    texte->fBoxHeight = 16;
    texte->fInitialText = "Name";
    texte->SetText(texte->fInitialText);
    texte->AddListener(&log_);
    texte->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
    app->GetWorld()->AddElement(texte);
    EXPECT_EQ(texte->GetElementKind(), kLxElementText);
    // The element needs a painted picture before the pointer can find it, so the pass comes before
    // the move.
    Pass();
    MoveTo(0, 0);
    EXPECT_EQ(log_.IdsFor(static_cast<LxSprite*>(texte)), (std::vector<PexaMessageID>{LxMsgMouseEnter}));
}

}  // namespace
