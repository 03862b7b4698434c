#include "tests/LxToolsII/Sound/SoundFixture.h"

#include "LxToolsII/Sources/CGenVoiceOver.h"
#include "LxToolsII/Sources/LxButton.h"
#include "LxToolsII/Sources/LxDBInterface.h"
#include "game/common/CCmnCtrlDelayVO.h"
#include "game/common/CCmnCtrlIdle.h"
#include "game/common/CCmnCtrlVORollOver.h"

#include <utility>
#include <vector>

namespace {

// Every message with its data, and the voice the voice channel held at that moment.
struct Log : PexaListener {
    void ListenToMessage(PexaMessageID id, void* data) override { log.push_back({id, data}); }
    std::vector<PexaMessageID> Ids() const
    {
        std::vector<PexaMessageID> ids;
        for (const auto& [id, data] : log)
            ids.push_back(id);
        return ids;
    }
    std::vector<std::pair<PexaMessageID, void*>> log;
};

class Voices : public LxSoundFixture {
protected:
    void SetUp() override
    {
        LxSoundFixture::SetUp();
        player = CCmnCtrlDelayVO::Instance();
        player->AddListener(&heard);
    }
    void TearDown() override
    {
        CCmnCtrlDelayVO::DestroyInstance();
        LxSoundFixture::TearDown();
    }
    // The voice that sounds on the voice channel, or "".
    std::string Sounding()
    {
        PexaSound* s = Channel(12)->GetSound();
        return s && sound->GetHeldSound(12) ? s->GetChunk()->name : std::string();
    }
    using Ids = std::vector<PexaMessageID>;

