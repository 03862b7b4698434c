// The hub screens' layout as the build's sample data places it, read the way the game reads
// it: the chooser's snow-globe glass, which alone confirms, is the globe's whole face and lets
// the princess show through; the garden's places and each princess's decoration stand whole
// above the toolbar in front of them; a child's snow globe stands inside the ring it is put in;
// the face-photo panel holds its buttons within its rounded edge and hides the model behind it.
#include "LxToolsII/Sources/LxDBCursor.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "LxToolsII/Sources/LxVDKDatabase.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/dress/CTrn2DolEngine.h"
#include "game/hub/chooser/CChoosePrincess.h"
#include "game/hub/garden/CGarden.h"
#include "game/hub/garden/CPrincessData.h"
#include "game/hub/mirror/MirrorFiles.h"
#include "game/hub/signin/CSignIn.h"
#include "platform/win32/Kernel32_test.h"
#include "tests/gamedata/SampleGameFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A picture's straight RGBA pixels, rows from the top, as the game's canvas holds them.
struct Picture {
    std::string name;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t Alpha(int32_t column, int32_t row) const
    {
        if (column < 0 || row < 0 || column >= width || row >= height)
            return 0;
        return pixels[(size_t(row) * size_t(width) + size_t(column)) * 4 + 3];
    }
};

// A picture where a screen shows it: its lower left corner at (x, y) of the screen, y upwards.
struct Placed {
    const Picture* picture = nullptr;
    int32_t x = 0, y = 0;
    // The alpha of the screen pixel whose lower left corner is (sx, sy); 0 outside the picture.
    uint8_t AlphaAt(int32_t sx, int32_t sy) const
    {
        return picture->Alpha(sx - x, y + picture->height - 1 - sy);
    }
    // Calls f(sx, sy) for every screen pixel the picture covers at least half.
    template <class F> void ForEachDrawn(F f) const
    {
        for (int32_t row = 0; row < picture->height; ++row)
            for (int32_t c = 0; c < picture->width; ++c)
                if (picture->Alpha(c, row) >= 128)
                    f(x + c, y + picture->height - 1 - row);
    }
    // The lowest screen row the picture draws on (at least half covered); y when none.
    int32_t DrawnBottom() const
    {
        int32_t bottom = y + picture->height;
        ForEachDrawn([&](int32_t, int32_t sy) { bottom = std::min(bottom, sy); });
        return bottom;
    }
    // Whether the screen pixel (sx, sy) lies well inside what the picture draws: the picture
    // is opaque there and all around within `clear` pixels, so it is off its outer edge and its
    // outline (of that width or less).
    bool HoldsWithin(int32_t sx, int32_t sy, int32_t clear) const
    {
        for (int32_t dy = -clear; dy <= clear; ++dy)
            for (int32_t dx = -clear; dx <= clear; ++dx)
                if (AlphaAt(sx + dx, sy + dy) != 255)
                    return false;
        return true;
    }
};

// One element row of a screen.
struct Row {
    std::string name;
    int32_t kind = 0;
    int32_t x = 0, y = 0, z = 0;
    std::string picture;  // an image's own picture, a button's up picture
};

class SampleDataHubLayout : public SampleGameFolder {
protected:
    SampleDataHubLayout() : SampleGameFolder("trn2_hub_") {}

    void TearDown() override
    {
        pictures.clear();
        resources.reset();
        screens.reset();
        SampleGameFolder::TearDown();
    }

    // The screen database and the resource files one module opens, in its order.
    template <class Files> void Open(const char* screenFile, const Files& files)
    {
        pictures.clear();
        resources = std::make_unique<LxPXTDatabase>();
        OpenResourceFiles(*resources, files);
        screens = std::make_unique<LxVDKDatabase>(screenFile, kLxSearchPath);
    }

