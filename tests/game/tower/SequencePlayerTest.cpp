// The voice sequence player on the game's delayed voice-over player. The voices are names the
// resource list does not hold, so each one ends on the pass that plays it.
#include "tests/support/LxScreenHarness.h"

#include "game/common/CCmnCtrlDelayVO.h"
#include "game/tower/CTowerCtrlSequencePlayer.h"

#include <SDL2/SDL_keycode.h>

namespace {

constexpr PexaMessageID kStep = 7000;
constexpr PexaMessageID kDone = 7700;

const char* const kVoices[] = {"V1", "V2", "V3", "V4"};

class SequencePlayerTest : public LxScreenHarness {
protected:
    void SetUp() override
    {
        LxScreenHarness::SetUp();
        player = std::make_unique<CTowerCtrlSequencePlayer>();
        player->fStepMessage = kStep;
        player->AddListener(&log);
    }
    void TearDown() override
    {
        player.reset();
        CCmnCtrlDelayVO::DestroyInstance();
        LxScreenHarness::TearDown();
    }
    int32_t Count(PexaMessageID id) const
    {
        int32_t n = 0;
        for (PexaMessageID i : log.Ids())
            n += i == id;
        return n;
    }
    std::unique_ptr<CTowerCtrlSequencePlayer> player;
    LxMessageLog log;
};

TEST_F(SequencePlayerTest, EachVoiceIsFollowedByAStepAndTheEndIsToldOnce)
{
    player->Play(kVoices, 1, kDone);
    Passes(3);
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{kStep, kDone}));
    EXPECT_FALSE(player->IsPlaying());
    log.Clear();
    player->Play(kVoices, 0, kDone);  // an empty list on an idle player does nothing
    Passes(2);
    EXPECT_TRUE(log.entries.empty());
}

// Pauses the player when the step after the third voice arrives.
struct PauseAtThird : PexaListener {
    CTowerCtrlSequencePlayer* player = nullptr;
    int32_t steps = 0;
    void ListenToMessage(PexaMessageID id, void*) override
    {
        if (id == kStep && ++steps == 3)
            player->Pause(true);
    }
};

TEST_F(SequencePlayerTest, APauseDuringAStepHoldsTheNextVoiceUntilResumed)
{
    PauseAtThird pauser;
    pauser.player = player.get();
    player->AddListener(&pauser);
    player->Play(kVoices, 4, kDone);
    Passes(8);
    EXPECT_EQ(Count(kStep), 3);
    EXPECT_EQ(player->GetNext(), 3);
    EXPECT_FALSE(player->IsPlaying());
    player->Pause(false);
    Passes(3);
    EXPECT_EQ(Count(kStep), 4);
    EXPECT_EQ(Count(kDone), 1);
}

TEST_F(SequencePlayerTest, TheSpaceBarEndsItOnceWhetherPlayingOrPaused)
{
    player->Play(kVoices, 4, kDone);
    TypeKey(SDLK_SPACE);
    TypeKey(SDLK_SPACE);
    EXPECT_EQ(Count(kDone), 1);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_LT(Count(kStep), 4);

    log.Clear();
    player->Play(kVoices, 4, kDone);
    player->Pause(true);
    TypeKey('a');  // other keys change nothing
    EXPECT_TRUE(log.entries.empty());
    TypeKey(SDLK_SPACE);
    TypeKey(SDLK_SPACE);
    Passes(3);
    EXPECT_EQ(log.Ids(), (std::vector<PexaMessageID>{kDone}));
}

}  // namespace
