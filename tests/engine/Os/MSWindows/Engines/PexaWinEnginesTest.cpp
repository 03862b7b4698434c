// The GDI video engine (one card, the desktop's one mode, frames through BitBlt) and the
// Windows input engine (polled pointer, button and modifiers; the keyboard device).
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaEvent.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Engines/PexaInputDevice.h"
#include "engine/Engines/PexaInputElement.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "engine/Os/MSWindows/Engines/PexaWinInputEngine.h"
#include "engine/Os/MSWindows/Engines/PexaWinVideoEngine.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

// Each test runs with its own 64 x 48 window whose origin is (100, 50). The input test relies on
// that origin when it turns client points into screen positions.
class WinEngines : public ::testing::Test {
protected:
    void SetUp() override
    {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        window = new PexaWinSingleWindow(&top, true);
        window->SetSize(64, 48);
        window->SetPosition(100, 50);
    }
    void TearDown() override
    {
        // Engines are locals of the test bodies, so they are gone before the window they were
        // built on is deleted here.
        delete window;
        User32Test::Reset();
    }
    // Empties the message queue. The null window handle takes messages for any window of this
    // thread, and the loop ends when PeekMessageA finds nothing more.
    void Pump()
    {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }

    // The window is given this object's address, so it must outlive the window. As a member it is
    // destroyed only after TearDown has run.
    PexaSupervisor top;
    PexaWinSingleWindow* window = nullptr;
};

TEST_F(WinEngines, GdiEngineOffersTheDesktopAndDrawsIntoTheWindow)
{
    PexaWinVideoEngine engine(window);
    ASSERT_EQ(engine.GetVideoCards().size(), 1u);
    PexaVideoCard* card = engine.GetVideoCards().front().get();
    EXPECT_EQ(card->name, "MS-Windows GUI");
    EXPECT_EQ(card->flags, kPexaCardPrimary);
    ASSERT_EQ(card->modes.size(), 1u);
    const PexaVideoMode& mode = card->modes.front();
    EXPECT_EQ(mode.depth, 32);
    EXPECT_EQ(mode.redMask, 0xFF0000u);
    EXPECT_GT(mode.width, 0);
    // Until a card is linked the engine lists no renderer and reports an empty screen rectangle;
    // LinkVideoCard below changes both.
    EXPECT_TRUE(engine.GetRendererDefs().empty());
    PexaRect r;
    engine.GetScreenRect(r);
    EXPECT_TRUE(r.IsEmpty());

    engine.LinkVideoCard(card);
    ASSERT_EQ(engine.GetRendererDefs().size(), 1u);
    EXPECT_EQ(engine.GetRendererDefs()[0].capabilities, 0x1CCu);
    // Linking makes the card's own mode object current, so addresses are compared, not contents.
    EXPECT_EQ(engine.GetCurrentVideoMode(), &mode);
    engine.GetScreenRect(r);
    EXPECT_EQ(r.right, mode.width);
    // A mode that is not one of the card's is recorded; the desktop is untouched.
    PexaVideoMode other = mode;
    other.width = 640;
    engine.SetVideoMode(&other);
    // The engine hands back the caller's pointer, not a copy, so other has to stay alive while it
    // is the current mode.
    EXPECT_EQ(engine.GetCurrentVideoMode(), &other);
    EXPECT_EQ(engine.GetFlags(), kPexaVideoCardLinked | kPexaVideoModeChanged);
    // Null clears the changed flag and leaves the card linked.
    engine.SetVideoMode(nullptr);
    EXPECT_EQ(engine.GetFlags(), kPexaVideoCardLinked);
    EXPECT_FALSE(engine.IsFlipped());

    struct Heard : PexaListener {
        int linked = 0;
        void ListenToMessage(PexaMessageID id, void*) override { linked += id == PexaMsgRendererLinked; }
    } heard;
    engine.AddListener(&heard);
    PexaRendererDef direct3D;
    direct3D.kind = kPexaRendererDirect3D;
    engine.LinkRenderer(&direct3D, 0);  // never listed by this engine: links nothing
    EXPECT_EQ(engine.GetLinkedRenderer(), nullptr);
    // The listener joined after the card was linked, so this count comes from the LinkRenderer
    // call above, which sends the message even when no renderer results.
    EXPECT_GE(heard.linked, 1);
    engine.LinkRenderer(&engine.GetRendererDefs()[0], 0);
    EXPECT_NE(engine.GetLinkedRenderer(), nullptr);
    // heard is declared after engine and so is destroyed first; it leaves the list while both
    // still exist.
    engine.RemoveListener(&heard);

    PexaOffscreenBuffer* buffer = engine.CreateOffscreenBuffer(64, 48, kPexaOffscreen16);
    // Full red becomes 31 in five bits and widens back to 0xFF, so the 16-bit frame can be
    // compared exactly with 0xFF0000.
    buffer->Fill(PexaRGBColor{0xFFFF, 0, 0, 0}, nullptr);
    buffer->DrawTo(window->GetHandle(), 0, 0);
    engine.Flip();
    User32Test::Frame f = User32Test::ShownFrame(window->GetHandle());
    ASSERT_EQ(f.width, 64);
    EXPECT_EQ(f.Pixel(10, 10), 0xFF0000u);
    // Unlinking the card takes the engine's offscreen buffers with it, so buffer must not be used
    // after this line.
    engine.UnlinkVideoCard();
    EXPECT_EQ(engine.CountOffscreenBuffers(), 0);
    try {
        engine.SetVideoMode(&other);
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrNoVideoCardLinked);
    }
}

