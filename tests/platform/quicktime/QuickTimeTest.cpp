// The movie library on FFmpeg, driven as the toolkit's player drives it: clips made by the sample
// data's movie writer, a virtual clock, graphics worlds over DIB sections of each depth.
#include "platform/quicktime/QuickTime.h"
#include "platform/quicktime/QuickTime_test.h"

#include "platform/directx/SoundMixer.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32_test.h"
#include "platform/win32/Kernel32Time_test.h"
#include "tests/LxToolsII/TempFolder.h"
#include "tools/sampledata/movie/SampleMovieWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Ten frames at 10 a second: frame i has red 30 + 20 i in its top half and a dark blue bottom.
constexpr int kFrames = 10;
// Rows of 64 pixels need no padding at 16, 24 or 32 bits (128, 192 and 256 bytes), so the padding
// of rows is left to the odd widths of EveryColumnIsDrawnAtAnyWidth.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Ten frames at 10 a second make a clip of 1000 ms, in which frame i is due from 100 i ms. The
// times and frame numbers the tests expect follow from that.
SampleMovie NumberedClip(double toneHz = 0.0)
{
    SampleMovie m;
    m.width = kWidth;
    m.height = kHeight;
    m.fps = 10;
    m.frames = kFrames;
    m.toneHz = toneHz;
    m.draw = [](cairo_t* cr, int i) {
        // The step of 20 between frames is what lets World::Frame tell them apart: frame 3 has red
        // 90, and (90 - 30) / 20 gives 3 back.
        cairo_set_source_rgb(cr, (30 + 20 * i) / 255.0, 0.5, 0.2);
        cairo_rectangle(cr, 0, 0, kWidth, kHeight / 2);
        cairo_fill(cr);
        // Blue 0.4 is 102 of 255 with no red, which passes the check of the bottom half in
        // World::Frame.
        cairo_set_source_rgb(cr, 0.0, 0.0, 0.4);
        cairo_rectangle(cr, 0, kHeight / 2, kWidth, kHeight / 2);
        cairo_fill(cr);
    };
    return m;
}

// A DIB section of the given depth in a memory context, with a graphics world over it.
struct World {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    GWorldPtr world = nullptr;
    // Set by CreateDIBSection and owned by the bitmap, so pixels can be read only while this World
    // lives.
    void* bits = nullptr;
    int depth = 32;
    bool bottomUp = false;

    int width = kWidth;
    int height = kHeight;

    // The checks here are EXPECT because gtest's ASSERT macros cannot return from a constructor. A
    // world that could not be made is reported, and the test runs on.
    World(int bitsPerPixel, bool upsideDown, int w = kWidth, int h = kHeight)
        : depth(bitsPerPixel), bottomUp(upsideDown), width(w), height(h)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A positive height means a bottom-up DIB, a negative one a top-down DIB.
        info.bmiHeader.biHeight = upsideDown ? height : -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
        // At 16 bits BI_RGB means five bits for each colour, which is the layout Pixel decodes.
        info.bmiHeader.biCompression = BI_RGB;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_EQ(NewGWorldFromHBITMAP(&world, nullptr, nullptr, 0, bitmap, dc), noErr);
    }
    ~World()
    {
        // The world was made over the bitmap and the DC, so it goes before them.
        DisposeGWorld(world);
        EXPECT_TRUE(DeleteObject(bitmap));
        DeleteDC(dc);
    }

    // Red, green, blue of the pixel at (x, y), y from the top.
    void Pixel(int x, int y, int rgb[3]) const
    {
        // DIB rows are padded to a multiple of 4 bytes: 450 pixels of 24 bits take 1350 bytes, and
        // the next row starts at 1352.
        int stride = (width * depth / 8 + 3) / 4 * 4;
        // In a bottom-up section the top row is the last in memory: with a height of 48, y 0 is
        // read from row 47.
        int row = bottomUp ? height - 1 - y : y;
        const auto* p = static_cast<const uint8_t*>(bits) + row * stride + x * depth / 8;
        if (depth == 16) {
            uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
            // Shifting five bits back up loses at most 7 of 255: red 30 is stored as 3 and read as
            // 24. The tolerances of the tests leave room for this.
            rgb[0] = ((v >> 10) & 31) << 3;
            rgb[1] = ((v >> 5) & 31) << 3;
            rgb[2] = (v & 31) << 3;
        } else {
            // DIBs store blue first. This serves 24 and 32 bits alike, as the fourth byte of a
            // 32-bit pixel is not looked at.
            rgb[0] = p[2];
            rgb[1] = p[1];
            rgb[2] = p[0];
        }
    }

    // The number of the frame shown (by its top half's red), -1 for none.
    int Frame() const
    {
        int rgb[3];
        // Both samples come from the middle of their half (rows 12 and 36 of 48), away from the
        // edge between the colours at row 24.
        Pixel(width / 2, height / 4, rgb);
        int bottom[3];
        Pixel(width / 2, height * 3 / 4, bottom);
        // A frame drawn upside down has the top colour here, whose blue is 51, and a black world
        // has blue 0: both give -1.
        if (bottom[2] < 80 || bottom[0] > 40) return -1;  // not a frame of the clip the right way up
        // Rounding to the nearest step forgives a red that is off by less than 10: 95 still gives
        // frame 3.
        return static_cast<int>(std::lround((rgb[0] - 30) / 20.0));
    }
};

