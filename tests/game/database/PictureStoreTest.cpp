#include "GameDbFixture.h"

#include "LxToolsII/Sources/LxFileTypePng.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/PexaMemoryStream.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/database/CTrn2Database.h"
#include "platform/win32/Kernel32_test.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using Pixel = std::array<uint8_t, 4>;

class PictureStore : public GameDbTest {
protected:
    void SetUp() override
    {
        GameDbTest::SetUp();
        Insert("T_Sessions", {{{"IDUser", 4}}});
        Insert("T_Users", {{{"IDUser", 4}, {"IDPrincess", 1}, {"RefImage", "4P"}},
                           {{"IDUser", 5}, {"IDPrincess", 0}, {"RefImage", "5P"}, {"IDOutfit", 2}}});
        Insert("T_Outfits", {{{"IDOutfit", 1}, {"IDUser", 5}, {"RefThumb", "5OF1"}},
                             {{"IDOutfit", 2}, {"IDUser", 5}, {"RefThumb", "5OF2"}},
                             {{"IDOutfit", 3}, {"IDUser", 4}, {"RefThumb", "4OF3"}}});
        Insert("T_Portraits", {{{"IDPortrait", 1}, {"IDUser", 5}, {"RefImage", "5P1"}, {"RefImageSS", "5S1"}, {"RefThumb", "5S1T"}}});
        std::filesystem::create_directories(folder.Path() + "/data/userfaces");
        pictures.Create("G:\\Data\\General\\LxData.pxt", true);
        db = pictures.GetDatabase(0);
    }

    // Writes a PNG file of w x h pixels given by a function.
    void WritePng(const std::string& path, int32_t w, int32_t h, const std::function<Pixel(int32_t, int32_t)>& pixel)
    {
        PexaCanvas canvas;
        canvas.SetSize(w, h, nullptr);
        canvas.Lock(2);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                Pixel p = pixel(x, y);
                std::copy(p.begin(), p.end(), canvas.GetPixels() + (y * w + x) * 4);
            }
        canvas.Unlock();
        LxFileTypePng png;
        ASSERT_EQ(png.Write(&canvas, path), kLxPngOK);
    }

    bool Has(const std::string& name) { return db->ChunkExistsByName(kPexaCanvasClassID, name); }

    // The stored canvas's size and pixels; the lookup's lock is given back.
    struct Stored {
        int32_t width = -1, height = -1;
        std::vector<Pixel> pixels;
    };
    Stored Read(const std::string& name)
    {
        Stored out;
        if (!Has(name))
            return out;
        auto* c = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, name));
        out.width = c->GetWidth();
        out.height = c->GetHeight();
        c->Lock(1);
        for (int32_t i = 0; i < out.width * out.height; ++i) {
            const uint8_t* p = c->GetPixels() + i * 4;
            out.pixels.push_back({p[0], p[1], p[2], p[3]});
        }
        c->Unlock();
        c->PexaDBObject::Unlock();
        return out;
    }

    // Whether the canvas is in the database's cache of loaded objects.
    bool Loaded(const std::string& name)
    {
        auto& stream = db->GetStream();
        auto* chunk = stream.FindChunkByName(stream.FindClass(kPexaCanvasClassID), name);
        return chunk && chunk->object;
    }

    // The canvas names the picture file on the disk holds now, as a process that opened it
    // after a crash would find them (read beside the open database, not through it).
    std::vector<std::string> OnDisk()
    {
        std::ifstream in(folder.Path() + "/data/general/LxData.pxt", std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        PexaMemoryStream memory;
        memory.Write(bytes.data(), int32_t(bytes.size()));
        memory.Seek(0, 0);
        PexaFormattedStream fs(&memory);
        std::vector<std::string> names;
        if (auto* canvases = fs.FindClass(kPexaCanvasClassID))
            for (const auto& chunk : canvases->chunks)
                names.push_back(chunk->name);
        std::sort(names.begin(), names.end());
        return names;
    }

    LxPXTDatabase pictures;
    PexaDataBase* db = nullptr;
};

constexpr Pixel W{255, 255, 255, 255}, R{200, 0, 0, 255}, G{0, 90, 0, 255};

