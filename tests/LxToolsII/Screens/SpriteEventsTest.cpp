// The toolkit's pointer and key events driven the way a player drives them: pointer moves,
// presses and keys injected into the headless game window, main-loop passes on the virtual
// clock, and the messages each sprite broadcasts.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxKeyboardEvents.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMouseEvents.h"
#include "LxToolsII/Sources/LxPointerState.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/World/PexaWorld.h"

#include <SDL2/SDL_keycode.h>

#include <string>
#include <vector>

namespace {

// A canvas of the size, every pixel opaque in the colour (0xRRGGBB).
PexaCanvas* SolidCanvas(int32_t width, int32_t height, uint32_t rgb)
{
    auto* canvas = new PexaCanvas;
    canvas->SetSize(width, height, nullptr);
    // The pixels are written between Lock and Unlock.
    canvas->Lock(2);
    uint8_t* p = canvas->GetPixels();
    // Pixels are four bytes each, in the order red, green, blue, alpha. For 0xF00000 the bytes
    // written are F0, 00, 00, FF.
    for (int32_t i = 0; i < width * height; ++i, p += 4) {
        p[0] = uint8_t(rgb >> 16);
        p[1] = uint8_t(rgb >> 8);
        p[2] = uint8_t(rgb);
        p[3] = 0xFF;
    }
    canvas->Unlock();
    return canvas;
}

// Fixture for sprites in the world of the headless window. It owns the canvases the tests draw
// with, while the sprites belong to the world or are deleted by the test; the canvases must
// outlive them, because a sprite holds locks on the pictures it shows.
class SpriteEvents : public LxScreenHarness {
protected:
    void TearDown() override
    {
        app->ResetWorld();  // the sprites go before their canvases
        for (PexaCanvas* c : canvases)
            delete c;
        LxScreenHarness::TearDown();
    }

    // A 40 x 40 sprite centred on (x, y), logged.
    LxSprite* AddSprite(int x, int y, LxMessageLog& log, uint32_t rgb = 0xFFFFFF)
    {
        // Stored in the fixture before use, so that TearDown frees the canvas whatever the test
        // does with the sprite.
        canvases.push_back(SolidCanvas(40, 40, rgb));
        auto* sprite = new LxSprite;
        // With both alignments centred, a sprite at (-100, 0) covers x -120 to -80 and y -20 to
        // 20.
        sprite->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
        sprite->SetCanvas(canvases.back());
        sprite->SetPosition(float(x), float(y), 0.0f);
        app->GetWorld()->AddElement(sprite);
        sprite->AddListener(&log);
        return sprite;
    }

    std::vector<PexaCanvas*> canvases;
};

// One pointer action as data, so that a test case can be a table row. A press or release happens
// wherever the last move left the pointer.
struct Step {
    enum Kind { Move, Press, Release } kind;
    int x = 0, y = 0;  // Move
    int button = 1;    // Press, Release
};
Step Go(int x, int y) { return {Step::Move, x, y, 1}; }
Step Down(int button = 1) { return {Step::Press, 0, 0, button}; }
Step Up(int button = 1) { return {Step::Release, 0, 0, button}; }

}  // namespace

// A at (-100, 0), B at (100, 0), empty space at (0, 150); every case starts with the pointer
// resting on its start point and no button held.
TEST_F(SpriteEvents, PointerRules)
{
    LxMessageLog logA, logB;
    LxSprite* a = AddSprite(-100, 0, logA);
    LxSprite* b = AddSprite(100, 0, logB);
    struct Case {
        const char* name;
        std::pair<int, int> start;
        std::vector<Step> steps;
        // The expected messages in order: 3000 enter, 3010 leave, 3020 press, 3040 click and 3030
        // release. The click needs press and release on the same sprite and comes before the
        // release.
        std::vector<PexaMessageID> forA, forB;
    } cases[] = {
        {"press and release on A", {-100, 0}, {Down(), Up()}, {3020, 3040, 3030}, {}},
        {"the right button clicks too", {-100, 0}, {Down(3), Up(3)}, {3020, 3040, 3030}, {}},
        {"press on A, release on B: no click", {-100, 0}, {Down(), Go(100, 0), Up()}, {3020, 3010}, {3000, 3030}},
        {"release over empty space sends nothing", {-100, 0}, {Down(), Go(0, 150), Up()}, {3020, 3010}, {}},
        {"a press on empty space ends the old press: no phantom click",
         {-100, 0},
         {Down(), Go(0, 150), Up(), Down(), Go(-100, 0), Up()},
         {3020, 3010, 3000, 3030},
         {}},
        {"a press held from empty space clicks nothing", {0, 150}, {Down(), Go(-100, 0), Up()}, {3000, 3030}, {}},
        {"enter and leave", {0, 150}, {Go(-100, 0), Go(100, 0), Go(0, 150)}, {3000, 3010}, {3000, 3010}},
        {"a second button while one is held is no new press",
         {-100, 0},
         {Down(1), Down(3), Up(3), Up(1)},
         {3020, 3040, 3030},
         {}},
    };
    for (const Case& c : cases) {
        // The move to the start point comes before the logs are cleared, so the enter message it
        // may cause is not counted as part of the case.
        MoveTo(c.start.first, c.start.second);
        logA.Clear();
        logB.Clear();
        for (const Step& s : c.steps) {
            if (s.kind == Step::Move)
                MoveTo(s.x, s.y);
            else if (s.kind == Step::Press)
                Press(s.button);
            else
                Release(s.button);
        }
        EXPECT_EQ(logA.IdsFor(a), c.forA) << c.name;
        EXPECT_EQ(logB.IdsFor(b), c.forB) << c.name;
        // The sprites and the pointer state carry over from case to case, so a button left held
        // here would spoil the next one.
        EXPECT_FALSE(LxPointerState::Get().buttonDown) << c.name;
    }
}

