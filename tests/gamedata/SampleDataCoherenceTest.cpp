// The sample data as the build makes it (<build>/game), read the way the game reads it: every
// screen's elements name pictures, sounds and movies its module's resource files hold; the keys
// of the code's voice, effect, ambience and movie tables are there; the tables read at start-up
// and by the screens have their rows; and the sample dress package's and dress shop's pictures
// are named as the dressing engine looks them up. Each fault is named, all of them at once.
#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Sound/PexaSound.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2Database.h"
#include "game/dress/CTrn2DolEngine.h"
#include "game/hub/chooser/CChoosePrincess.h"
#include "game/hub/chooser/CChoosePrincessDlg.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CPrincessData.h"
#include "game/hub/mirror/MirrorFiles.h"
#include "game/hub/signin/CSignIn.h"
#include "game/pouch/CPouch.h"
#include "game/sewing/CSewingAssetDownloader.h"
#include "game/sewing/CTrn2Sewing.h"
#include "game/shell/CCredits.h"
#include "game/shell/CMainApplicationStarter.h"
#include "game/shell/COpening.h"
#include "game/shell/COpeningDlg.h"
#include "game/shell/CTransition.h"
#include "game/starstory/CStarGuide.h"
#include "game/starstory/CStarGuideSFX.h"
#include "game/starstory/CStarGuideVo.h"
#include "game/starstory/CTrn2StarStory.h"
#include "game/starstory/StarStoryTypes.h"
#include "game/tower/CTowerCtrlSecretTower.h"
#include "game/worlds/CWorlds.h"
#include "game/worlds/CWorldsMainDlg.h"
#include "installer/AssetListFile.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/gamedata/SampleGameFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The game folder's sound files the application itself opens and every module can reach (the
// sound engine's default list).
constexpr const char* kApplicationFiles[] = {"Data\\Globals\\GlobalsAmb.pxt"};

// The resource files of one module, opened in its order, as the game opens them.
class ResourceList {
public:
    template <class Files> explicit ResourceList(const Files& files)
    {
        for (const char* file : files)
            Add(file);
    }
    void Add(const std::string& file)
    {
        fNames.push_back(file);
        OpenResourceFile(fList, file);
    }
    bool Has(uint32_t classTag, const std::string& name)
    {
        for (size_t i = 0; i < fList.GetCount(); ++i)
            if (PexaDataBase* db = fList.GetDatabase(int32_t(i)); db && db->ChunkExistsByName(classTag, name))
                return true;
        return false;
    }
    bool HasPicture(const std::string& name) { return Has(kPexaCanvasClassID, name); }
    bool HasSound(const std::string& name) { return Has(kPexaSoundClassID, name); }
    LxPXTDatabase& List() { return fList; }
    std::string Describe() const
    {
        std::string text;
        for (const std::string& n : fNames)
            text += (text.empty() ? "" : ", ") + n;
        return text;
    }

private:
    LxPXTDatabase fList;
    std::vector<std::string> fNames;
};

class SampleDataCoherence : public SampleGameFolder {
protected:
    SampleDataCoherence() : SampleGameFolder("trn2_data_") {}

