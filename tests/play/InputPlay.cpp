// Input as a person gives it, played in the whole game: quick taps whose press and release
// fall into one pass, clicks on the middle of what is drawn, hover reactions that end when the
// pointer leaves.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDlgUnknown.h"
#include "LxToolsII/Sources/LxPointerState.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "game/tower/CTowerCtrlFabricShelves.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/CTowerCtrlSequencePlayer.h"
#include "game/tower/CTowerModViewFabricShelves.h"
#include "game/tower/CTowerViewSecretTower.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cstdlib>

#include <optional>

namespace {

class InputPlay : public PlayTest {
protected:
    // Pixels of the frame of a point of the scene (origin in the middle, y up).
    static std::pair<int, int> Px(int x, int y) { return {x + 320, 240 - y}; }
    enum class TapKind { AtRest, Jump };
    void Tap(TapKind kind, std::pair<int, int> at)
    {
        if (kind == TapKind::AtRest)
            script.Tap(at.first, at.second);
        else
            script.JumpAndTap(at.first, at.second);
    }
};

// The sign-in screen's shelf treasures, places and dragonfly.
std::pair<int, int> SignInObject(int n) { return {-300 + (n - 1) * 51 + 22 + 320, 240 + 204}; }
std::pair<int, int> SignInSlot(int s) { return {-275 + (s - 1) % 6 * 95 + 40 + 320, 240 - (160 - (s - 1) / 6 * 105)}; }
std::pair<int, int> SignInDragonfly() { return {250 + 320, 240 + 128}; }

class InputTapPlay : public InputPlay, public ::testing::WithParamInterface<bool> {
protected:
    TapKind Kind() const { return GetParam() ? TapKind::Jump : TapKind::AtRest; }
};

// A new child signs in with nothing but quick taps: the treasure is taken up, put on the
// place, and the dragonfly leaves.
TEST_P(InputTapPlay, QuickTapsSignANewChildIn)
{
    StartAt("SignIn");
    script.WaitForModule("SignIn").Wait(500);
    Tap(Kind(), SignInObject(4));
    script.Do([] {
        LxSprite* dragged = LxPointerState::Get().dragged;
        EXPECT_TRUE(dragged && dragged->GetElementName() == "SIGN_OBJECT04") << "the tapped treasure is carried";
    });
    script.MoveTo(320, 240);
    Tap(Kind(), SignInSlot(3));
    script.Wait(300).Do([] {
        LxSprite* dragged = LxPointerState::Get().dragged;
        EXPECT_FALSE(dragged && dragged->IsDragging()) << "the treasure was put down";
    });
    Tap(Kind(), SignInDragonfly());
    script.WaitForModuleToEnd("SignIn", 5000);
    if (IsBuilt("ChoosePrincess"))
        script.WaitForModule("ChoosePrincess", 2000).CloseWindow();
    Play();
    ASSERT_FALSE(ModulesRun().empty());
    EXPECT_EQ(ModulesRun().front(), "SignIn");
    EXPECT_TRUE(EndedCleanly());
    WithDatabase([&](CTrn2Database& db) {
        SessionRecord s;
        db.GetSession(s);
        EXPECT_EQ(s.IDUser, 3);
        EXPECT_TRUE(s.NewUser);
        std::vector<UserRecord> users;
        db.GetUsers(users);
        std::optional<UserRecord> her;
        for (const UserRecord& u : users)
            if (u.IDUser == 3)
                her = u;
        ASSERT_TRUE(her);
        EXPECT_EQ(her->SnowGlobe, "SIGN_SNOWGLOBE04");
    });
}

INSTANTIATE_TEST_SUITE_P(Taps, InputTapPlay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MoveAndTapInOnePass" : "TapWithThePointerAtRest";
                         });

}  // namespace

