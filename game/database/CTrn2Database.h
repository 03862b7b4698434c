// The game database as the screens use it: saving operations over the game database object,
// and the store of the pictures that belong to user data. A row holds a picture's name; the
// picture is a canvas of that name in a resource database that the caller passes. Every
// picture store is committed to the picture file (on the disk) before a row that names it is
// committed, so that a crash never leaves a row whose picture is missing; a failed commit
// throws and writes no row.
#pragma once

#include "game/database/CTrn2VdkDbase.h"

#include <string>
#include <vector>

class CTrn2DolEngine;
class LxPXTDatabase;
class PexaCanvas;
class PexaCanvasElement;
class PexaDataBase;

class CTrn2Database : public CTrn2VdkDbase {
public:
    // The saved picture sizes.
    static constexpr int32_t kModelWidth = 155, kModelHeight = 253;
    static constexpr int32_t kOutfitThumbWidth = 115, kOutfitThumbHeight = 187;
    // The longest face picture name taken from the face database.
    static constexpr size_t kMaxFaceNameLength = 64;

    CTrn2Database() = default;
    CTrn2Database(const std::string& fileName, LxLocationId location) : CTrn2VdkDbase(fileName, location) {}
    ~CTrn2Database() override;

    void SaveSession(SessionRecord& session) { UpdateSession(session); }
    void SaveUser(UserRecord& user) { UpdateUserAndReload(user); }
    // Stores the user's row without reading the current user again; the second argument is unused.
    void SaveUserRow(UserRecord& user, int32_t /*unused*/ = 0) { UpdateUser(user); }
    void SaveCollections(std::vector<ItemRecord>& items) { UpdateCollections(items); }
    void SaveStarCollages(std::vector<StarCollageRecord>& collages) { UpdateStarCollages(collages); }
    void SaveDolRef(DolRefRecord& ref) { UpdateDolRef(ref); }
    void SaveDownload(DownloadRecord& download) { UpdateDownload(download); }

    // Saves with pictures; without a database (or engine, or element) the pictures are skipped.
    // The current user's look (withLook), worn outfit row (withOutfit) and, with a database,
    // the model picture (reduced) and its e-mail copy on white (full size): the pictures first,
    // then the worn outfit row and the user row in one transaction. A failure throws and leaves
    // both rows as they were.
    void SaveUserModel(CTrn2DolEngine* engine, PexaDataBase* database, bool withLook, bool withOutfit);
    void SaveOutfit(OutfitRecord& outfit, PexaDataBase* database, CTrn2DolEngine* engine);
    // A new portrait row, and its five pictures copied from the element's canvas at five scales.
    void SavePortrait(PortraitRecord& portrait, PexaDataBase* database, PexaCanvasElement* element);
    // The user's rows and, with a database, the model picture, portraits and outfit thumbnails.
    void DeleteUser(UserRecord& user, PexaDataBase* database);
    void DeleteOutfit(OutfitRecord& outfit, PexaDataBase* database);
    void DeletePortrait(PortraitRecord& portrait, PexaDataBase* database);

    // The canvas of that name, made when missing; it comes back locked (the caller unlocks it),
    // and saved once.
    static PexaCanvas* GetCanvas(const std::string& name, PexaDataBase* database);
    // Removes the canvas of that name, unless another holder keeps it locked.
    static void DeleteCanvas(PexaDataBase* database, const std::string& name);
    // Reads a PNG file into the canvas of that name, stored with compression level 9. A file
    // that cannot be read as a PNG stores nothing.
    static void ImportPngCanvas(PexaDataBase* database, const std::string& name, const std::string& path);
    // Reads a PNG file into the canvas of that name, optionally deleting the file and making
    // the white runs at both ends of every row transparent. Nothing happens for an empty name,
    // no database or a file that cannot be opened; a file that opens but is not a readable PNG
    // is not stored (and still deleted when asked). Returns whether a picture was stored; a
    // stored picture is committed (StoreCanvas) before its file is deleted, and a failed
    // commit throws, keeping the file. Without commit the picture is only written to the
    // store, for a caller that commits it before any row names it (a staged set, kept whole).
    static bool LoadPngCanvas(const std::string& name, const std::string& path, PexaDataBase* database, bool deleteFile,
                              bool whiteTransparent, bool commit = true);
    // The same from a PNG file the caller has open (a POSIX descriptor it keeps), read from the
    // file's start: nothing is opened by name. False for a descriptor of -1.
    static bool LoadPngCanvas(const std::string& name, int fd, PexaDataBase* database, bool whiteTransparent,
                              bool commit = true);
    // Imports the seven pictures of a face into entry 0 of the list; the thumbnail gets
    // transparent white borders. The face is marked imported only when all seven were read
    // and stored. False when it was imported already, or when a picture name is refused: a
    // name must be plain (letters, digits, "_", "-", at most kMaxFaceNameLength) and must not
    // be the name of one of the game's own pictures (models, outfit thumbnails, portraits).
    bool ImportFace(FaceRecord& face, LxPXTDatabase& list);
    static bool IsAcceptableFaceName(const std::string& name);

    // Marks the canvas modified, saves it and gives back one lock (with unload, the canvas
    // leaves the cache), then commits the picture file (PexaDataBase::Commit): on return the
    // picture is on the disk, ready to be named by a row. A failed commit throws.
    static void StoreCanvas(PexaCanvas* canvas, PexaDataBase* database, bool unload);
    // Resamples the canvas to width x height in place (cubic filter, support 2).
    static void Reduce(PexaCanvas* canvas, int32_t width, int32_t height);

private:
    static void StorePortraitPictures(const PortraitRecord& portrait, PexaDataBase* database, PexaCanvas* source);
};