    // The file of the game folder a game path names (matched regardless of case), or empty.
    fs::path GameFile(const std::string& gamePath) const
    {
        fs::path at = folder;
        std::string part;
        std::istringstream parts(gamePath);
        while (std::getline(parts, part, '\\')) {
            if (part.empty())
                continue;
            fs::path next = at / part;
            if (!fs::exists(next) && fs::is_directory(at)) {
                for (const fs::directory_entry& e : fs::directory_iterator(at))
                    if (Upper(e.path().filename().string()) == Upper(part))
                        next = e.path();
            }
            if (!fs::exists(next))
                return {};
            at = next;
        }
        return at;
    }
    static std::string Upper(std::string s)
    {
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
};

bool Flag(LxDBCursor& c, const char* field)
{
    bool v = false;
    c.GetBoolean(&v, field);
    return v;
}

// Every fault of one check, then one failure that lists them.
class Faults {
public:
    void Add(const std::string& fault) { fFaults.push_back(fault); }
    ::testing::AssertionResult None() const
    {
        if (fFaults.empty())
            return ::testing::AssertionSuccess();
        auto r = ::testing::AssertionFailure();
        r << fFaults.size() << " faults:";
        for (const std::string& f : fFaults)
            r << "\n  " << f;
        return r;
    }

private:
    std::vector<std::string> fFaults;
};

// One module's screens: its screen database, the screens it builds there (none listed: every
// screen of the database) and the resource files it opens for them.
struct ScreenOwner {
    std::string module;
    std::string screenFile;
    std::vector<std::string> screens;
    std::vector<const char*> resources;
};

template <size_t N> std::vector<const char*> Files(const char* const (&files)[N])
{
    return std::vector<const char*>(files, files + N);
}

std::vector<ScreenOwner> ScreenOwners()
{
    return {
        {"Opening", COpening::kScreenFile, {"INTRO"}, Files(COpening::kResourceFiles)},
        {"SignIn", CSignIn::kScreenFile, {"SIGNIN", "SIGNGLOBES"}, Files(CSignIn::kResourceFiles)},
        {"ChoosePrincess", CChoosePrincess::kScreenFile,
         {"CHOOSEPRINCESS", "CHOOSENY", "CHOOSEVR", "CHOOSEKS", "CHOOSEMOVIES"},
         Files(CChoosePrincess::kResourceFiles)},
        {"Mirror", MirrorFiles::kScreens, {}, {MirrorFiles::kSharedPictures, MirrorFiles::kPictures, MirrorFiles::kEffects, MirrorFiles::kVoices}},
        {"Mirror (face photo)", MirrorFiles::kFaceScreens, {"FACEMAPPING"}, {MirrorFiles::kFacePictures}},
        {"Garden", CGarden::kScreenFile, {"GARDEN", "GARDENPARTS", "EMAILDLG", "InternetWarningPart1"},
         Files(CGarden::kResourceFiles)},
        {"Credits", CCredits::kScreenFile, {"CREDITS"}, Files(CCredits::kResourceFiles)},
        {"Pouch", CPouch::kScreenFile, {"MAGICPOUCH"}, Files(CPouch::kResourceFiles)},
        {"Sewing", CTrn2Sewing::kScreenFile, {"SEWINGROOM", "PROGRESSBAR"}, Files(CTrn2Sewing::kResourceFiles)},
        {"Worlds", CWorlds::kScreenFile, {}, Files(CWorlds::kResourceFiles)},
        {"StarStory", CTrn2StarStory::kScreenFile, {}, Files(CTrn2StarStory::kResourceFiles)},
        {"SecretTower", CTowerCtrlSecretTower::kScreenFile, {}, Files(CTowerCtrlSecretTower::kResourceFiles)},
    };
}

// Every element of every screen names what its module's resource files hold: the image's
// picture, the button's four state pictures, each frame's picture and sound of an animation,
// the movie's file; and every element has its row. A screen database's screen that no module
// builds is named too.
TEST_F(SampleDataCoherence, EveryScreenElementNamesWhatItsModuleOpens)
{
    Faults faults;
    std::map<std::string, std::set<std::string>> claimed;  // screen file -> screens some module builds
    for (const ScreenOwner& owner : ScreenOwners()) {
        ResourceList resources(owner.resources);
        LxVDKDatabase screens(owner.screenFile, kLxSearchPath);
        std::vector<std::string> names = owner.screens;
        if (names.empty()) {
            LxDBCursor all(&screens, "SELECT ScreenName FROM Screens ORDER BY RecID", 1);
            for (bool more = all.First(); more; more = all.Next())
                names.push_back(Text(all, "ScreenName"));
        }
        for (const std::string& screen : names) {
            claimed[owner.screenFile].insert(screen);
            const std::string where = owner.module + " " + screen + ": ";
            LxDBCursor s(&screens, "SELECT RecID FROM Screens WHERE ScreenName = ?", 1, {screen});
            if (!s.First()) {
                faults.Add(where + "no such screen in " + owner.screenFile);
                continue;
            }
            int64_t id = 0;
            s.GetRecordId(&id, "RecID");
            LxDBCursor sprites(&screens, "SELECT ElementType, ElementName FROM Sprites WHERE IDScreen = ? ORDER BY RecID",
                               1, {id});
            for (bool more = sprites.First(); more; more = sprites.Next()) {
                int32_t kind = 0;
                sprites.GetLong(&kind, "ElementType");
                const std::string element = Text(sprites, "ElementName");
                const std::string at = where + element + ": ";
                auto picture = [&](const std::string& name, const char* what) {
                    if (!name.empty() && !resources.HasPicture(name))
                        faults.Add(at + what + " " + name + " is in none of " + resources.Describe());
                };
                switch (kind) {
                case 0:
                    picture(element, "the picture");
                    break;
                case 1: {
                    LxDBCursor a(&screens, "SELECT RecID FROM Animations WHERE ElementName = ?", 1, {element});
                    if (!a.First()) {
                        faults.Add(at + "no Animations row");
                        break;
                    }
                    int64_t anim = 0;
                    a.GetRecordId(&anim, "RecID");
                    LxDBCursor f(&screens, "SELECT ImgRef, SoundName FROM AnimDescriptions WHERE IDAnimation = ?", 1, {anim});
                    if (!f.First())
                        faults.Add(at + "an animation without frames");
                    for (bool frame = f.First(); frame; frame = f.Next()) {
                        picture(Text(f, "ImgRef"), "the frame picture");
                        const std::string sound = Text(f, "SoundName");
                        if (!sound.empty() && !resources.HasSound(sound))
                            faults.Add(at + "the frame sound " + sound + " is in none of " + resources.Describe());
                    }
                    break;
                }
                case 2: {
                    LxDBCursor b(&screens, "SELECT UpImage, DwnImage, RllImage, DisImage FROM Buttons WHERE ElementName = ?",
                                 1, {element});
                    if (!b.First()) {
                        faults.Add(at + "no Buttons row");
                        break;
                    }
                    if (Text(b, "UpImage").empty())
                        faults.Add(at + "a button without its up picture");
                    for (const char* state : {"UpImage", "DwnImage", "RllImage", "DisImage"})
                        picture(Text(b, state), "the button picture");
                    break;
                }
                case 3: {
                    LxDBCursor m(&screens, "SELECT PathName FROM Movies WHERE ElementName = ?", 1, {element});
                    if (!m.First()) {
                        faults.Add(at + "no Movies row");
                        break;
                    }
                    const std::string path = Text(m, "PathName");
                    if (path.empty() || GameFile(path).empty())
                        faults.Add(at + "the movie file '" + path + "' is not in the game folder");
                    break;
                }
                case 4: {
                    LxDBCursor t(&screens, "SELECT RecID FROM Textes WHERE ElementName = ?", 1, {element});
                    if (!t.First())
                        faults.Add(at + "no Textes row");
                    break;
                }
                default:
                    faults.Add(at + "an element of kind " + std::to_string(kind) + ", which no screen makes");
                }
            }
        }
    }
    for (const auto& [file, built] : claimed) {
        LxVDKDatabase screens(file, kLxSearchPath);
        LxDBCursor all(&screens, "SELECT ScreenName FROM Screens ORDER BY RecID", 1);
        for (bool more = all.First(); more; more = all.Next())
            if (!built.count(Text(all, "ScreenName")))
                faults.Add(file + ": the screen " + Text(all, "ScreenName") + " is built by no module");
    }
    EXPECT_TRUE(faults.None());
}

// A rectangle of a screen in the screens' coordinates: origin at the middle, y upwards, an
// element's position its lower left corner.
struct Box {
    int32_t left = 0, bottom = 0, right = 0, top = 0;
    Box Moved(int32_t dx, int32_t dy) const { return {left + dx, bottom + dy, right + dx, top + dy}; }
    bool Meets(const Box& o) const { return left < o.right && o.left < right && bottom < o.top && o.bottom < top; }
    std::string Describe() const
    {
        return "(" + std::to_string(left) + ", " + std::to_string(bottom) + ")-(" + std::to_string(right) + ", " +
               std::to_string(top) + ")";
    }
};

// The game's screen, on which every screen is laid out.
constexpr Box kScreen{-320, -240, 320, 240};

// One element of a screen as the screen builder places it, with what it shows: the box of
// its picture (of all its frames for an animation, of its up picture for a button) and the
// picture of an image. Movies, whose size is their file's, are left out.
struct PlacedElement {
    std::string name;
    int32_t kind = 0;
    Box box;
};

class ScreenLayout {
public:
    ScreenLayout(LxVDKDatabase& screens, ResourceList& resources, Faults& faults)
        : fScreens(screens), fResources(resources), fFaults(faults)
    {
    }

