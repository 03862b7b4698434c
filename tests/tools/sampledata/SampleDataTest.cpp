// The sample data builder: what it writes reads back through the game's own readers (the
// database kit and cursor, the resource-database list, the canvas and sound classes, the
// canvas font), the same descriptions give the same bytes, and faults in a description are
// reported with their place.
#include "tools/sampledata/lib/SampleDataBuilder.h"
#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SampleDescriptionReader.h"
#include "tools/sampledata/lib/SampleDolls.h"
#include "tools/sampledata/lib/SamplePainter.h"
#include "tests/LxToolsII/TempFolder.h"

#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Engines/PexaImplementationBase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaCanvasFont.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "platform/win32/Kernel32_test.h"

#include <gtest/gtest.h>
#include <toml++/toml.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string rather than an error, so a comparison of
// two files needs its own check that they hold something. Binary mode leaves line ends as they are
// on disk, which the test of "0\r\n" in Internet.ini depends on.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A PNG file read the way the engine reads pictures.
std::unique_ptr<PexaCanvas> ReadPicture(const fs::path& path)
{
    const std::string bytes = ReadBytes(path);
    PexaMemoryStream in;
    in.Write(bytes.data(), int32_t(bytes.size()));
    // Writing leaves the stream's position behind the last byte. Without this step back to the
    // start the canvas would begin reading where the PNG ends.
    in.Seek(0, kPexaSeekStart);
    auto canvas = std::make_unique<PexaCanvas>();
    canvas->ReadClassData(in);
    return canvas;
}

// Pixels lie row by row from the top without padding, four bytes each in the order red, green,
// blue, alpha. In the 640 wide background, (320, 5) starts at byte (5 * 640 + 320) * 4 = 14080.
// The coordinates are not checked, so a caller keeps them inside the picture. The four bytes are
// copied out before the lock ends, so the result stays valid afterwards.
std::array<uint8_t, 4> Pixel(PexaCanvas* canvas, int32_t x, int32_t y)
{
    canvas->Lock(kPexaLockRead);
    const uint8_t* p = canvas->GetPixels() + (size_t(y) * size_t(canvas->GetWidth()) + size_t(x)) * 4;
    std::array<uint8_t, 4> out{p[0], p[1], p[2], p[3]};
    canvas->Unlock();
    return out;
}

// The repository's shared data and test module, built once into a scratch game folder that
// the game's readers reach as drive G. (Tests build only the modules they need: the whole set
// grows with every screen.)
class SampleDataTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the fixture, because a build draws pictures, makes
    // sounds and encodes a clip. The tests share the result and so must treat the folder as
    // read-only. The database kit stays started until the whole suite is done, so these tests open
    // databases without starting it themselves.
    static void SetUpTestSuite()
    {
        game = new TempFolder();
        files = Build(game->Path());
        LxVDKDatabase::StartKit();
    }
    static void TearDownTestSuite()
    {
        // The kit stops first, while the folder with the databases it served still exists.
        LxVDKDatabase::StopKit();
        delete game;
    }
    // The drive mapping is set for each test and cleared after it, unlike the build and the kit,
    // so no mapping of G stays behind for tests outside this fixture.
    void SetUp() override { Kernel32Test::SetDriveRoot('G', game->Path()); }
    void TearDown() override { Kernel32Test::ClearDriveRoots(); }

    // Gives the host's path for readers that do not go through drive G, such as ReadBytes and
    // FFmpeg. It takes forward slashes and joins the text as it stands, so the spelling must match
    // the file on disk. Paths in the game's own form go through SampleDataBuilder::OutputPath
    // instead.
    static fs::path File(const std::string& relative) { return fs::path(game->Path()) / relative; }
    // Both the suite's setup and the test that builds a second time go through here, so the two
    // builds have the same modules in the same order. The result lists the files written, as game
    // paths with backslashes.
    static std::vector<std::string> Build(const std::string& folder)
    {
        return SampleDataBuilder::BuildModules(
            {SampleDataBuilder::ModuleFile("globals"), SampleDataBuilder::ModuleFile("test")}, folder);
    }

    // Static because the suite's setup has no fixture object to keep them in: gtest makes a new
    // object for each test. The pointer is null outside the time between the suite's setup and its
    // teardown.
    static TempFolder* game;
    static std::vector<std::string> files;
};

TempFolder* SampleDataTest::game = nullptr;
std::vector<std::string> SampleDataTest::files;

