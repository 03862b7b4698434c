// Steps shared by the play tests that walk a child around the garden hub: scene coordinates
// (origin in the middle, y up) to window pixels, and a click in the middle of one of the
// garden's places, found by its element name once the garden runs.
#pragma once

#include "tests/play/PlayHarness.h"

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxSprite.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CGardenDlg.h"

#include <memory>
#include <string>
#include <utility>

class GardenWalkTest : public PlayTest {
protected:
    static std::pair<int, int> Px(int x, int y) { return {x + 320, 240 - y}; }
    void Click(std::pair<int, int> at) { script.Click(at.first, at.second); }

    // A new child on the sign-in screen makes her globe from the eleventh treasure in the sixth
    // place and goes on.
    void MakeANewGlobe()
    {
        Click(Px(-300 + 10 * 51 + 22, -204));
        script.MoveTo(Px(-275 + 5 * 95 + 40, 160).first, Px(0, 160).second);
        Click(Px(-275 + 5 * 95 + 40, 160));
        script.Wait(300);
        Click(Px(250, -128));
        script.WaitForModuleToEnd("SignIn", 5000);
    }

    static CGardenDlg* Garden()
    {
        LxCApplication* app = LxCApplication::GetInstance();
        auto* garden = app && app->GetWindow() ? dynamic_cast<CGarden*>(app->GetWindow()->GetSupervisor()) : nullptr;
        return garden ? garden->GetDialog() : nullptr;
    }
    // As a child clicks: the pointer comes to rest on the place for restMs (its hint is asked
    // for), the button goes down and up again.
    void ClickInTheGarden(const std::string& element, uint32_t restMs = 200)
    {
        auto at = std::make_shared<std::pair<int, int>>(0, 0);
        script.Do([at, element] {
            LxSprite* sprite = Garden() ? Garden()->FindChild(element) : nullptr;
            ASSERT_NE(sprite, nullptr) << "the garden has no element " << element;
            float x = 0, y = 0, z = 0;
            int16_t p = 0, w = 0, r = 0;
            sprite->GetWorldPosition(x, y, z, p, w, r);
            *at = {int(x + sprite->GetWidth() / 2) + 320, 240 - int(y + sprite->GetHeight() / 2)};
        });
        script.Do([at] { User32Test::MovePointer(PlayScript::Hwnd(), at->first, at->second); })
            .Wait(restMs)
            .Do([at] { User32Test::PressButton(PlayScript::Hwnd(), at->first, at->second, 1, true); })
            .Wait(120)
            .Do([at] { User32Test::PressButton(PlayScript::Hwnd(), at->first, at->second, 1, false); })
            .Wait(100);
    }
};