    std::vector<PlacedElement> Elements(const std::string& screen)
    {
        std::vector<PlacedElement> placed;
        LxDBCursor s(&fScreens, "SELECT RecID FROM Screens WHERE ScreenName = ?", 1, {screen});
        if (!s.First()) {
            fFaults.Add(screen + ": no such screen");
            return placed;
        }
        int64_t id = 0;
        s.GetRecordId(&id, "RecID");
        LxDBCursor sprites(&fScreens, "SELECT * FROM Sprites WHERE IDScreen = ? ORDER BY RecID", 1, {id});
        for (bool more = sprites.First(); more; more = sprites.Next()) {
            PlacedElement e;
            e.name = Text(sprites, "ElementName");
            e.kind = Long(sprites, "ElementType");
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
                sized = true;
            };
            if (e.kind == 0) {
                take(e.name, 0, 0);
            } else if (e.kind == 1) {
                LxDBCursor a(&fScreens, "SELECT RecID FROM Animations WHERE ElementName = ?", 1, {e.name});
                int64_t anim = 0;
                if (a.First()) {
                    a.GetRecordId(&anim, "RecID");
                    LxDBCursor f(&fScreens, "SELECT * FROM AnimDescriptions WHERE IDAnimation = ?", 1, {anim});
                    for (bool frame = f.First(); frame; frame = f.Next())
                        take(Text(f, "ImgRef"), Long(f, "OffSetX"), Long(f, "OffSetY"));
                }
            } else if (e.kind == 2) {
                LxDBCursor b(&fScreens, "SELECT UpImage FROM Buttons WHERE ElementName = ?", 1, {e.name});
                if (b.First())
                    take(Text(b, "UpImage"), 0, 0);
            }
            if (sized)
                placed.push_back(e);
        }
        return placed;
    }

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

    // The picture from the first of the resource files that holds it, locked once more; none
    // when none does.
    PexaCanvas* Canvas(const std::string& picture) { return FirstCanvas(fResources.List(), picture); }

private:
    LxVDKDatabase& fScreens;
    ResourceList& fResources;
    Faults& fFaults;
};

