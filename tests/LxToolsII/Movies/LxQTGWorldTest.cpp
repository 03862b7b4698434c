// The toolkit's movie player over the movie library, with clips made by the sample data's
// movie writer in the test's own folder.
#include "LxToolsII/Sources/LxQTGWorld.h"

#include "platform/directx/SoundMixer.h"
#include "platform/quicktime/QuickTime_test.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "tests/LxToolsII/Movies/MovieClips.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Starts the movie library on a clock that moves only when a test advances it, so the frame
// expected after a given number of milliseconds is exact. Players are locals of the test bodies
// and are gone before TearDown stops the library.
class LxQTGWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument 0 keeps an audio driver that is already set in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SoundMixerTest::SetManual(true);
        // Make has to come before Path, which is empty until the clips' folder is known.
        clips_.Make();
        Kernel32Test::SetDriveRoot('C', clips_.Path());
        Trn2Test::UseVirtualClock(1000);
        ASSERT_TRUE(LxStartQuickTime());
    }
    void TearDown() override
    {
        EXPECT_TRUE(LxStopQuickTime());
        Trn2Test::UseSystemClock();
        Kernel32Test::ClearDriveRoots();
    }

    static BITMAP BitmapOf(const LxQTGWorld& player)
    {
        BITMAP b{};
        // GetObjectA returns the number of bytes it stored, so a full BITMAP proves the handle
        // valid. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_EQ(GetObjectA(player.GetBitmap(), sizeof b, &b), static_cast<int>(sizeof b));
        return b;
    }

    MovieClips clips_;
};

// Uses no fixture, since the fixture's SetUp would already have started the library. The module is
// made visible again before the second start, which must then succeed.
TEST(LxQuickTimeStartTest, FailsWhenTheLibraryIsMissing)
{
    Kernel32Test::HideModule("QuickTime.qts", true);
    EXPECT_FALSE(LxStartQuickTime());
    Kernel32Test::HideModule("QuickTime.qts", false);
    EXPECT_TRUE(LxStartQuickTime());
    EXPECT_TRUE(QuickTimeTest::IsLoaded());
    EXPECT_TRUE(LxStopQuickTime());
    EXPECT_FALSE(QuickTimeTest::IsLoaded());
}

TEST_F(LxQTGWorldTest, AMovieGetsATopDownOffscreenOfItsSizeWhereItsFramesAppear)
{
    LxQTGWorld player;
    ASSERT_TRUE(player.OpenMovie("C:\\Movies\\clip320.mov"));
    EXPECT_EQ(player.GetWidth(), 320);
    EXPECT_EQ(player.GetHeight(), 240);
    EXPECT_EQ(player.GetDepth(), 32);
    BITMAP b = BitmapOf(player);
    EXPECT_EQ(b.bmWidth, 320);
    EXPECT_EQ(b.bmHeight, 240);
    EXPECT_EQ(b.bmBitsPixel, 32);
    ASSERT_NE(player.GetDC(), nullptr);
    ASSERT_NE(player.GetGWorld(), nullptr);
    ASSERT_NE(player.GetController(), nullptr);
    PixMapHandle map = player.GetPixMap();
    ASSERT_NE(map, nullptr);
    // The pixel map and the bitmap share one block of memory, so a frame drawn by the movie can be
    // read through bmBits without a copy.
    EXPECT_EQ((*map)->baseAddr, static_cast<Ptr>(b.bmBits));

    // The top row of the bitmap's memory is the top of the picture: red above, blue below.
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(b.bmBits)[y * 320 + x] & 0xFFFFFF; };
    // One Idle before any Start is enough to put frame 0 into the offscreen.
    EXPECT_TRUE(player.Idle());
    EXPECT_EQ(MovieClips::FrameOf(pixel(160, 40)), 0);
    EXPECT_TRUE(MovieClips::IsBottom(pixel(160, 200)));
    EXPECT_TRUE(player.Start(false));
    // At ten frames a second each lasts 100 ms, so 420 ms falls inside frame 4 (400 to 499).
    Trn2Test::AdvanceTickCount(420);
    player.Idle();
    EXPECT_EQ(MovieClips::FrameOf(pixel(160, 40)), 4);
    EXPECT_FALSE(player.IsDone());
    EXPECT_TRUE(player.Stop());
    // Five seconds would run far past the end of the one-second clip; the picture staying at frame
    // 4 shows that Stop holds the movie's time.
    Trn2Test::AdvanceTickCount(5000);
    player.Idle();
    EXPECT_EQ(MovieClips::FrameOf(pixel(160, 40)), 4);
    EXPECT_TRUE(player.Rewind());
    EXPECT_EQ(MovieClips::FrameOf(pixel(160, 40)), 0) << "a rewind idles once";
    EXPECT_TRUE(player.Start(true));
    // Ten frames of 100 ms: exactly the whole clip from the rewound start, so it is done.
    Trn2Test::AdvanceTickCount(1000);
    player.Idle();
    EXPECT_TRUE(player.IsDone());
}

