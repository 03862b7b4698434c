// The secret tower's screens as the build's sample data lays them out, read the way the game's
// screen builder places them: the tower's buttons lie apart from one another inside the
// dressing room's border, the portrait book's buttons lie apart inside the book's page and
// clear of the portrait it shows, and the open book hides everything of the tower behind it.
#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolEngine.h"
#include "game/hub/garden/CPrincessData.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/gamedata/SampleGameFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A rectangle of a screen: origin at the middle, y upwards, an element's position its lower
// left corner.
struct Box {
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    Box Grown(int32_t by) const { return {left - by, bottom - by, right + by, top + by}; }
    bool Meets(const Box& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
    std::string Describe() const
    {
        return "(" + std::to_string(left) + ", " + std::to_string(bottom) + ")-(" + std::to_string(right) + ", " +
               std::to_string(top) + ")";
    }
};

constexpr Box kScreen{-320, -240, 320, 240};

// Two things a child clicks stand at least this far apart.
constexpr int32_t kGap = 4;

// The tower's animations a child clicks; its other animations are sparkles that take no click.
constexpr const char* kClickedAnimations[] = {"GLOB_MAGICPOUCH_ANI", "GLOB_DRAGONFLY", "STOW_PORTRAITBOOK_ANI"};
// The placeholder where the wardrobe shows the item a child lifts.
constexpr const char* kWardrobePicture = "STOW_WARDTHUMB_IMG";
// The tower's screen and the shelves' screens that open over it, one at a time.
constexpr const char* kTowerScreen = "STOW_DLG";
constexpr const char* kShelfScreens[] = {"COLOR_DLG", "PATTERN_DLG", "SPECIALPATTERN_DLG", "SPECIALEFFECT_DLG"};
constexpr const char* kBookScreen = "PORTRAITBOOK_DLG";
// Where the open book puts the current portrait's lower left corner.
constexpr int32_t kPortraitX = 60, kPortraitY = -145;

// One element as the screen builder places it, with the box of what it shows: its picture, a
// button's up picture, all the frames of an animation (the first of them named).
struct Placed {
    std::string name;
    int32_t kind = 0;
    int32_t depth = 0;  // PosZ: the larger, the nearer
    std::string picture;
    Box box;
};

// A copy of the build's game folder as the game's start-up finds it.
class SampleDataTowerLayout : public SampleGameFolder {
protected:
    SampleDataTowerLayout() : SampleGameFolder("trn2_tower_") {}

    void SetUp() override
    {
        SampleGameFolder::SetUp();
        if (HasFatalFailure())
            return;
        resources = std::make_unique<LxPXTDatabase>();
        OpenResourceFiles(*resources, CTowerCtrlSecretTower::kResourceFiles);
        screens = std::make_unique<LxVDKDatabase>(CTowerCtrlSecretTower::kScreenFile, kLxSearchPath);
    }
    void TearDown() override
    {
        screens.reset();
        resources.reset();
        SampleGameFolder::TearDown();
    }

    std::vector<Placed> Elements(const std::string& screen)
    {
        std::vector<Placed> placed;
        LxDBCursor s(screens.get(), "SELECT RecID FROM Screens WHERE ScreenName = ?", 1, {screen});
        if (!s.First()) {
            ADD_FAILURE() << screen << ": no such screen";
            return placed;
        }
        int64_t id = 0;
        s.GetRecordId(&id, "RecID");
        LxDBCursor sprites(screens.get(), "SELECT * FROM Sprites WHERE IDScreen = ? ORDER BY RecID", 1, {id});
        for (bool more = sprites.First(); more; more = sprites.Next()) {
            Placed e;
            e.name = Text(sprites, "ElementName");
            e.kind = Long(sprites, "ElementType");
            e.depth = Long(sprites, "PosZ");
            const int32_t x = Long(sprites, "PosX"), y = Long(sprites, "PosY");
            bool sized = false;
            auto take = [&](const std::string& picture, int32_t dx, int32_t dy) {
                int32_t w = 0, h = 0;
                if (!Size(picture, w, h))
                    return;
                const Box b{x + dx, y + dy, x + dx + w, y + dy + h};
                e.box = sized ? Box{std::min(e.box.left, b.left), std::min(e.box.bottom, b.bottom),
                                    std::max(e.box.right, b.right), std::max(e.box.top, b.top)}
                              : b;
                if (!sized)
                    e.picture = picture;
                sized = true;
            };
            if (e.kind == 0) {
                take(e.name, 0, 0);
            } else if (e.kind == 1) {
                LxDBCursor a(screens.get(), "SELECT RecID FROM Animations WHERE ElementName = ?", 1, {e.name});
                if (a.First()) {
                    int64_t anim = 0;
                    a.GetRecordId(&anim, "RecID");
                    LxDBCursor f(screens.get(), "SELECT * FROM AnimDescriptions WHERE IDAnimation = ?", 1, {anim});
                    for (bool frame = f.First(); frame; frame = f.Next())
                        take(Text(f, "ImgRef"), Long(f, "OffSetX"), Long(f, "OffSetY"));
                }
            } else if (e.kind == 2) {
                LxDBCursor b(screens.get(), "SELECT UpImage FROM Buttons WHERE ElementName = ?", 1, {e.name});
                if (b.First())
                    take(Text(b, "UpImage"), 0, 0);
            }
            if (sized)
                placed.push_back(e);
            else
                ADD_FAILURE() << screen << ": " << e.name << " shows no picture";
        }
        return placed;
    }