// The box of the picture's pixels that anything is drawn on: those of a row that differ from
// the first pixel of that row within the part looked at (the screen's box, clipped to the
// picture placed at its lower left corner at, y upwards). Empty (left == right) when the part
// is plain, one colour along each row.
Box DrawnIn(PexaCanvas& canvas, int32_t atX, int32_t atY, const Box& part)
{
    const int32_t w = canvas.GetWidth(), h = canvas.GetHeight();
    const int32_t x0 = std::max(0, part.left - atX), x1 = std::min(w, part.right - atX);
    // Canvas rows run top to bottom.
    const int32_t r0 = std::max(0, atY + h - part.top), r1 = std::min(h, atY + h - part.bottom);
    Box drawn;
    bool any = false;
    canvas.Lock(kPexaLockRead);
    const uint8_t* pixels = canvas.GetPixels();
    for (int32_t r = r0; r < r1; ++r) {
        const uint8_t* first = pixels + (size_t(r) * size_t(w) + size_t(x0)) * 4;
        for (int32_t c = x0; c < x1; ++c) {
            const uint8_t* p = pixels + (size_t(r) * size_t(w) + size_t(c)) * 4;
            bool same = true;
            for (int k = 0; k < 4; ++k)
                same = same && std::abs(int(p[k]) - int(first[k])) <= 2;
            if (same)
                continue;
            const Box pixel{atX + c, atY + h - r - 1, atX + c + 1, atY + h - r};
            drawn = any ? Box{std::min(drawn.left, pixel.left), std::min(drawn.bottom, pixel.bottom),
                              std::max(drawn.right, pixel.right), std::max(drawn.top, pixel.top)}
                        : pixel;
            any = true;
        }
    }
    canvas.Unlock();
    return drawn;
}

// Where a world's scene comes to rest on its own, the navigation panel in front of it covers
// nothing of it: in the first view and at each end of its travel (the scene pushed by the
// pointer as far as it goes to a side or a corner), no picture of the scene that shows on the
// screen lies under the exit or the pouch, and what the scene's background has drawn on it
// (the scene's name) lies neither under the panel nor under a picture of the scene.
TEST_F(SampleDataCoherence, TheWorldsPanelCoversNothingOfTheSceneWhereTheSceneComesToRest)
{
    Faults faults;
    ResourceList resources(CWorlds::kResourceFiles);
    LxVDKDatabase screens(CWorlds::kScreenFile, kLxSearchPath);
    ScreenLayout layout(screens, resources, faults);
    const std::vector<PlacedElement> panel = layout.Elements("EW_NAVIG");
    if (panel.empty())
        faults.Add("EW_NAVIG: the panel shows nothing");
    const int32_t sceneWidth = CWorldsMainDlg::kSceneWidth, sceneHeight = CWorldsMainDlg::kSceneHeight;
    const int32_t limitX = sceneWidth / 2 - kScreen.right, limitY = sceneHeight / 2 - kScreen.top;
    struct View {
        int32_t x, y;
        const char* name;
    };
    const View views[] = {
        {0, 0, "the first view"},
        {-limitX, 0, "scrolled to the right end"},
        {limitX, 0, "scrolled to the left end"},
        {0, limitY, "scrolled to the bottom"},
        {0, -limitY, "scrolled to the top"},
        {-limitX, limitY, "scrolled to the bottom right corner"},
        {limitX, limitY, "scrolled to the bottom left corner"},
        {-limitX, -limitY, "scrolled to the top right corner"},
        {limitX, -limitY, "scrolled to the top left corner"},
    };
    CPrincessData data;
    for (int16_t p = 0; p < CPrincessData::kCount; ++p) {
        const std::string screen = "EW" + data.GetCode(p);
        std::vector<PlacedElement> scene = layout.Elements(screen);
        // The background: the image as large as the scene.
        const auto back = std::find_if(scene.begin(), scene.end(), [&](const PlacedElement& e) {
            return e.kind == 0 && e.box.right - e.box.left == sceneWidth && e.box.top - e.box.bottom == sceneHeight;
        });
        if (back == scene.end()) {
            faults.Add(screen + ": no background as large as the scene");
            continue;
        }
        const PlacedElement background = *back;
        scene.erase(back);
        PexaCanvas* backCanvas = layout.Canvas(background.name);
        ASSERT_NE(backCanvas, nullptr);
        auto drawnUnder = [&](const Box& part) {
            return DrawnIn(*backCanvas, background.box.left, background.box.bottom, part);
        };
        for (const PlacedElement& e : scene) {
            const Box drawn = drawnUnder(e.box);
            if (drawn.left != drawn.right)
                faults.Add(screen + ": " + e.name + " " + e.box.Describe() + " lies on what the background " +
                           background.name + " has drawn at " + drawn.Describe());
        }
        for (const View& v : views) {
            const std::string where = screen + " " + v.name + " (the scene at " + std::to_string(v.x) + ", " +
                                      std::to_string(v.y) + "): ";
            for (const PlacedElement& under : panel) {
                // The panel's element, in the scene's coordinates.
                const Box cover = under.box.Moved(-v.x, -v.y);
                for (const PlacedElement& e : scene)
                    if (e.box.Moved(v.x, v.y).Meets(kScreen) && e.box.Meets(cover))
                        faults.Add(where + e.name + " " + e.box.Describe() + " lies under " + under.name);
                const Box drawn = drawnUnder(cover);
                if (drawn.left != drawn.right)
                    faults.Add(where + "what the background " + background.name + " has drawn at " + drawn.Describe() +
                               " lies under " + under.name);
            }
        }
        backCanvas->PexaDBObject::Unlock();
    }
    EXPECT_TRUE(faults.None());
}