    CCmnCtrlDelayVO* player = nullptr;
    Log heard;
};

TEST_F(Voices, VoicesDueTogetherCutOrAreDropped)
{
    EXPECT_EQ(CCmnCtrlDelayVO::Instance(), player);

    // A may be cut: B, due in the same pass, cuts it at once and A's end is told.
    player->Queue("line", -1, 11, true, 0);
    player->Queue("line2", -1, 12, true, 0);
    Pass(20);
    EXPECT_EQ(heard.Ids(), (Ids{11}));
    EXPECT_EQ(Sounding(), "line2");
    EXPECT_EQ(player->GetCurrentName(), "line2");
    EXPECT_FALSE(player->voiceEnded);
    Pass(500);
    EXPECT_EQ(heard.Ids(), (Ids{11, 12}));
    EXPECT_TRUE(player->voiceEnded);
    EXPECT_EQ(heard.log.back().second, player);

    // A may not be cut: B is dropped and never told.
    heard.log.clear();
    player->Queue("line", -1, 21, false, 0);
    player->Queue("line2", -1, 22, true, 0);
    Pass(20);
    EXPECT_EQ(Sounding(), "line");
    EXPECT_TRUE(player->GetQueue().empty());
    Pass(1000);
    Pass(1000);
    EXPECT_EQ(heard.Ids(), (Ids{21}));
    EXPECT_TRUE(player->IsStopped());  // nothing queued: the player costs nothing
}

TEST_F(Voices, QueueingANameAgainReplacesItInDueTimeOrder)
{
    const uint32_t t0 = player->GetClock();
    player->Queue("line", -1, 1, true, 2000);
    Pass(500);
    player->Queue("click", -1, 2, true, 3500);  // due at t0 + 4000
    Pass(500);
    player->Queue("line", -1, 3, true, 5000);  // again: due at t0 + 6000
    ASSERT_EQ(player->GetQueue().size(), 2u);
    EXPECT_EQ(player->GetQueue()[0]->due, t0 + 6000);
    EXPECT_EQ(player->GetQueue()[0]->message, 3);

    Pass(1500);  // t0 + 2500: the first "line" would have been due
    EXPECT_EQ(Sounding(), "");
    Pass(1500);  // t0 + 4000
    EXPECT_EQ(Sounding(), "click");
    Pass(1990);
    EXPECT_EQ(Sounding(), "");
    Pass(10);  // t0 + 6000
    EXPECT_EQ(Sounding(), "line");
    Pass(1000);
    EXPECT_EQ(heard.Ids(), (Ids{2, 3}));  // the replaced entry's message is never sent

    // Equal due times are served first come, first served.
    heard.log.clear();
    player->Queue("line2", -1, 4, false, 100);
    player->Queue("click", -1, 5, true, 100);
    Pass(100);
    EXPECT_EQ(Sounding(), "line2");
}

TEST_F(Voices, CancelAndClear)
{
    // Cancelling the playing voice tells its end; a queued one goes silently.
    player->Queue("line", -1, 31, false, 0);
    player->Queue("line2", -1, 32, true, 500);
    Pass(20);
    player->Cancel("line2");
    player->Cancel("line");
    player->Cancel("never queued");
    EXPECT_EQ(Sounding(), "");
    EXPECT_TRUE(player->GetQueue().empty());
    Pass(1000);
    EXPECT_EQ(heard.Ids(), (Ids{31}));

    // Clear while a voice that may not be cut plays: it plays on and is told at its end.
    heard.log.clear();
    player->Queue("line", -1, 41, false, 0);
    player->Queue("line2", -1, 42, true, 300);
    Pass(20);
    player->Clear();
    EXPECT_TRUE(player->GetQueue().empty());
    Pass(500);
    EXPECT_EQ(Sounding(), "line");
    EXPECT_TRUE(heard.log.empty());
    Pass(500);
    EXPECT_EQ(heard.Ids(), (Ids{41}));

    // Clear stops a voice that may be cut, also what its end handler queues.
    struct Requeue : PexaListener {
        void ListenToMessage(PexaMessageID id, void*) override
        {
            if (id == 51)
                CCmnCtrlDelayVO::Instance()->Queue("click", -1, 52, true, 0);
        }
    } requeue;
    player->AddListener(&requeue);
    heard.log.clear();
    player->Queue("line", -1, 51, true, 0);
    Pass(20);
    player->Clear();
    EXPECT_EQ(heard.Ids(), (Ids{51}));
    EXPECT_TRUE(player->GetQueue().empty());
    Pass(20);
    EXPECT_EQ(Sounding(), "");
}

TEST_F(Voices, AVoiceThatCannotBeFoundDoesNotHoldTheQueue)
{
    player->Queue("no such voice", -1, 61, false, 0);
    player->Queue("line2", -1, 62, false, 100);
    Pass(20);
    EXPECT_EQ(heard.Ids(), (Ids{61}));
    EXPECT_TRUE(player->voiceEnded);
    EXPECT_EQ(player->GetCurrentName(), "no such voice");
    Pass(100);
    EXPECT_EQ(Sounding(), "line2");
    Pass(500);
    EXPECT_EQ(heard.Ids(), (Ids{61, 62}));
}

TEST_F(Voices, TheNameFilterAppliesToQueueAndCancel)
{
    player->nameFilter = [](std::string& name) {
        for (size_t at; (at = name.find("??")) != std::string::npos;)
            name.replace(at, 2, "ne");
    };
    player->Queue("li??2", -1, 71, true, 0);
    Pass(20);
    EXPECT_EQ(Sounding(), "line2");
    player->Cancel("li??2");
    EXPECT_EQ(Sounding(), "");
    EXPECT_EQ(heard.Ids(), (Ids{71}));
}

TEST_F(Voices, RollOverSpeaksAnElementThePointerRestsOn)
{
    Log owner;
    LxButton button, off;
    off.SetDisabled(true);
    {
        CCmnCtrlVORollOver rollOver(CCmnCtrlVORollOver::kRollOverDelay);
        rollOver.AddListener(&owner);
        rollOver.Register(&button, "line", -1, 81);
        rollOver.Register(&off, "line2", -1, 82);

        // Leaving after 1000 ms: nothing is heard.
        button.MouseEnter();
        Pass(1000);
        button.MouseLeave();
        Pass(3000);
        EXPECT_EQ(Sounding(), "");

        // Resting 3000 ms: the voice plays; pressing cancels it while it plays.
        button.MouseEnter();
        Pass(2990);
        EXPECT_EQ(Sounding(), "");
        Pass(10);
        EXPECT_EQ(Sounding(), "line");
        button.MouseDown();
        EXPECT_EQ(Sounding(), "");
        // The player's completion message reaches the owner with the roll-over as data.
        EXPECT_EQ(owner.log, (std::vector<std::pair<PexaMessageID, void*>>{{81, &rollOver}}));

        // A disabled button queues nothing; its pointer message goes on to the owner.
        owner.log.clear();
        off.MouseEnter();
        EXPECT_TRUE(player->GetQueue().empty());
        EXPECT_EQ(owner.log, (std::vector<std::pair<PexaMessageID, void*>>{{3000, &rollOver}}));

        // A voice queued by the roll-over outlives it.
        button.MouseEnter();
    }
    EXPECT_EQ(button.CountListeners(), 0);
    EXPECT_EQ(player->GetQueue().size(), 1u);
    Pass(3000);
    EXPECT_EQ(Sounding(), "line");
}

TEST_F(Voices, IdlePromptPlaysOncePerDelayWhileArmed)
{
    CGenVoiceOver voice;
    LxDBInterface builder;
    builder.SetResourceList(&list);
    CCmnCtrlIdle idle(30000, "click", &voice, &builder);

    // Times (ms after arming) at which the prompt began.
    std::vector<uint32_t> prompts;
    bool was = false;
    uint32_t t = 0;
    auto runTo = [&](uint32_t end) {
        for (; t < end; t += 50) {
            Pass(50);
            const bool now = CGenVoiceOver::IsCurrentVoice("click");
            if (now && !was)
                prompts.push_back(t + 50);
            was = now;
        }
    };
    runTo(40000);
    EXPECT_TRUE(prompts.empty());  // not armed yet

    idle.Start();
    t = 0;
    runTo(65000);
    EXPECT_EQ(prompts, (std::vector<uint32_t>{30000, 60000}));
    runTo(70000);
    idle.Start();  // at 70 s: the next prompt comes at 100 s
    runTo(100100);
    EXPECT_EQ(prompts, (std::vector<uint32_t>{30000, 60000, 100000}));

    idle.SetVoice("line2");
    idle.Stop();
    runTo(200000);
    EXPECT_EQ(prompts.size(), 3u);
    idle.Start();
    Pass(30000);
    EXPECT_TRUE(CGenVoiceOver::IsCurrentVoice("line2"));
}

}  // namespace
