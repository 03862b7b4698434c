// The game database as the screens use it, and the store of user pictures.
#include "game/database/CTrn2Database.h"

#include "LxToolsII/Sources/CPlanarImage.h"
#include "LxToolsII/Sources/LxFileTypePng.h"
#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFilePath.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaCanvasElement.h"
#include "game/dress/CTrn2DolEngine.h"
#include "game/hub/mirror/CFaceImport.h"

#include <cctype>
#include <cstdio>
#include <regex>

namespace {

constexpr uint16_t kImportCompression = 9;
const char kEmailSuffix[] = "_Email";

PexaCanvas* AsCanvas(PexaDBObject* object)
{
    auto* canvas = dynamic_cast<PexaCanvas*>(object);
    if (object && !canvas) {
        object->Unlock();
        PEXA_THROW(kPexaErrBadFormat);
    }
    return canvas;
}

// Marks the canvas modified, saves it into the store and gives back one lock (with unload, the
// canvas leaves the cache); nothing is committed.
void WriteCanvas(PexaCanvas* canvas, PexaDataBase* database, bool unload)
{
    canvas->SetModified();
    try {
        canvas->Save();
    } catch (...) {
        canvas->PexaDBObject::Unlock();  // a failed save gives the lock back too
        throw;
    }
    canvas->PexaDBObject::Unlock();
    if (unload)
        database->Unload(canvas, true);
}

// Reads the PNG file into a fresh canvas; false (and the canvas left as the reader left it)
// when the file is not a PNG that reads whole.
bool ReadPng(const std::string& path, PexaCanvas& into)
{
    LxFileTypePng png;
    PexaCanvas* target = &into;
    return png.Read(path, &target) == kLxPngOK;
}

// The white runs at both ends of every row become transparent; everything else opaque.
void MakeWhiteBordersTransparent(PexaCanvas* canvas)
{
    canvas->Lock(2);
    uint8_t* pixels = canvas->GetPixels();
    const int32_t width = canvas->GetWidth();
    const int32_t height = canvas->GetHeight();
    if (pixels) {
        auto white = [](const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; };
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
            for (int32_t x = 0; x < width; ++x)
                row[x * 4 + 3] = 255;
            for (int32_t x = 0; x < width && white(row + x * 4); ++x)
                row[x * 4 + 3] = 0;
            for (int32_t x = width - 1; x >= 0 && white(row + x * 4); --x)
                row[x * 4 + 3] = 0;
        }
    }
    canvas->Unlock();
}

}  // namespace

// Nothing is written here: screens save before they drop the object.
CTrn2Database::~CTrn2Database() = default;

// ---------------------------------------------------------------- picture store

void CTrn2Database::StoreCanvas(PexaCanvas* canvas, PexaDataBase* database, bool unload)
{
    WriteCanvas(canvas, database, unload);
    // On the disk before any row names it; a failure throws before the caller writes its row.
    database->Commit();
}

void CTrn2Database::Reduce(PexaCanvas* canvas, int32_t width, int32_t height)
{
    CPlanarImage image(canvas);
    image.Zoom(CubicFilter, 2.0, width, height);
}

PexaCanvas* CTrn2Database::GetCanvas(const std::string& name, PexaDataBase* database)
{
    PexaCanvas* canvas = AsCanvas(database->GetOrCreateByName(kPexaCanvasClassID, name));
    try {
        canvas->SetModified();
        canvas->Save();
        database->SaveAll();
        database->GetStream().Flush();
    } catch (...) {
        canvas->PexaDBObject::Unlock();  // the caller gets a locked canvas only on success
        throw;
    }
    return canvas;
}

void CTrn2Database::DeleteCanvas(PexaDataBase* database, const std::string& name)
{
    // Only an existing chunk is looked up: asking for a missing one would make it.
    if (database->ChunkExistsByName(kPexaCanvasClassID, name)) {
        PexaDBObject* object = database->GetOrCreateByName(kPexaCanvasClassID, name);
        if (object) {
            const int32_t id = object->GetChunk() ? object->GetChunk()->id : 0;
            object->Unlock();
            // What no one holds goes unsaved: its chunk goes with it.
            if (object->GetLockCount() == 0)
                object->SetModified(false);
            database->DeleteObject(kPexaCanvasClassID, id);
        }
    }
    database->SaveAll();
    database->GetStream().Flush();
    database->PurgeUnlocked(0);
}

void CTrn2Database::ImportPngCanvas(PexaDataBase* database, const std::string& name, const std::string& path)
{
    PexaCanvas picture;
    if (!ReadPng(path, picture))
        return;
    PexaCanvas* canvas = AsCanvas(database->GetOrCreateByName(kPexaCanvasClassID, name));
    canvas->SetCompressionLevel(kImportCompression);
    canvas->SetName(name);
    canvas->SetSize(picture.GetWidth(), picture.GetHeight(), &picture);
    canvas->SetModified();
    canvas->PexaDBObject::Unlock();
    database->Unload(canvas, true);
    database->Commit();
}