// The sticker book's drawer shows its pictures in its three slots, 2 pixels in from a slot's
// lower left corner and a portrait 18 further across: a portrait's thumbnail, as the game
// stores it when the tower takes a portrait, stands in the middle of every slot, and every
// other drawer picture (background, character, sticker) fills its slot as far from the right
// and top edges as from the left and bottom ones.
TEST_F(SampleDataCoherence, EveryDrawerPictureStandsInTheMiddleOfItsSlot)
{
    constexpr int32_t kInset = 2, kPortraitShift = 18;
    Faults faults;
    // A portrait taken as the tower takes one, of a model of the dressed model's size.
    std::string thumbnail;
    {
        LxPXTDatabase store;  // opened for writing, as the tower opens it
        ASSERT_GE(store.Open("Data\\General\\LxData.pxt", kLxSearchPath, true, false, 2, kLxPXTBudget), 0);
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        PexaCanvas model;
        model.SetSize(CTrn2DolEngine::kModelWidth, CTrn2DolEngine::kModelHeight, nullptr);
        PexaCanvasElement element;
        element.SetCanvas(&model);
        PortraitRecord portrait;
        db.SavePortrait(portrait, store.GetDatabase(0), &element);
        thumbnail = portrait.RefThumb;
    }
    ResourceList resources(CTrn2StarStory::kResourceFiles);
    LxVDKDatabase screens(CTrn2StarStory::kScreenFile, kLxSearchPath);
    ScreenLayout layout(screens, resources, faults);
    struct Shown {
        std::string picture;
        int32_t shift;
    };
    std::vector<Shown> shown = {{thumbnail, kPortraitShift}};
    {
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        LxDBCursor stickers(&db, "SELECT szStickerName FROM T_StarSticker", 1);
        for (bool more = stickers.First(); more; more = stickers.Next())
            shown.push_back({Text(stickers, "szStickerName") + "T_IMG", 0});
    }
    CPrincessData data;
    for (int16_t p = 0; p < CPrincessData::kCount; ++p) {
        const std::string screen = "DRAWER_" + data.GetCode(p);
        std::set<std::pair<int32_t, int32_t>> slots;  // their sizes
        int32_t count = 0;
        for (const PlacedElement& e : layout.Elements(screen))
            if (e.name.rfind("STAR_THUMBNAIL", 0) == 0) {
                slots.insert({e.box.right - e.box.left, e.box.top - e.box.bottom});
                ++count;
            }
        if (count != 3)
            faults.Add(screen + ": " + std::to_string(count) + " thumbnail slots, the drawer shows three");
        for (const auto& [slotWidth, slotHeight] : slots)
            for (const Shown& s : shown) {
                int32_t w = 0, h = 0;
                if (!layout.Size(s.picture, w, h)) {
                    faults.Add(s.picture + ": no such picture");
                    continue;
                }
                const int32_t left = kInset + s.shift, bottom = kInset;
                const int32_t right = slotWidth - left - w, top = slotHeight - bottom - h;
                if (std::abs(right - left) > 1 || std::abs(top - bottom) > 1)
                    faults.Add(screen + ", a slot of " + std::to_string(slotWidth) + " x " + std::to_string(slotHeight) +
                               ": " + s.picture + " (" + std::to_string(w) + " x " + std::to_string(h) + ") stands " +
                               std::to_string(left) + " from the left, " + std::to_string(right) + " from the right, " +
                               std::to_string(bottom) + " from the bottom and " + std::to_string(top) + " from the top");
            }
    }
    EXPECT_TRUE(faults.None());
}

