// The movie sprite on a headless screen: its frames copied into the display at its place, its
// start, stop and end messages as the virtual clock runs.
#include "tests/support/LxScreenHarness.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxMessages.h"
#include "LxToolsII/Sources/LxMovie.h"
#include "LxToolsII/Sources/LxQTGWorld.h"
#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"
#include "engine/Graphics/Pipeline/PexaPipeline.h"
#include "engine/World/PexaWorld.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/LxToolsII/Movies/MovieClips.h"

namespace {

class MovieSprite : public LxScreenHarness {
protected:
    void SetUp() override
    {
        LxScreenHarness::SetUp();
        clips_.Make();
        Kernel32Test::SetDriveRoot('M', clips_.Path());
        ASSERT_TRUE(LxStartQuickTime());
    }
    void TearDown() override
    {
        app->GetWorld()->DeleteChildren();
        LxStopQuickTime();
        LxScreenHarness::TearDown();
        Kernel32Test::ClearDriveRoots();
    }

    // A movie element at (x, y) with the path as a full path, listened to by the log.
    LxMovie* Add(const char* path, int x, int y)
    {
        auto* movie = new LxMovie;
        movie->SetPath(path);
        movie->fLocation = kLxFullPath;
        movie->SetPosition(float(x), float(y), 0.0f);
        movie->AddListener(&log_);
        app->GetWorld()->AddElement(movie);
        return movie;
    }

    // The shown frame's pixel at screen (x, y) as 0xRRGGBB with 5 bits a channel.
    uint32_t Screen(int x, int y) const
    {
        const User32Test::Frame f = Frame();
        const uint32_t p = f.Pixel(x, y);
        return ((p >> 10) & 31) << 19 | ((p >> 5) & 31) << 11 | (p & 31) << 3;
    }
    static int FrameNumber(uint32_t rgb) { return MovieClips::FrameOf(rgb); }