    // The picture from the first resource file that holds it, locked once more, or none.
    PexaCanvas* Canvas(const std::string& picture) { return FirstCanvas(*resources, picture); }
    bool Size(const std::string& picture, int32_t& width, int32_t& height)
    {
        PexaCanvas* canvas = Canvas(picture);
        if (!canvas)
            return false;
        width = canvas->GetWidth();
        height = canvas->GetHeight();
        canvas->PexaDBObject::Unlock();
        return true;
    }

    std::unique_ptr<LxPXTDatabase> resources;
    std::unique_ptr<LxVDKDatabase> screens;
};

// A picture placed on the screen, read pixel by pixel (y upwards).
class Frame {
public:
    Frame(PexaCanvas* canvas, int32_t left, int32_t bottom) : fCanvas(canvas), fLeft(left), fBottom(bottom)
    {
        fCanvas->Lock(kPexaLockRead);
    }
    ~Frame()
    {
        fCanvas->Unlock();
        fCanvas->PexaDBObject::Unlock();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    Box Bounds() const { return {fLeft, fBottom, fLeft + fCanvas->GetWidth(), fBottom + fCanvas->GetHeight()}; }
    // The pixel whose lower left corner is the screen point (x, y), which lies on the picture.
    const uint8_t* At(int32_t x, int32_t y) const
    {
        const int32_t c = x - fLeft, r = fCanvas->GetHeight() - 1 - (y - fBottom);
        return fCanvas->GetPixels() + (size_t(r) * size_t(fCanvas->GetWidth()) + size_t(c)) * 4;
    }
    bool Opaque(int32_t x, int32_t y) const { return At(x, y)[3] == 255; }
    // The border's width: the rows down from the middle of the top edge that keep the colour
    // of the edge.
    int32_t Border() const
    {
        const Box b = Bounds();
        const int32_t x = (b.left + b.right) / 2;
        const uint8_t* edge = At(x, b.top - 1);
        int32_t rows = 0;
        for (int32_t y = b.top - 1; y >= b.bottom; --y, ++rows) {
            const uint8_t* p = At(x, y);
            bool same = true;
            for (int k = 0; k < 4; ++k)
                same = same && std::abs(int(p[k]) - int(edge[k])) <= 8;
            if (!same)
                break;
        }
        return rows;
    }
    // The box lies on the picture's opaque inside, clear of its border by a pixel at least:
    // every pixel within the border's width and a pixel more of the box is the picture's and
    // opaque.
    bool Holds(const Box& box) const
    {
        const Box clear = box.Grown(Border() + 1);
        const Box b = Bounds();
        if (clear.left < b.left || clear.bottom < b.bottom || clear.right > b.right || clear.top > b.top)
            return false;
        for (int32_t y = clear.bottom; y < clear.top; ++y)
            for (int32_t x = clear.left; x < clear.right; ++x)
                if (!Opaque(x, y))
                    return false;
        return true;
    }

private:
    PexaCanvas* fCanvas;
    int32_t fLeft, fBottom;
};

std::string Named(const std::string& screen, const std::string& element, const Box& box)
{
    return screen + " " + element + " " + box.Describe();
}

// Each pair of the elements standing closer than the gap, named: the pairs of the first ones
// (all of them unless told) with one another and with the others.
void FaultsOfNeighbours(const std::string& screen, const std::vector<const Placed*>& elements,
                        std::vector<std::string>& faults, size_t first = SIZE_MAX)
{
    for (size_t i = 0; i < std::min(first, elements.size()); ++i)
        for (size_t j = i + 1; j < elements.size(); ++j)
            if (elements[i]->box.Grown(kGap / 2).Meets(elements[j]->box.Grown(kGap - kGap / 2)))
                faults.push_back(Named(screen, elements[i]->name, elements[i]->box) + " and " + elements[j]->name + " " +
                                 elements[j]->box.Describe() + " stand less than " + std::to_string(kGap) +
                                 " pixels apart");
}

::testing::AssertionResult NoFaults(const std::vector<std::string>& faults)
{
    if (faults.empty())
        return ::testing::AssertionSuccess();
    auto r = ::testing::AssertionFailure();
    r << faults.size() << " faults:";
    for (const std::string& f : faults)
        r << "\n  " << f;
    return r;
}

// Every button of the tower, the wardrobe's picture and the pouch, dragonfly and book stand
// apart from one another and inside every princess's dressing room, clear of its border; so do
// the swatches of each shelf, which open over the tower.
TEST_F(SampleDataTowerLayout, TheTowersButtonsStandApartInsideTheDressingRoomsBorder)
{
    std::vector<std::string> faults;
    const std::vector<Placed> tower = Elements(kTowerScreen);
    std::vector<const Placed*> clicked;
    for (const Placed& e : tower) {
        const bool animation = std::find_if(std::begin(kClickedAnimations), std::end(kClickedAnimations),
                                            [&](const char* n) { return e.name == n; }) != std::end(kClickedAnimations);
        if (e.kind == 2 || animation || e.name == kWardrobePicture)
            clicked.push_back(&e);
    }
    EXPECT_GE(clicked.size(), 20u) << "the tower's buttons";
    FaultsOfNeighbours(kTowerScreen, clicked, faults);
    std::vector<std::vector<Placed>> shelves;
    shelves.reserve(std::size(kShelfScreens));  // the pointers below stay good
    std::vector<const Placed*> inside = clicked;
    for (const char* shelf : kShelfScreens) {
        shelves.push_back(Elements(shelf));
        std::vector<const Placed*> over;
        for (const Placed& e : shelves.back())
            if (e.kind == 2)
                over.push_back(&e);
        EXPECT_FALSE(over.empty()) << "the swatches of " << shelf;
        inside.insert(inside.end(), over.begin(), over.end());
        const size_t swatches = over.size();
        over.insert(over.end(), clicked.begin(), clicked.end());
        FaultsOfNeighbours(std::string(shelf) + " over " + kTowerScreen + ":", over, faults, swatches);
    }
    CPrincessData data;
    for (int16_t p = 0; p < CPrincessData::kCount; ++p) {
        const std::string room = "STOW_" + data.GetCode(p) + "DRESSROOM_BKG";
        PexaCanvas* canvas = Canvas(room);
        if (!canvas) {
            faults.push_back(room + ": no such picture");
            continue;
        }
        // The tower puts the room's middle at the screen's.
        const Frame frame(canvas, -canvas->GetWidth() / 2, -canvas->GetHeight() / 2);
        EXPECT_GT(frame.Border(), 0) << room << " has a border";
        for (const Placed* e : inside)
            if (!frame.Holds(e->box))
                faults.push_back(Named("the tower's", e->name, e->box) + " is not inside " + room + " " +
                                 frame.Bounds().Describe() + " clear of its border of " +
                                 std::to_string(frame.Border()) + " pixels");
    }
    EXPECT_TRUE(NoFaults(faults));
}

// The book's buttons stand apart inside its page, clear of the page's border, in front of the
// pictures they lie on and clear of the portrait the book shows, a portrait as the tower takes
// one.
TEST_F(SampleDataTowerLayout, TheBooksButtonsStandApartInsideItsPageClearOfThePortrait)
{
    std::string portraitPicture;
    resources.reset();
    {
        // The tower's own store of portraits, the first of its resource files.
        LxPXTDatabase store;
        ASSERT_GE(store.Open(CTowerCtrlSecretTower::kResourceFiles[0], kLxSearchPath, true, false, 2, kLxPXTBudget), 0);
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        PexaCanvas model;
        model.SetSize(CTrn2DolEngine::kModelWidth, CTrn2DolEngine::kModelHeight, nullptr);
        PexaCanvasElement element;
        element.SetCanvas(&model);
        PortraitRecord portrait;
        db.SavePortrait(portrait, store.GetDatabase(0), &element);
        portraitPicture = portrait.RefImage;
    }
    // Read again, with the portrait in it.
    resources = std::make_unique<LxPXTDatabase>();
    for (const char* file : CTowerCtrlSecretTower::kResourceFiles)
        ASSERT_GE(resources->Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget), 0) << file;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(Size(portraitPicture, w, h)) << portraitPicture;
    const Box portrait{kPortraitX, kPortraitY, kPortraitX + w, kPortraitY + h};