// A dragged sprite follows the pointer on the pick after it moved, so it is under the pointer
// again one pass later; a player's hand rests that long before letting go.
TEST_F(SpriteEvents, DragKeepsTheGrabOffsetAndDropsAfterTheRelease)
{
    LxMessageLog log;
    LxSprite* s = AddSprite(0, 0, log);
    // The first argument allows dragging; the second chooses the click-toggle way of the next
    // test, off here so that the drag lasts as long as the button is held.
    s->SetDraggable(true, false);
    // The pointer is 5 right of and 5 above the sprite's position when it grabs, and that offset
    // is kept: a move to (55, 25) puts the sprite at (50, 20).
    MoveTo(5, 5);
    log.Clear();
    Press();
    EXPECT_EQ(log.IdsFor(s), (std::vector<PexaMessageID>{3050})) << "a draggable sprite starts a drag, no 3020";
    EXPECT_EQ(LxPointerState::Get().dragged, s);
    MoveTo(55, 25);
    EXPECT_FLOAT_EQ(s->GetPosition().x, 50.0f);
    EXPECT_FLOAT_EQ(s->GetPosition().y, 20.0f);
    MoveTo(-35, -95);
    EXPECT_FLOAT_EQ(s->GetPosition().x, -40.0f);
    EXPECT_FLOAT_EQ(s->GetPosition().y, -100.0f);
    Pass();
    log.Clear();
    Release();
    EXPECT_EQ(log.IdsFor(s), (std::vector<PexaMessageID>{3040, 3030, 3060}))
        << "the release clicks the sprite under the pointer, the pick of the same pass drops it";
    EXPECT_EQ(LxPointerState::Get().dragged, nullptr);
    // With the drag over, the move must change nothing; a sprite still attached would have
    // followed.
    MoveTo(100, 100);
    EXPECT_FLOAT_EQ(s->GetPosition().x, -40.0f) << "dropped: it stays";

    // Centred on the pointer instead of keeping the offset.
    s->SetKeepGrabOffset(false);
    // This point is 10 off the sprite's position both ways. Had the offset been kept, the move to
    // (0, 0) would give -10; the -20 below shows that it was not.
    MoveTo(-30, -90);
    Press();
    MoveTo(0, 0);
    EXPECT_FLOAT_EQ(s->GetPosition().x, -20.0f) << "half its size below and left of the pointer";
    EXPECT_FLOAT_EQ(s->GetPosition().y, -20.0f);
    Release();
}

TEST_F(SpriteEvents, ClickToggleDragFollowsBetweenTwoPresses)
{
    LxMessageLog log;
    LxSprite* s = AddSprite(0, 0, log);
    s->SetDraggable(true, true);
    // A whole click starts the drag: 3050 on the press, then click and release, but no 3060,
    // because in this mode the release does not drop the sprite.
    ClickAt(5, 5);
    EXPECT_EQ(log.IdsFor(s), (std::vector<PexaMessageID>{3000, 3050, 3040, 3030}));
    EXPECT_TRUE(s->IsDragging()) << "the button is up, the sprite still follows";
    MoveTo(35, 15);
    // The extra pass lets the sprite catch up with the pointer, so that the next press lands on
    // it.
    Pass();
    EXPECT_FLOAT_EQ(s->GetPosition().x, 30.0f);
    EXPECT_FLOAT_EQ(s->GetPosition().y, 10.0f);
    log.Clear();
    Press();
    EXPECT_EQ(log.IdsFor(s), (std::vector<PexaMessageID>{3050, 3060})) << "the next press on it drops it";
    Release();
    // The last move shows that the drop took effect, although the press that caused it was
    // reported as 3050 first.
    MoveTo(90, 90);
    EXPECT_FLOAT_EQ(s->GetPosition().x, 30.0f);
}

