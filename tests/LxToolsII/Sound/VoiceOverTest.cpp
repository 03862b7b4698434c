#include "SoundFixture.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxVoiceOver.h"
#include "engine/Core/PexaListener.h"

namespace {

using Voice = LxSoundFixture;

// Notes every message with its data and what the voice channel played at that moment.
struct Recorder : PexaListener {
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        LxSoundEngine* engine = LxSoundEngine::GetCurrent();
        PexaSound* playing = engine ? engine->GetEngine()->GetChannel(12)->GetSound() : nullptr;
        heard.push_back({id, data, playing ? playing->GetChunk()->name : std::string()});
    }
    struct Heard {
        PexaMessageID id;
        void* data;
        std::string playing;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
};

TEST_F(Voice, LxVoiceOverReportsTheEndOfItsLineOnce)
{
    Recorder rec;
    LxVoiceOver voice;
    voice.AddListener(&rec);

    voice.Finish();  // nothing plays: no message
    voice.Play("line", nullptr, -1, 2222);
    EXPECT_EQ(Index(voice.GetChannel()), 12);
    Pass(300);
    EXPECT_TRUE(rec.heard.empty());

    // A new line cuts the old one, whose end is reported before the new line starts.
    voice.Play("line2", nullptr, -1, 3333);
    ASSERT_EQ(rec.heard, (std::vector<Recorder::Heard>{{2222, nullptr, ""}}));
    EXPECT_NEAR(Heard(), 400, 1);
    Pass(499);
    EXPECT_EQ(rec.heard.size(), 1u);
    Pass(1);
    EXPECT_EQ(rec.heard.back(), (Recorder::Heard{3333, nullptr, ""}));
    EXPECT_EQ(voice.GetChannel(), nullptr);
    Pass(1000);
    voice.Finish();
    EXPECT_EQ(rec.heard.size(), 2u);

    // A sound that is not there leaves the player idle; a line without end message is never
    // finished by the player, and the sound engine lets its sound go when it has ended.
    voice.Play("nothing", nullptr, -1, 4444);
    EXPECT_EQ(voice.GetChannel(), nullptr);
    voice.Play("line2", nullptr, -1, 0);
    Pass(600);
    EXPECT_NE(voice.GetChannel(), nullptr);
    EXPECT_EQ(sound->GetHeldSound(12), nullptr);
    EXPECT_EQ(Locks("line2"), 0);
    EXPECT_EQ(rec.heard.size(), 2u);

    // Without a sound engine the player does nothing and touches no channel.
    voice.Play("line", nullptr, -1, 4444);
    sound.reset();
    voice.Play("line2", nullptr, -1, 5555);
    Pass(2000);
    voice.Finish();
    EXPECT_EQ(rec.heard.size(), 3u);  // only the cut of 4444
    EXPECT_EQ(rec.heard.back().id, 4444);
}

struct Port : PexaMessagePort {
    void ListenToMessage(PexaMessageID id, void* data) override { heard.push_back({id, data}); }
    std::vector<std::pair<PexaMessageID, void*>> heard;
};
using Messages = std::vector<std::pair<PexaMessageID, void*>>;

TEST_F(Voice, CGenVoiceOverPlaysAtOnceOrAfterItsDelayAndTellsItsListener)
{
    Port port;
    {
        CGenVoiceOver voice(&port);
        EXPECT_EQ(Index(CGenVoiceOver::GetVoiceChannel()), 12);

        // At once, with an end message: reported once at the end.
        voice.Play("line", nullptr, -1, 1111, 0);
        EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("line"));
        EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("Line"));
        Pass(999);
        EXPECT_TRUE(port.heard.empty());
        Pass(1);
        EXPECT_EQ(port.heard, (Messages{{1111, nullptr}}));
        EXPECT_EQ(CGenVoiceOver::GetCurrentMessage(), 0);
        Pass(1000);
        EXPECT_EQ(port.heard.size(), 1u);
        EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("line"));

        // After a delay, without end message: the player stops (listener told 0) and the line
        // starts; its end is never reported.
        port.heard.clear();
        voice.Play("line2", nullptr, -1, 0, 1000);
        EXPECT_EQ(CGenVoiceOver::GetQueue().size(), 1u);
        Pass(999);
        EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("line2"));
        EXPECT_TRUE(port.heard.empty());
        Pass(1);
        EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("line2"));
        EXPECT_TRUE(CGenVoiceOver::GetQueue().empty());
        EXPECT_EQ(port.heard, (Messages{{0, nullptr}}));
        Pass(2000);
        EXPECT_EQ(port.heard.size(), 1u);

        // A new Play replaces the pending line: only the newer one plays, on its own delay.
        port.heard.clear();
        voice.Play("line", nullptr, -1, 5, 1000);
        Pass(500);
        voice.Play("line2", nullptr, -1, 6, 1000);
        Pass(500);
        EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("line"));
        Pass(500);
        EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("line2"));
        Pass(500);
        EXPECT_EQ(port.heard, (Messages{{6, nullptr}}));

        // A sound that is not there keeps the message, and its end is seen on the next pass.
        port.heard.clear();
        voice.Play("nothing", nullptr, -1, 7, 0);
        EXPECT_EQ(CGenVoiceOver::GetCurrentMessage(), 7);
        Pass();
        EXPECT_EQ(port.heard, (Messages{{7, nullptr}}));

        // Stop cuts the line and reports its message.
        port.heard.clear();
        voice.Play("line", nullptr, -1, 8, 0);
        voice.Stop();
        EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("line"));
        EXPECT_EQ(port.heard, (Messages{{8, nullptr}}));
    }
    EXPECT_EQ(CGenVoiceOver::GetInstanceCount(), 0);
}

TEST_F(Voice, CGenVoiceOverInstancesShareOneQueueAndClock)
{
    Port firstPort;
    Port secondPort;
    auto first = std::make_unique<CGenVoiceOver>(&firstPort);
    first->Play("line2", nullptr, -1, 9, 1000);
    Pass(600);
    auto second = std::make_unique<CGenVoiceOver>(&secondPort);
    EXPECT_EQ(CGenVoiceOver::GetInstanceCount(), 2);
    EXPECT_EQ(CGenVoiceOver::GetQueue().size(), 1u);
    Pass(399);
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("line2"));
    Pass(1);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("line2"));

    // The first instance in the pass sees the end and tells its own listener.
    Pass(500);
    EXPECT_EQ(firstPort.heard, (Messages{{9, nullptr}}));
    EXPECT_TRUE(secondPort.heard.empty());

    // Destroying either instance cuts the line of all.
    second->Play("line", nullptr, -1, 10, 0);
    first.reset();
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("line"));
    EXPECT_EQ(CGenVoiceOver::GetCurrentMessage(), 0);
    Pass(2000);
    EXPECT_TRUE(secondPort.heard.empty());
    EXPECT_EQ(firstPort.heard.size(), 1u);

    // Effects and voices stop with StopAll(false); the ambience plays on.
    sound->PlaySound(0, "amb1", nullptr, -1, false, true);
    Pass();
    Pass(1800);
    Pass();
    sound->PlaySound(1, "line", nullptr, -1, false, false);
    second->Play("line2", nullptr, -1, 11, 0);
    EXPECT_NEAR(Heard(), 1000 + 300 + 400, 3);
    sound->StopAll(false);
    EXPECT_FALSE(CGenVoiceOver::IsCurrentVoice("line2"));
    EXPECT_NEAR(Heard(), 1000, 1);
    Pass();
    EXPECT_EQ(secondPort.heard, (Messages{{11, nullptr}}));
}

}  // namespace