// Follows the keys the way a screen is put together: the screen's RecID selects its sprites by
// IDScreen, a sprite's ElementName selects its row in Buttons, Animations, Textes or Movies, and
// an animation's RecID selects its frames by IDAnimation.
TEST_F(SampleDataTest, ScreenRowsReadBackThroughTheCursor)
{
    LxVDKDatabase db("G:\\DATA\\test\\testgi.vdb", kLxFullPath);  // the game spells paths in any case
    uint32_t screen = 0;
    {
        LxDBCursor c(&db, "SELECT RecID FROM Screens WHERE ScreenName = ?", 1, {"TESTSCREEN"});
        ASSERT_EQ(c.RecordCount(), 1u);
        c.GetULong(&screen, "RecID");
    }
    struct Row { int32_t kind; const char* name; int32_t message, x, y, z; };
    // Listed in the order of RecID, which is the order the rows were added in. The first number is
    // the ElementType: here 0 is the background, 2 the button, 1 the animation and 4 the text. The
    // messages count up from 1000 in the same order.
    const Row expected[] = {{0, "TEST_BACK_BKG", 1000, -320, -240, 0},
                            {2, "TEST_PLAY", 1001, -70, -150, 5},
                            {1, "TEST_STAR_ANI", 1002, 180, 100, 5},
                            {4, "TEST_HELLO_TXT", 1003, -200, 150, 5}};
    LxDBCursor sprites(&db, "SELECT * FROM Sprites WHERE IDScreen = ? ORDER BY RecID", 1, {int32_t(screen)});
    // The loop below steps the cursor once for each expected row without looking for its end, so a
    // different number of rows has to stop the test here.
    ASSERT_EQ(sprites.RecordCount(), std::size(expected));
    for (const Row& row : expected) {
        int32_t kind, message, x, y, z;
        std::string name;
        sprites.GetLong(&kind, "ElementType");
        sprites.GetString(name, "ElementName");
        sprites.GetLong(&message, "SprMsg");
        sprites.GetLong(&x, "PosX");
        sprites.GetLong(&y, "PosY");
        sprites.GetLong(&z, "PosZ");
        EXPECT_EQ(std::make_tuple(kind, name, message, x, y, z),
                  std::make_tuple(row.kind, std::string(row.name), row.message, row.x, row.y, row.z));
        sprites.Next();
    }

    // Element tables are searched by name and not by screen, so the name is what ties this row to
    // the TEST_PLAY sprite read above.
    LxDBCursor button(&db, "SELECT  * FROM Buttons WHERE ElementName = ?", 1, {"TEST_PLAY"});
    ASSERT_EQ(button.RecordCount(), 1u);
    std::string up, down, roll, dis;
    button.GetString(up, "UpImage");
    button.GetString(down, "DwnImage");
    button.GetString(roll, "RllImage");
    button.GetString(dis, "DisImage");
    EXPECT_EQ(up + " " + down + " " + roll + " " + dis, "TEST_PLAY_UP_IMG TEST_PLAY_DWN_IMG TEST_PLAY_RLL_IMG TEST_PLAY_DIS_IMG");

    uint32_t animation = 0;
    {
        LxDBCursor a(&db, "SELECT  RecID,Loop FROM Animations WHERE ElementName = ?", 1, {"TEST_STAR_ANI"});
        ASSERT_EQ(a.RecordCount(), 1u);
        bool loop = false;
        a.GetULong(&animation, "RecID");
        a.GetBoolean(&loop, "Loop");
        EXPECT_TRUE(loop);
    }
    struct FrameRow { int32_t sequence, frame, delay; bool pause; const char* image; const char* sound; const char* label; };
    // Frame numbers start again at 0 in each sequence: sequence 0 has the four turning frames,
    // sequence 1 a single paused one that shows the first picture again. A sound or label that was
    // not described must read back as an empty text.
    const FrameRow frames[] = {{0, 0, 10, false, "TEST_STAR1_IMG", "TEST_TWINKLE_SFX", "START"},
                               {0, 1, 10, false, "TEST_STAR2_IMG", "", ""},
                               {0, 2, 10, false, "TEST_STAR3_IMG", "", ""},
                               {0, 3, 10, false, "TEST_STAR4_IMG", "", "END"},
                               {1, 0, 0, true, "TEST_STAR1_IMG", "", "REST"}};
    LxDBCursor f(&db, "SELECT  * FROM AnimDescriptions WHERE IDAnimation = ? ORDER BY RecID", 1, {int32_t(animation)});
    ASSERT_EQ(f.RecordCount(), std::size(frames));
    for (const FrameRow& row : frames) {
        int32_t sequence, frame, delay, ox, oy;
        bool pause;
        std::string image, sound, label;
        f.GetLong(&sequence, "Sequence");
        f.GetLong(&frame, "Frame");
        f.GetLong(&delay, "Delay");
        f.GetLong(&ox, "OffSetX");
        f.GetLong(&oy, "OffSetY");
        f.GetBoolean(&pause, "Pause");
        f.GetString(image, "ImgRef");
        f.GetString(sound, "SoundName");
        f.GetString(label, "Label");
        // The description gives these frames no offset, so both offset columns are expected to
        // hold 0 in every row.
        EXPECT_EQ(std::make_tuple(sequence, frame, delay, pause, image, sound, label, ox, oy),
                  std::make_tuple(row.sequence, row.frame, row.delay, row.pause, std::string(row.image),
                                  std::string(row.sound), std::string(row.label), 0, 0));
        f.Next();
    }

    LxDBCursor text(&db, "SELECT  * FROM Textes WHERE ElementName = ?", 1, {"TEST_HELLO_TXT"});
    ASSERT_EQ(text.RecordCount(), 1u);
    int16_t width = 0, height = 0;
    char buffer[256];
    text.GetShort(&width, "Width");
    text.GetShort(&height, "Height");
    // The buffer is one byte larger than the length passed, which leaves room for a closing zero
    // after a text of 255 bytes, the longest the description reader accepts.
    text.GetStringBuffer(buffer, 255, "Texte");
    EXPECT_EQ(std::make_tuple(width, height, std::string(buffer)), std::make_tuple(int16_t(400), int16_t(20), std::string("Hello from the test screen")));
    std::string police;
    text.GetString(police, "Police");
    EXPECT_EQ(police, "default");
    int32_t wrong;
    // Getters do not convert between column types: a maintainer who changes a column's type must
    // change the getter of each reader with it. That is why Width and Height are read with
    // GetShort above.
    EXPECT_THROW(text.GetLong(&wrong, "Width"), PexaError);  // Width is a short column, as the builder reads it

    // The movie table is there for the screens that have movies, with its column types.
    ASSERT_NE(db.FindTable("Movies"), nullptr);
    // The type matters to readers as much as the name: PathLocation is read with GetShort, which
    // goes with a short column.
    EXPECT_EQ(db.FindTable("Movies")->FieldByName("PathLocation")->Type(), VdbType::Short);

    // The alert screen can be closed: it holds both closing buttons.
    LxDBCursor alert(&db, "SELECT ElementName FROM Sprites WHERE IDScreen = (SELECT RecID FROM Screens WHERE ScreenName = ?) AND ElementType = 2 ORDER BY RecID", 1, {"TESTALERT"});
    std::string names;
    // The row count ends the loop, not the state of the cursor. The step after the last row leads
    // nowhere, but nothing is read after it.
    for (uint32_t i = 0; i < alert.RecordCount(); ++i, alert.Next()) {
        std::string n;
        alert.GetString(n, "ElementName");
        names += n + " ";
    }
    EXPECT_EQ(names, "GLOB_OK GLOB_CANCEL ");
}

