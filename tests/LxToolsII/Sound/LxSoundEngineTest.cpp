#include "SoundFixture.h"

namespace {

using Engine = LxSoundFixture;

TEST_F(Engine, ANewAmbienceCrossFadesWithTheOldOne)
{
    ASSERT_EQ(Index(sound->PlaySound(0, "amb1", nullptr, -1, false, true)), 0);
    Pass();
    Pass(1800);
    Pass();
    EXPECT_EQ(Volume(0), 255);
    EXPECT_NEAR(Heard(), 1000, 1);

    ASSERT_EQ(Index(sound->PlaySound(0, "amb2", nullptr, -1, false, true)), 1);
    EXPECT_EQ(Volume(1), 0);
    Pass();  // both fades take their start here
    EXPECT_EQ(Volume(0), 255);
    EXPECT_EQ(Volume(1), 0);
    Pass(900);
    EXPECT_EQ(Volume(1), 127);
    EXPECT_EQ(Volume(0), 128);
    EXPECT_NEAR(Heard(), AtVolume(1000, 128) + AtVolume(2000, 127), 2);

    // Both fades end in this pass: the fade-in first, the fade-out one pass later.
    Pass(900);
    EXPECT_EQ(Volume(1), 255);
    EXPECT_EQ(sound->GetHeldSound(0)->GetChunk()->name, "amb1");
    Pass();
    EXPECT_EQ(sound->GetHeldSound(0), nullptr);
    EXPECT_TRUE(sound->GetFades().empty());
    EXPECT_EQ(Volume(0), 255);  // a stopped channel is ready at full volume
    EXPECT_EQ(Locks("amb1"), 0);
    EXPECT_EQ(Locks("amb2"), 1);
    EXPECT_NEAR(Heard(), 2000, 1);

    // An unknown name or an empty one changes nothing.
    EXPECT_EQ(sound->PlaySound(0, "nothing", nullptr, -1, false, true), nullptr);
    EXPECT_EQ(sound->PlaySound(0, "", nullptr, -1, false, true), nullptr);
    Pass(100);
    EXPECT_EQ(Volume(1), 255);
    EXPECT_TRUE(sound->GetFades().empty());

    // Group 0 without a sound fades the ambience out.
    EXPECT_EQ(sound->PlayOnGroup(0, nullptr, false, true), nullptr);
    Pass();
    Pass(1800);
    EXPECT_EQ(sound->GetHeldSound(1), nullptr);
    EXPECT_EQ(Locks("amb2"), 0);
    EXPECT_EQ(Heard(), 0);
}

TEST_F(Engine, AThirdAmbienceWithinTheFadeCutsTheOlderChannel)
{
    sound->PlaySound(0, "amb1", nullptr, -1, false, true);
    Pass();
    Pass(1800);
    Pass();
    sound->PlaySound(0, "amb2", nullptr, -1, false, true);
    Pass();
    Pass(900);
    ASSERT_EQ(Volume(1), 127);

    // Both ambience channels are busy: channel 0, front of the use order, is cut.
    ASSERT_EQ(Index(sound->PlaySound(0, "amb3", nullptr, -1, false, true)), 0);
    EXPECT_EQ(Locks("amb1"), 0);
    ASSERT_EQ(sound->GetFades().size(), 2u);
    EXPECT_TRUE(sound->GetFades()[0].fadeIn);
    EXPECT_EQ(sound->GetFades()[1].channel, 1);
    EXPECT_FLOAT_EQ(sound->GetFades()[1].duration, float(127 * 1800 / 255));

    // The fade-out falls from where the voice was, never back up to full volume.
    Pass();
    EXPECT_EQ(Volume(1), 127);
    Pass(448);
    EXPECT_EQ(Volume(1), 127 * 128 / 255);  // half way down from 127
    EXPECT_EQ(Volume(0), 63);
    Pass(432);  // 880 ms: still audible
    EXPECT_NE(sound->GetHeldSound(1), nullptr);
    Pass(16);  // 896 ms: the end of the fade-out
    EXPECT_EQ(sound->GetHeldSound(1), nullptr);
    EXPECT_EQ(Locks("amb2"), 0);
    Pass(904);
    EXPECT_EQ(Volume(0), 255);
    EXPECT_NEAR(Heard(), 3000, 1);
}

TEST_F(Engine, TwoAmbiencesInOnePassFadeTheSilentOneAtOnce)
{
    sound->PlaySound(0, "amb1", nullptr, -1, false, true);
    sound->PlaySound(0, "amb2", nullptr, -1, false, true);  // amb1 never rose above 0
    ASSERT_EQ(sound->GetFades().size(), 2u);
    EXPECT_FLOAT_EQ(sound->GetFades()[1].duration, 0.0f);
    Pass();
    Pass();
    EXPECT_EQ(sound->GetHeldSound(0), nullptr);
    EXPECT_EQ(Locks("amb1"), 0);
    EXPECT_EQ(sound->GetFades().size(), 1u);
}

TEST_F(Engine, EffectsTakeFreeChannelsFirstAndCutTheOldestWhenAllAreBusy)
{
    for (int32_t n = 2; n <= 11; ++n)
        EXPECT_EQ(Index(sound->PlaySound(1, "click", nullptr, -1, false, false)), n);
    EXPECT_EQ(Locks("click"), 10);
    EXPECT_EQ(Index(sound->PlaySound(1, "click", nullptr, -1, false, false)), 2);
    EXPECT_EQ(Locks("click"), 10);
    EXPECT_EQ(sound->GetGroup(1), (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_NEAR(Heard(), 10 * 100, 10);

    // A loop on channel 3 after a cut of it; the other sounds end and are released.
    sound->StopChannel(3);
    EXPECT_EQ(Index(sound->PlaySound(1, "click", nullptr, -1, false, true)), 3);
    Pass(101);
    EXPECT_EQ(Locks("click"), 1);
    EXPECT_TRUE(sound->IsChannelLooping(3));
    for (int32_t n : {2, 4, 11})
        EXPECT_EQ(sound->GetHeldSound(n), nullptr) << n;
    Pass(5000);
    EXPECT_NE(sound->GetHeldSound(3), nullptr);  // a loop is never released by its end

    // Free channels are preferred, in use order; the loop's channel is skipped.
    EXPECT_EQ(Index(sound->PlaySound(1, "click", nullptr, -1, false, false)), 2);
    EXPECT_EQ(Index(sound->PlaySound(1, "click", nullptr, -1, false, false)), 4);
    EXPECT_EQ(sound->GetGroup(1), (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 11, 3, 2, 4}));

    // Unknown names and an entry that does not exist play nothing and keep no lock.
    EXPECT_EQ(sound->PlaySound(1, "nothing", nullptr, -1, false, false), nullptr);
    EXPECT_EQ(sound->PlaySound(1, "click", nullptr, 3, false, false), nullptr);
    EXPECT_EQ(sound->PlaySound(7, "click", nullptr, -1, false, false), nullptr);
    EXPECT_EQ(Locks("click"), 3);
    // A sound the engine refuses to play: none, its channel stays stopped, its lock is given back.
    PexaSoundChannel* refused = sound->PlaySound(1, "tiny", nullptr, -1, false, false);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(Locks("tiny"), 0);
    EXPECT_EQ(sound->GetHeldSound(5), nullptr);
}

TEST_F(Engine, StopAllKeepsTheAmbienceUnlessAsked)
{
    sound->PlaySound(0, "amb1", nullptr, -1, false, true);
    Pass();
    Pass(1800);
    Pass();
    sound->PlaySound(1, "line", nullptr, -1, false, false);
    sound->PlaySound(1, "click", nullptr, -1, false, true);
    ASSERT_EQ(Index(sound->PlaySound(2, "line2", nullptr, -1, false, false)), 12);
    EXPECT_NEAR(Heard(), 1000 + 300 + 100 + 400, 4);

    sound->StopAll(false);
    for (int32_t n = 2; n <= 12; ++n)
        EXPECT_EQ(sound->GetHeldSound(n), nullptr) << n;
    EXPECT_FALSE(sound->IsChannelLooping(3));
    EXPECT_EQ(Locks("line"), 0);
    EXPECT_EQ(Locks("click"), 0);
    EXPECT_EQ(Locks("line2"), 0);
    EXPECT_NEAR(Heard(), 1000, 1);
    Pass(10000);
    EXPECT_NEAR(Heard(), 1000, 1);

    sound->StopAll(true);
    EXPECT_EQ(sound->GetHeldSound(0), nullptr);
    EXPECT_EQ(Locks("amb1"), 0);
    EXPECT_EQ(Heard(), 0);
}

}  // namespace