    // The element rows of a screen, in its order.
    std::vector<Row> Rows(const std::string& screen)
    {
        std::vector<Row> rows;
        LxDBCursor s(screens.get(), "SELECT RecID FROM Screens WHERE ScreenName = ?", 1, {screen});
        if (!s.First()) {
            ADD_FAILURE() << "no screen " << screen;
            return rows;
        }
        int64_t id = 0;
        s.GetRecordId(&id, "RecID");
        LxDBCursor sprites(screens.get(), "SELECT * FROM Sprites WHERE IDScreen = ? ORDER BY RecID", 1, {id});
        for (bool more = sprites.First(); more; more = sprites.Next()) {
            Row r;
            sprites.GetString(r.name, "ElementName");
            sprites.GetLong(&r.kind, "ElementType");
            sprites.GetLong(&r.x, "PosX");
            sprites.GetLong(&r.y, "PosY");
            sprites.GetLong(&r.z, "PosZ");
            if (r.kind == 0) {
                r.picture = r.name;
            } else if (r.kind == 2) {
                LxDBCursor b(screens.get(), "SELECT UpImage FROM Buttons WHERE ElementName = ?", 1, {r.name});
                if (b.First())
                    b.GetString(r.picture, "UpImage");
            }
            rows.push_back(r);
        }
        return rows;
    }
    Row RowOf(const std::string& screen, const std::string& name)
    {
        for (const Row& r : Rows(screen))
            if (r.name == name)
                return r;
        ADD_FAILURE() << screen << " has no element " << name;
        return {};
    }
    // The button pictures of a Buttons row: up, down, rollover, disabled (those it names).
    std::vector<std::string> ButtonPictures(const std::string& button)
    {
        std::vector<std::string> names;
        LxDBCursor b(screens.get(), "SELECT UpImage, DwnImage, RllImage, DisImage FROM Buttons WHERE ElementName = ?", 1,
                     {button});
        if (!b.First()) {
            ADD_FAILURE() << "no Buttons row " << button;
            return names;
        }
        for (const char* state : {"UpImage", "DwnImage", "RllImage", "DisImage"}) {
            std::string name;
            b.GetString(name, state);
            if (!name.empty())
                names.push_back(name);
        }
        return names;
    }

    static Picture Read(PexaCanvas& canvas, const std::string& name)
    {
        Picture p;
        p.name = name;
        p.width = canvas.GetWidth();
        p.height = canvas.GetHeight();
        canvas.Lock(kPexaLockRead);
        const uint8_t* px = canvas.GetPixels();
        if (px)
            p.pixels.assign(px, px + size_t(p.width) * size_t(p.height) * 4);
        else
            p.width = p.height = 0;
        canvas.Unlock();
        return p;
    }
    // A picture of the open resource files, from the first that holds it, read once.
    const Picture& Get(const std::string& name)
    {
        for (const std::unique_ptr<Picture>& p : pictures)
            if (p->name == name)
                return *p;
        PexaCanvas* canvas = FirstCanvas(*resources, name);
        auto p = std::make_unique<Picture>();
        if (!canvas) {
            ADD_FAILURE() << "no picture " << name;
            p->name = name;
        } else {
            *p = Read(*canvas, name);
            canvas->PexaDBObject::Unlock();
        }
        pictures.push_back(std::move(p));
        return *pictures.back();
    }
    Placed At(const Row& row) { return Placed{&Get(row.picture), row.x, row.y}; }