// The movie files are written once for the whole suite and shared. The library, the clock, the
// movie and its controller are set up afresh for each test.
class MovieFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TempFolder();
        std::string error;
        ASSERT_TRUE(WriteSampleMovie(folder_->Path() + "/clip.mov", NumberedClip(), &error)) << error;
        ASSERT_TRUE(WriteSampleMovie(folder_->Path() + "/tone.mov", NumberedClip(440.0), &error)) << error;
        std::ifstream in(folder_->Path() + "/clip.mov", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        folder_->Write("half.mov", bytes.substr(0, bytes.size() / 2));
        folder_->Write("head.mov", bytes.substr(0, 64));
        std::string damaged = bytes;
        // The first 200 bytes stay whole; after them one byte in seven is changed. XOR with a
        // value other than zero changes each byte it touches.
        for (size_t i = 200; i < damaged.size(); i += 7) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        folder_->Write("damaged.mov", damaged);
        folder_->Write("notes.mov", "This is a text file, not a movie.\n");
        // A playlist naming a network address: a movie file never makes the library open anything else.
        folder_->Write("playlist.mov", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:9/part.ts\n"
                                       "#EXT-X-ENDLIST\n");
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override
    {
        // The last argument 0 keeps an audio driver that the environment already names.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        // On manual, sound is mixed when a test calls SoundMixerTest::Pull, so what is heard does
        // not hang on the timing of an audio thread.
        SoundMixerTest::SetManual(true);
        Kernel32Test::SetDriveRoot('C', folder_->Path());
        // Time now moves only through AdvanceTickCount. The start at 5000 rather than 0 also shows
        // that movie time counts from StartMovie, not from the clock's own zero.
        Trn2Test::UseVirtualClock(5000);
        ASSERT_EQ(InitializeQTML(0), noErr);
        ASSERT_EQ(EnterMovies(), noErr);
    }
    void TearDown() override
    {
        // The controller goes before the movie it was made for, and both before the library is
        // left. Either may be null, as after an Open that failed.
        if (controller_) DisposeMovieController(controller_);
        if (movie_) DisposeMovie(movie_);
        ExitMovies();
        TerminateQTML();
        Trn2Test::UseSystemClock();
        Kernel32Test::ClearDriveRoots();
    }

    // Goes from path to file spec, open file, movie and controller, and returns the first error
    // from opening the file or the movie. It overwrites movie_ and controller_, so a test that
    // opens several movies must dispose of the previous pair first.
    OSErr Open(const char* path)
    {
        FSSpec spec;
        NativePathNameToFSSpec(path, &spec, 0);
        int16_t file = 0;
        OSErr err = OpenMovieFile(&spec, &file, fsRdPerm);
        if (err != noErr) return err;
        err = NewMovieFromFile(&movie_, file, nullptr, nullptr, newMovieActive, nullptr);
        // The file is closed whether or not a movie came of it, so the movie has to play without
        // this file reference.
        EXPECT_EQ(CloseMovieFile(file), noErr);
        if (err != noErr) return err;
        Rect box;
        GetMovieBox(movie_, &box);
        controller_ = NewMovieController(movie_, &box, mcTopLeftMovie);
        return controller_ ? noErr : paramErr;
    }

    // Passes a native event of null, so the controller gets no window message, just its turn to
    // bring picture and sound up to the clock.
    void Idle()
    {
        EventRecord e;
        NativeEventToMacEvent(nullptr, &e);
        EXPECT_EQ(MCIsPlayerEvent(controller_, &e), 1);
    }

    static TempFolder* folder_;
    Movie movie_ = nullptr;
    MovieController controller_ = nullptr;
};