// The keys the code's own tables name, for each princess, are in the files the code plays them
// from: the garden's guide, voices and ambiences, the chooser's voices, the opening's film and
// music, the credits' music, the sticker book's voices, effects and ambience and the worlds'
// ambience.
TEST_F(SampleDataCoherence, EveryKeyOfTheCodesTablesIsThere)
{
    Faults faults;
    auto sounds = [&](const std::string& module, ResourceList& list, const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            if (key.empty())
                faults.Add(module + ": an empty key");
            else if (!list.HasSound(key))
                faults.Add(module + ": the sound " + key + " is in none of " + list.Describe());
    };
    auto pictures = [&](const std::string& module, ResourceList& list, const std::vector<std::string>& keys) {
        for (const std::string& key : keys)
            if (!list.HasPicture(key))
                faults.Add(module + ": the picture " + key + " is in none of " + list.Describe());
    };
    auto withApplication = [](ResourceList& list) {
        for (const char* file : kApplicationFiles)
            list.Add(file);
    };

    {  // The garden.
        ResourceList list(CGarden::kResourceFiles);
        withApplication(list);
        CPrincessData data;
        std::vector<GardenPrincessEntry> table;
        data.BuildTable(table);
        EXPECT_EQ(table.size(), size_t(CPrincessData::kCount));
        for (int16_t p = 0; p < CPrincessData::kCount && size_t(p) < table.size(); ++p) {
            const GardenPrincessEntry& e = table[size_t(p)];
            std::vector<std::string> voices = {e.guideVoiceKey, data.GetIdleVoice(p), data.GetQuitVoice(p),
                                               data.GetGoodbyeVoice(p), data.GetWelcomeVoice(p), data.GetAmbience(p)};
            for (const GardenHint& h : e.hints)
                voices.push_back(h.voice);
            for (const std::string& v : data.GetFirstVisitVoices(p))
                voices.push_back(v);
            sounds("Garden", list, voices);
            pictures("Garden", list, {e.backgroundKey, e.decorationKey});
        }
    }
    {  // The chooser.
        ResourceList list(CChoosePrincess::kResourceFiles);
        std::vector<std::string> voices(std::begin(CChoosePrincessDlg::kNameVoices), std::end(CChoosePrincessDlg::kNameVoices));
        voices.push_back(CChoosePrincessDlg::kPromptVoice);
        sounds("ChoosePrincess", list, voices);
    }
    {  // The opening: its film is a movie element of its screen, its music a sound.
        ResourceList list(COpening::kResourceFiles);
        sounds("Opening", list, {COpeningDlg::kTitleMusic});
        pictures("Opening", list, {COpeningDlg::kTitlePicture});
        LxVDKDatabase screens(COpening::kScreenFile, kLxSearchPath);
        LxDBCursor m(&screens, "SELECT PathName FROM Movies WHERE ElementName = ?", 1, {std::string(COpeningDlg::kLogoFilm)});
        if (!m.First() || GameFile(Text(m, "PathName")).empty())
            faults.Add(std::string("Opening: the film ") + COpeningDlg::kLogoFilm + " has no movie file");
    }
    {  // The credits' music, from the application's list.
        ResourceList list(kApplicationFiles);
        sounds("Credits", list, {CCredits::kAmbience});
    }
    {  // The sticker book, for each princess of the garden's table.
        ResourceList list(CTrn2StarStory::kResourceFiles);
        withApplication(list);
        std::vector<std::string> effects;
        for (int32_t i = 0; i < kStarSoundCount; ++i)
            effects.push_back(CStarGuideSFX::SoundKey(i) ? CStarGuideSFX::SoundKey(i) : "");
        sounds("StarStory", list, effects);
        CPrincessData data;
        for (int16_t p = 0; p < CPrincessData::kCount; ++p) {
            const std::string code = data.GetCode(p);
            CStarGuideVo guide(nullptr);
            guide.BuildVoiceKeys(code);
            sounds("StarStory " + code, list, guide.GetVoiceKeys());
            const char* ambience = CStarGuide::AmbienceKey(code);
            sounds("StarStory " + code, list, {ambience ? ambience : ""});
        }
    }
    {  // The worlds' ambience comes from the application's list.
        ResourceList list(kApplicationFiles);
        CPrincessData data;
        for (int16_t p = 0; p < CPrincessData::kCount; ++p)
            sounds("Worlds " + data.GetCode(p), list, {CWorlds::AmbienceKey(data.GetCode(p))});
    }
    EXPECT_TRUE(faults.None());
}