TEST_F(WinEngines, InputEnginePollsPointerButtonAndModifiers)
{
    PexaWinInputEngine input(window);
    EXPECT_EQ(input.GetEngineID(), kPexaEngineWindows);
    User32Test::MovePointer(window->GetHandle(), 5, 7);
    User32Test::PressButton(window->GetHandle(), 6, 8, 1, true);
    User32Test::Key(window->GetHandle(), SDLK_LSHIFT, true);
    User32Test::Key(window->GetHandle(), SDLK_RGUI, true);
    Pump();
    int16_t x, y;
    input.GetMousePosition(x, y);
    // The press at (6, 8) came after the move to (5, 7) and decides the position: 100 + 6 = 106
    // and 50 + 8 = 58.
    EXPECT_EQ(x, 106);
    EXPECT_EQ(y, 58);
    EXPECT_TRUE(input.IsMouseButtonDown());
    EXPECT_EQ(input.GetModifiers(), kPexaModShift | kPexaModWindows);
    // The offset is added to the screen position: 106 - 100 = 6 and 58 - 50 = 8, which are client
    // coordinates again.
    input.SetPointerOffset(-100, -50);
    input.GetMousePosition(x, y);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 8);

    ASSERT_EQ(input.CountDevices(), 1);
    PexaInputDevice* kb = input.GetDevices()[0];
    EXPECT_EQ(kb->kind, kPexaDeviceKeyboard);
    EXPECT_EQ(kb->name, "Windows Keyboard");
    PexaInputElementList* list = kb->Open();
    ASSERT_NE(list, nullptr);
    // A second Open returns the same list but counts, so two Close calls are needed before the
    // list goes.
    EXPECT_EQ(kb->Open(), list);
    const PexaInputElementList& e = *list;
    ASSERT_GT(e.size(), 39u);
    EXPECT_EQ(e[0]->name, "Escape");
    EXPECT_EQ(e[23]->name, "F15");
    EXPECT_EQ(e[23]->code, 25);
    EXPECT_EQ(e[34]->name, "Keypad Dot");
    // Indexes 0 to 34 are the special keys; the modifiers follow from 35.
    for (int i = 0; i < 35; ++i)
        EXPECT_EQ(e[i]->kind, kPexaElementSpecialKey) << i;
    EXPECT_EQ(e[35]->name, "Shift");
    EXPECT_EQ(e[36]->name, "Command");
    EXPECT_EQ(e[38]->name, "Alt");
    const PexaInputElement* keypad5 = nullptr;
    for (const PexaInputElement* el : e)
        if (el->kind == kPexaElementCharacterKey && el->virtualKey == VK_NUMPAD0 + 5)
            keypad5 = el;
    ASSERT_NE(keypad5, nullptr);
    EXPECT_EQ(keypad5->alias->name, "Keypad 5");
    EXPECT_EQ(keypad5->code, '5');
    // Starting from 7 shows that ReadState writes the value both times, also when it returns
    // false.
    uint8_t state = 7;
    EXPECT_TRUE(e[36]->ReadState(state));  // either Windows key
    EXPECT_EQ(state, 1);
    EXPECT_FALSE(e[0]->ReadState(state));
    EXPECT_EQ(state, 0);

    // The count runs 2, 1, 0, -1, 0 over the four Close calls. The list goes at the first 0, so
    // list and e are not to be used past that point.
    kb->Close();
    EXPECT_EQ(kb->elements, list);  // one Close keeps it
    kb->Close();
    EXPECT_EQ(kb->elements, nullptr);
    kb->Close();
    EXPECT_EQ(kb->openCount, -1);
    kb->Close();
    EXPECT_EQ(kb->openCount, 0);  // a negative count comes back to 0
}

}  // namespace