// Each picture found in the list comes back locked and is released with PexaDBObject::Unlock. The
// class must be named there, since PexaCanvas has an Unlock of its own, the one that Pixel uses to
// end its access to the pixels.
TEST_F(SampleDataTest, PicturesAreCanvasesWithTheirColoursAndLabels)
{
    LxPXTDatabase list;
    list.Open("G:\\Data\\Test\\TestGI.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    // Gives null for a name the list does not hold. The tests rely on that twice: to stop before
    // using a missing picture, and to show that there is no fifth star.
    auto find = [&](const char* name) { return static_cast<PexaCanvas*>(list.FindByName(kPexaCanvasClassID, name, -1)); };

    PexaCanvas* back = find("TEST_BACK_BKG");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetWidth(), 640);
    EXPECT_EQ(back->GetHeight(), 480);
    // The outline (#3d85c6) on the edge, the gradient's top colour (#cfe2f3) just inside it.
    EXPECT_EQ(Pixel(back, 0, 200), (std::array<uint8_t, 4>{0x3d, 0x85, 0xc6, 255}));
    // Five rows down the gradient may already have moved a step away from its top colour, so red
    // and blue may differ by one.
    const auto top = Pixel(back, 320, 5);
    EXPECT_NEAR(top[0], 0xcf, 1);
    EXPECT_NEAR(top[2], 0xf3, 1);
    // Its name in black type near the bottom edge, nothing dark in the middle.
    int dark = 0, darkInMiddle = 0;
    // Looks at 36 rows of 240 pixels and counts those with little red. Black type falls below 60,
    // while the outline's red of 0x3d is 61 and would not count, so the number can come only from
    // something darker than the outline.
    for (int32_t y = 440; y < 476; ++y)
        for (int32_t x = 200; x < 440; ++x)
            dark += Pixel(back, x, y)[0] < 60;
    for (int32_t x = 200; x < 440; ++x)
        darkInMiddle += Pixel(back, x, 240)[0] < 60;
    EXPECT_GT(dark, 40);
    EXPECT_EQ(darkInMiddle, 0);
    back->PexaDBObject::Unlock();

    // Each button state shows its own colour.
    const std::pair<const char*, std::array<uint8_t, 4>> states[] = {
        {"GLOB_OK_UP_IMG", {0x6f, 0xa8, 0xdc, 255}}, {"GLOB_OK_DWN_IMG", {0x0b, 0x53, 0x94, 255}},
        {"GLOB_OK_RLL_IMG", {0x9f, 0xc5, 0xe8, 255}}, {"GLOB_OK_DIS_IMG", {0x99, 0x99, 0x99, 255}}};
    for (const auto& [name, colour] : states) {
        PexaCanvas* state = find(name);
        ASSERT_NE(state, nullptr) << name;
        EXPECT_EQ(state->GetWidth(), 100);
        EXPECT_EQ(state->GetHeight(), 40);
        // Compared exactly, unlike the background's gradient: a state's fill is one flat colour,
        // and row 5 of the 40 lies between the outline and the type.
        EXPECT_EQ(Pixel(state, 50, 5), colour) << name;  // above its label
        EXPECT_EQ(Pixel(state, 0, 0)[3], 0) << name;  // a rounded corner lets the screen through
        state->PexaDBObject::Unlock();
    }

    // The animation's frames are the star turned a little further each time.
    std::vector<std::array<uint8_t, 4>> tips;
    for (const char* name : {"TEST_STAR1_IMG", "TEST_STAR2_IMG", "TEST_STAR3_IMG", "TEST_STAR4_IMG"}) {
        PexaCanvas* star = find(name);
        ASSERT_NE(star, nullptr) << name;
        // The same point is read in each frame, so its alpha tells whether a tip of the star is
        // there. The first frame has its upper point at (32, 4); a small turn moves the point
        // aside and leaves the place clear.
        tips.push_back(Pixel(star, 32, 4));
        star->PexaDBObject::Unlock();
    }
    EXPECT_EQ(tips[0][3], 255);  // the first frame's top point
    EXPECT_EQ(tips[1][3], 0);    // turned away in the second
    EXPECT_EQ(find("TEST_STAR5_IMG"), nullptr);
}