TEST_F(LxQTGWorldTest, ASizedPlayerHoldsAnOffscreenAndNoMovie)
{
    LxQTGWorld picture(640, 480, 32);
    ASSERT_NE(picture.GetBitmap(), nullptr);
    ASSERT_NE(picture.GetGWorld(), nullptr);
    EXPECT_EQ(picture.GetMovie(), nullptr);
    BITMAP b = BitmapOf(picture);
    EXPECT_EQ(b.bmWidth, 640);
    EXPECT_EQ(b.bmHeight, 480);
    EXPECT_EQ(b.bmBitsPixel, 32);
    // An empty player refuses the movie calls.
    EXPECT_FALSE(picture.Idle());
    EXPECT_FALSE(picture.Start(true));
    EXPECT_FALSE(picture.Stop());
    EXPECT_FALSE(picture.Rewind());
    // False with no movie loaded, so a false IsDone does not by itself mean that something is
    // playing.
    EXPECT_FALSE(picture.IsDone());
    LxQTGWorld empty;
    EXPECT_FALSE(empty.Idle());
    EXPECT_FALSE(empty.Start(false));
    EXPECT_FALSE(empty.IsDone());
    EXPECT_EQ(empty.GetDC(), nullptr);
}

// A 24-bit offscreen keeps its rows bottom-up: the first row in memory shows at the bottom.
TEST_F(LxQTGWorldTest, ATwentyFourBitOffscreenIsBottomUp)
{
    // Eight pixels of three bytes make rows of 24 bytes, a multiple of four, so they need no
    // padding.
    LxQTGWorld picture(8, 4, 24);
    BITMAP b = BitmapOf(picture);
    ASSERT_EQ(b.bmBitsPixel, 24);
    auto* first = static_cast<uint8_t*>(b.bmBits);
    first[0] = 0x11;  // blue
    first[1] = 0x22;  // green
    first[2] = 0x33;  // red
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes this 32-bit copy top-down, the opposite of the source. BitBlt
    // keeps the picture upright, so the copy shows where the first row in memory really lies.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP top = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, top);
    ASSERT_TRUE(BitBlt(dc, 0, 0, 8, 4, picture.GetDC(), 0, 0, SRCCOPY));
    // Index 3 * 8 is the first pixel of the last of four rows, the bottom left. The bytes 11, 22,
    // 33 read as blue, green, red give 0x332211.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[3 * 8] & 0xFFFFFF, 0x332211u);
    EXPECT_EQ(static_cast<uint32_t*>(bits)[0] & 0xFFFFFF, 0u);
    // The old bitmap is selected back first because GDI does not delete one that is still selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(top);
    DeleteDC(dc);
}

// Every failure leaves the player without a movie; one without pictures cannot get an offscreen.
TEST_F(LxQTGWorldTest, FailedOpensLeaveThePlayerEmpty)
{
    // 10 + 250 + 4 characters make a path of 264.
    const std::string tooLong = "C:\\Movies\\" + std::string(250, 'm') + ".mov";
    for (const char* path : {"C:\\Movies\\missing.mov", "C:\\Movies\\notes.mov", "C:\\Movies\\sound.mov", "", tooLong.c_str()}) {
        SCOPED_TRACE(path);
        // A new player for each path, so that no result depends on an earlier failure.
        LxQTGWorld player;
        EXPECT_FALSE(player.OpenMovie(path));
        EXPECT_EQ(player.GetMovie(), nullptr);
        EXPECT_EQ(player.GetController(), nullptr);
        EXPECT_FALSE(player.Start(true));
        EXPECT_FALSE(player.IsDone());
    }
    LxQTGWorld player;
    EXPECT_FALSE(player.OpenMovie(nullptr));
}

}  // namespace