TEST_F(SpriteEvents, DisabledMouseEventsReactToNothingUntilEnabled)
{
    LxMessageLog log;
    LxSprite* s = AddSprite(0, 0, log);
    LxMouseEvents* mouse = app->GetMouseEvents();
    MoveTo(0, 0);
    EXPECT_EQ(LxPointerState::Get().hovered, s);
    // The argument works the other way round from the name: true switches the mouse events off and
    // false switches them on.
    mouse->Enable(true);
    EXPECT_EQ(LxPointerState::Get().hovered, nullptr) << "switching off resets the state";
    // A second switch-off checks that the setting is a plain flag and not a counter that would
    // need two calls to undo.
    mouse->Enable(true);
    log.Clear();
    ClickAt(0, 0);
    // Leaving the pointer outside the sprite makes the click after switching on start with an
    // enter message.
    MoveTo(100, 100);
    EXPECT_TRUE(log.entries.empty());
    mouse->Enable(false);
    ClickAt(0, 0);
    EXPECT_EQ(log.IdsFor(s), (std::vector<PexaMessageID>{3000, 3020, 3040, 3030})) << "one Enable(false) is enough";
}

TEST_F(SpriteEvents, ADeletedSpriteLeavesThePointerState)
{
    LxMessageLog log;
    LxSprite* s = AddSprite(0, 0, log);
    // Toggle dragging keeps the sprite dragged after the button is up, so a single click leaves it
    // both hovered and dragged when it is deleted.
    s->SetDraggable(true, true);
    ClickAt(0, 0);
    ASSERT_EQ(LxPointerState::Get().hovered, s);
    ASSERT_EQ(LxPointerState::Get().dragged, s);
    // Deleted directly while still in the world: the sprite must take itself out of the shared
    // pointer state.
    delete s;
    EXPECT_EQ(LxPointerState::Get().hovered, nullptr);
    EXPECT_EQ(LxPointerState::Get().dragged, nullptr);
    ClickAt(10, 10);  // nothing is reached through a stale pointer (the sanitizer would tell)
}

namespace {

// Keeps the message number and the character of each key event, copied out during the call instead
// of keeping the event pointer.
struct KeyLog : PexaListener {
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        const auto* e = static_cast<const PexaEvent*>(data);
        keys.push_back({id, e->character});
    }
    std::vector<std::pair<PexaMessageID, int32_t>> keys;
};

}  // namespace

TEST_F(SpriteEvents, KeysBecomeToolkitMessagesUnlessATargetTakesThem)
{
    KeyLog log;
    app->GetKeyboardEvents()->AddListener(&log);
    TypeKey(SDLK_SPACE);
    ASSERT_FALSE(log.keys.empty());
    EXPECT_EQ(log.keys.front().first, 3100);
    EXPECT_EQ(log.keys.back().first, 3110);
    // Searches all the entries, since more than one 3100 may arrive for a key; it is enough that
    // one of them carries character 32.
    bool space = false;
    for (auto [id, character] : log.keys)
        space = space || (id == 3100 && character == 32);
    EXPECT_TRUE(space) << "the space bar comes as character 32";

    PexaMessagePort target;
    PexaWinEventSource::GetCurrent()->SetKeyTarget(&target);
    log.keys.clear();
    TypeKey(SDLK_a);
    EXPECT_TRUE(log.keys.empty()) << "a focused field takes the keys";
    // The target is a local object and the event source is not, so it has to be detached before
    // the test ends.
    PexaWinEventSource::GetCurrent()->SetKeyTarget(nullptr);
}

namespace {

// A button at (0, 0) with four pictures of their own colours; the pointer starts away from it.
struct ButtonCase {
    const char* name;
    bool toggle, checked, disabled;
    std::vector<std::pair<Step, int32_t>> steps;  // a step and the state shown after it
    // The messages expected over the whole run of steps, compared once at the end, while the state
    // is checked after each step.
    std::vector<PexaMessageID> messages;
};

}  // namespace