TEST_F(PictureStore, WhiteRunsAtBothEndsOfEveryRowBecomeTransparent)
{
    const std::vector<std::vector<Pixel>> rows = {
        {W, W, R, W, G, W, W},  // runs at both ends; the white between colours stays
        {W, W, W, W, W, W, W},  // all white: all transparent
        {R, W, W, W, W, W, G},  // colour at both ends: nothing changes
        {W, R, R, R, R, R, W},  // the first and the last pixel are both looked at
    };
    const char* path = "G:\\Data\\UserFaces\\pic.png";
    WritePng(path, 7, 4, [&](int32_t x, int32_t y) { return Pixel{rows[y][x][0], rows[y][x][1], rows[y][x][2], 90}; });
    ASSERT_TRUE(CTrn2Database::LoadPngCanvas("pic", path, db, false, true));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/data/userfaces/pic.png"));
    EXPECT_FALSE(Loaded("pic"));  // stored and let go of
    const std::vector<std::string> alpha = {"0011100", "0000000", "1111111", "0111110"};
    Stored s = Read("pic");
    ASSERT_EQ(s.width, 7);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            EXPECT_EQ(s.pixels[y * 7 + x][3], alpha[y][x] == '1' ? 255 : 0) << x << "," << y;
            EXPECT_EQ(s.pixels[y * 7 + x][0], rows[y][x][0]);
        }

    // Without the flag the picture keeps its own alpha; with deleteFile the file goes.
    ASSERT_TRUE(CTrn2Database::LoadPngCanvas("plain", path, db, true, false));
    EXPECT_EQ(Read("plain").pixels[0][3], 90);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/data/userfaces/pic.png"));
}

