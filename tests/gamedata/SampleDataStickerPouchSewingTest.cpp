// The sample data as the build makes it (<build>/game), looked at as a child sees it: the sticker
// book's drawer shuts behind the board, the magic pouch shows each treasure as it was found in
// its world, and the sewing room's dress previews carry names that fit on their plates.
#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "game/database/CTrn2Database.h"
#include "game/pouch/CPouch.h"
#include "game/starstory/CStarCPBottomToolbar.h"
#include "game/starstory/CTrn2StarStory.h"
#include "game/starstory/StarStoryTypes.h"
#include "game/worlds/CWorlds.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/gamedata/SampleGameFolder.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A picture's pixels, four bytes each, rows from the top.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int32_t x, int32_t y) const { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

// The resource files of one module, opened in its order, as the game opens them.
class Resources {
public:
    template <class Files> explicit Resources(const Files& files) { OpenResourceFiles(fList, files); }
    // The picture from the first file that holds it; false when none does.
    bool Picture(const std::string& name, Pixels& out)
    {
        auto* canvas = FirstCanvas(fList, name);
        if (!canvas)
            return false;
        out.width = canvas->GetWidth();
        out.height = canvas->GetHeight();
        canvas->Lock(kPexaLockRead);
        out.rgba.assign(canvas->GetPixels(), canvas->GetPixels() + size_t(out.width) * size_t(out.height) * 4);
        canvas->Unlock();
        canvas->PexaDBObject::Unlock();
        return true;
    }

private:
    LxPXTDatabase fList;
};