namespace {

// Stores a picture read from a file under that name (LoadPngCanvas).
void StorePicture(const std::string& name, PexaCanvas& picture, PexaDataBase* database, bool whiteTransparent,
                  bool commit)
{
    PexaCanvas* canvas = CTrn2Database::GetCanvas(name, database);
    try {
        canvas->SetSize(picture.GetWidth(), picture.GetHeight(), &picture);
        if (whiteTransparent)
            MakeWhiteBordersTransparent(canvas);
    } catch (...) {
        canvas->PexaDBObject::Unlock();
        throw;
    }
    if (commit)
        CTrn2Database::StoreCanvas(canvas, database, true);
    else
        WriteCanvas(canvas, database, true);
}

}  // namespace

bool CTrn2Database::LoadPngCanvas(const std::string& name, const std::string& path, PexaDataBase* database,
                                  bool deleteFile, bool whiteTransparent, bool commit)
{
    if (name.empty() || !database)
        return false;
    PexaWinFileStream file;
    try {
        file.SetPath(PexaWinFilePath(path, 0, 0));
        file.Open(kPexaFileRead, false, false);
        file.Close();
    } catch (const PexaError&) {
        return false;  // no such picture: skipped
    }

    PexaCanvas picture;
    if (!ReadPng(path, picture)) {
        if (deleteFile)
            file.Delete();
        return false;
    }
    StorePicture(name, picture, database, whiteTransparent, commit);
    // The file goes only once its picture is committed (or written, for a caller that commits).
    if (deleteFile)
        file.Delete();
    return true;
}

bool CTrn2Database::LoadPngCanvas(const std::string& name, int fd, PexaDataBase* database, bool whiteTransparent,
                                  bool commit)
{
    if (name.empty() || !database || fd < 0)
        return false;
    PexaCanvas picture;
    LxFileTypePng png;
    PexaCanvas* target = &picture;
    if (png.ReadDescriptor(fd, &target) != kLxPngOK)
        return false;
    StorePicture(name, picture, database, whiteTransparent, commit);
    return true;
}

bool CTrn2Database::IsAcceptableFaceName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxFaceNameLength)
        return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-')
            return false;
    // The names the game gives its own pictures of users.
    static const std::regex own("[0-9]+(P|P_Email|OF[0-9]+|P[0-9]+|S[0-9]+(50|75|100|T))");
    return !std::regex_match(name, own);
}

bool CTrn2Database::ImportFace(FaceRecord& face, LxPXTDatabase& list)
{
    return CFaceImport::Import(*this, face, list);
}

// ---------------------------------------------------------------- saves and deletes with pictures

void CTrn2Database::SaveUserModel(CTrn2DolEngine* engine, PexaDataBase* database, bool withLook, bool withOutfit)
{
    UserRecord user = fCurrentUser;
    if (withLook && engine)
        engine->GetLook(user.Look);
    user.RefImage = std::to_string(user.IDUser) + "P";

    OutfitRecord outfit;
    outfit.IDOutfit = user.WornOutfit.IDOutfit > 0 ? user.WornOutfit.IDOutfit : 0;
    const bool saveOutfit = withOutfit && engine;
    if (saveOutfit)
        engine->GetOutfit(outfit);

    if (database && engine) {
        PexaCanvas* model = GetCanvas(user.RefImage, database);
        try {
            engine->DrawModel(model, kDolFull, kDolFront, database);
            PexaCanvas* email = GetCanvas(user.RefImage + kEmailSuffix, database);
            email->SetSize(model->GetWidth(), model->GetHeight(), nullptr);
            email->FillRect(PexaFloatColor{1.0f, 1.0f, 1.0f, 1.0f}.ToRGB(), nullptr, 1, 0, 0xFFFFFFFFu);
            email->DrawStretched(model, PexaRect{0, 0, email->GetWidth(), email->GetHeight()}, 6, 7, 0xFFFFFFFFu);
            StoreCanvas(email, database, true);
            Reduce(model, kModelWidth, kModelHeight);
        } catch (...) {
            model->PexaDBObject::Unlock();
            throw;
        }
        StoreCanvas(model, database, false);
    }
    // The rows once the pictures they name are on the disk, and the worn outfit's row in one
    // transaction with the user's row that names it: a crash or a failure on the way never
    // leaves an outfit row that no one wears, which the wardrobe would list without a picture.
    const UserRecord before = fCurrentUser;
    try {
        RunInTransaction([&] {
            if (saveOutfit) {
                SaveOutfit(outfit, nullptr, nullptr);
                user.WornOutfit.IDOutfit = outfit.IDOutfit;
            }
            SaveUser(user);
        });
    } catch (...) {
        fCurrentUser = before;
        throw;
    }
}