TEST_F(PictureStore, PicturesThatCannotBeReadStoreNothing)
{
    EXPECT_FALSE(CTrn2Database::LoadPngCanvas("missing", "G:\\Data\\UserFaces\\none.png", db, true, true));
    EXPECT_FALSE(Has("missing"));
    EXPECT_FALSE(CTrn2Database::LoadPngCanvas("", "G:\\Data\\UserFaces\\none.png", db, false, false));
    EXPECT_FALSE(CTrn2Database::LoadPngCanvas("x", "G:\\Data\\UserFaces\\none.png", nullptr, false, false));

    // Not a PNG, and a PNG cut short: neither is stored; the landing file is still deleted.
    folder.Write("data/userfaces/junk.png", "not a picture at all");
    WritePng("G:\\Data\\UserFaces\\cut.png", 40, 40, [](int32_t x, int32_t y) { return Pixel{uint8_t(x * y), 1, 2, 255}; });
    std::filesystem::resize_file(folder.Path() + "/data/userfaces/cut.png", 60);
    EXPECT_FALSE(CTrn2Database::LoadPngCanvas("junk", "G:\\Data\\UserFaces\\junk.png", db, true, false));
    EXPECT_FALSE(CTrn2Database::LoadPngCanvas("cut", "G:\\Data\\UserFaces\\cut.png", db, false, false));
    CTrn2Database::ImportPngCanvas(db, "cut2", "G:\\Data\\UserFaces\\cut.png");
    // A text chunk that claims two gigabytes: refused without taking them.
    const std::string huge = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR\0\0\0\x05\0\0\0\x04\x08\x02\0\0\0", 21) +
                             std::string("\xc9\x51\x62\x17", 4) + std::string("\x7e\0\0\0tEXtkey\0", 12) + std::string(64, 'x');
    folder.Write("data/userfaces/huge.png", huge);
    EXPECT_FALSE(CTrn2Database::LoadPngCanvas("huge", "G:\\Data\\UserFaces\\huge.png", db, false, false));
    EXPECT_FALSE(Has("huge"));
    EXPECT_FALSE(Has("junk"));
    EXPECT_FALSE(Has("cut"));
    EXPECT_FALSE(Has("cut2"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/data/userfaces/junk.png"));

    // A whole picture imports, kept at compression level 9.
    WritePng("G:\\Data\\UserFaces\\whole.png", 3, 2, [](int32_t x, int32_t) { return Pixel{uint8_t(x), 7, 7, 255}; });
    CTrn2Database::ImportPngCanvas(db, "whole", "G:\\Data\\UserFaces\\whole.png");
    Stored s = Read("whole");
    EXPECT_EQ(s.width * 10 + s.height, 32);
    EXPECT_EQ(s.pixels[2][0], 2);
    PexaDBObject* o = db->GetOrCreateByName(kPexaCanvasClassID, "whole");
    EXPECT_EQ(o->GetCompressionLevel(), 9);
    o->Unlock();
}

TEST_F(PictureStore, CanvasesAreMadeLockedAndDeletedThroughTheDatabase)
{
    PexaCanvas* made = CTrn2Database::GetCanvas("made", db);
    EXPECT_EQ(made->PexaDBObject::GetLockCount(), 1);
    EXPECT_TRUE(Has("made"));
    made->SetSize(2, 2, nullptr);
    CTrn2Database::StoreCanvas(made, db, false);
    EXPECT_EQ(Read("made").width, 2);

    CTrn2Database::DeleteCanvas(db, "never");
    EXPECT_FALSE(Has("never"));

    // A canvas another holder keeps is not deleted; once let go of, it is, and a later lookup
    // finds a fresh empty canvas, not the old one from the cache.
    PexaDBObject* held = db->GetOrCreateByName(kPexaCanvasClassID, "made");
    CTrn2Database::DeleteCanvas(db, "made");
    EXPECT_TRUE(Has("made"));
    held->Unlock();
    CTrn2Database::DeleteCanvas(db, "made");
    EXPECT_FALSE(Has("made"));
    PexaCanvas* again = CTrn2Database::GetCanvas("made", db);
    EXPECT_EQ(again->GetWidth(), 0);
    again->PexaDBObject::Unlock();
}

// While it lives, no file of the process takes a write (as on a disk that is full).
class FilesTakeNoWrite {
public:
    FilesTakeNoWrite()
    {
        getrlimit(RLIMIT_FSIZE, &fBefore);
        fSignal = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
        const rlimit none{0, fBefore.rlim_max};
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FilesTakeNoWrite()
    {
        setrlimit(RLIMIT_FSIZE, &fBefore);
        std::signal(SIGXFSZ, fSignal);
    }
    FilesTakeNoWrite(const FilesTakeNoWrite&) = delete;
    FilesTakeNoWrite& operator=(const FilesTakeNoWrite&) = delete;

private:
    rlimit fBefore{};
    void (*fSignal)(int) = SIG_DFL;
};

// A store whose write of the picture fails (the disk takes no write) gives the canvas's lock
// back: once writes work again the same canvas is fetched with one lock, stored, and deleted,
// which no one may do while another holder keeps it.
TEST_F(PictureStore, ACanvasWhoseSaveFailedIsLetGoOf)
{
    PexaCanvas* canvas = CTrn2Database::GetCanvas("again", db);
    CTrn2Database::StoreCanvas(canvas, db, false);
    canvas = CTrn2Database::GetCanvas("again", db);
    canvas->SetSize(256, 256, nullptr);
    {
        const FilesTakeNoWrite full;
        EXPECT_THROW(CTrn2Database::StoreCanvas(canvas, db, true), PexaError);
    }

    canvas = CTrn2Database::GetCanvas("again", db);
    EXPECT_EQ(canvas->PexaDBObject::GetLockCount(), 1);
    canvas->SetSize(24, 12, nullptr);
    EXPECT_NO_THROW(CTrn2Database::StoreCanvas(canvas, db, true));
    EXPECT_EQ(Read("again").width, 24);
    CTrn2Database::DeleteCanvas(db, "again");
    EXPECT_FALSE(Has("again"));
}

TEST_F(PictureStore, FaceImportReadsSevenPicturesAndMarksOnlyAwholeFace)
{
    const char* names[] = {"f9l", "f9f", "f9r", "f6l", "f6f", "f6r", "fthumb"};
    Insert(kFaces, "T_Faces", {{{"IDFace", 7}, {"Indexed", 1}, {"Export9Left", names[0]}, {"Export9Front", names[1]},
                                {"Export9Right", names[2]}, {"Export6Left", names[3]}, {"Export6Front", names[4]},
                                {"Export6Right", names[5]}, {"ExportThumbail", names[6]}, {"Imported", false}}});
    for (const char* n : names)
        if (std::string(n) != "f6r")
            WritePng(std::string("G:\\Data\\UserFaces\\") + n + ".png", 3, 1,
                     [](int32_t x, int32_t) { return x == 1 ? R : W; });
    CTrn2Database game(kGameName, kLxSearchPath);
    FaceRecord face;
    face.IDFace = 7;
    ASSERT_TRUE(game.GetFace(face));

    // One file is missing: nothing of the face is kept, and it stays to be imported.
    EXPECT_TRUE(game.ImportFace(face, pictures));
    EXPECT_FALSE(face.Imported);
    EXPECT_EQ(Dump(kFaces, "SELECT * FROM T_Faces", {"Imported"}), std::vector<std::string>{"0"});
    EXPECT_FALSE(Has("f6r"));
    EXPECT_FALSE(Has("f9l"));

    WritePng("G:\\Data\\UserFaces\\f6r.png", 3, 1, [](int32_t x, int32_t) { return x == 1 ? R : W; });
    EXPECT_TRUE(game.ImportFace(face, pictures));
    EXPECT_TRUE(face.Imported);
    EXPECT_EQ(Dump(kFaces, "SELECT * FROM T_Faces", {"Imported"}), std::vector<std::string>{"1"});
    // The thumbnail's white borders are transparent; the other pictures keep them.
    EXPECT_EQ(Read("fthumb").pixels, (std::vector<Pixel>{{255, 255, 255, 0}, R, {255, 255, 255, 0}}));
    EXPECT_EQ(Read("f6r").pixels, (std::vector<Pixel>{W, R, W}));

    // Imported already: nothing is read.
    std::filesystem::remove(folder.Path() + "/data/userfaces/f9l.png");
    CTrn2Database::DeleteCanvas(db, "f9l");
    EXPECT_FALSE(game.ImportFace(face, pictures));
    EXPECT_FALSE(Has("f9l"));
}

TEST_F(PictureStore, FaceNamesMustBePlainAndNotTheGamesOwn)
{
    const std::pair<const char*, bool> cases[] = {
        {"Face_01-a", true},   {"", false},         {"..", false},        {"..\\..\\Dol\\DolBody", false},
        {"a/b", false},        {"C:x", false},      {"with space", false}, {"4P", false},
        {"4P_Email", false},   {"12OF3", false},    {"4P1", false},       {"4S1T", false},
        {"4S1100", false},     {"4S150", false},    {"P4", true},         {"4Q", true},
    };
    for (const auto& [name, ok] : cases)
        EXPECT_EQ(CTrn2Database::IsAcceptableFaceName(name), ok) << name;
    EXPECT_TRUE(CTrn2Database::IsAcceptableFaceName(std::string(CTrn2Database::kMaxFaceNameLength, 'a')));
    EXPECT_FALSE(CTrn2Database::IsAcceptableFaceName(std::string(CTrn2Database::kMaxFaceNameLength + 1, 'a')));

    // A face with one refused name imports nothing and is not marked: the model picture that
    // the name points at stays as it was.
    PexaCanvas* model = CTrn2Database::GetCanvas("4P", db);
    model->SetSize(5, 5, nullptr);
    CTrn2Database::StoreCanvas(model, db, true);
    WritePng("G:\\Data\\UserFaces\\4P.png", 1, 1, [](int32_t, int32_t) { return R; });
    WritePng("G:\\Data\\UserFaces\\ok.png", 1, 1, [](int32_t, int32_t) { return R; });
    CTrn2Database game(kGameName, kLxSearchPath);
    FaceRecord face;
    face.Export9Left = face.Export9Front = face.Export9Right = face.Export6Left = face.Export6Front = "ok";
    face.Export6Right = "4P";
    face.ExportThumbail = "ok";
    EXPECT_FALSE(game.ImportFace(face, pictures));
    EXPECT_FALSE(face.Imported);
    EXPECT_FALSE(Has("ok"));
    EXPECT_EQ(Read("4P").width, 5);
}

TEST_F(PictureStore, PortraitsAtFiveScalesAndTheirDeletion)
{
    CTrn2Database game(kGameName, kLxSearchPath);
    PexaCanvas source;
    source.SetSize(240, 390, nullptr);
    source.FillRect(PexaFloatColor{1.0f, 0.0f, 0.0f, 1.0f}.ToRGB(), nullptr, 1, 0, 0xFFFFFFFFu);
    PexaCanvasElement element;
    element.SetCanvas(&source);
    PortraitRecord portrait;
    game.SavePortrait(portrait, db, &element);
    EXPECT_EQ(portrait.IDPortrait, 2);
    const std::pair<const char*, int32_t> sizes[] = {
        {"4S2T", 33 * 1000 + 54}, {"4S250", 120 * 1000 + 195}, {"4S275", 180 * 1000 + 292},
        {"4P2", 204 * 1000 + 331}, {"4S2100", 240 * 1000 + 390}};
    for (const auto& [name, size] : sizes)
        EXPECT_FALSE(Loaded(name)) << name;  // stored and let go of
    for (const auto& [name, size] : sizes) {
        Stored s = Read(name);
        EXPECT_EQ(s.width * 1000 + s.height, size) << name;
        EXPECT_EQ(s.pixels.at(s.pixels.size() / 2), (Pixel{255, 0, 0, 255})) << name;
    }
    // Without a database only the row is written.
    PortraitRecord rowOnly;
    game.SavePortrait(rowOnly, nullptr, &element);
    EXPECT_EQ(rowOnly.IDPortrait, 3);
    EXPECT_FALSE(Has("4P3"));

    game.DeletePortrait(portrait, db);
    for (const auto& [name, size] : sizes)
        EXPECT_FALSE(Has(name)) << name;
    EXPECT_EQ(Dump("SELECT * FROM T_Portraits ORDER BY IDPortrait", {"IDPortrait"}), (std::vector<std::string>{"1", "3"}));
    element.SetCanvas(nullptr);
}

// A row is committed only after the pictures it names reached the picture file on the disk;
// when they cannot, the store throws, no row is written and a landing file stays.
TEST_F(PictureStore, PicturesAreOnTheDiskBeforeTheirRowAndAFailedCommitWritesNoRow)
{
    CTrn2Database game(kGameName, kLxSearchPath);
    PexaCanvas source;
    source.SetSize(240, 390, nullptr);
    source.FillRect(PexaFloatColor{0.0f, 0.0f, 1.0f, 1.0f}.ToRGB(), nullptr, 1, 0, 0xFFFFFFFFu);
    PexaCanvasElement element;
    element.SetCanvas(&source);
    PortraitRecord portrait;
    const uint64_t syncs = Kernel32Test::FileSyncCount();
    game.SavePortrait(portrait, db, &element);
    EXPECT_GE(Kernel32Test::FileSyncCount() - syncs, 2u);
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"4P2", "4S2100", "4S250", "4S275", "4S2T"}));

    WritePng("G:\\Data\\UserFaces\\landed.png", 4, 4, [](int32_t, int32_t) { return Pixel{1, 2, 3, 255}; });
    ASSERT_TRUE(CTrn2Database::LoadPngCanvas("landed", "G:\\Data\\UserFaces\\landed.png", db, true, false));
    EXPECT_EQ(OnDisk().front(), "4P2");
    EXPECT_EQ(OnDisk().back(), "landed");

    // A disk that cannot keep the pictures.
    Kernel32Test::FailFileSyncs(true);
    PortraitRecord failed;
    EXPECT_THROW(game.SavePortrait(failed, db, &element), PexaError);
    EXPECT_EQ(failed.IDPortrait, 0) << "the record is as it came";
    EXPECT_TRUE(failed.RefImage.empty());
    WritePng("G:\\Data\\UserFaces\\second.png", 4, 4, [](int32_t, int32_t) { return Pixel{1, 2, 3, 255}; });
    EXPECT_THROW(CTrn2Database::LoadPngCanvas("second", "G:\\Data\\UserFaces\\second.png", db, true, false), PexaError);
    Kernel32Test::FailFileSyncs(false);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/data/userfaces/second.png"));
    EXPECT_EQ(Dump("SELECT * FROM T_Portraits ORDER BY IDPortrait", {"IDPortrait"}), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(OnDisk().size(), 6u) << "the disk holds the last commit";

    // Once the disk keeps writes again, the next commit takes what waited.
    db->Commit();
    const std::vector<std::string> after = OnDisk();
    EXPECT_NE(std::find(after.begin(), after.end(), "second"), after.end());
    element.SetCanvas(nullptr);
}

TEST_F(PictureStore, DeletingAnotherUserLeavesTheSignedInUsersPictures)
{
    for (const char* name : {"4P", "4OF3", "5P", "5P1", "5S150", "5S175", "5S1100", "5S1T", "5OF1", "5OF2"}) {
        PexaCanvas* c = CTrn2Database::GetCanvas(name, db);
        CTrn2Database::StoreCanvas(c, db, true);
    }
    CTrn2Database game(kGameName, kLxSearchPath);
    std::vector<UserRecord> users;
    game.GetUsers(users);
    ASSERT_EQ(users.size(), 2u);
    game.DeleteUser(users[1], db);
    for (const char* gone : {"5P", "5P1", "5S150", "5S175", "5S1100", "5S1T", "5OF1"})
        EXPECT_FALSE(Has(gone)) << gone;
    // The worn outfit's thumbnail name is not read, so its canvas stays; the other user's too.
    for (const char* kept : {"5OF2", "4P", "4OF3"})
        EXPECT_TRUE(Has(kept)) << kept;
    EXPECT_EQ(Dump("SELECT * FROM T_Users", {"IDUser"}), std::vector<std::string>{"4"});

    OutfitRecord outfit;
    outfit.IDOutfit = 3;
    outfit.RefThumb = "4OF3";
    game.DeleteOutfit(outfit, db);
    EXPECT_FALSE(Has("4OF3"));
    EXPECT_TRUE(Dump("SELECT * FROM T_Outfits", {"IDOutfit"}).empty());
}

}  // namespace