// A PNG file's pixels; false when it does not read.
bool ReadPng(const fs::path& file, Pixels& out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    out.width = int32_t(image.width);
    out.height = int32_t(image.height);
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

bool Near(const uint8_t* p, const uint8_t* q, int tolerance)
{
    for (int k = 0; k < 4; ++k)
        if (std::abs(int(p[k]) - int(q[k])) > tolerance)
            return false;
    return true;
}

// How a name written on the plate under a picture stands in it: the plate is the opaque band
// along the picture's bottom edge, below the last clear row, with a one-pixel outline along its
// straight ends. Gives the narrowest run of the plate's fill between an end's outline and the
// type (the first pixel that is not fill) over the rows where both ends are straight; -1 when the
// picture has no plate, or no type on those rows.
int32_t NarrowestFillBesideType(const Pixels& p)
{
    int32_t top = p.height;
    while (top > 0) {
        bool opaque = false;
        for (int32_t x = 0; x < p.width && !opaque; ++x)
            opaque = p.At(x, top - 1)[3] > 0;
        if (!opaque)
            break;
        --top;
    }
    if (top == p.height || top == 0)
        return -1;
    // The plate's fill: the colour its middle row holds most.
    const int32_t middle = (top + p.height) / 2;
    const uint8_t* fill = nullptr;
    size_t most = 0;
    for (int32_t x = 0; x < p.width; ++x) {
        size_t same = 0;
        for (int32_t c = 0; c < p.width; ++c)
            same += p.At(x, middle)[3] == 255 && Near(p.At(x, middle), p.At(c, middle), 0);
        if (same > most) {
            most = same;
            fill = p.At(x, middle);
        }
    }
    if (!fill)
        return -1;
    // The rows where the plate's ends are straight: clear of its rounded corners (of 6 pixels at
    // most) by one row.
    constexpr int32_t kCorner = 7;
    int32_t narrowest = -1;
    for (int32_t y = top + kCorner; y < p.height - kCorner; ++y) {
        int32_t left = 0, right = p.width - 1;
        while (left < right && p.At(left, y)[3] == 0)
            ++left;
        while (right > left && p.At(right, y)[3] == 0)
            --right;
        int32_t a = left + 1, b = right - 1;  // past the outline
        while (a < b && Near(p.At(a, y), fill, 24))
            ++a;
        while (b > a && Near(p.At(b, y), fill, 24))
            --b;
        if (a >= b)
            continue;  // a row without type
        const int32_t run = std::min(a - (left + 1), (right - 1) - b);
        narrowest = narrowest < 0 ? run : std::min(narrowest, run);
    }
    return narrowest;
}

class SampleDataAsSeen : public SampleGameFolder {
protected:
    SampleDataAsSeen() : SampleGameFolder("trn2_seen_") {}
};

// A rectangle of a screen: origin at the middle, y upwards, an element's position its lower left
// corner.
struct Box {
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    Box Moved(int32_t dx, int32_t dy) const { return {left + dx, bottom + dy, right + dx, top + dy}; }
    bool Meets(const Box& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
    bool Within(const Box& o) const { return left >= o.left && right <= o.right && bottom >= o.bottom && top <= o.top; }
    std::string Describe() const
    {
        return "(" + std::to_string(left) + ", " + std::to_string(bottom) + ")-(" + std::to_string(right) + ", " +
               std::to_string(top) + ")";
    }
};

// One element of a screen where the builder puts it: the box of its picture (of its up picture
// for a button) and its depth (PosZ: a larger one stands further in front).
struct Placed {
    std::string name;
    Box box;
    int32_t depth = 0;
};

std::vector<Placed> ScreenElements(LxVDKDatabase& screens, Resources& resources, const std::string& screen)
{
    std::vector<Placed> placed;
    LxDBCursor s(&screens, "SELECT RecID FROM Screens WHERE ScreenName = ?", 1, {screen});
    if (!s.First()) {
        ADD_FAILURE() << screen << ": no such screen";
        return placed;
    }
    int64_t id = 0;
    s.GetRecordId(&id, "RecID");
    LxDBCursor sprites(&screens, "SELECT * FROM Sprites WHERE IDScreen = ? ORDER BY RecID", 1, {id});
    for (bool more = sprites.First(); more; more = sprites.Next()) {
        Placed e;
        e.name = Text(sprites, "ElementName");
        int32_t kind = 0, x = 0, y = 0;
        sprites.GetLong(&kind, "ElementType");
        sprites.GetLong(&x, "PosX");
        sprites.GetLong(&y, "PosY");
        sprites.GetLong(&e.depth, "PosZ");
        std::string picture = e.name;
        if (kind == 2) {
            LxDBCursor b(&screens, "SELECT UpImage FROM Buttons WHERE ElementName = ?", 1, {e.name});
            picture = b.First() ? Text(b, "UpImage") : "";
        } else if (kind != 0) {
            continue;
        }
        Pixels p;
        if (!resources.Picture(picture, p)) {
            ADD_FAILURE() << screen << " " << e.name << ": no picture " << picture;
            continue;
        }
        e.box = {x, y, x + p.width, y + p.height};
        placed.push_back(e);
    }
    return placed;
}

// Every treasure's pouch picture is the picture its world shows it with at rest (the first frame
// of its animation's rest sequence): the same size and the same pixels, so the pouch shows the
// very thing the child found, not one picture for all.
TEST_F(SampleDataAsSeen, EveryPouchPictureIsItsTreasureAsFoundInItsWorld)
{
    Resources world(CWorlds::kResourceFiles), pouch(CPouch::kResourceFiles);
    LxVDKDatabase scenes(CWorlds::kScreenFile, kLxSearchPath);
    std::vector<ItemRecord> items;
    {
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        db.GetItems(items, -1);
    }
    ASSERT_EQ(items.size(), 60u);
    for (const ItemRecord& item : items) {
        const std::string name = "T_Items " + std::to_string(item.IDItem) + " (" + item.RefPouch + ")";
        LxDBCursor animation(&scenes, "SELECT RecID FROM Animations WHERE ElementName = ?", 1, {item.RefItem});
        ASSERT_TRUE(animation.First()) << name << ": no animation " << item.RefItem;
        int64_t id = 0;
        animation.GetRecordId(&id, "RecID");
        LxDBCursor rest(&scenes, "SELECT ImgRef FROM AnimDescriptions WHERE IDAnimation = ? AND Sequence = 0 ORDER BY RecID",
                        1, {id});
        ASSERT_TRUE(rest.First()) << name << ": " << item.RefItem << " has no rest frame";
        const std::string found = Text(rest, "ImgRef");
        Pixels inWorld, inPouch;
        ASSERT_TRUE(world.Picture(found, inWorld)) << name << ": no picture " << found;
        ASSERT_TRUE(pouch.Picture(item.RefPouch, inPouch)) << name << ": no pouch picture";
        EXPECT_EQ(inPouch.width, inWorld.width) << name << " beside " << found;
        EXPECT_EQ(inPouch.height, inWorld.height) << name << " beside " << found;
        EXPECT_TRUE(inPouch.rgba == inWorld.rgba) << name << " does not show what " << found << " shows";
    }
}

// The sewing room shows the shop's dress previews as the shop serves them, each with the dress's
// name on a plate under it: every name fits on its plate, with some of the plate's colour
// between its outline and the first and last letters on every row.
TEST_F(SampleDataAsSeen, TheShopsDressNamesFitOnTheirPlates)
{
    constexpr int32_t kRoom = 3;  // pixels of plate at least, beside the type
    std::ifstream list(folder / "DressShop" / "dresses.txt");
    ASSERT_TRUE(list) << "the shop's list";
    std::string line;
    size_t previews = 0;
    while (std::getline(list, line)) {
        if (line.rfind("previw = ", 0) != 0)
            continue;
        const std::string file = line.substr(9);
        ++previews;
        Pixels preview;
        ASSERT_TRUE(ReadPng(folder / "DressShop" / file, preview)) << file;
        const int32_t room = NarrowestFillBesideType(preview);
        EXPECT_GE(room, kRoom) << file << ": its name runs into the ends of its plate (" << room << " pixels beside it)";
    }
    EXPECT_EQ(previews, 3u);
}

// The sticker book's drawer slides down from behind the drawing board to open and back up to
// shut. Shut, it stands where its screen builds it: what of it shows on the screen lies within
// the board (its page and the four pieces of its frame) and behind every piece of the board it
// meets (a lower depth), out of sight. Open, 70 units lower, it lies wholly on the screen and
// under the line below which page objects are hidden, so it covers nothing of the page.
TEST_F(SampleDataAsSeen, TheStickerBookDrawerShutsBehindTheBoardAndOpensBelowIt)
{
    Resources resources(CTrn2StarStory::kResourceFiles);
    LxVDKDatabase screens(CTrn2StarStory::kScreenFile, kLxSearchPath);
    const Box screen{-320, -240, 320, 240};
    for (const std::string code : {"NY", "VR", "KS"}) {
        std::vector<Placed> board;
        for (const Placed& e : ScreenElements(screens, resources, "STAR_" + code))
            if (e.name == "STAR_" + code + "PAGE_BKG" || e.name.rfind("STAR_" + code + "DRAWINGBOARD", 0) == 0)
                board.push_back(e);
        ASSERT_EQ(board.size(), 5u) << code << ": the page and four frame pieces";
        Box boardBox = board.front().box;
        for (const Placed& e : board)
            boardBox = {std::min(boardBox.left, e.box.left), std::min(boardBox.bottom, e.box.bottom),
                        std::max(boardBox.right, e.box.right), std::max(boardBox.top, e.box.top)};
        const std::vector<Placed> drawer = ScreenElements(screens, resources, "DRAWER_" + code);
        ASSERT_FALSE(drawer.empty()) << code;
        for (const Placed& e : drawer) {
            const std::string where = "DRAWER_" + code + " " + e.name + " ";
            if (e.box.Meets(screen)) {
                EXPECT_TRUE(e.box.Within(boardBox)) << where << e.box.Describe() << ", shut, shows outside the board "
                                                    << boardBox.Describe();
            }
            for (const Placed& piece : board) {
                if (e.box.Meets(piece.box)) {
                    EXPECT_LT(e.depth, piece.depth) << where << e.box.Describe() << ", shut, stands in front of "
                                                    << piece.name << " " << piece.box.Describe();
                }
            }
            const Box open = e.box.Moved(0, CStarCPBottomToolbar::kOpenY);
            EXPECT_TRUE(open.Within(screen)) << where << "open at " << open.Describe() << " leaves the screen";
            EXPECT_LE(open.top, int32_t(kStarClipLine)) << where << "open at " << open.Describe()
                                                       << " reaches over the page's lower edge";
        }
    }
}

}  // namespace