TempFolder* MovieFixture::folder_ = nullptr;

// Not a MovieFixture test, since that fixture's SetUp would have initialized the library already.
TEST(QuickTimeLibraryTest, HiddenLibraryCannotBeInitialized)
{
    Kernel32Test::HideModule("QuickTime.qts", true);
    EXPECT_EQ(InitializeQTML(0), qtmlDllLoadErr);
    EXPECT_FALSE(QuickTimeTest::IsLoaded());
    EXPECT_EQ(EnterMovies(), qtmlUninitialized);
    // Has to be undone here: InitializeQTML in the tests that follow would fail with the module
    // still hidden.
    Kernel32Test::HideModule("QuickTime.qts", false);
    ASSERT_EQ(InitializeQTML(0), noErr);
    EXPECT_TRUE(QuickTimeTest::IsLoaded());
    TerminateQTML();
    EXPECT_FALSE(QuickTimeTest::IsLoaded());
}

TEST_F(MovieFixture, OpensTheMovieWithItsBoxAndDuration)
{
    ASSERT_EQ(Open("C:\\clip.mov"), noErr);
    Rect box;
    GetMovieBox(movie_, &box);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.bottom, kHeight);
    EXPECT_EQ(box.right, kWidth);
    // Ten frames of 100 ms: movie time has the same unit as the virtual clock.
    EXPECT_EQ(GetMovieDuration(movie_), 1000);
    EXPECT_FALSE(IsMovieDone(movie_));
}

// The clock runs from StartMovie; an idle draws the frame that is due and only that one,
// decoding at most one frame beyond it.
TEST_F(MovieFixture, IdleDrawsOnlyTheFrameThatIsDue)
{
    ASSERT_EQ(Open("C:\\clip.mov"), noErr);
    World w(32, false);
    SetMovieGWorld(movie_, w.world, nullptr);
    // Draws frame 0 before the movie starts, so that it is not among the frames counted below.
    Idle();
    EXPECT_EQ(w.Frame(), 0);
    StartMovie(movie_);
    Trn2Test::AdvanceTickCount(350);
    // The counters run on across movies and tests, so only differences between two readings mean
    // anything.
    int64_t decoded = QuickTimeTest::FramesDecoded(), drawn = QuickTimeTest::FramesDrawn();
    Idle();
    EXPECT_EQ(w.Frame(), 3);
    EXPECT_EQ(QuickTimeTest::FramesDrawn() - drawn, 1) << "frames 1 and 2 are late and not drawn";
    // The limit of 3 counts on frame 1 having been decoded ahead by the first Idle.
    EXPECT_LE(QuickTimeTest::FramesDecoded() - decoded, 3) << "frames 2, 3 and one ahead at most";
    drawn = QuickTimeTest::FramesDrawn();
    Idle();
    EXPECT_EQ(QuickTimeTest::FramesDrawn(), drawn) << "nothing new is due";
    EXPECT_EQ(GetMovieTime(movie_), 350);
}

TEST_F(MovieFixture, StopHoldsTheTimeAndRewindGoesBackToTheFirstFrame)
{
    ASSERT_EQ(Open("C:\\clip.mov"), noErr);
    World w(32, false);
    SetMovieGWorld(movie_, w.world, nullptr);
    StartMovie(movie_);
    Trn2Test::AdvanceTickCount(520);
    Idle();
    EXPECT_EQ(w.Frame(), 5);
    StopMovie(movie_);
    // More than the 480 ms left to play: a clock that ran on would end the movie.
    Trn2Test::AdvanceTickCount(3000);
    Idle();
    EXPECT_EQ(w.Frame(), 5);
    EXPECT_EQ(GetMovieTime(movie_), 520);
    EXPECT_FALSE(IsMovieDone(movie_));
    StartMovie(movie_);
    // Time goes on from where it was held: 520 + 200 = 720 ms, which is frame 7.
    Trn2Test::AdvanceTickCount(200);
    Idle();
    EXPECT_EQ(w.Frame(), 7);
    GoToBeginningOfMovie(movie_);
    Idle();
    EXPECT_EQ(w.Frame(), 0);
    EXPECT_EQ(GetMovieTime(movie_), 0);
}