// Both files are opened into one list, and a sound is then found by its name whichever of the two
// holds it. GLOB_MEADOW_AMB comes from the file of the globals module, the other four from the
// test module's.
TEST_F(SampleDataTest, SoundsAreWavesTheEngineReads)
{
    LxPXTDatabase list;
    list.Open("G:\\Data\\Test\\TestSFX.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    list.Open("G:\\Data\\Globals\\GlobalsAmb.pxt", kLxFullPath, true, false, 1, kLxPXTBudget);
    struct Case { const char* name; double lowSeconds, highSeconds; bool loop; };
    // Tones and ambiences must hit their described length to within a millisecond, for example
    // 0.09 seconds for the click. The spoken line has a wide range from 1 to 4 seconds, since its
    // length comes from the speech and not from a number in the description.
    const Case cases[] = {{"TEST_CLICK_SFX", 0.089, 0.091, false},
                          {"TEST_TWINKLE_SFX", 0.209, 0.211, false},
                          {"TEST_HELLO_VOF", 1.0, 4.0, false},
                          {"TEST_BREEZE_AMB", 2.999, 3.001, true},
                          {"GLOB_MEADOW_AMB", 3.999, 4.001, true}};
    for (const Case& c : cases) {
        auto* sound = static_cast<PexaSound*>(list.FindByName(kPexaSoundClassID, c.name, -1));
        ASSERT_NE(sound, nullptr) << c.name;
        ASSERT_TRUE(sound->IsLoaded()) << c.name;
        const PexaWinSoundData* data = sound->GetSoundData();
        // Format tag 1 is plain PCM. Together with one channel and 16 bits this is what allows the
        // bytes below to be read as a row of int16_t, two bytes to a sample.
        EXPECT_EQ(data->GetFormatTag(), 1);
        EXPECT_EQ(data->GetChannels(), 1);
        EXPECT_EQ(data->GetSamplesPerSec(), 22050u);
        EXPECT_EQ(data->GetBitsPerSample(), 16);
        EXPECT_GE(sound->GetDuration(), c.lowSeconds) << c.name;
        EXPECT_LE(sound->GetDuration(), c.highSeconds) << c.name;
        const auto* samples = reinterpret_cast<const int16_t*>(data->GetSamples());
        const size_t count = data->GetSampleBytes() / 2;
        int peak = 0;
        // The samples are widened to int before the sign is dropped, because 32768, the size of
        // the lowest sample, does not fit in 16 bits. A peak of 3000 is about nine per cent of
        // full scale: low enough for a quiet ambience, far above rounding noise.
        for (size_t i = 0; i < count; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        EXPECT_GT(peak, 3000) << c.name << " is silent";
        // A loop is judged by the jump from its last sample to its first, which would be heard as
        // a click at each turn if it were large. A sound played once has to end near zero instead,
        // since silence follows it.
        if (c.loop)  // the end runs on into the start
            EXPECT_LT(std::abs(int(samples[count - 1]) - int(samples[0])), 1500) << c.name;
        else  // effects and lines fade in and out
            EXPECT_LT(std::abs(int(samples[count - 1])), 200) << c.name;
        sound->UnlockObject();
    }
}

// The picture is one column of 256 cells, each 12 wide and 10 high, hence 2560 rows. The height of
// a cell ties a character code to its place, so changing it means changing the picture's height
// and each row number computed below.
TEST_F(SampleDataTest, DefaultFontHasOneCellPerCharacterCode)
{
    std::unique_ptr<PexaCanvas> picture = ReadPicture(File("Resources/defaultfont.png"));
    ASSERT_EQ(picture->GetWidth(), 12);
    ASSERT_EQ(picture->GetHeight(), 2560);
    PexaCanvasFont font;
    // The font works on the picture it is given here. The picture is declared before the font and
    // is therefore destroyed after it.
    font.SetCanvas(picture.get(), 12, 10, 10);
    font.ComputeGlyphTable();
    // Ink of a code lies in its own cell, rows c * 10 to c * 10 + 9; codes without a printable
    // character are empty.
    auto inkRows = [&](int code) {
        // Counts the rows of a cell that have at least one pixel with some alpha, so the result
        // runs from 0 to 10. For 'A', code 65, it looks at rows 650 to 659.
        int rows = 0;
        for (int32_t y = code * 10; y < code * 10 + 10; ++y) {
            bool ink = false;
            for (int32_t x = 0; x < 12; ++x)
                ink = ink || Pixel(picture.get(), x, y)[3] > 0;
            rows += ink;
        }
        return rows;
    };
    // The codes are those of Windows-1252, where 0x81 has no character and 0xA0 is the no-break
    // space, while 0x80 and 0xE9 in the next list are printable.
    for (int code : {0, 9, 31, 32, 127, 0x81, 0xA0})
        EXPECT_EQ(inkRows(code), 0) << code;
    for (int code : {int('A'), int('z'), int('0'), int('!'), int('}'), 0xE9 /* é */, 0x80 /* € */})
        EXPECT_GT(inkRows(code), 3) << code;
    // Descenders stay inside their cell: 'g' reaches its cell's last rows, and the cell below
    // ('h') starts with no ink from it.
    EXPECT_GT(Pixel(picture.get(), font.GetGlyphTable()['g'].left + 1, 'g' * 10 + 9)[3] +
                  Pixel(picture.get(), font.GetGlyphTable()['g'].left + 2, 'g' * 10 + 9)[3], 0);
    // Proportional glyphs: narrow i, wide W and m, all within the cell.
    const auto& glyphs = font.GetGlyphTable();
    // Has to hold before the table is indexed: the character codes below are used directly as
    // positions in it.
    ASSERT_EQ(glyphs.size(), 256u);
    EXPECT_LT(glyphs['i'].width, 4);
    EXPECT_GT(glyphs['W'].width, 6);
    EXPECT_GT(glyphs['m'].width, glyphs['n'].width);
    // Covers the printable ASCII characters after the space, 33 to 126. The left edge and the
    // width together must stay within the 12 pixels of a cell, or a glyph would be cut off.
    for (int code = 33; code < 127; ++code)
        EXPECT_LE(glyphs[size_t(code)].left + glyphs[size_t(code)].width, 12) << code;
    // Glyphs are black, softened by alpha (a one-pixel stem may fall across two columns).
    std::array<uint8_t, 4> ink{};
    // Picks the most opaque pixel in one row through the stem of 'l': code 108, so row 1084. The
    // search starts from alpha 0, so a row without ink leaves four zeros, which would pass as
    // black; the alpha check at the end is what catches that case.
    for (int32_t x = 0; x < 12; ++x)
        if (Pixel(picture.get(), x, 'l' * 10 + 4)[3] > ink[3])
            ink = Pixel(picture.get(), x, 'l' * 10 + 4);
    EXPECT_EQ((std::array<uint8_t, 3>{ink[0], ink[1], ink[2]}), (std::array<uint8_t, 3>{0, 0, 0}));
    // A stem that falls evenly across two columns gives each about half of 255, or 127, which
    // still passes.
    EXPECT_GT(ink[3], 100);
}

TEST_F(SampleDataTest, CursorsAndIconAre32PixelPicturesWithTheirHotSpotsInked)
{
    struct Case { const char* file; int32_t hotX, hotY; };
    // The pointer and the pen have their hot spot one pixel in from the upper left corner, the
    // busy cursor in its middle. The icon is checked at its middle in the same way.
    for (const Case& c : {Case{"Resources/cursor_normal.png", 1, 1}, Case{"Resources/cursor_pen.png", 1, 1},
                          Case{"Resources/cursor_busy.png", 16, 16}, Case{"Resources/icon.png", 16, 16}}) {
        std::unique_ptr<PexaCanvas> picture = ReadPicture(File(c.file));
        EXPECT_EQ(picture->GetWidth(), 32) << c.file;
        EXPECT_EQ(picture->GetHeight(), 32) << c.file;
        // More than half opaque, so that the point that does the clicking is one the player can
        // see.
        EXPECT_GT(Pixel(picture.get(), c.hotX, c.hotY)[3], 128) << c.file;
        EXPECT_EQ(Pixel(picture.get(), 31, 0)[3], 0) << c.file;  // the rest lets the screen through
    }
}

TEST_F(SampleDataTest, MoviesAreClipsFFmpegReadsBack)
{
    AVFormatContext* format = nullptr;
    // The context must be null on the way in, as FFmpeg then allocates one itself. It is given
    // back with avformat_close_input at the end of the checks. The next call reads into the clip
    // to fill in what the header alone may not tell.
    ASSERT_EQ(avformat_open_input(&format, File("Data/Test/TestClip.mov").c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    int video = 0, audio = 0;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            ++video;
            EXPECT_EQ(std::make_pair(p->width, p->height), std::make_pair(160, 120));
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++audio;
        }
    }
    EXPECT_EQ(std::make_pair(video, audio), std::make_pair(1, 1));
    // FFmpeg gives the duration in units of 1 / AV_TIME_BASE second, so two seconds are 2000000.
    // The tolerance of 0.15 is one and a half frames, room for how the container rounds the end of
    // either stream.
    EXPECT_NEAR(double(format->duration) / AV_TIME_BASE, 2.0, 0.15);  // 20 frames at 10 a second
    avformat_close_input(&format);

    // The screen that shows it names it by its game path.
    LxVDKDatabase db("G:\\Data\\Test\\TestGI.vdb", kLxFullPath);
    LxDBCursor movie(&db, "SELECT  * FROM Movies WHERE ElementName = ?", 1, {"TEST_CLIP_AQT"});
    ASSERT_EQ(movie.RecordCount(), 1u);
    std::string path;
    movie.GetString(path, "PathName");
    // The stored path is relative to the game's folder and keeps its backslashes, with no trace of
    // the folder the build wrote into.
    EXPECT_EQ(path, "Data\\Test\\TestClip.mov");
}

// The second build goes to a different folder, so a folder name, a time or a random number that
// found its way into a file would show as a difference.
TEST_F(SampleDataTest, EveryBuildWritesTheSameBytes)
{
    TempFolder again;
    const std::vector<std::string> second = Build(again.Path());
    // Compares order as well as names. The loop below then uses the names of the first build to
    // find the files of both.
    EXPECT_EQ(second, files);
    for (const std::string& gamePath : files) {
        const std::string a = ReadBytes(SampleDataBuilder::OutputPath(game->Path(), gamePath));
        const std::string b = ReadBytes(SampleDataBuilder::OutputPath(again.Path(), gamePath));
        // Two files that are both missing would each read as an empty string and so count as
        // equal.
        EXPECT_FALSE(a.empty()) << gamePath;
        // Compared inside EXPECT_TRUE so that a failure prints the file's name and not two long
        // runs of binary data.
        EXPECT_TRUE(a == b) << gamePath << " differs between two builds";
    }
    for (const char* expected : {"Data\\Test\\TestGI.vdb", "Data\\Test\\TestGI.pxt", "Data\\Test\\TestSFX.pxt", "Data\\Test\\TestClip.mov",
                                 "Data\\Globals\\GlobalsAmb.pxt", "Resources\\defaultfont.png", "Resources\\icon.png"})
        EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
}

// Every description of the repository reads, and every picture and sound a screen names is
// described (what the build itself checks, without drawing or saying anything).
TEST(SampleDescription, TheRepositoryDescriptionsAreConsistent)
{
    SampleDataSet set;
    size_t files = 0;
    // A folder is listed in no particular order, and the descriptions may refer to each other, so
    // they are all read into one set first and checked together afterwards.
    for (const fs::directory_entry& entry : fs::directory_iterator(SampleDataBuilder::DescriptionDir()))
        if (entry.path().extension() == ".toml") {
            SampleDescriptionReader::ReadFile(entry.path().string(), set);
            ++files;
        }
    // Keeps the test from passing on an empty folder: at least the globals and the test
    // description that the fixture builds must be there.
    EXPECT_GE(files, 2u);
    // Comes after the last file because rows may be read before the columns of their table, and a
    // table is judged only when everything about it is known.
    SampleDescriptionReader::Finish(set);
    SampleDescriptionReader::CheckReferences(set);
    EXPECT_FALSE(set.databases.empty());
    EXPECT_FALSE(set.resources.empty());
}

// Descriptions made in the test; a module build writes only its own files, and two
// descriptions of one database file (spelt in another case) fill one database.
TEST(SampleDescription, DescriptionsOfOneFileShareIt)
{
    TempFolder folder;
    // The second row gives nothing but its name, so it shows what the columns left out read back
    // as. The negative count shows that a short keeps its sign.
    folder.Write("a.toml", R"(
[[screens]]
file = 'Data\Area\AreaGI.vdb'
[[screens.screen]]
name = "FIRST"

[[tables]]
file = 'Data\General\LxData.vdb'
name = "T_Ressources"
columns = ["Name:text", "String:text", "Count:short", "Shown:boolean"]
rows = [
  { Name = "CDNamePC", String = "TRN2", Count = -3, Shown = true },
  { Name = "Empty" },
]
)");
    folder.Write("d.toml", "[[texts]]\nfile = 'Internet.ini'\ntext = \"0\\r\\n\"\n");
    folder.Write("c.toml", R"(
[[tables]]
file = 'Data\general\lxdata.vdb'
name = "T_Ressources"
rows = [{ Name = "SoundError", String = "The game cannot play sounds." }]
)");
    folder.Write("b.toml", R"(
[[screens]]
file = 'DATA\area\areagi.vdb'
[[screens.screen]]
name = "SECOND"
[[screens.screen.element]]
kind = "movie"
name = "AREA_CLIP_AQT"
path = 'Data\Area\Clip.mov'
location = 30
position = [0, 0]
)");
    TempFolder out;
    // Four descriptions give three files: a.toml and c.toml share LxData.vdb, a.toml and b.toml
    // share AreaGI.vdb, and d.toml makes Internet.ini.
    EXPECT_EQ(SampleDataBuilder::BuildSampleData(folder.Path(), out.Path()).size(), 3u);
    EXPECT_EQ(ReadBytes(SampleDataBuilder::OutputPath(out.Path(), "Internet.ini")), "0\r\n");
    // This test is outside the fixture and so starts the kit itself. The blocks below close their
    // databases and cursors before the kit is stopped.
    LxVDKDatabase::StartKit();
    {
        LxVDKDatabase db(SampleDataBuilder::OutputPath(out.Path(), "Data\\General\\LxData.vdb"), kLxFullPath);
        EXPECT_EQ(db.FindTable("Screens"), nullptr);  // no screens, no screen tables
        LxDBCursor rows(&db, "SELECT * FROM T_Ressources ORDER BY RecID", 1);
        ASSERT_EQ(rows.RecordCount(), 3u);
        std::string text;
        int16_t count = 0;
        bool shown = false;
        uint32_t id = 0;
        rows.GetULong(&id, "RecID");
        rows.GetString(text, "String");
        rows.GetShort(&count, "Count");
        rows.GetBoolean(&shown, "Shown");
        // Record ids follow the order in which the descriptions are read: the two rows of a.toml
        // get 1 and 2, and the row of c.toml gets 3.
        EXPECT_EQ(std::make_tuple(id, text, count, shown), std::make_tuple(1u, std::string("TRN2"), int16_t(-3), true));
        rows.Next();
        rows.GetString(text, "String");
        rows.GetBoolean(&shown, "Shown");
        // Both variables still hold "TRN2" and true from the first row, so the check also shows
        // that reading a blank column overwrites them.
        EXPECT_EQ(std::make_tuple(text, shown), std::make_tuple(std::string(), false));  // blank columns
        rows.Next();
        rows.GetULong(&id, "RecID");
        rows.GetString(text, "Name");
        EXPECT_EQ(std::make_tuple(id, text), std::make_tuple(3u, std::string("SoundError")));
    }
    {
        LxVDKDatabase db(SampleDataBuilder::OutputPath(out.Path(), "Data\\Area\\AreaGI.vdb"), kLxFullPath);
        LxDBCursor screens(&db, "SELECT ScreenName FROM Screens ORDER BY RecID", 1);
        ASSERT_EQ(screens.RecordCount(), 2u);
        std::string first, second;
        screens.GetString(first, "ScreenName");
        screens.Next();
        screens.GetString(second, "ScreenName");
        EXPECT_EQ(first + " " + second, "FIRST SECOND");
        LxDBCursor movie(&db, "SELECT  * FROM Movies WHERE ElementName = ?", 1, {"AREA_CLIP_AQT"});
        ASSERT_EQ(movie.RecordCount(), 1u);
        int16_t location = 0;
        std::string path;
        movie.GetShort(&location, "PathLocation");
        movie.GetString(path, "PathName");
        EXPECT_EQ(location, 30);
        EXPECT_EQ(path, "Data\\Area\\Clip.mov");
    }
    LxVDKDatabase::StopKit();

    TempFolder one;
    // Built alone, the database is listed under the spelling in b.toml, since no other description
    // has named it first.
    EXPECT_EQ(SampleDataBuilder::BuildModule(folder.Path() + "/b.toml", one.Path()),
              std::vector<std::string>{"DATA\\area\\areagi.vdb"});
    // Rows may come before the description that declares their table's columns.
    TempFolder two;
    // The files are listed in the order they were first named, each under the spelling of that
    // first mention: c.toml gives the lower-case lxdata.vdb. Without a.toml, as in the next check,
    // the table has rows but no columns, and the build must refuse it.
    EXPECT_EQ(SampleDataBuilder::BuildModules({folder.Path() + "/c.toml", folder.Path() + "/a.toml"}, two.Path()),
              (std::vector<std::string>{"Data\\general\\lxdata.vdb", "Data\\Area\\AreaGI.vdb"}));
    EXPECT_THROW(SampleDataBuilder::BuildModule(folder.Path() + "/c.toml", two.Path()), SampleDataError);
}

TEST(SampleDescription, FaultsNameTheirPlace)
{
    const std::string picture = "[[resources]]\nfile = 'Data\\A\\A.pxt'\n[[resources.picture]]\nname = \"A_IMG\"\n";
    const std::string screen = "[[screens]]\nfile = 'Data\\A\\A.vdb'\n[[screens.screen]]\nname = \"S\"\n[[screens.screen.element]]\n";
    const std::string table = "[[tables]]\nfile = 'Data\\A\\A.vdb'\nname = \"T\"\n";
    struct Case { std::string text; std::string message; };
    // Each case has a single fault, because the first one found ends the reading. Several sit just
    // past a limit: margins of 4 and 6 use up a side of 10 pixels, a text has 256 bytes where 255
    // are allowed, and 40000 is more than a short can hold.
    const Case cases[] = {
        {"[[resources]\n", "d.toml:1:"},
        {picture + "size = [10, 10]\nfil = \"#ffffff\"\n", "d.toml:6:7: picture: unknown key 'fil'"},
        {picture + "size = [10, 10]\nfill = \"#fffff\"\n", "d.toml:6:8: picture: 'fill' is \"#fffff\", not a colour"},
        {picture, "d.toml:3:1: picture: the key 'size' is missing"},
        {picture + "size = [0, 10]\n", "'size' is 0, outside 1 to 4096"},
        {picture + "size = [10, 10]\nmargin = [1, 2, 3]\n", "d.toml:6:10: picture: 'margin' must list 4 numbers"},
        {picture + "size = [10, 10]\nmargin = [0, 4, 0, 6]\n", "'margin' leaves nothing of the picture to draw in"},
        {picture + "size = [10, 10]\nmargin = [0, 0.5, 0, 0]\n", "'margin' must be whole pixels"},
        {picture + "size = [10, 10]\nstates = { up = \"#ffffff\", down = { outline = \"#000000\" }, rollover = \"#ffffff\", disabled = \"#ffffff\" }\n",
         "the state 'down' of A_IMG: the key 'fill' is missing"},
        {picture + "size = [10, 10]\nstates = { up = \"#ffffff\", down = { fill = \"#ffffff\", ring = \"#000000\" }, rollover = \"#ffffff\", disabled = \"#ffffff\" }\n",
         "the state 'down' of A_IMG: unknown key 'ring'"},
        {picture + "size = [10, 10]\nstates = { up = \"#ffffff\", down = 4, rollover = \"#ffffff\", disabled = \"#ffffff\" }\n",
         "button states of A_IMG: 'down' must be a colour text"},
        {picture + "size = [10, 10]\n" + "[[resources.picture]]\nname = \"A_IMG\"\nsize = [5, 5]\n",
         "d.toml:6:1: the picture A_IMG is described twice in its file (first at d.toml:3:1)"},
        {"[[resources]]\nfile = 'Data\\..\\..\\A.pxt'\n", "d.toml:2:8: resource file: 'file' is \"Data\\..\\..\\A.pxt\": a game path is relative"},
        {"[[resources]]\nfile = 'Data\\A\\A.vdb'\n", "'file' is \"Data\\A\\A.vdb\", which does not end in .pxt"},
        {"[[resources]]\nfile = 'Data\\A\\A.pxt'\n[[resources.sound]]\nname = \"A SFX\"\nkind = \"tone\"\n",
         "d.toml:4:8: sound: 'name' is \"A SFX\": a name is 1 to 255 letters, digits and underscores"},
        {"[[resources]]\nfile = 'Data\\A\\A.pxt'\n[[resources.sound]]\nname = \"A_SFX\"\nkind = \"hum\"\n",
         "d.toml:5:8: sound: 'kind' is \"hum\""},
        {"[[resources]]\nfile = 'Data\\A\\A.pxt'\n[[resources.sound]]\nname = \"A_SFX\"\nkind = \"tone\"\nduration = 10\nfrequency = 20000\n",
         "'frequency' is 20000, outside 20 to 11000"},
        {screen + "kind = \"picture\"\nname = \"X\"\nposition = [0, 0]\n", "d.toml:6:8: element: 'kind' is \"picture\""},
        {screen + "kind = \"button\"\nname = \"X\"\nposition = [0, 0]\n", "a button needs its pictures"},
        {screen + "kind = \"text\"\nname = \"X\"\nposition = [0, 0]\nsize = [10, 10]\ntext = \"" + std::string(256, 'x') + "\"\n",
         "'text' is longer than 255 bytes"},
        {screen + "kind = \"animation\"\nname = \"X\"\nposition = [0, 0]\nframes = [{ image = \"NOPE\", delay = 10 }]\n",
         "d.toml:5:1: the element X shows the picture NOPE, which no resource file describes"},
        {screen + "kind = \"image\"\nname = \"X\"\nposition = [0, 0]\n[[screens.screen]]\nname = \"S\"\n",
         "the screen S is described twice in Data\\A\\A.vdb"},
        {table + "rows = [{ A = 1 }]\n", "d.toml:1:1: table: the table T of Data\\A\\A.vdb has no columns"},
        {table + "columns = [\"A:number\"]\n", "the column A has the type \"number\""},
        {table + "columns = [\"A:short\"]\nrows = [{ A = 40000 }]\n", "row of T: 'A' is 40000, outside -32768 to 32767"},
        {table + "columns = [\"A:text\"]\nrows = [{ A = 4 }]\n", "d.toml:5:15: row of T: 'A' must be a text"},
        {table + "columns = [\"A:text\"]\nrows = [{ B = \"x\" }]\n", "d.toml:5:15: row of T: the table has no column 'B'"},
        {table + "columns = [\"A:text\"]\n" + table + "columns = [\"A:long\"]\n", "the columns of T differ from those given at d.toml:1:1"},
        {"[[tables]]\nfile = 'Data\\A\\A.vdb'\nname = \"Sprites\"\n", "the table Sprites is a screen table"},
    };
    for (const Case& c : cases) {
        // Stays as it is when nothing is thrown. It contains none of the expected messages, so a
        // fault that goes unnoticed fails its case.
        std::string message = "no error";
        try {
            // A new set for each case, since the cases reuse the same file and element names and
            // would otherwise be reported as duplicates of one another.
            SampleDataSet set;
            SampleDescriptionReader::ReadText(c.text, "d.toml", set);
            SampleDescriptionReader::Finish(set);
            SampleDescriptionReader::CheckReferences(set);
        } catch (const SampleDataError& e) {
            message = e.what();
        }
        // Looks for the expected text anywhere in the message, so a case may leave out the place
        // or the end of the message where it is about something else.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << "\n gave: " << message;
    }

    // A shape that no routine draws is found when the picture is drawn.
    SampleDataSet set;
    SampleDescriptionReader::ReadText(picture + "size = [10, 10]\nshape = \"blob\"\n", "d.toml", set);
    TempFolder out;
    try {
        SampleDataBuilder::Write(set, out.Path());
        // Write must throw. Without this line, a call that returned normally would let the test go
        // on as if the fault had been found.
        ADD_FAILURE() << "an unknown shape was drawn";
    } catch (const SampleDataError& e) {
        EXPECT_STREQ(e.what(), "d.toml:3:1: the picture A_IMG has the shape \"blob\", which no drawing routine draws");
    }
    // A build that fails must leave neither the finished file nor a partly written one with the
    // ending .part, which a later run could take for good data.
    EXPECT_FALSE(fs::exists(out.Path() + "/Data/A/A.pxt"));
    EXPECT_FALSE(fs::exists(out.Path() + "/Data/A/A.pxt.part"));
}

// A label of several lines stands in the middle of its picture, or from its top with
// label_at = "top", instead of on the bottom edge; a described folder is made even when nothing
// goes in it; a dress picture is drawn to the body and view its name carries.
TEST(SampleDescription, LabelLinesFoldersAndDresses)
{
    TempFolder folder;
    // The two labelled pictures have no outline, so the black type is the only dark thing on them
    // and inkRows can find it by brightness alone. In the third, {n} with a count of 1 becomes the
    // number 1, which gives a file name without body or view.
    folder.Write("a.toml", R"(
[[pictures]]
file = 'Middle.png'
size = [200, 200]
fill = "#ffffff"
outline_width = 0
label = "one\ntwo\nthree"
label_size = 20
label_colour = "#000000"

[[pictures]]
file = 'Top.png'
size = [200, 200]
fill = "#ffffff"
outline_width = 0
label = "one\ntwo"
label_size = 20
label_colour = "#000000"
label_at = "top"

[[pictures]]
file = 'Shop\AB01_1_1111_{n}.png'
count = 1
shape = "doll_dress"
size = [240, 390]
fill = "#ff0000"
outline = "#800000"
label = false

[[folders]]
folder = 'Data\General\Dresses'
)");
    std::string dresses;
    // Makes six descriptions, two bodies with three views each, that differ only in their file
    // names. Differences between the drawn dresses must therefore come from the name.
    for (const char* body : {"B5", "B6"})
        for (int view = 1; view <= 3; ++view)
            dresses += std::string("[[pictures]]\nfile = 'Shop\\AB01_1_1111_") + body + "_1_" + std::to_string(view) +
                       ".png'\nshape = \"doll_dress\"\nsize = [240, 390]\nfill = \"#ff0000\"\noutline = \"#800000\"\nlabel = false\n";
    folder.Write("b.toml", dresses);
    TempFolder out;
    SampleDataBuilder::BuildSampleData(folder.Path(), out.Path());
    EXPECT_TRUE(fs::is_directory(SampleDataBuilder::OutputPath(out.Path(), "Data\\General\\Dresses")));

    // Rows of ink: where the lines stand.
    auto inkRows = [&](const std::string& file, int32_t x0, int32_t x1) {
        std::unique_ptr<PexaCanvas> picture = ReadPicture(SampleDataBuilder::OutputPath(out.Path(), file));
        std::vector<int32_t> rows;
        for (int32_t y = 0; y < picture->GetHeight(); ++y) {
            int32_t ink = 0;
            for (int32_t x = x0; x < x1; ++x) {
                const auto p = Pixel(picture.get(), x, y);
                // Ink is more than half opaque and has little red, which black type on white meets
                // and the white ground does not. Rows are gathered from the top down, so front()
                // and back() of the result are the first and last rows of type.
                ink += p[3] > 128 && p[0] < 128;
            }
            if (ink > 0)
                rows.push_back(y);
        }
        return rows;
    };
    const std::vector<int32_t> middle = inkRows("Middle.png", 0, 200);
    ASSERT_FALSE(middle.empty());
    EXPECT_GT(middle.front(), 40);
    EXPECT_LT(middle.back(), 160);
    // The middle of a picture 200 high is row 100. The tolerance of 12 allows for letters that do
    // not fill their line evenly above and below.
    EXPECT_NEAR((middle.front() + middle.back()) / 2.0, 100, 12);
    const std::vector<int32_t> top = inkRows("Top.png", 0, 200);
    ASSERT_FALSE(top.empty());
    EXPECT_LT(top.front(), 40);
    EXPECT_LT(top.back(), 100);

    // The dress: its red between the shoulders and the hem, none over the face; wider on the
    // round body B5 than on B6, narrow from the side; a name without body and view shows the
    // front of the plain body.
    auto redSpan = [&](const std::string& file, int32_t y) {
        std::unique_ptr<PexaCanvas> picture = ReadPicture(SampleDataBuilder::OutputPath(out.Path(), file));
        int32_t red = 0;
        for (int32_t x = 0; x < picture->GetWidth(); ++x) {
            const auto p = Pixel(picture.get(), x, y);
            // Counts the fill #ff0000 but not the outline #800000, whose red is only 128. It
            // counts pixels across the whole row, so sleeves and body would add up to one number.
            red += p[3] == 255 && p[0] > 200 && p[1] < 60;
        }
        return red;
    };
    // Row 60 crosses the face, row 300 the skirt and row 375 lies below the hem. View 2 is the
    // side and must be narrower than the front, while view 3 must be exactly as wide as it.
    for (const char* body : {"B5", "B6"}) {
        const std::string front = std::string("Shop\\AB01_1_1111_") + body + "_1_1.png";
        EXPECT_EQ(redSpan(front, 60), 0) << body;
        EXPECT_GT(redSpan(front, 300), 80) << body;
        EXPECT_EQ(redSpan(front, 375), 0) << body;
        EXPECT_LT(redSpan(std::string("Shop\\AB01_1_1111_") + body + "_1_2.png", 300), redSpan(front, 300)) << body;
        EXPECT_EQ(redSpan(std::string("Shop\\AB01_1_1111_") + body + "_1_3.png", 300), redSpan(front, 300)) << body;
    }
    EXPECT_GT(redSpan("Shop\\AB01_1_1111_B5_1_1.png", 250), redSpan("Shop\\AB01_1_1111_B6_1_1.png", 250));
    // Together with the next check this puts the plain body between B6 and B5 at row 300, so it is
    // a shape of its own and not one of the two under another name.
    EXPECT_GT(redSpan("Shop\\AB01_1_1111_1.png", 300), redSpan("Shop\\AB01_1_1111_B6_1_1.png", 300));
    EXPECT_LT(redSpan("Shop\\AB01_1_1111_1.png", 300), redSpan("Shop\\AB01_1_1111_B5_1_1.png", 300));
}

// How a swatch picture is drawn: the pixel in the middle of its shape (above the plate of its
// label), and whether the row through it crosses a ring on its way in from the left edge to
// where that colour starts (and lasts to the middle): a dark pixel, a light one further in and
// a dark one further in still.
struct SwatchLook {
    std::array<uint8_t, 4> middle{};
    bool ringed = false;
};

// Paints the picture straight from its description, without building or reading a file, and judges
// it by a single row of pixels.
SwatchLook Look(const SamplePicture& picture)
{
    const std::vector<uint8_t> pixels = SamplePainter::Paint(picture);
    // Halves the height that is left above the label's plate: 40 rows with a plate of 10 give row
    // 15. Using the full height could put the row on the plate, where the label's colours would be
    // read instead of the swatch.
    const int32_t y = int32_t(picture.height - SamplePainter::PlateHeight(picture)) / 2;
    auto at = [&](int32_t x) {
        const uint8_t* p = &pixels[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
        return std::array<uint8_t, 4>{p[0], p[1], p[2], p[3]};
    };
    SwatchLook look;
    look.middle = at(picture.width / 2);
    // Walks left from the middle while the colour stays exactly the same, and ends at the first
    // column of the fill. That needs a flat fill: with a gradient the walk would stop early and
    // the fill itself could be taken for part of a ring.
    int32_t fill = picture.width / 2;
    while (fill > 0 && at(fill - 1) == look.middle)
        --fill;
    int step = 0;
    // Goes through the three stages of a ring in order: dark, light, dark. Pixels between the two
    // limits, such as softened edges, change nothing. Black, white, black takes the step from 0 to
    // 3, while a single dark outline stops at 1. The search ends before the fill, so a dark or
    // light swatch colour cannot count as a stage.
    for (int32_t x = 0; x < fill && step < 3; ++x) {
        const std::array<uint8_t, 4> c = at(x);
        // Brightness weighs green most and blue least, as the eye does: pure blue gives about 18
        // and counts as dark, pure green about 182 and counts as neither.
        const double luma = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        if (c[3] < 128)
            continue;  // mostly the ground
        if ((step == 0 || step == 2) && luma < 64)
            ++step;
        else if (step == 1 && luma > 192)
            ++step;
    }
    look.ringed = step == 3;
    return look;
}

// Every colour swatch shows the colour it gives, chosen or not, and wears a ring when chosen
// only: the mirror's swatches the colour that the look code of the choice they stand for gives
// the model (the dress description's colour_thumbs name the swatch of each code), the tower's
// (DOL_<ref>_THB) the tint of their garment colour, the sticker book's the paint colour of
// their row of T_StarColor (swatch n, row n). The button shows its down picture while chosen.
TEST(SampleDescription, SwatchesShowTheColourTheyGive)
{
    SampleDataSet set;
    for (const char* module : {"mirror", "tower", "starstory"})
        SampleDescriptionReader::ReadFile(SampleDataBuilder::ModuleFile(module), set);
    SampleDescriptionReader::Finish(set);
    // Holds pointers into the set, which must therefore stay alive and unchanged until the last
    // swatch has been checked.
    std::map<std::string, const SamplePicture*> pictures;
    for (const SampleResourceFile& file : set.resources)
        for (const SamplePicture& picture : file.pictures)
            pictures[picture.name] = &picture;
    struct Swatch {
        std::string name;
        uint32_t rgb;
    };
    std::vector<Swatch> swatches;
    // Packs a colour as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000. Each part must lie between 0 and
    // 255, since a larger one would spill into its neighbour.
    auto rgbOf = [](int64_t r, int64_t g, int64_t b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); };

    const toml::table dolls = toml::parse_file(SampleDolls::DescriptionFile());
    const toml::table& looks = *dolls["look_colours"].as_table();
    for (const toml::node& node : *dolls["choice"].as_array()) {
        const toml::table& choice = *node.as_table();
        const toml::array* codes = choice["colours"].as_array();
        const toml::array* thumbs = choice["colour_thumbs"].as_array();
        if (!codes || !thumbs)
            continue;
        // Codes and pictures belong together by position, so lists of different lengths would pair
        // a colour with the wrong swatch or run past the end.
        ASSERT_EQ(codes->size(), thumbs->size());
        for (size_t i = 0; i < codes->size(); ++i) {
            const std::string code = (*codes)[i].value_or(std::string());
            const std::string hex = looks[code].value_or(std::string());
            // A code missing from look_colours gives an empty text and is stopped here, before the
            // conversion. The seven characters are the # and six hex digits, so "#6fa8dc" becomes
            // 0x6fa8dc.
            ASSERT_EQ(hex.size(), 7u) << code;
            swatches.push_back({(*thumbs)[i].value_or(std::string()), uint32_t(std::stoul(hex.substr(1), nullptr, 16))});
        }
    }
    // The three groups go into one list, and the size before each new group gives its count by
    // subtraction. A new group has to be added at the end, or these counts will shift.
    const size_t mirror = swatches.size();
    for (const toml::node& node : *dolls["colour"].as_array()) {
        const toml::table& colour = *node.as_table();
        const toml::array& rgb = *colour["rgb"].as_array();
        swatches.push_back({"DOL_" + colour["ref"].value_or(std::string()) + "_THB",
                            rgbOf(rgb[0].value_or(0), rgb[1].value_or(0), rgb[2].value_or(0))});
    }
    const size_t tower = swatches.size() - mirror;
    const SampleTable* paints = nullptr;
    for (const SampleDatabaseFile& file : set.databases)
        for (const SampleTable& table : file.tables)
            if (table.name == "T_StarColor")
                paints = &table;
    ASSERT_NE(paints, nullptr);
    std::map<std::string, size_t> column;
    for (size_t c = 0; c < paints->columns.size(); ++c)
        column[paints->columns[c].name] = c;
    for (size_t k = 0; k < paints->rows.size(); ++k) {
        char name[40];
        // Rows are counted from 0 and swatches from 1 with two digits, so the first row belongs to
        // STAR_COLORSWATCH01.
        std::snprintf(name, sizeof name, "STAR_COLORSWATCH%02zu", k + 1);
        if (!pictures.count(std::string(name) + "_UP_IMG"))
            break;  // fewer swatches than rows: the last rows are no swatch's
        const std::vector<SampleValue>& row = paints->rows[k];
        swatches.push_back({name, rgbOf(row[column.at("R")].number, row[column.at("G")].number, row[column.at("B")].number)});
    }
    const size_t book = swatches.size() - mirror - tower;
    // These counts keep the checks below from passing on an empty or shortened list. A gap in the
    // book's numbering, for example, ends its loop early and shows up here.
    EXPECT_EQ(mirror, 13u);  // five skins, five hair colours, three eye colours
    EXPECT_EQ(tower, 4u);
    EXPECT_EQ(book, 30u);

    for (const Swatch& s : swatches) {
        // Takes the packed colour apart again, each cast keeping the lowest eight bits. The alpha
        // of 255 means that the middle of a swatch must be fully opaque.
        const std::array<uint8_t, 4> want{uint8_t(s.rgb >> 16), uint8_t(s.rgb >> 8), uint8_t(s.rgb), 255};
        for (const char* state : {"_UP_IMG", "_DWN_IMG"}) {
            const std::string name = s.name + state;
            ASSERT_TRUE(pictures.count(name)) << name;
            const SwatchLook look = Look(*pictures[name]);
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(look.middle[k], want[k], 1) << name << " channel " << k << " is not the colour it gives";
            // Works in both directions: a chosen swatch without a ring fails, and so does an
            // unchosen one that has it.
            EXPECT_EQ(look.ringed, std::string(state) == "_DWN_IMG") << name << (look.ringed ? " wears" : " lacks")
                                                                      << " the ring";
        }
    }
}

}  // namespace