TEST_F(SpriteEvents, ButtonPicturesFollowThePointer)
{
    // The index is the button state: 0 up, 1 down, 2 roll-over, 3 disabled. The numbers beside the
    // steps below are the same states.
    const uint32_t colours[4] = {0x202020, 0x808080, 0xF0F0F0, 0xF00000};
    // In the toggle case the change comes with the press: the first press gives 1, which survives
    // release, leave and enter, and the second press gives 0, which stays even though the pointer
    // is on the button.
    const ButtonCase cases[] = {
        {"plain click", false, false, false,
         {{Go(0, 0), 2}, {Down(), 1}, {Up(), 2}, {Go(0, 150), 0}},
         {3000, 3020, 3040, 3030, 3010}},
        {"plain press, leave, release outside", false, false, false,
         {{Go(0, 0), 2}, {Down(), 1}, {Go(0, 150), 0}, {Up(), 0}},
         {3000, 3020, 3010}},
        {"toggle: two clicks leave it as it was", true, false, false,
         {{Go(0, 0), 2}, {Down(), 1}, {Up(), 1}, {Go(0, 150), 1}, {Go(0, 0), 1}, {Down(), 0}, {Up(), 0}},
         {3000, 3020, 3040, 3030, 3010, 3000, 3020, 3040, 3030}},
        {"checked plain button keeps its picture on enter and leave", false, true, false,
         {{Go(0, 0), 1}, {Go(0, 150), 1}},
         {3000, 3010}},
        {"disabled: every message, the disabled picture", false, false, true,
         {{Go(0, 0), 3}, {Down(), 3}, {Up(), 3}, {Go(0, 150), 3}},
         {3000, 3020, 3040, 3030, 3010}},
    };
    for (const ButtonCase& c : cases) {
        LxMessageLog log;
        auto* button = new LxButton;
        button->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
        for (int32_t state = 0; state < 4; ++state) {
            canvases.push_back(SolidCanvas(40, 40, colours[state]));
            button->SetStateCanvas(canvases.back(), state);
        }
        button->SetToggle(c.toggle);
        button->SetChecked(c.checked);
        button->SetDisabled(c.disabled);
        app->GetWorld()->AddElement(button);
        button->AddListener(&log);
        // The toggle case ends with the pointer at (0, 0), so it is moved away here; otherwise the
        // first step of the next case would be no entry.
        MoveTo(0, 150);
        for (const auto& [step, state] : c.steps) {
            if (step.kind == Step::Move)
                MoveTo(step.x, step.y);
            else if (step.kind == Step::Press)
                Press(step.button);
            else
                Release(step.button);
            EXPECT_EQ(button->GetState(), state) << c.name << ", step " << (&step - &c.steps[0].first);
            EXPECT_EQ(button->GetCanvas(), button->GetStateCanvas(state)) << c.name;
        }
        EXPECT_EQ(log.IdsFor(button), c.messages) << c.name;
        // One button at a time: the old one must be gone before the next is put in the same place,
        // and before its log goes out of scope.
        delete button;
    }
}

TEST_F(SpriteEvents, ButtonStateCanvasesAndRefresh)
{
    LxMessageLog log;
    auto* button = new LxButton;
    button->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
    PexaCanvas* up = SolidCanvas(40, 40, 0x00F000);
    PexaCanvas* roll = SolidCanvas(40, 40, 0x0000F8);
    PexaCanvas* other = SolidCanvas(40, 40, 0xF00000);
    // Handed to the fixture for deletion; the button only takes locks on them.
    canvases.insert(canvases.end(), {up, roll, other});
    button->SetStateCanvas(up, kLxButtonUp);
    EXPECT_EQ(button->GetCanvas(), up);
    EXPECT_EQ(up->PexaDBObject::GetLockCount(), 2) << "kept for the state and shown";
    app->GetWorld()->AddElement(button);

    MoveTo(0, 0);
    EXPECT_EQ(button->GetState(), kLxButtonRollOver);
    EXPECT_EQ(button->GetCanvas(), up) << "a state without a picture shows the up picture";
    // The pointer is on the button, so roll-over is the state being shown and the new picture must
    // replace the up picture without another event.
    button->SetStateCanvas(roll, kLxButtonRollOver);
    EXPECT_EQ(button->GetCanvas(), roll) << "the current state's new picture shows at once";
    Pass();
    EXPECT_EQ(Rgb(Frame(), 0, 0), 0x0000F8u);

    button->SetChecked(true);
    EXPECT_EQ(button->GetState(), kLxButtonDown);
    // Unchecking returns to roll-over and not to up, because the pointer has not left the button
    // since the first move.
    button->SetChecked(false);
    EXPECT_EQ(button->GetState(), kLxButtonRollOver) << "Refresh on the hovered, unchecked button";

    // Disabled is not the state being shown, so this canvas gets one lock, where the up picture
    // had two.
    button->SetStateCanvas(other, kLxButtonDisabled);
    EXPECT_EQ(other->PexaDBObject::GetLockCount(), 1);
    button->SetStateCanvas(up, kLxButtonDisabled);
    EXPECT_EQ(other->PexaDBObject::GetLockCount(), 0) << "a replaced picture is released even when it was not shown";
    // By now the up picture is held for two states, up and disabled; the destructor has to release
    // each of them for the count to reach zero.
    delete button;
    EXPECT_EQ(up->PexaDBObject::GetLockCount(), 0);
    EXPECT_EQ(roll->PexaDBObject::GetLockCount(), 0);
}