namespace {

// The tower: user 1 plays Nerys in a skirt and a top.
class TowerInputPlay : public InputPlay {
protected:
    void SeedPlayer()
    {
        ChildSignedIn(ChildWithALook(1, 0, "1"), "Garden");
    }
    void EnterTower()
    {
        script.WaitForModule("Tower").Wait(200).Key(SDLK_SPACE).WaitUntil("the introduction is over", [] {
            return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
        });
    }
    static CTowerCtrlSecretTower& Tower() { return *CTowerCtrlSecretTower::Live(); }
};

// Where a colour is drawn in the frame: the box of the pixels of that colour (to the 5 bits a
// channel of the frame keeps) inside the area.
struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};
Box Drawn(const User32Test::Frame& frame, uint32_t rgb, int x0, int y0, int x1, int y1)
{
    Box box;
    for (int y = y0; y < y1 && y < frame.height; ++y)
        for (int x = x0; x < x1 && x < frame.width; ++x) {
            const uint32_t p = frame.Pixel(x, y);
            int r, g, b;
            if (frame.bpp == 32) {
                r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            } else {
                r = ((p >> 10) & 31) << 3, g = ((p >> 5) & 31) << 3, b = (p & 31) << 3;
            }
            auto near = [](int a, int e) { return std::abs(a - e) <= 10; };
            if (near(r, int(rgb >> 16) & 0xF8) && near(g, int(rgb >> 8 & 255) & 0xF8) && near(b, int(rgb & 255) & 0xF8)) {
                box.left = std::min(box.left, x), box.right = std::max(box.right, x);
                box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            }
        }
    return box;
}

// Each colour swatch is clicked where it is drawn (found in the frame shown: near its top, in
// its middle, near its bottom) the way a quick hand does it, the pointer jumping there and
// tapping in the same pass; the colour stuck to the pointer is the one clicked, and its swatch
// the only one disabled (the one taken before it is enabled again).
TEST_F(TowerInputPlay, EachColourSwatchPicksTheColourDrawnWhereItIsClicked)
{
    struct Swatch {
        const char* name;
        uint32_t rgb;
    };
    static const Swatch kColours[] = {
        {"DOL_3001_THB", 0xe86096}, {"DOL_3002_THB", 0x6eaae8}, {"DOL_3003_THB", 0x78cd96}, {"DOL_3004_THB", 0xf6cd50}};
    constexpr size_t kPoints = 12;
    static std::vector<std::pair<std::string, std::pair<int, int>>> points;
    points.clear();
    SeedPlayer();
    StartAt("Tower");
    EnterTower();
    script.Click(535, 52).Wait(300);  // the colour shelf
    script.Do([] {
        const User32Test::Frame frame = User32Test::ShownFrame(PlayScript::Hwnd());
        std::vector<Box> boxes;
        for (const Swatch& s : kColours) {
            // The shelf stands at the right edge of the screen.
            boxes.push_back(Drawn(frame, s.rgb, 440, 0, 640, 480));
            ASSERT_GT(boxes.back().bottom - boxes.back().top, 20) << s.name << " is drawn";
        }
        // Top, middle and bottom in turn, each row over the four colours, so that no swatch is
        // clicked twice in a row (a second click on the stuck swatch puts it back).
        for (int row = 0; row < 3; ++row)
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Box& b = boxes[i];
                const int y = row == 0 ? b.top + 6 : row == 1 ? (b.top + b.bottom) / 2 : b.bottom - 6;
                points.push_back({kColours[i].name, {(b.left + b.right) / 2, y}});
            }
    });
    for (size_t i = 0; i < kPoints; ++i) {
        script.Do([i] {
            if (i >= points.size())
                return;
            const auto [x, y] = points[i].second;
            User32Test::MovePointer(PlayScript::Hwnd(), x, y);
            User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, true);
            User32Test::PressButton(PlayScript::Hwnd(), x, y, 1, false);
        });
        script.Wait(100).Do([i] {
            if (i >= points.size())
                return;
            const std::string at = std::to_string(points[i].second.first) + ", " + std::to_string(points[i].second.second);
            ASSERT_EQ(PlayScript::RunningModule(), "Tower") << points[i].first << " clicked at " << at;
            const LxButton* stuck = Tower().Shelves()->Model().GetStuckSwatch();
            EXPECT_EQ(stuck ? stuck->GetElementName() : "none", points[i].first) << "clicked at " << at;
            const LxDlgUnknown* shelf = Tower().View().FindChildOf<LxDlgUnknown>("COLOR_DLG");
            ASSERT_NE(shelf, nullptr);
            for (const Swatch& s : kColours) {
                const LxButton* b = shelf->FindButton(s.name);
                ASSERT_NE(b, nullptr) << s.name;
                EXPECT_EQ(b->IsDisabled(), b == stuck) << s.name << ", " << points[i].first << " clicked at " << at;
            }
        });
    }
    script.CloseWindow();
    Play();
    EXPECT_EQ(points.size(), kPoints);
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
