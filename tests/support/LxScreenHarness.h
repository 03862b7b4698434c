// The fixture every screen test stands on: a headless game application on the stand-ins
// (640 x 480 x 16 full screen on DirectDraw, DirectSound on the dummy audio driver, the
// Windows input engine), the scene of CreateWorld, the virtual clock, and a player's hands:
// pointer moves, presses and keys injected through the user32 stand-in, in scene coordinates
// (origin at the centre of the screen, y upwards), each followed by main-loop passes.
//
// Two ways to drive a screen:
// - Outside a module: build elements into the world and call Pass / MoveTo / Click... The
//   layer is the top supervisor, as while a module runs.
// - Through the module loop: queue the player's actions with Script (one step per pass, the
//   clock moved before each), then app->RunModule(factory) or app->Run(). A step may return
//   false to wait: it is tried again on the next pass.
#pragma once

#include "LxToolsII/Sources/LxCApplication.h"
#include "LxToolsII/Sources/LxCursorManager.h"
#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaPeriodical.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaLayer.h"
#include "platform/directx/DDraw_test.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/User32_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Records every message a broadcaster sends it, in order.
class LxMessageLog : public PexaListener {
public:
    struct Entry {
        PexaMessageID id;
        void* data;
        bool operator==(const Entry&) const = default;
    };
    void ListenToMessage(PexaMessageID id, void* data) override { entries.push_back({id, data}); }
    std::vector<PexaMessageID> Ids() const
    {
        std::vector<PexaMessageID> ids;
        for (const Entry& e : entries)
            ids.push_back(e.id);
        return ids;
    }
    // The ids of the messages whose data is `data`.
    std::vector<PexaMessageID> IdsFor(const void* data) const
    {
        std::vector<PexaMessageID> ids;
        for (const Entry& e : entries)
            if (e.data == data)
                ids.push_back(e.id);
        return ids;
    }
    void Clear() { entries.clear(); }
    std::vector<Entry> entries;
};

// Steps run one per main-loop pass, after the clock has moved by the step length.
class LxPassScript : public PexaPeriodical {
public:
    using Step = std::function<bool()>;
    explicit LxPassScript(uint32_t stepMs) : fStepMs(stepMs) {}
    void Add(Step step) { fSteps.push_back(std::move(step)); }
    void Then(std::function<void()> action)
    {
        fSteps.push_back([a = std::move(action)] {
            a();
            return true;
        });
    }
    bool Done() const { return fSteps.empty(); }
    int32_t Passes() const { return fPasses; }
    void DoPeriodical() override
    {
        ++fPasses;
        Trn2Test::AdvanceTickCount(fStepMs);
        if (!fSteps.empty()) {
            Step step = fSteps.front();
            if (step())
                fSteps.pop_front();
        }
    }

private:
    uint32_t fStepMs;
    std::deque<Step> fSteps;
    int32_t fPasses = 0;
};

class LxScreenHarness : public ::testing::Test {
protected:
    static constexpr int32_t kWidth = 640;
    static constexpr int32_t kHeight = 480;
    static constexpr uint32_t kPassMs = 20;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
        SoundMixerTest::SetManual(true);
        Trn2Test::UseVirtualClock(10000);
        PexaDataBase::RegisterClass(kPexaCanvasClassID, &PexaCanvas::Create, 0);
        PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
        app = std::make_unique<LxCApplication>();
        // The game's order of periodicals: the application's event source before the render
        // clock (a clock left from an earlier test would otherwise run first).
        PexaRenderClock::Replace(new PexaRenderClock);
        if (startDisplay) {
            app->OpenDisplay("TRN2 test", true, kWidth, kHeight, 0, 0, 16, 5, nullptr);
            app->CreateSoundEngine();
            app->CreateInputEngine();
            app->CreateWorld();
            PexaSupervisor::SetTopSupervisor(app->GetLayer());
            Passes(2);  // the display settles
        }
    }
    void TearDown() override
    {
        script.reset();
        app.reset();
        LxCursorManager::DestroyCursors();
        DDrawTest::Reset();
        User32Test::Reset();
        Trn2Test::UseSystemClock();
    }

    HWND Hwnd() const { return app->GetWindow() ? app->GetWindow()->GetHandle() : nullptr; }

    // Moves the clock by ms, then runs one main-loop pass.
    void Pass(uint32_t ms = kPassMs)
    {
        Trn2Test::AdvanceTickCount(ms);
        PexaPeriodical::RunAll();
    }
    void Passes(int count, uint32_t ms = kPassMs)
    {
        for (int i = 0; i < count; ++i)
            Pass(ms);
    }

    // Scene coordinates to pixels of the display and back.
    static std::pair<int, int> ToScreen(int x, int y) { return {x + kWidth / 2, kHeight / 2 - y}; }

    // The player's hands, in scene coordinates; each ends with one pass, so the world's pick
    // has seen the pointer where it is now.
    void MoveTo(int x, int y)
    {
        fPointer = ToScreen(x, y);
        User32Test::MovePointer(Hwnd(), fPointer.first, fPointer.second);
        Pass();
    }
    void Press(int button = 1)
    {
        User32Test::PressButton(Hwnd(), fPointer.first, fPointer.second, button, true);
        Pass();
    }
    void Release(int button = 1)
    {
        User32Test::PressButton(Hwnd(), fPointer.first, fPointer.second, button, false);
        Pass();
    }
    void ClickAt(int x, int y, int button = 1)
    {
        MoveTo(x, y);
        Press(button);
        Release(button);
    }
    void TypeKey(int32_t sdlKeycode)
    {
        User32Test::TypeKey(Hwnd(), sdlKeycode);
        Pass();
    }

    // The module-loop road: a script whose steps run one per pass.
    LxPassScript& Script(uint32_t stepMs = kPassMs)
    {
        if (!script)
            script = std::make_unique<LxPassScript>(stepMs);
        return *script;
    }
    // Script steps for the player's hands.
    void ScriptMoveTo(int x, int y)
    {
        Script().Then([this, x, y] {
            fPointer = ToScreen(x, y);
            User32Test::MovePointer(Hwnd(), fPointer.first, fPointer.second);
        });
        Script().Then([] {});  // one pass for the pick to see it
    }
    void ScriptClickAt(int x, int y, int button = 1)
    {
        ScriptMoveTo(x, y);
        Script().Then([this, button] { User32Test::PressButton(Hwnd(), fPointer.first, fPointer.second, button, true); });
        Script().Then([this, button] { User32Test::PressButton(Hwnd(), fPointer.first, fPointer.second, button, false); });
        Script().Then([] {});
    }

    // The frame last shown, and one of its 1-5-5-5 pixels as 0xRRGGBB (each channel's top five
    // bits), in scene coordinates.
    User32Test::Frame Frame() const { return User32Test::ShownFrame(Hwnd()); }
    static uint32_t Rgb(const User32Test::Frame& frame, int x, int y)
    {
        const auto [px, py] = ToScreen(x, y);
        const uint32_t p = frame.Pixel(px, py);
        if (frame.bpp == 32)
            return p & 0xF8F8F8u;
        return ((p >> 10) & 31) << 19 | ((p >> 5) & 31) << 11 | (p & 31) << 3;
    }

    bool startDisplay = true;  // a test class may clear it in its constructor
    std::unique_ptr<LxCApplication> app;
    std::unique_ptr<LxPassScript> script;

private:
    std::pair<int, int> fPointer{kWidth / 2, kHeight / 2};
};