// The rows the game reads when it starts and that the screens need: the start-up texts, the
// session, the three princesses with the codes and names the code's tables use, twenty items
// of the worlds for each princess, the dress layers, colours and fabrics, the sticker book's
// paints and stickers.
TEST_F(SampleDataCoherence, TheTablesHaveTheRowsTheGameReads)
{
    Faults faults;
    CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
    for (const char* name : CMainApplicationStarter::kStartUpTexts) {
        std::string text;
        if (!db.GetRessource(name, text) || text.empty())
            faults.Add(std::string("T_Ressources: no text ") + name);
    }
    {
        LxDBCursor sessions(&db, "SELECT IDUser FROM T_Sessions", 1);
        if (sessions.RecordCount() != 1)
            faults.Add("T_Sessions: " + std::to_string(sessions.RecordCount()) + " rows, the game keeps one");
    }
    std::vector<PrincessRecord> princesses;
    db.GetPrincesses(princesses);
    CPrincessData data;
    if (princesses.size() != size_t(CPrincessData::kCount))
        faults.Add("T_Princess: " + std::to_string(princesses.size()) + " rows, the game has " +
                   std::to_string(CPrincessData::kCount) + " princesses");
    std::set<std::string> names;
    for (int16_t p = 0; p < CPrincessData::kCount; ++p) {
        const auto it = std::find_if(princesses.begin(), princesses.end(),
                                     [p](const PrincessRecord& r) { return r.IDPrincess == p; });
        if (it == princesses.end()) {
            faults.Add("T_Princess: no row for princess " + std::to_string(p) + " (" + data.GetCode(p) + ")");
            continue;
        }
        if (it->Prefix != data.GetCode(p))
            faults.Add("T_Princess " + std::to_string(p) + ": prefix '" + it->Prefix + "', the screens' keys use " +
                       data.GetCode(p));
        // The chooser's guide says her name: the row's name is the one she hears.
        const std::string heard = CChoosePrincessDlg::kNameVoices[p];
        if (it->Name.empty() || heard.find(Upper(it->Name)) == std::string::npos)
            faults.Add("T_Princess " + std::to_string(p) + ": the name '" + it->Name + "' is not the one the chooser says (" +
                       heard + ")");
        names.insert(it->Name);
        std::vector<ItemRecord> items;
        db.GetItems(items, p);
        if (items.size() != size_t(CTowerCtrlSecretTower::kItemsPerPrincess))
            faults.Add("T_Items: " + std::to_string(items.size()) + " items of princess " + std::to_string(p) + ", the worlds hide " +
                       std::to_string(CTowerCtrlSecretTower::kItemsPerPrincess));
    }
    std::vector<DolLayerValue> layers;
    db.GetDolLayers(layers);
    if (layers.size() != size_t(kDolNoLayer))
        faults.Add("T_DolLayer: " + std::to_string(layers.size()) + " layers, the dressing engine has " +
                   std::to_string(kDolNoLayer));
    // The colours and fabrics the tower's shelves and the dressed model offer, the sticker
    // book's paints.
    for (const char* table : {"T_DolColor", "T_DolTexture", "T_StarColor", "T_StarSticker"}) {
        LxDBCursor rows(&db, std::string("SELECT RecID FROM ") + table, 1);
        if (rows.RecordCount() == 0)
            faults.Add(std::string(table) + ": no rows");
    }
    EXPECT_TRUE(faults.None());
}

// Every treasure of the worlds unlocks what it stands for: its IDDolRef names a garment
// (T_DolRef, of the item's IDDolParam) or a fabric (T_DolTexture) that is no one's at first and
// no other treasure's, whose thumbnail the tower shows; the game database offers it neither
// before the treasure is found nor while it is in the pouch, and offers it once it is out.
TEST_F(SampleDataCoherence, EveryTreasureUnlocksAGarmentOrFabricOfItsOwn)
{
    Faults faults;
    ResourceList tower(CTowerCtrlSecretTower::kResourceFiles);
    struct Target {
        int32_t item = 0;
        int32_t layer = -1;  // -1 a fabric
    };
    std::map<int32_t, Target> targets;  // by IDDolRef
    std::vector<ItemRecord> items;
    {
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        db.GetItems(items, -1);
        for (const ItemRecord& item : items) {
            const std::string name = "T_Items " + std::to_string(item.IDItem) + " (" + item.RefItem + ")";
            LxDBCursor ref(&db, "SELECT * FROM T_DolRef WHERE IDDolRef = " + std::to_string(item.IDDolRef), 1);
            LxDBCursor fabric(&db, "SELECT * FROM T_DolTexture WHERE IDDolTexture = " + std::to_string(item.IDDolRef), 1);
            Target target{item.IDItem};
            std::string thumb;
            if (ref.RecordCount() + fabric.RecordCount() != 1) {
                faults.Add(name + ": IDDolRef " + std::to_string(item.IDDolRef) + " names " +
                           std::to_string(ref.RecordCount() + fabric.RecordCount()) + " garments and fabrics, not one");
                continue;
            }
            LxDBCursor& row = ref.RecordCount() ? ref : fabric;
            if (Flag(row, "Default"))
                faults.Add(name + ": what it unlocks is everyone's from the start");
            if (ref.RecordCount()) {
                target.layer = Long(ref, "IDDolLayer");
                if (Long(ref, "IDDolParam") != item.IDDolParam)
                    faults.Add(name + ": IDDolParam " + std::to_string(item.IDDolParam) + ", the garment's is " +
                               std::to_string(Long(ref, "IDDolParam")));
            }
            thumb = Text(row, "RefThumb");
            if (!tower.HasPicture(thumb))
                faults.Add(name + ": the tower has no thumbnail " + thumb + " for it");
            if (!targets.emplace(item.IDDolRef, target).second)
                faults.Add(name + ": IDDolRef " + std::to_string(item.IDDolRef) + " is item " +
                           std::to_string(targets[item.IDDolRef].item) + "'s too");
        }
    }
    ASSERT_EQ(items.size(), size_t(3 * CTowerCtrlSecretTower::kItemsPerPrincess));
    // What the game database offers the session's user, of the treasures' garments and fabrics.
    auto offered = [&] {
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        std::set<int32_t> ids;
        std::set<int32_t> layers;
        for (const auto& [id, t] : targets)
            layers.insert(t.layer);
        for (int32_t layer : layers) {
            if (layer < 0)
                continue;
            std::vector<DolRefRecord> refs;
            db.GetDolRefs(refs, layer, 0);
            for (const DolRefRecord& r : refs)
                ids.insert(r.IDDolRef);
        }
        for (bool coloriable : {true, false}) {
            std::vector<DolTextureRecord> fabrics;
            db.GetDolTextures(fabrics, coloriable);
            for (const DolTextureRecord& r : fabrics)
                ids.insert(r.IDDolTexture);
        }
        std::set<int32_t> mine;
        for (const auto& [id, t] : targets)
            if (ids.count(id))
                mine.insert(id);
        return mine;
    };
    EXPECT_TRUE(offered().empty()) << "offered before any treasure is found";
    int32_t user = 0;
    {
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        SessionRecord session;
        ASSERT_TRUE(db.GetSession(session));
        user = session.IDUser;
        for (const ItemRecord& item : items)
            db.Execute("INSERT INTO T_Collections (IDUser, IDItem, InPouch, WarnSTCollect) VALUES (?, ?, 1, 1)",
                       {user, item.IDItem});
    }
    EXPECT_TRUE(offered().empty()) << "offered while the treasures are in the pouch";
    {
        CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
        db.Execute("UPDATE T_Collections SET InPouch = 0 WHERE IDUser = ?", {user});
    }
    const std::set<int32_t> out = offered();
    for (const auto& [id, t] : targets)
        if (!out.count(id))
            faults.Add("T_Items " + std::to_string(t.item) + ": what it unlocks (" + std::to_string(id) +
                       ") is not offered once it is out of the pouch");
    EXPECT_TRUE(faults.None());
}

