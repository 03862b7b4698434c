// The engine factory: its id lists on each Windows version, its flags, and the engines it makes.
#include "engine/Engines/PexaWinEngineFactory.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Engines/PexaInputDevice.h"
#include "engine/Engines/PexaInputEngine.h"
#include "engine/Engines/PexaSoundEngine.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXInputEngine.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundEngine.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "engine/Os/MSWindows/Engines/PexaWinInputEngine.h"
#include "engine/Os/MSWindows/Engines/PexaWinVideoEngine.h"
#include "engine/Os/MSWindows/Sound/PexaPlaySoundEngine.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Version.h"
#include "platform/win32/Kernel32Version_test.h"
#include "platform/win32/User32_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Ids = std::vector<int32_t>;

// The simulated Windows version outlives a test, so it is reset after each one, also when an
// ASSERT has ended the test early. TheOneFactoryAnswersForTheRunningSystem relies on finding the
// default version.
class EngineFactory : public ::testing::Test {
protected:
    void TearDown() override { Kernel32Test::ResetVersion(); }
};

// Returns the code of the PexaError that the call throws, or -1 when it returns normally. Other
// exceptions pass through and fail the test.
int32_t ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PexaError& e) {
        return e.code;
    }
    return -1;
}

}  // namespace

// The order within a list counts: where DirectX is expected, id 2 comes before the plain id 1.
// Sound lists both ids in every row, while video and input drop to id 1 on NT 4, on Win32s and
// when the version query fails.
TEST_F(EngineFactory, ListsDirectXEnginesWhereDirectXIsExpected)
{
    const Ids both = {2, 1}, plain = {1};
    const struct {
        const char* windows;
        DWORD platform, major;
        bool fails;
        Ids video, sound, input;
    } cases[] = {
        {"95", VER_PLATFORM_WIN32_WINDOWS, 4, false, both, both, both},
        {"NT 5", VER_PLATFORM_WIN32_NT, 5, false, both, both, both},
        {"NT 6", VER_PLATFORM_WIN32_NT, 6, false, both, both, both},
        {"NT 4", VER_PLATFORM_WIN32_NT, 4, false, plain, both, plain},
        {"Win32s", VER_PLATFORM_WIN32s, 3, false, plain, both, plain},
        {"no answer", VER_PLATFORM_WIN32_NT, 5, true, plain, both, plain},
    };
    for (const auto& c : cases) {
        Kernel32Test::SetVersion(c.platform, c.major, 0, 1000);
        // Set in each round, so the failure of one row cannot leak into another. The factory is
        // made after both calls and so cannot hold an answer from an earlier row.
        Kernel32Test::FailVersion(c.fails);
        PexaWinEngineFactory factory;
        EXPECT_EQ(factory.GetVideoEngineIDs(), c.video) << c.windows;
        EXPECT_EQ(factory.GetSoundEngineIDs(), c.sound) << c.windows;
        EXPECT_EQ(factory.GetInputEngineIDs(), c.input) << c.windows;
    }
}

TEST_F(EngineFactory, TheOneFactoryAnswersForTheRunningSystem)
{
    OSVERSIONINFOA info{};
    // The caller must state the structure's size. 148 is OSVERSIONINFOA, five 4-byte fields and
    // 128 characters; the larger 156 of the extended structure is refused below.
    info.dwOSVersionInfoSize = 148;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    info.dwOSVersionInfoSize = 156;
    EXPECT_FALSE(GetVersionExA(&info));

    PexaWinEngineFactory* factory = PexaWinEngineFactory::Get();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(PexaWinEngineFactory::Get(), factory);
    EXPECT_EQ(factory->GetVideoEngineIDs(), (Ids{2, 1}));
}

