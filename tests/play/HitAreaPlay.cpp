// Clicks land on what is drawn there: on each screen whose buttons are placed from the data or
// from the child's own things (the sticker drawer and its swatches, the worlds' panel, the
// mirror's choices, the wardrobe's drawers, the sewing room's previews), the pointer goes to
// the middle of every button drawn and the game must find that button under it. The garden's
// places, animations and images rather than buttons, are pointed at by name the same way.
#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxPointerState.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaElement.h"
#include "engine/World/PexaWorld.h"
#include "game/sewing/CSewingVO.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/tower/CTowerCtrlSequencePlayer.h"
#include "tests/game/web/LoopbackServer.h"

#include <SDL2/SDL_keycode.h>

#include <algorithm>
#include <cmath>

namespace {

// A button drawn on the screen and the frame pixel of its middle.
struct Target {
    const LxSprite* sprite;
    std::string name;
    int x, y;
};

bool IsButton(const LxSprite& s)
{
    return s.GetElementKind() == kLxElementButton || s.GetElementKind() == kLxElementStdButton;
}

// Every button of the running world that is drawn (visible, picked, inside the screen) and
// whose name the filter takes, with the middle of its picture; with `anyKind`, every element of
// those names, whatever its kind (the garden's places are animations and images).
void CollectButtons(const PexaElementContainer& container, const std::function<bool(const std::string&)>& take,
                    std::vector<Target>& out, bool anyKind = false)
{
    for (PexaElement* e : container.GetChildren()) {
        if (!e->IsVisible())
            continue;
        auto* sprite = dynamic_cast<LxSprite*>(e);
        if (sprite && (anyKind || IsButton(*sprite)) && !(sprite->GetFlags() & kPexaCanvasElementNoPick) &&
            take(sprite->GetElementName())) {
            float w = 0, h = 0;
            sprite->GetSize(w, h);
            PexaMatrix m;
            sprite->GetWorldMatrix(m, nullptr);
            float x = sprite->GetOffsetX() + w / 2, y = sprite->GetOffsetY() + h / 2, z = sprite->GetDepth(), q = 1;
            m.Transform(x, y, z, q);
            const int px = static_cast<int>(std::lround(x)) + 320, py = 240 - static_cast<int>(std::lround(y));
            if (w >= 4 && h >= 4 && px >= 0 && px < 640 && py >= 0 && py < 480)
                out.push_back({sprite, sprite->GetElementName(), px, py});
        }
        CollectButtons(*e, take, out, anyKind);
    }
}

class HitAreaPlay : public PlayTest {
protected:
    // Script steps that point at the middle of each button the filter takes, one after the
    // other, each with a pass for the pick; the sprite found under the pointer must be the
    // button (or a part of it, or an element that `same` says answers the click alike). At
    // most `slots` buttons; at least `least` must be found.
    using Alike = std::function<bool(const LxSprite& under, const LxSprite& target)>;
    void PointAtEveryButton(const std::string& screen, std::function<bool(const std::string&)> take, size_t least,
                            size_t slots = 40, bool anyKind = false, Alike same = nullptr)
    {
        auto targets = std::make_shared<std::vector<Target>>();
        script.Do([targets, take, screen, least, anyKind] {
            targets->clear();
            const LxCApplication* app = LxCApplication::GetInstance();
            ASSERT_TRUE(app && app->GetWorld());
            CollectButtons(*app->GetWorld(), take, *targets, anyKind);
            EXPECT_GE(targets->size(), least) << screen << ": buttons drawn";
        });
        for (size_t i = 0; i < slots; ++i) {
            script.Do([targets, i] {
                if (i < targets->size())
                    User32Test::MovePointer(PlayScript::Hwnd(), (*targets)[i].x, (*targets)[i].y);
            });
            script.Wait(40).Do([targets, i, screen, same] {
                if (i >= targets->size())
                    return;
                const Target& t = (*targets)[i];
                const LxSprite* under = LxPointerState::Get().hovered;
                bool hit = under && same && same(*under, *t.sprite);
                for (const PexaElement* e = under; e && !hit; e = e->GetParent())
                    hit = e == t.sprite;
                EXPECT_TRUE(hit) << screen << ": " << t.name << " drawn with its middle at (" << t.x << ", " << t.y
                                 << ") but the pointer there is on " << (under ? under->GetElementName() : "nothing");
            });
        }
        script.Do([targets, slots] { EXPECT_LE(targets->size(), slots); });
    }
    static std::function<bool(const std::string&)> Prefixed(std::vector<std::string> prefixes)
    {
        return [prefixes](const std::string& name) {
            for (const std::string& p : prefixes)
                if (name.rfind(p, 0) == 0)
                    return true;
            return false;
        };
    }
    static std::function<bool(const std::string&)> Any()
    {
        return [](const std::string&) { return true; };
    }
};

// The garden: the places of the activities and the toolbar's buttons, once the greeting is
// over. The tower's glow lies over the tower in front and takes its click.
TEST_F(HitAreaPlay, TheGardenPlaces)
{
    ChildSignedIn(Child(7, 0, "SIGN_SNOWGLOBE07", true), "SignIn");
    StartAt("Garden");
    const std::vector<std::string> places = {"MAIN_STOWERZONE_IMG", "MAIN_EWORLDZONE_IMG", "MAIN_SSTORY_ANI",
                                             "MAIN_PMIRROR_ANI", "MAIN_CREDITS_ANI", "MAIN_QUIT_ANI",
                                             "MAIN_PREVPRINC", "MAIN_NEXTPRINC", "MAIN_NYPRINCESS"};
    auto named = [places](const std::string& name) { return std::ranges::find(places, name) != places.end(); };
    auto towerGlow = [](const LxSprite& under, const LxSprite& target) {
        return target.GetMessageNumber() == 1001 && under.GetMessageNumber() == 1029;
    };
    script.WaitForModule("Garden", 2000).Wait(500).Key(SDLK_SPACE).Wait(500);
    PointAtEveryButton("the garden", named, places.size(), 40, true, towerGlow);
    script.CloseWindow();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

// The sticker book: the drawer on each of its pages (backgrounds, stickers, colours).
TEST_F(HitAreaPlay, TheStickerDrawerAndItsSwatches)
{
    ChildSignedIn(Child(7, 0, "SIGN_SNOWGLOBE07", true), "Garden");
    StartAt("StarStory");
    script.WaitForModule("StarStory", 2000).Wait(300).Key(SDLK_SPACE).Wait(300);
    PointAtEveryButton("the sticker book on its backgrounds", Any(), 4);
    script.MoveTo(34, 265).Wait(100).Click(34, 265).Wait(2500);  // the stickers
    PointAtEveryButton("the sticker book on its stickers", Any(), 4);
    script.MoveTo(34, 155).Wait(100).Click(34, 155).Wait(2500);  // the colours
    PointAtEveryButton("the sticker book on its colours", Any(), 4);
    script.CloseWindow();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

// The worlds with their panel.
TEST_F(HitAreaPlay, TheWorldsPanel)
{
    ChildSignedIn(Child(7, 0, "SIGN_SNOWGLOBE07", true), "Garden");
    StartAt("Worlds");
    script.WaitForModule("Worlds").MoveTo(320, 240).Wait(300).Key(SDLK_SPACE).Wait(500);
    PointAtEveryButton("the worlds", Any(), 1);  // the way back to the garden
    script.CloseWindow();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

// The mirror: each panel's choices.
TEST_F(HitAreaPlay, TheMirrorChoices)
{
    ChildSignedIn(Child(5, 0, "SIGN_SNOWGLOBE05"), "ChoosePrincess", true);
    StartAt("Mirror");
    script.WaitForModule("Mirror", 500).Wait(600);
    script.Click(108, 100).Wait(400);  // body
    PointAtEveryButton("the mirror's body panel", Any(), 6);
    script.Click(578, 118).Wait(400).Click(483, 277).Wait(400);
    script.Click(108, 150).Wait(400);  // hair
    PointAtEveryButton("the mirror's hair panel", Any(), 6);
    script.Click(530, 118).Wait(400).Click(575, 231).Wait(400);
    script.Click(108, 200).Wait(400);  // eyes
    PointAtEveryButton("the mirror's eyes panel", Any(), 6);
    script.CloseWindow();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

// The tower: the wardrobe's drawers and the rest of the dressing room.
TEST_F(HitAreaPlay, TheWardrobeDrawers)
{
    ChildSignedIn(ChildWithALook(1, 0, "1"), "Garden");
    StartAt("Tower");
    script.WaitForModule("Tower").Wait(200).Key(SDLK_SPACE).WaitUntil("the introduction is over", [] {
        return CTowerCtrlSecretTower::Live() && !CTowerCtrlSecretTower::Live()->SequencePlayer();
    });
    script.Wait(300);
    PointAtEveryButton("the tower", Any(), 8);
    script.CloseWindow();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

// The sewing room with the sample shop's previews, served on this computer.
TEST_F(HitAreaPlay, TheSewingPreviews)
{
    LoopbackServer server{kSampleShopPort};
    ASSERT_GT(server.Port(), 0) << "the sample data's shop address, port " << kSampleShopPort << ", is taken";
    ASSERT_TRUE(server.Server().set_mount_point("/DressShop", (folder / "DressShop").string()));
    StartAt("Sewing");
    auto room = [] { return dynamic_cast<CTrn2Sewing*>(LxCApplication::GetInstance()->GetWindow()->GetSupervisor()); };
    script.WaitForModule("Sewing", 2000)
        .WaitUntil("the previews are in", [room] { return room() && !room()->IsFetchingPreviews(); }, 5000)
        .Do([room] { ASSERT_GE(room()->PreviewCount(), 2); })
        .Key(SDLK_SPACE)
        .Wait(300);
    PointAtEveryButton("the sewing room", Any(), 3);
    script.CloseWindow();
    Play();
    EXPECT_TRUE(EndedCleanly());
}

}  // namespace