// The dresses of the sample package (installed by a parent) and of the sample shop (downloaded
// in the sewing room) bring, for every body a child can choose and every view, the picture the
// dressing engine looks up for a dress worn on that body.
TEST_F(SampleDataCoherence, TheDressPicturesAreNamedAsTheDressingEngineLooksThemUp)
{
    Faults faults;
    CTrn2Database db("Data\\General\\LxData.vdb", kLxSearchPath);
    std::vector<DolRefRecord> bodies;
    db.GetDolRefs(bodies, kDolBody, 0);  // the body shapes (parameter 1 holds the skin colours)
    std::vector<std::string> shapes;
    for (const DolRefRecord& r : bodies)
        shapes.push_back(r.Ref);
    ASSERT_FALSE(shapes.empty()) << "no body shape in T_DolRef";
    CTrn2DolEngine engine(db);

    // The dress lists, read as the installer and the sewing room read them.
    struct List {
        const char* what;
        fs::path file;
        bool installed;
    };
    const List lists[] = {{"the dress package", GameFile("DressPackage\\assets.txt"), true},
                          {"the dress shop", GameFile("DressShop\\dresses.txt"), false}};
    for (const List& l : lists) {
        if (l.file.empty()) {
            faults.Add(std::string(l.what) + ": no dress list");
            continue;
        }
        std::ifstream in(l.file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        CAssetListFile list(l.file.parent_path().string() + "/");
        list.Text() = text.str();
        list.StripCarriageReturns();
        list.ParseAssetRecords();
        list.BuildImageList();
        if (list.Records().empty())
            faults.Add(std::string(l.what) + ": no dress in its list");
        for (size_t i = 0; i < list.Records().size(); ++i) {
            const auto& record = list.Records()[i];
            // The installer takes the names of its own list; the sewing room names the files
            // it downloads.
            const std::vector<std::string> names =
                l.installed ? std::vector<std::string>(list.ImageNames().begin() + long(i * CAssetListFile::kNamesPerRecord),
                                                       list.ImageNames().begin() + long((i + 1) * CAssetListFile::kNamesPerRecord))
                            : CSewingAssetDownloader::DressFileNames(*record);
            const std::set<std::string> brought(names.begin(), names.end());
            const std::string ref = CSewingAssetDownloader::DressRef(*record);
            for (const std::string& shape : shapes) {
                engine.SetRef(kDolBody, shape + ",S");  // a look's body: its shape and its kind
                engine.SetColour(kDolBody, "1910");
                engine.SetRef(kDolDresse, ref);
                engine.SetTexture(kDolDresse, "1111");  // the texture the installer and the sewing room give a dress
                engine.SetFrame(kDolDresse, "1");
                for (int32_t view = kDolFront; view <= kDolRight; ++view) {
                    const std::string key = engine.BuildAllKeys(kDolFull, view)[kDolDresse].key;
                    if (key.empty())
                        faults.Add(std::string(l.what) + " " + ref + ": the engine wears no dress on body " + shape);
                    else if (!brought.count(key))
                        faults.Add(std::string(l.what) + " " + ref + ": body " + shape + " view " + std::to_string(view) +
                                   " looks up " + key + ", which the dress does not bring (it brings " + names.front() +
                                   ", ...)");
                }
            }
        }
    }
    EXPECT_TRUE(faults.None());
}

}  // namespace