// Id 6 is accepted with the same flags as id 2, although the id lists do not offer it.
TEST_F(EngineFactory, FlagsPerIdAndInvalidIds)
{
    PexaWinEngineFactory factory;
    const struct {
        int32_t id;
        uint16_t video, sound, input;
    } flags[] = {{1, 0, 0, 0}, {2, 3, 7, 3}, {6, 3, 7, 3}};
    for (const auto& f : flags) {
        EXPECT_EQ(factory.GetVideoEngineFlags(f.id), f.video) << f.id;
        EXPECT_EQ(factory.GetSoundEngineFlags(f.id), f.sound) << f.id;
        EXPECT_EQ(factory.GetInputEngineFlags(f.id), f.input) << f.id;
    }
    PexaSupervisor top;
    // 3 and 7 contain the bits of valid ids and are still refused, so an id has to match as a
    // whole.
    for (int32_t id : {0, 3, 5, -1, 7}) {
        EXPECT_EQ(ErrorOf([&] { factory.GetVideoEngineFlags(id); }), kPexaErrInvalidParameter) << id;
        EXPECT_EQ(ErrorOf([&] { factory.GetSoundEngineFlags(id); }), kPexaErrInvalidParameter) << id;
        EXPECT_EQ(ErrorOf([&] { factory.GetInputEngineFlags(id); }), kPexaErrInvalidParameter) << id;
        // The throw comes before the delete. Should an engine be made after all, the delete frees
        // it and ErrorOf reports -1.
        EXPECT_EQ(ErrorOf([&] { delete factory.CreateVideoEngine(id, &top); }), kPexaErrInvalidParameter) << id;
        EXPECT_EQ(ErrorOf([&] { delete factory.CreateSoundEngine(id, &top); }), kPexaErrInvalidParameter) << id;
        EXPECT_EQ(ErrorOf([&] { delete factory.CreateInputEngine(id, &top); }), kPexaErrInvalidParameter) << id;
    }
}

TEST_F(EngineFactory, CreatesTheEngineOfEachIdForTheWindow)
{
    // The last argument 0 keeps a driver that the environment has already chosen.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SoundMixerTest::SetManual(true);
    User32Test::UseHeadlessVideo();
    User32Test::Reset();
    PexaWinEngineFactory factory;
    PexaSupervisor top;
    {
        PexaWinSingleWindow window(&top, false);
        for (int32_t id : {1, 2, 6}) {
            // Ids 2 and 6 both give DirectX engines, and the input and video engines made for 6
            // report engine id 2.
            const bool dx = id != 1;
            std::unique_ptr<PexaInputEngine> input(factory.CreateInputEngine(id, &window));
            std::unique_ptr<PexaSoundEngine> sound(factory.CreateSoundEngine(id, &window));
            std::unique_ptr<PexaVideoEngine> video(factory.CreateVideoEngine(id, &window));
            ASSERT_TRUE(input && sound && video) << id;
            EXPECT_EQ(dynamic_cast<PexaDXInputEngine*>(input.get()) != nullptr, dx) << id;
            // This holds for all three ids because the DirectX input engine is itself a
            // PexaWinInputEngine; the check above is the one that tells the two apart.
            EXPECT_NE(dynamic_cast<PexaWinInputEngine*>(input.get()), nullptr) << id;
            EXPECT_EQ(input->GetEngineID(), dx ? 2 : 1);
            EXPECT_EQ(input->GetDevices().at(0)->name, "Windows Keyboard");
            // Both branches are cast to void* to give the conditional one type. The result is null
            // when the engine is not of the class expected for this id.
            EXPECT_NE(dx ? static_cast<void*>(dynamic_cast<PexaDXSoundEngine*>(sound.get()))
                         : static_cast<void*>(dynamic_cast<PexaPlaySoundEngine*>(sound.get())),
                      nullptr)
                << id;
            EXPECT_NE(dx ? static_cast<void*>(dynamic_cast<PexaDXVideoEngine*>(video.get()))
                         : static_cast<void*>(dynamic_cast<PexaWinVideoEngine*>(video.get())),
                      nullptr)
                << id;
            EXPECT_EQ(video->GetEngineID(), dx ? 2 : 1);
            for (PexaEngine* e : {static_cast<PexaEngine*>(input.get()), static_cast<PexaEngine*>(sound.get()),
                                  static_cast<PexaEngine*>(video.get())})
                EXPECT_EQ(e->GetEngineOwner(), static_cast<PexaEngineOwner*>(&window)) << id;
            EXPECT_EQ(window.CountEngines(), 3);
            // The engines must leave the window before the next round, or its count of 3 would not
            // hold.
            input.reset();
            sound.reset();
            video.reset();
            EXPECT_EQ(window.CountEngines(), 0);
        }
    }
    // A supervisor that is not an engine window gives engines without an owner.
    std::unique_ptr<PexaInputEngine> input(factory.CreateInputEngine(1, &top));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetEngineOwner(), nullptr);
    // Deleted by hand so that the engine is gone before the simulated window system is reset.
    input.reset();
    User32Test::Reset();
}
