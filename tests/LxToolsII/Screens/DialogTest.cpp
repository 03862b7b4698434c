// Dialogs: the container of a screen's elements, passing their messages on under its id.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxAnimation.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgCallback.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxStdButton.h"

#include <memory>
#include <vector>

namespace {

// Records what a dialog broadcasts, reading the callback during the call.
struct CallbackLog : PexaListener {
    struct Entry {
        PexaMessageID dialogId;
        int32_t messageId;
        LxSprite* element;
        int32_t value;
        // Compares all four fields, the element by its address, so an expected entry names the
        // very sprite that sent the message.
        bool operator==(const Entry&) const = default;
    };
    // Takes the data to be an LxDlgCallback without a check, so this listener may be added to
    // dialogs but not to plain sprites, whose messages carry other data.
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        const auto* c = static_cast<const LxDlgCallback*>(data);
        entries.push_back({id, c->messageId, c->element, c->value});
    }
    std::vector<Entry> entries;
};

using Dialog = LxScreenHarness;

}  // namespace

TEST_F(Dialog, PassesElementMessagesOnUnderItsId)
{
    LxDlgUnknown dialog;
    dialog.SetDialogId(2001);
    auto* child = new LxSprite;
    dialog.AddChild(child);
    CallbackLog log;
    dialog.AddListener(&log);
    // The ids are matched one by one, not by range: 3005 lies between two that pass and is held
    // back. Of an animation's messages, 3300, 3310 and 3320 go on while 3330 stays inside.
    const struct {
        PexaMessageID id;
        bool forwarded;
    } cases[] = {{8, true},     {3000, true}, {3010, true}, {3020, true},  {3030, true},  {3040, true},
                 {3050, true},  {3060, true}, {3100, false}, {3110, false}, {3300, true},  {3310, true},
                 {3320, true},  {3330, false}, {3400, true}, {3410, true},  {3420, true},  {3005, false},
                 {7002, false}};
    for (const auto& c : cases) {
        log.entries.clear();
        child->BroadcastMessage(c.id, child);
        if (c.forwarded) {
            // Stops the test here on a wrong count, since the next line reads the first entry.
            ASSERT_EQ(log.entries.size(), 1u) << c.id;
            EXPECT_EQ(log.entries[0], (CallbackLog::Entry{2001, c.id, child, 0})) << c.id;
        } else {
            EXPECT_TRUE(log.entries.empty()) << c.id;
        }
    }
}

TEST_F(Dialog, FindsChildrenByNameAndClass)
{
    LxDlgUnknown dialog;
    auto* image = new LxImage;
    image->SetElementName("PIC");
    auto* button = new LxButton;
    button->SetElementName("BTN");
    auto* twin = new LxButton;
    twin->SetElementName("PIC");
    auto* anim = new LxAnimation;
    anim->SetElementName("ANIM");
    // The order matters: the image named PIC goes in before the button of the same name, and the
    // searches below depend on that.
    for (LxSprite* s : std::vector<LxSprite*>{image, button, twin, anim})
        dialog.AddChild(s);
    EXPECT_EQ(dialog.CountChildren(), 4);
    EXPECT_EQ(dialog.FindChild("PIC"), image) << "the first added of two with the same name";
    EXPECT_EQ(dialog.FindChild("PI"), nullptr);
    EXPECT_EQ(dialog.FindChild("PICS"), nullptr);
    // The name is looked up first and the class checked afterwards, so the search does not go on
    // to the button that is also called PIC.
    EXPECT_EQ(dialog.FindButton("PIC"), nullptr) << "the first PIC is an image";
    EXPECT_EQ(dialog.FindImage("BTN"), button) << "a button is an image";
    EXPECT_EQ(dialog.FindImage("ANIM"), anim);
    EXPECT_EQ(dialog.FindAnimation("ANIM"), anim);
    EXPECT_EQ(dialog.FindAnimation("BTN"), nullptr);
    EXPECT_EQ(image->GetParent(), &dialog);
}

TEST_F(Dialog, MakeFrameDrawsAFrameWithACloseButton)
{
    LxDlgUnknown dialog;
    dialog.SetElementName("");
    dialog.MakeFrame("Title", 200, 100, true);
    EXPECT_EQ(dialog.GetElementName(), "DlgUnknownSprite");
    PexaCanvas* frame = dialog.GetCanvas();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 200);
    EXPECT_EQ(frame->GetHeight(), 100);
    frame->Lock(1);
    // Reads red, green and blue and leaves out the fourth byte. The row length of 200 is fixed, so
    // it suits this first frame alone, and only while the canvas is locked. Pixel (100, 2) starts
    // at byte (2 * 200 + 100) * 4 = 2000.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = frame->GetPixels() + (y * 200 + x) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(pixel(100, 2), 0xAAAAFFu) << "title bar from row 2";
    EXPECT_EQ(pixel(100, 16), 0xAAAAFFu) << "to row 16";
    EXPECT_EQ(pixel(100, 17), 0xCCCCCCu) << "then the grey face";
    EXPECT_EQ(pixel(199, 50), 0x666666u) << "dark right edge";
    EXPECT_EQ(pixel(0, 50), 0xEEEEEEu) << "light left edge";
    frame->Unlock();

    // The cast gives null both when the child is missing and when it is of another class, so one
    // check covers the two.
    auto* close = dynamic_cast<LxStdButton*>(dialog.FindChild("Dlg_CloseStdButton"));
    ASSERT_NE(close, nullptr);
    // 8 is among the ids a dialog passes on, so its listeners hear of the close button.
    EXPECT_EQ(close->GetMessageNumber(), 8);
    EXPECT_EQ(close->GetLabel(), "x");
    // Positions count from the middle of the frame, and the button sits 15 in from the right and
    // from the edge at positive y: 200 / 2 - 15 = 85 and 100 / 2 - 15 = 35.
    EXPECT_FLOAT_EQ(close->GetPosition().x, 85.0f);
    EXPECT_FLOAT_EQ(close->GetPosition().y, 35.0f);
    EXPECT_TRUE(dialog.IsDraggable());
    EXPECT_FALSE(dialog.IsClickToggle());
    // A second call on the same dialog moves the existing button to the new width, 100 / 2 - 15 =
    // 35, so the pointer found above stays valid.
    dialog.MakeFrame("Again", 100, 60, true);
    EXPECT_EQ(dialog.CountChildren(), 1) << "the close button is reused";
    EXPECT_FLOAT_EQ(close->GetPosition().x, 35.0f);
}
