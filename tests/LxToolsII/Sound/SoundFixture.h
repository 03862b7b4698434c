// A sound engine on the DirectSound stand-in, heard through the mixer's pull interface, on the
// virtual clock, with 'Wave' sounds built in memory and stored in a temporary resource database.
#pragma once

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxSoundEngine.h"
#include "tests/LxToolsII/TempFolder.h"

#include "engine/Core/PexaPeriodical.h"
#include "engine/Engines/PexaSoundChannel.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundChannel.h"
#include "engine/Os/MSWindows/DirectX/PexaDXSoundEngine.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "platform/directx/SoundMixer.h"
#include "platform/win32/Kernel32Time_test.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/engine/Os/MSWindows/Sound/SoundFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

class LxSoundFixture : public ::testing::Test {
protected:
    // name -> (sample value, length in samples at 22050 Hz)
    using Sounds = std::map<std::string, std::pair<int16_t, int>>;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SoundMixerTest::SetManual(true);
        Trn2Test::UseVirtualClock(5000);
        PexaDataBase::RegisterClass(kPexaSoundClassID, &PexaSound::Create, 0);
        Kernel32Test::SetDriveRoot('S', folder.Path());
        MakeDatabase("S:\\Sounds.pxt", {{"amb1", {1000, 100}},
                                        {"amb2", {2000, 100}},
                                        {"amb3", {3000, 100}},
                                        {"click", {100, 2205}},     // 100 ms
                                        {"line", {300, 22050}},     // 1000 ms
                                        {"line2", {400, 11025}},    // 500 ms
                                        {"tiny", {5, 1}}});         // too short for a buffer
        ASSERT_EQ(list.Open("S:\\Sounds.pxt", kLxFullPath, true, false, 1, kLxPXTBudget), 0);
        sound = std::make_unique<LxSoundEngine>(new PexaDXSoundEngine(nullptr), &list);
        ASSERT_TRUE(SoundMixer::Instance().SetOutputFormat(22050, 2));
    }
    void TearDown() override
    {
        sound.reset();
        EXPECT_FALSE(SoundMixerTest::IsOpen());
        list.CloseAll(true);
        Kernel32Test::ClearDriveRoots();
        Trn2Test::UseSystemClock();
    }

    void MakeDatabase(const std::string& path, const Sounds& sounds)
    {
        LxPXTDatabase maker;
        ASSERT_EQ(maker.Create(path, true), 0);
        PexaDataBase* db = maker.GetDatabase(0);
        for (const auto& [name, form] : sounds) {
            auto* s = static_cast<PexaSound*>(db->GetOrCreateByName(kPexaSoundClassID, name));
            wavetest::ReadInto(*s, wavetest::Wave16(std::vector<int16_t>(size_t(form.second), form.first)));
            s->SetModified();
            s->UnlockObject();
        }
        db->SaveAll();
    }

    // Moves the clock and runs one main-loop pass.
    static void Pass(uint32_t ms = 0)
    {
        Trn2Test::AdvanceTickCount(ms);
        PexaPeriodical::RunAll();
    }

    PexaSoundChannel* Channel(int32_t n) { return sound->GetEngine()->GetChannel(n); }
    int32_t Volume(int32_t n) { return Channel(n)->GetVolume(); }
    int32_t Index(PexaSoundChannel* c)
    {
        for (int32_t n = 0; n < kLxSoundChannels; ++n)
            if (Channel(n) == c)
                return n;
        return -1;
    }
    // The lock count of a sound of the list, as a caller that lets go at once sees it.
    int32_t Locks(const std::string& name)
    {
        PexaDBObject* o = list.FindByName(kPexaSoundClassID, name, -1);
        if (!o)
            return -1;
        const int32_t n = o->GetLockCount() - 1;
        o->Unlock();
        return n;
    }
    // The next mixed frame's left sample.
    static int16_t Heard()
    {
        return SoundMixerTest::Pull(1)[0];
    }
    // What a constant sample sounds like at an engine volume.
    static double AtVolume(int16_t sample, int32_t volume)
    {
        float left = 0, right = 0;
        SoundGains(PexaDXSoundChannel::VolumeToAttenuation(int16_t(volume)), 0, &left, &right);
        return sample * double(left);
    }

    TempFolder folder;
    LxPXTDatabase list;
    std::unique_ptr<LxSoundEngine> sound;
};