    MovieClips clips_;
    LxMessageLog log_;
};

// A 160 x 120 movie at (-320, -240) on the 640 x 480 display covers (0, 360)-(160, 480).
TEST_F(MovieSprite, TheFrameIsCopiedAtTheLowerLeftCornerOfItsPlace)
{
    LxMovie* movie = Add("M:\\Movies\\small.mov", -320, -240);
    ASSERT_TRUE(movie->Play(true));
    Pass();
    EXPECT_EQ(FrameNumber(Screen(80, 380)), 0) << "the top half of frame 0";
    EXPECT_TRUE(MovieClips::IsBottom(Screen(80, 470)));
    EXPECT_TRUE(MovieClips::IsBottom(Screen(159, 479)));
    EXPECT_EQ(Screen(80, 355), 0u) << "above the movie";
    EXPECT_EQ(Screen(165, 420), 0u) << "right of the movie";
    Passes(20, 20);  // 400 ms
    EXPECT_EQ(FrameNumber(Screen(80, 380)), 4);
}

// An element drawn after the movie that only notes the software port the pass draws with.
class PortSpy : public LxImage {
public:
    bool IsCulled(const PexaMatrix&, const PexaMatrix&, PexaRenderPipeline* pipeline) override
    {
        return pipeline && pipeline->GetPickMode() != nullptr;
    }
    void Draw(PexaRenderPipeline* pipeline, const PexaMatrix&, const PexaMatrix&, const PexaMatrix&, void*,
              int32_t) override
    {
        auto* software = dynamic_cast<PexaPipeline*>(pipeline);
        port = software ? dynamic_cast<PexaPXTRenderPort*>(software->GetRasterizer()) : nullptr;
    }
    PexaPXTRenderPort* port = nullptr;
};

// Over an opaque background the movie is one of the frame's operations: a pass redraws only
// the tiles under it, and only when a new frame is due (10 a second against 20 ms passes); once
// the movie has ended nothing is redrawn. What is shown is the movie's frame all the same.
TEST_F(MovieSprite, OverABackgroundOnlyItsTilesAreRedrawnAndOnlyForANewFrame)
{
    PexaCanvas backdrop;
    backdrop.SetSize(640, 480, nullptr);
    backdrop.Lock(kPexaLockWrite);
    for (size_t i = 0; i < size_t(640) * 480; ++i) {
        uint8_t* p = backdrop.GetPixels() + i * 4;
        p[0] = 40;
        p[1] = 160;
        p[2] = 80;
        p[3] = 255;
    }
    backdrop.Unlock();
    struct Cleanup {  // the elements go before the backdrop they draw
        PexaWorld* world;
        ~Cleanup() { world->DeleteChildren(); }
    } cleanup{app->GetWorld()};
    auto* background = new LxImage;
    background->SetCanvas(&backdrop);
    background->SetAlignment(kPexaAlignCentre, kPexaAlignCentre);
    app->GetWorld()->AddElement(background);
    LxMovie* movie = Add("M:\\Movies\\small.mov", -320, -240);  // (0, 360)-(160, 480)
    auto* spy = new PortSpy;
    app->GetWorld()->AddElement(spy);
    ASSERT_TRUE(movie->Play(true));
    Pass();
    Pass();
    ASSERT_NE(spy->port, nullptr);
    EXPECT_EQ(Screen(400, 200), (40u >> 3) << 19 | (160u >> 3) << 11 | (80u >> 3) << 3) << "the background";
    int redrawn = 0, still = 0;
    for (int pass = 0; pass < 60; ++pass) {  // 1.2 s: the ten frames and then the end
        Pass(20);
        const PexaRect drawn = spy->port->GetDrawnRect();
        EXPECT_FALSE(spy->port->WasDrawnWhole()) << "pass " << pass;
        if (drawn.IsEmpty()) {
            ++still;
            continue;
        }
        ++redrawn;
        EXPECT_TRUE(drawn.left >= 0 && drawn.top >= 352 && drawn.right <= 160 && drawn.bottom <= 480)
            << "pass " << pass << ": " << drawn.left << "," << drawn.top << "," << drawn.right << "," << drawn.bottom;
    }
    EXPECT_GE(redrawn, 7) << "a redraw for each new frame";
    EXPECT_LE(redrawn, 10);
    EXPECT_GE(still, 45);
    EXPECT_TRUE(movie->IsEnded());
    EXPECT_EQ(FrameNumber(Screen(80, 380)), 9) << "the last frame stays shown";
    EXPECT_TRUE(MovieClips::IsBottom(Screen(80, 470)));
}

// Half of the movie lies beyond the display's right and bottom edges: the rest is drawn.
TEST_F(MovieSprite, AMoviePartlyOffTheDisplayIsClipped)
{
    LxMovie* movie = Add("M:\\Movies\\small.mov", 240, -300);  // covers (560, 420)-(720, 540)
    ASSERT_TRUE(movie->Play(true));
    Pass();
    EXPECT_EQ(FrameNumber(Screen(600, 430)), 0);
    EXPECT_EQ(FrameNumber(Screen(639, 479)), 0);
    EXPECT_EQ(Screen(555, 430), 0u);
}

TEST_F(MovieSprite, EndsOnceWithoutLoopAndNeverWithLoop)
{
    LxMovie* once = Add("M:\\Movies\\small.mov", -300, 0);
    LxMovie* looping = Add("M:\\Movies\\small.mov", 100, 0);
    looping->fLoop = true;
    ASSERT_TRUE(once->Play(true));
    ASSERT_TRUE(looping->Play(true));
    Passes(150, 20);  // three seconds: three times the movie
    EXPECT_EQ(log_.IdsFor(once), (std::vector<PexaMessageID>{LxMsgMovieStarted, LxMsgMovieEnded}));
    EXPECT_EQ(log_.IdsFor(looping), (std::vector<PexaMessageID>{LxMsgMovieStarted}));
    EXPECT_TRUE(once->IsEnded());
    EXPECT_FALSE(looping->IsEnded());
    EXPECT_TRUE(looping->IsPlaying());
}

TEST_F(MovieSprite, StopThenPlayContinuesAndPlayWithRewindRestarts)
{
    LxMovie* movie = Add("M:\\Movies\\small.mov", -320, -240);
    ASSERT_TRUE(movie->Play(true));
    Passes(15, 20);  // 300 ms
    movie->Stop();
    Passes(50, 20);  // a second while stopped
    const int stoppedAt = FrameNumber(Screen(80, 380));
    EXPECT_GE(stoppedAt, 2);
    EXPECT_LE(stoppedAt, 3);
    ASSERT_TRUE(movie->Play(false));
    Passes(5, 20);
    EXPECT_GE(FrameNumber(Screen(80, 380)), stoppedAt) << "it goes on from where it stopped";
    EXPECT_LE(FrameNumber(Screen(80, 380)), stoppedAt + 1);
    ASSERT_TRUE(movie->Play(true));
    Pass();
    EXPECT_EQ(FrameNumber(Screen(80, 380)), 0);
    EXPECT_EQ(log_.IdsFor(movie),
              (std::vector<PexaMessageID>{LxMsgMovieStarted, LxMsgMovieStopped, LxMsgMovieStarted, LxMsgMovieStarted}));
}

TEST_F(MovieSprite, PlayShowsAHiddenMovie)
{
    LxMovie* movie = Add("M:\\Movies\\small.mov", -320, -240);
    movie->Hide(true);
    movie->Hide(true);
    Pass();
    ASSERT_TRUE(movie->Play(true));
    EXPECT_EQ(movie->GetHideCounter(), 0);
    Pass();
    EXPECT_EQ(FrameNumber(Screen(80, 380)), 0);
}

// The path is tried in the first location, then in the alternate one.
TEST_F(MovieSprite, OpensFromTheAlternateLocationWhenTheFirstHasNoMovie)
{
    auto* movie = new LxMovie;
    app->GetWorld()->AddElement(movie);
    movie->SetPath("M:\\Movies\\small.mov");
    movie->fLocation = kLxSearchPath;  // finds "...\M:\Movies\small.mov" nowhere
    movie->fAlternateLocation = kLxFullPath;
    EXPECT_TRUE(movie->Open(false));
    ASSERT_NE(movie->GetPlayer(), nullptr);
    EXPECT_EQ(movie->GetPlayer()->GetWidth(), 160);
    EXPECT_TRUE(movie->IsEnded()) << "opened, not started";
}

// A movie that cannot be opened is over at once, so a screen waiting for its end goes on.
TEST_F(MovieSprite, AMovieThatCannotBeOpenedEndsAtOnce)
{
    LxMovie* missing = Add("M:\\Movies\\missing.mov", 0, 0);
    LxMovie* notAMovie = Add("M:\\Movies\\notes.mov", 0, 0);
    EXPECT_FALSE(missing->Play(true));
    EXPECT_FALSE(notAMovie->Play(false));
    EXPECT_EQ(missing->GetPlayer(), nullptr);
    EXPECT_EQ(log_.IdsFor(missing), (std::vector<PexaMessageID>{LxMsgMovieEnded}));
    EXPECT_EQ(log_.IdsFor(notAMovie), (std::vector<PexaMessageID>{LxMsgMovieEnded}));
    missing->Stop();
    EXPECT_EQ(log_.IdsFor(missing).size(), 1u) << "nothing to stop";
    EXPECT_FALSE(missing->IsPlaying());
    Passes(3);
}

TEST_F(MovieSprite, PathsKeepTo255Characters)
{
    LxMovie movie;
    const std::string fits(255, 'm'), tooLong(256, 'm');
    EXPECT_EQ(movie.SetPath(fits.c_str()), 256);
    char buffer[LxMovie::kPathSize];
    EXPECT_EQ(movie.GetPath(buffer), 256);
    EXPECT_EQ(std::string(buffer), fits);
    EXPECT_EQ(movie.SetPath(tooLong.c_str()), 0);
    EXPECT_EQ(movie.GetPath(buffer), 1);
    EXPECT_EQ(movie.GetElementKind(), kLxElementMovie);
}

}  // namespace