TEST_F(MovieFixture, DoneOnceTheClockPassesTheDuration)
{
    ASSERT_EQ(Open("C:\\clip.mov"), noErr);
    World w(32, false);
    SetMovieGWorld(movie_, w.world, nullptr);
    StartMovie(movie_);
    // Frame 9 is due from 900 ms, so 990 is still inside it; the 20 ms below lead to 1010, past
    // the end.
    Trn2Test::AdvanceTickCount(990);
    Idle();
    EXPECT_FALSE(IsMovieDone(movie_));
    EXPECT_EQ(w.Frame(), 9);
    Trn2Test::AdvanceTickCount(20);
    Idle();
    EXPECT_TRUE(IsMovieDone(movie_));
    EXPECT_EQ(w.Frame(), 9) << "the last frame stays";
    Trn2Test::AdvanceTickCount(60000);
    EXPECT_EQ(GetMovieTime(movie_), 1000);
}

// Each depth of world gets the frame in its own format and row order.
TEST_F(MovieFixture, DrawsIntoWorldsOfEachDepthAndRowOrder)
{
    ASSERT_EQ(Open("C:\\clip.mov"), noErr);
    struct Case { int depth; bool bottomUp; } cases[] = {{32, false}, {32, true}, {24, true}, {24, false}, {16, false}};
    // The movie is never started, so frame 0 stays due throughout. Idle has to draw it again
    // because the world is new, not because time has passed.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << (c.bottomUp ? " bottom-up" : " top-down"));
        World w(c.depth, c.bottomUp);
        SetMovieGWorld(movie_, w.world, nullptr);
        Idle();
        EXPECT_EQ(w.Frame(), 0);
        int rgb[3];
        w.Pixel(3, 3, rgb);
        EXPECT_NEAR(rgb[0], 30, 12);
        EXPECT_NEAR(rgb[1], 128, 12);
        EXPECT_NEAR(rgb[2], 51, 12);
        PixMapHandle map = GetGWorldPixMap(w.world);
        ASSERT_NE(map, nullptr);
        EXPECT_TRUE(LockPixels(map));
        // The base address is the start of the bitmap's memory in either row order, so for a
        // bottom-up world it is the lowest row of the picture.
        EXPECT_EQ(GetPixBaseAddr(map), static_cast<Ptr>(w.bits));
        // rowBytes carries flag bits beside the row length, so they are masked off before
        // comparing.
        EXPECT_EQ((*map)->rowBytes & ~kPixMapFlagBits, (kWidth * c.depth / 8 + 3) / 4 * 4);
        EXPECT_EQ((*map)->pixelSize, c.depth);
        UnlockPixels(map);
        // The movie outlives this World, so it is detached before the destructor disposes of the
        // world.
        SetMovieGWorld(movie_, nullptr, nullptr);
    }
}

// Every column of the frame reaches the world, whatever the width: movies of widths that are
// not a multiple of 8 (the chooser's are 452 wide) have no unpainted stripe at the right.
TEST_F(MovieFixture, EveryColumnIsDrawnAtAnyWidth)
{
    // The first three leave 4, 2 and 6 pixels over after whole groups of 8; 64 leaves none. At 24
    // bits, 450 and 454 also need padded rows.
    const int widths[] = {452, 450, 454, 64};
    for (int width : widths) {
        SampleMovie m;
        m.width = width;
        m.height = 30;
        m.fps = 10;
        m.frames = 2;
        m.draw = [](cairo_t* cr, int) {
            cairo_set_source_rgb(cr, 0.8, 0.6, 0.2);
            cairo_paint(cr);
        };
        std::string name = "wide" + std::to_string(width) + ".mov";
        std::string error;
        ASSERT_TRUE(WriteSampleMovie(folder_->Path() + "/" + name, m, &error)) << error;
        ASSERT_EQ(Open(("C:\\" + name).c_str()), noErr);
        struct Case { int depth; bool bottomUp; } cases[] = {{32, false}, {32, true}, {24, true}, {16, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << width << " wide, " << c.depth << (c.bottomUp ? " bottom-up" : " top-down"));
            World w(c.depth, c.bottomUp, width, m.height);
            SetMovieGWorld(movie_, w.world, nullptr);
            Idle();
            // Looks at the left edge and around the last 8 columns: for 452 these are 0, 444, 447,
            // 448 and 451, where 448 starts the incomplete group.
            for (int x : {0, width - 8, width - 5, width - 4, width - 1}) {
                for (int y : {0, m.height - 1}) {
                    int rgb[3];
                    w.Pixel(x, y, rgb);
                    EXPECT_NEAR(rgb[0], 204, 14) << "x " << x << " y " << y;
                    EXPECT_NEAR(rgb[1], 153, 14) << "x " << x << " y " << y;
                    EXPECT_NEAR(rgb[2], 51, 14) << "x " << x << " y " << y;
                }
            }
            SetMovieGWorld(movie_, nullptr, nullptr);
        }
        // Open is about to overwrite both members. They are set to null so that TearDown does not
        // dispose of them again if the next Open fails.
        DisposeMovieController(controller_);
        DisposeMovie(movie_);
        controller_ = nullptr;
        movie_ = nullptr;
    }
}