    static std::string Point(int32_t x, int32_t y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

    std::unique_ptr<LxPXTDatabase> resources;
    std::unique_ptr<LxVDKDatabase> screens;
    std::vector<std::unique_ptr<Picture>> pictures;
};

// The glass, the chooser's only confirming element, lies in front of the snow globe over its
// whole face: every pixel of the globe's picture and of each princess's picture shown in it
// finds the glass's own pixels (so a click there confirms, whether the glass is hit by its
// rectangle or by its drawn pixels), no other element in front of the glass takes a click on
// the globe, and the glass is clear enough for the princess to show through it.
TEST_F(SampleDataHubLayout, TheChoosersGlassIsTheGlobesWholeFaceAndThePrincessShowsThroughIt)
{
    Open(CChoosePrincess::kScreenFile, CChoosePrincess::kResourceFiles);
    const Row glass = RowOf("CHOOSEPRINCESS", "CHOO_SNOWGLOBGLASS_IMG");
    const Row globe = RowOf("CHOOSEPRINCESS", "CHOO_SNOWGLOBE_IMG");
    ASSERT_FALSE(glass.picture.empty());
    ASSERT_FALSE(globe.picture.empty());
    EXPECT_GT(glass.z, globe.z) << "the glass lies behind the globe";
    const Placed onGlass = At(glass);
    for (const char* shown : {"CHOO_SNOWGLOBE_IMG", "CHOO_NYSNOWGLOBE_IMG", "CHOO_VRSNOWGLOBE_IMG", "CHOO_KSSNOWGLOBE_IMG"}) {
        SCOPED_TRACE(shown);
        const Placed picture{&Get(shown), globe.x, globe.y};
        int32_t drawn = 0, missed = 0, veiled = 0;
        std::string firstMiss;
        picture.ForEachDrawn([&](int32_t sx, int32_t sy) {
            ++drawn;
            const uint8_t a = onGlass.AlphaAt(sx, sy);
            if (a == 0 && missed++ == 0)
                firstMiss = Point(sx, sy);
            if (a > 160)
                ++veiled;
        });
        ASSERT_GT(drawn, 0);
        EXPECT_EQ(missed, 0) << missed << " of " << drawn << " pixels of the globe find no glass, the first at " << firstMiss;
        // Only the glass's rim may be near opaque; its face lets the princess through.
        EXPECT_LT(veiled, drawn / 10) << veiled << " of " << drawn << " pixels of the globe lie under near opaque glass";
    }
    const Placed globeAt{&Get(globe.picture), globe.x, globe.y};
    for (const Row& r : Rows("CHOOSEPRINCESS")) {
        if (r.z <= glass.z || r.picture.empty())
            continue;
        int32_t taken = 0;
        At(r).ForEachDrawn([&](int32_t sx, int32_t sy) { taken += globeAt.AlphaAt(sx, sy) > 0; });
        EXPECT_EQ(taken, 0) << r.name << " lies in front of the glass over " << taken << " pixels of the globe";
    }
}

// The toolbar lies in front of the garden: each place of the screen behind it and each
// princess's decoration, which the garden puts where its table says, draws nothing below the
// toolbar's top edge, so that no place is cut and no label lies under the toolbar; the
// garden's own name is not under it either.
TEST_F(SampleDataHubLayout, TheGardensPlacesAndDecorationsStandAboveTheToolbar)
{
    Open(CGarden::kScreenFile, CGarden::kResourceFiles);
    const Row toolbar = RowOf("GARDEN", "MAIN_TOOLBAR_BKG");
    ASSERT_FALSE(toolbar.picture.empty());
    const Picture& bar = Get(toolbar.picture);
    const int32_t top = toolbar.y + bar.height;
    struct Thing {
        std::string name;
        int32_t z;
        Placed at;
    };
    std::vector<Thing> behind;
    for (const Row& r : Rows("GARDEN")) {
        if (r.kind == 0 && r.name != toolbar.name) {
            behind.push_back({r.name, r.z, At(r)});
        } else if (r.kind == 1) {
            LxDBCursor a(screens.get(), "SELECT RecID FROM Animations WHERE ElementName = ?", 1, {r.name});
            int64_t anim = 0;
            ASSERT_TRUE(a.First()) << r.name;
            a.GetRecordId(&anim, "RecID");
            LxDBCursor f(screens.get(), "SELECT ImgRef, OffSetX, OffSetY FROM AnimDescriptions WHERE IDAnimation = ?", 1,
                         {anim});
            for (bool frame = f.First(); frame; frame = f.Next()) {
                std::string image;
                int32_t dx = 0, dy = 0;
                f.GetString(image, "ImgRef");
                f.GetLong(&dx, "OffSetX");
                f.GetLong(&dy, "OffSetY");
                behind.push_back({r.name + " " + image, r.z, Placed{&Get(image), r.x + dx, r.y + dy}});
            }
        }
    }
    std::vector<GardenPrincessEntry> table;
    CPrincessData().BuildTable(table);
    ASSERT_EQ(table.size(), size_t(CPrincessData::kCount));
    for (const GardenPrincessEntry& e : table)  // placed by the garden with the engine's depth
        behind.push_back({e.decorationKey, -e.decorationZ, Placed{&Get(e.decorationKey), e.decorationX, e.decorationY}});
    int32_t checked = 0;
    for (const Thing& t : behind) {
        if (t.z >= toolbar.z || t.at.picture->height >= 480)
            continue;  // in front of the toolbar, or the garden itself
        ++checked;
        const int32_t bottom = t.at.DrawnBottom();
        EXPECT_GE(bottom, top) << t.name << " draws down to " << bottom << ", under the toolbar whose top is " << top;
    }
    EXPECT_GE(checked, 3 + 4) << "the decorations and the four places";

    // Nor does a garden write anything (its name) where the toolbar covers it: under the
    // toolbar each row of the garden, within its outline, is of one colour.
    for (const GardenPrincessEntry& e : table) {
        const Picture& garden = Get(e.backgroundKey);
        ASSERT_EQ(garden.height, 480) << e.backgroundKey;
        int32_t written = 0;
        for (int32_t row = garden.height - (top + 240); row < garden.height - 4; ++row) {
            const uint8_t* first = &garden.pixels[(size_t(row) * size_t(garden.width) + 4) * 4];
            for (int32_t c = 4; c < garden.width - 4; ++c) {
                const uint8_t* p = &garden.pixels[(size_t(row) * size_t(garden.width) + size_t(c)) * 4];
                bool same = true;
                for (int k = 0; k < 4; ++k)
                    same = same && std::abs(int(p[k]) - int(first[k])) <= 2;
                written += !same;
            }
        }
        EXPECT_EQ(written, 0) << e.backgroundKey << " writes on " << written << " pixels under the toolbar";
    }
}

// A child's snow globe is put where its ring is, by the ring's corner: in every state each
// globe draws only inside every ring, clear of the ring's edge and outline, its number plate
// too.
TEST_F(SampleDataHubLayout, ASnowGlobeStandsInsideTheRingItIsPutIn)
{
    Open(CSignIn::kScreenFile, CSignIn::kResourceFiles);
    constexpr int32_t kClear = 3;  // the rings' outline and a pixel more
    std::vector<Row> rings;
    for (const Row& r : Rows("SIGNIN"))
        if (r.name.rfind("SIGN_EMPTYSG", 0) == 0)
            rings.push_back(r);
    ASSERT_EQ(rings.size(), 12u);
    int32_t globes = 0;
    for (const Row& g : Rows("SIGNGLOBES")) {
        if (g.name.rfind("SIGN_SNOWGLOBE", 0) != 0)
            continue;
        ++globes;
        for (const std::string& state : ButtonPictures(g.name)) {
            for (const Row& ring : rings) {
                const Placed around = At(ring);
                const Placed globe{&Get(state), ring.x, ring.y};
                int32_t out = 0;
                std::string first;
                globe.ForEachDrawn([&](int32_t sx, int32_t sy) {
                    if (!around.HoldsWithin(sx, sy, kClear) && out++ == 0)
                        first = Point(sx, sy);
                });
                EXPECT_EQ(out, 0) << state << " in " << ring.name << ": " << out
                                  << " pixels lie on or past the ring's edge, the first at " << first;
            }
        }
    }
    EXPECT_EQ(globes, 12);
}

// The face-photo panel opens over the mirror in front of the model: its buttons draw only inside
// its rounded edge, clear of its outline, and every pixel of the model (each body and hair the
// game offers, where the mirror stands the model) lies inside the panel, so nothing of the model
// shows round it.
TEST_F(SampleDataHubLayout, TheFacePhotoPanelHoldsItsButtonsAndHidesTheModel)
{
    Open(MirrorFiles::kFaceScreens, std::vector<const char*>{MirrorFiles::kFacePictures});
    constexpr int32_t kClear = 4;  // the panel's outline
    const Row panel = RowOf("FACEMAPPING", "CHWK_FMBACK_BKG");
    ASSERT_FALSE(panel.picture.empty());
    const Placed box = At(panel);
    int32_t buttons = 0;
    for (const Row& r : Rows("FACEMAPPING")) {
        if (r.kind != 2)
            continue;
        ++buttons;
        int32_t out = 0;
        std::string first;
        At(r).ForEachDrawn([&](int32_t sx, int32_t sy) {
            if (!box.HoldsWithin(sx, sy, kClear) && out++ == 0)
                first = Point(sx, sy);
        });
        EXPECT_EQ(out, 0) << r.name << ": " << out << " pixels lie on or past the panel's edge, the first at " << first;
    }
    EXPECT_EQ(buttons, 5);

    // The model as the child has made her so far (her body, its head in its skin, and her
    // hair: the layers' pictures of the whole model), at the mirror's corner for it.
    constexpr int32_t kModelX = -123, kModelY = -164;
    for (const int32_t layer : {0, 14}) {
        const char* file = CTrn2DolEngine::kLayerFiles[layer];
        LxPXTDatabase parts;
        ASSERT_GE(parts.Open(file, kLxSearchPath, true, false, 1, kLxPXTBudget), 0) << file;
        PexaDataBase* db = parts.GetDatabase(0);
        ASSERT_NE(db, nullptr);
        int32_t models = 0;
        PexaDataBase::Iterator it;
        for (PexaDBObject* o = db->FirstOfClass(kPexaCanvasClassID, &it); o; o = db->NextOfClass(&it)) {
            const Picture part = Read(*static_cast<PexaCanvas*>(o), o->GetChunk() ? o->GetChunk()->name : "");
            o->Unlock();
            if (part.width != CTrn2DolEngine::kModelWidth || part.height != CTrn2DolEngine::kModelHeight)
                continue;  // not a picture of the whole model
            ++models;
            const Placed model{&part, kModelX, kModelY};
            int32_t out = 0;
            std::string first;
            model.ForEachDrawn([&](int32_t sx, int32_t sy) {
                if (box.AlphaAt(sx, sy) != 255 && out++ == 0)
                    first = Point(sx, sy);
            });
            EXPECT_EQ(out, 0) << file << " " << part.name << ": " << out
                              << " pixels of the model show outside the panel, the first at " << first;
        }
        EXPECT_GT(models, 0) << "no picture of the whole model in " << file;
    }
}

}  // namespace