void CTrn2Database::SaveOutfit(OutfitRecord& outfit, PexaDataBase* database, CTrn2DolEngine* engine)
{
    if (!database || !engine) {
        UpdateOutfit(outfit);
        return;
    }
    // The row is committed only once the thumbnail it names is on the disk: a failure or a
    // crash on the way leaves no row, and the record as it came.
    const OutfitRecord before = outfit;
    try {
        RunInTransaction([&] {
            UpdateOutfit(outfit);
            PexaCanvas* thumb = GetCanvas(outfit.RefThumb, database);
            try {
                thumb->SetModified();
                engine->DrawModel(thumb, kDolOutfit, kDolFront, database);
                Reduce(thumb, kOutfitThumbWidth, kOutfitThumbHeight);
            } catch (...) {
                thumb->PexaDBObject::Unlock();
                throw;
            }
            StoreCanvas(thumb, database, true);
        });
    } catch (...) {
        outfit = before;
        throw;
    }
}

void CTrn2Database::SavePortrait(PortraitRecord& portrait, PexaDataBase* database, PexaCanvasElement* element)
{
    if (!database || !element || !element->GetCanvas()) {
        UpdatePortrait(portrait);
        return;
    }
    // As for an outfit: the row is committed after its five pictures.
    const PortraitRecord before = portrait;
    try {
        RunInTransaction([&] {
            UpdatePortrait(portrait);
            StorePortraitPictures(portrait, database, element->GetCanvas());
        });
    } catch (...) {
        portrait = before;
        throw;
    }
}

void CTrn2Database::StorePortraitPictures(const PortraitRecord& portrait, PexaDataBase* database, PexaCanvas* source)
{
    const std::pair<double, std::string> scales[] = {
        {0.14, portrait.RefThumb},
        {0.5, portrait.RefImageSS + "50"},
        {0.75, portrait.RefImageSS + "75"},
        {0.85, portrait.RefImage},
        {1.0, portrait.RefImageSS + "100"},
    };
    for (const auto& [scale, name] : scales) {
        PexaCanvas* canvas = GetCanvas(name, database);
        try {
            canvas->SetModified();
            canvas->SetSize(source->GetWidth(), source->GetHeight(), source);
            if (scale != 1.0)
                Reduce(canvas, int32_t(CTrn2DolEngine::kModelWidth * scale), int32_t(CTrn2DolEngine::kModelHeight * scale));
        } catch (...) {
            canvas->PexaDBObject::Unlock();
            throw;
        }
        StoreCanvas(canvas, database, true);
    }
}

void CTrn2Database::DeleteUser(UserRecord& user, PexaDataBase* database)
{
    std::vector<PortraitRecord> portraits;
    std::vector<OutfitRecord> outfits;
    {
        LxDBCursor c(this, "SELECT * FROM T_Portraits WHERE IDUser = ?", 1, {VdbValue(user.IDUser)});
        c.First();
        for (uint32_t i = 0; i < c.RecordCount(); ++i, c.Next())
            GetPortraitFields(c, portraits.emplace_back());
    }
    {
        LxDBCursor c(this, "SELECT * FROM T_Outfits WHERE IDUser = ? AND IDOutfit <> ?", 1,
                     {VdbValue(user.IDUser), VdbValue(user.WornOutfit.IDOutfit)});
        c.First();
        for (uint32_t i = 0; i < c.RecordCount(); ++i, c.Next())
            GetOutfitFields(c, outfits.emplace_back());
    }
    DeleteUserData(user);
    if (!database)
        return;
    DeleteCanvas(database, user.RefImage);
    for (const PortraitRecord& p : portraits)
        for (const std::string& name : {p.RefImage, p.RefImageSS + "50", p.RefImageSS + "75", p.RefImageSS + "100", p.RefThumb})
            DeleteCanvas(database, name);
    for (const OutfitRecord& o : outfits)
        DeleteCanvas(database, o.RefThumb);
}

void CTrn2Database::DeleteOutfit(OutfitRecord& outfit, PexaDataBase* database)
{
    DeleteOutfitRow(outfit);
    DeleteCanvas(database, outfit.RefThumb);
}

void CTrn2Database::DeletePortrait(PortraitRecord& portrait, PexaDataBase* database)
{
    DeletePortraitRow(portrait);
    for (const std::string& name : {portrait.RefImage, portrait.RefImageSS + "50", portrait.RefImageSS + "75",
                                    portrait.RefImageSS + "100", portrait.RefThumb})
        DeleteCanvas(database, name);
}