TEST_F(MovieFixture, SoundPlaysThroughTheMixerWhileTheMoviePlays)
{
    ASSERT_EQ(Open("C:\\tone.mov"), noErr);
    auto loudness = [] {
        std::vector<int16_t> mixed = SoundMixerTest::Pull(2048);
        int peak = 0;
        for (int16_t s : mixed) peak = std::max(peak, std::abs(static_cast<int>(s)));
        return peak;
    };
    Idle();
    EXPECT_EQ(loudness(), 0) << "silent before StartMovie";
    StartMovie(movie_);
    Trn2Test::AdvanceTickCount(100);
    Idle();
    EXPECT_GT(loudness(), 3000);
    StopMovie(movie_);
    Idle();
    // The first pull after the stop must already be silent, with no rest of the tone still to be
    // heard.
    EXPECT_EQ(loudness(), 0);
}

// Files that are not whole movies fail cleanly, or play what they hold.
TEST_F(MovieFixture, BrokenFilesFailOrPlayWhatTheyHold)
{
    EXPECT_EQ(Open("C:\\missing.mov"), fnfErr);
    EXPECT_EQ(Open("C:\\notes.mov"), invalidMovie);
    EXPECT_EQ(Open("C:\\head.mov"), invalidMovie);
    EXPECT_EQ(Open("C:\\playlist.mov"), invalidMovie);
    EXPECT_EQ(movie_, nullptr);
    // For the damaged file false means that it may fail, not that it must: if it does open, it is
    // played like the other, without checks on the end or the frames drawn.
    struct Case { const char* path; bool opens; } cases[] = {{"C:\\half.mov", true}, {"C:\\damaged.mov", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        OSErr err = Open(c.path);
        if (c.opens) {
            ASSERT_EQ(err, noErr);
        }
        if (err != noErr) continue;
        int64_t drawn = QuickTimeTest::FramesDrawn();
        World w(32, false);
        SetMovieGWorld(movie_, w.world, nullptr);
        StartMovie(movie_);
        // 30 steps of 50 ms make 1500 ms, past the 1000 ms of the whole clip, and each step is
        // half a frame long.
        for (int i = 0; i < 30; ++i) {
            Trn2Test::AdvanceTickCount(50);
            Idle();
        }
        if (c.opens) {
            EXPECT_TRUE(IsMovieDone(movie_)) << "a cut movie still ends";
            EXPECT_GE(QuickTimeTest::FramesDrawn() - drawn, 1) << "what it holds was shown";
        }
        DisposeMovieController(controller_);
        DisposeMovie(movie_);
        controller_ = nullptr;
        movie_ = nullptr;
    }
}

TEST_F(MovieFixture, CallsWithoutAMovieDoNothing)
{
    // Filled with values other than zero, so that the check below shows GetMovieBox cleared the
    // box.
    Rect box{1, 2, 3, 4};
    GetMovieBox(nullptr, &box);
    EXPECT_EQ(box.right, 0);
    StartMovie(nullptr);
    StopMovie(nullptr);
    GoToBeginningOfMovie(nullptr);
    EXPECT_EQ(UpdateMovie(nullptr), invalidMovie);
    EXPECT_FALSE(IsMovieDone(nullptr));
    EXPECT_EQ(NewMovieController(nullptr, &box, 0), nullptr);
    EventRecord e{};
    EXPECT_EQ(MCIsPlayerEvent(nullptr, &e), 0);
    FSSpec spec;
    // 307 characters in all, beyond the 260 of Windows' MAX_PATH.
    std::string longPath = "C:\\" + std::string(300, 'a') + ".mov";
    EXPECT_EQ(NativePathNameToFSSpec(longPath.c_str(), &spec, 0), bdNamErr);
}

}  // namespace