// A face takes only names no other picture holds or that an earlier face import stored, and
// only pictures within the dressed model's size.
TEST_F(PictureStore, FaceImportTakesOnlyFreeOrItsOwnNamesAndPicturesOfTheModelsSize)
{
    auto face = [&](int32_t id, const std::vector<std::string>& n) {
        Insert(kFaces, "T_Faces", {{{"IDFace", id}, {"Indexed", id}, {"Export9Left", n[0]}, {"Export9Front", n[1]},
                                    {"Export9Right", n[2]}, {"Export6Left", n[3]}, {"Export6Front", n[4]},
                                    {"Export6Right", n[5]}, {"ExportThumbail", n[6]}, {"Imported", false}}});
        for (const std::string& name : n)
            WritePng("G:\\Data\\UserFaces\\" + name + ".png", 3, 1, [](int32_t, int32_t) { return R; });
        FaceRecord record;
        record.IDFace = id;
        EXPECT_TRUE(CTrn2Database(kGameName, kLxSearchPath).GetFace(record));
        return record;
    };
    // A dress's picture that a face row names.
    PexaCanvas* dress = CTrn2Database::GetCanvas("RS01_thumb", db);
    dress->SetSize(5, 5, nullptr);
    CTrn2Database::StoreCanvas(dress, db, true);
    CTrn2Database game(kGameName, kLxSearchPath);
    FaceRecord taker = face(1, {"a9l", "a9f", "a9r", "a6l", "a6f", "a6r", "RS01_thumb"});
    EXPECT_FALSE(game.ImportFace(taker, pictures));
    EXPECT_FALSE(taker.Imported);
    EXPECT_EQ(Read("RS01_thumb").width, 5);
    EXPECT_FALSE(Has("a9l"));

    // An imported face, then a new photo of it under the same names: its own pictures.
    const std::vector<std::string> names = {"b9l", "b9f", "b9r", "b6l", "b6f", "b6r", "bthumb"};
    FaceRecord first = face(2, names);
    EXPECT_TRUE(game.ImportFace(first, pictures));
    EXPECT_TRUE(first.Imported);
    FaceRecord again = face(3, names);
    WritePng("G:\\Data\\UserFaces\\b6f.png", 4, 1, [](int32_t, int32_t) { return R; });
    EXPECT_TRUE(game.ImportFace(again, pictures));
    EXPECT_TRUE(again.Imported);
    EXPECT_EQ(Read("b6f").width, 4);

    // A picture wider than the model: nothing of the face is kept.
    FaceRecord wide = face(4, {"c9l", "c9f", "c9r", "c6l", "c6f", "c6r", "cthumb"});
    WritePng("G:\\Data\\UserFaces\\c9r.png", 241, 1, [](int32_t, int32_t) { return R; });
    EXPECT_TRUE(game.ImportFace(wide, pictures));
    EXPECT_FALSE(wide.Imported);
    for (const char* name : {"c9l", "c9f", "c9r", "cthumb"})
        EXPECT_FALSE(Has(name)) << name;
}