    std::vector<std::string> faults;
    const std::vector<Placed> book = Elements(kBookScreen);
    std::vector<const Placed*> buttons;
    const Placed* page = nullptr;
    for (const Placed& e : book) {
        if (e.kind == 2)
            buttons.push_back(&e);
        // The page: the largest picture smaller than the screen (the book lies on what fills it).
        const bool smaller = e.kind == 0 && (e.box.right - e.box.left < kScreen.right - kScreen.left ||
                                             e.box.top - e.box.bottom < kScreen.top - kScreen.bottom);
        if (smaller && (!page || (e.box.right - e.box.left) * (e.box.top - e.box.bottom) >
                                    (page->box.right - page->box.left) * (page->box.top - page->box.bottom)))
            page = &e;
    }
    ASSERT_EQ(buttons.size(), 5u) << "the book's buttons";
    ASSERT_NE(page, nullptr) << "the book's page";
    FaultsOfNeighbours(kBookScreen, buttons, faults);
    const Frame frame(Canvas(page->picture), page->box.left, page->box.bottom);
    for (const Placed* b : buttons) {
        if (!frame.Holds(b->box))
            faults.push_back(Named(kBookScreen, b->name, b->box) + " is not inside the page " + page->name + " " +
                             page->box.Describe() + " clear of its border of " + std::to_string(frame.Border()) +
                             " pixels");
        if (b->box.Grown(kGap).Meets(portrait))
            faults.push_back(Named(kBookScreen, b->name, b->box) + " stands less than " + std::to_string(kGap) +
                             " pixels from the portrait " + portrait.Describe());
        for (const Placed& e : book)
            if (e.kind == 0 && e.box.Meets(b->box) && e.depth >= b->depth)
                faults.push_back(Named(kBookScreen, b->name, b->box) + " is not in front of " + e.name);
    }
    EXPECT_TRUE(NoFaults(faults));
}

// While the book is open nothing of the tower shows beside it: every element of the tower and
// of its shelves lies behind the book's opaque pictures, so that no button of the tower stands
// by the book's own or takes a click meant for the book.
TEST_F(SampleDataTowerLayout, TheOpenBookHidesEverythingOfTheTower)
{
    std::vector<std::string> faults;
    // Which screen pixels the book covers.
    const int32_t width = kScreen.right - kScreen.left, height = kScreen.top - kScreen.bottom;
    std::vector<bool> covered(size_t(width) * size_t(height), false);
    for (const Placed& e : Elements(kBookScreen)) {
        if (e.kind != 0)
            continue;
        const Frame frame(Canvas(e.picture), e.box.left, e.box.bottom);
        for (int32_t y = std::max(e.box.bottom, kScreen.bottom); y < std::min(e.box.top, kScreen.top); ++y)
            for (int32_t x = std::max(e.box.left, kScreen.left); x < std::min(e.box.right, kScreen.right); ++x)
                if (frame.Opaque(x, y))
                    covered[size_t(y - kScreen.bottom) * size_t(width) + size_t(x - kScreen.left)] = true;
    }
    std::vector<const char*> screensUnder = {kTowerScreen};
    screensUnder.insert(screensUnder.end(), std::begin(kShelfScreens), std::end(kShelfScreens));
    for (const char* screen : screensUnder)
        for (const Placed& e : Elements(screen)) {
            int32_t shown = 0;
            Box at;
            for (int32_t y = std::max(e.box.bottom, kScreen.bottom); y < std::min(e.box.top, kScreen.top); ++y)
                for (int32_t x = std::max(e.box.left, kScreen.left); x < std::min(e.box.right, kScreen.right); ++x)
                    if (!covered[size_t(y - kScreen.bottom) * size_t(width) + size_t(x - kScreen.left)]) {
                        const Box pixel{x, y, x + 1, y + 1};
                        at = shown++ ? Box{std::min(at.left, x), std::min(at.bottom, y), std::max(at.right, x + 1),
                                           std::max(at.top, y + 1)}
                                     : pixel;
                    }
            if (shown)
                faults.push_back(Named(screen, e.name, e.box) + " shows beside the open book at " + at.Describe());
        }
    EXPECT_TRUE(NoFaults(faults));
}

}  // namespace
