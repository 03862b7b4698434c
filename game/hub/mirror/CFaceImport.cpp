/*
 * Brings one face's seven pictures into the first database of the shared list, all or none. Names
 * are checked first, against the accepted form and against pictures already stored; then each file
 * is staged, and a single Keep commits the set. The face row is updated last, so a row marked
 * imported stands for a complete set.
 */
#include "game/hub/mirror/CFaceImport.h"

#include "LxToolsII/Sources/LxLocations.h"
#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "game/database/CTrn2Database.h"
#include "game/sewing/CStagedPictures.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::string> FaceNames(const FaceRecord& face)
{
    return {face.Export6Front, face.Export6Left, face.Export6Right, face.Export9Front,
            face.Export9Left,  face.Export9Right, face.ExportThumbail};
}

// Whether an earlier face import stored a picture of that name: a face row marked imported
// names it (an import marks its row only once all its pictures are kept).
bool ImportedFaceNames(CTrn2Database& game, const std::string& name)
{
    std::vector<FaceRecord> faces;
    // The rows are read again on each call; the caller asks only when a picture of that name
    // exists.
    try {
        game.GetFaces(faces);
    } catch (...) {
        return false;  // no face database to tell: the name is not shown to be a face's
    }
    for (const FaceRecord& other : faces) {
        if (!other.Imported)
            continue;
        for (const std::string& n : FaceNames(other))
            if (n == name)
                return true;
    }
    return false;
}

}  // namespace

bool CFaceImport::Import(CTrn2Database& game, FaceRecord& face, LxPXTDatabase& list)
{
    if (face.Imported)
        return false;
    const std::vector<std::string> names = FaceNames(face);
    for (const std::string& name : names)
        if (!CTrn2Database::IsAcceptableFaceName(name))
            return false;
    PexaDataBase* database = list.GetDatabase(0);
    // Without a database there is nothing to collide with, so this check is skipped.
    if (database)
        for (const std::string& name : names)
            if (database->ChunkExistsByName(kPexaCanvasClassID, name) && !ImportedFaceNames(game, name)) {
                std::fprintf(stderr, "face %d not imported: the game has a picture called %s\n", face.IDFace,
                             name.c_str());
                return false;
            }
    CStagedPictures staged(database, names);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = LxLocationTable::MakePath("Data\\UserFaces\\" + names[i] + ".png", kLxSearchPath);
        std::string why;
        if (!staged.Stage(i, path, CStagedPictures::Bound{kMaxWidth, kMaxHeight}, false, i + 1 == names.size(), why)) {
            std::fprintf(stderr, "face %d not imported: the picture %s.png %s\n", face.IDFace, names[i].c_str(),
                         why.c_str());
            // The result says that the import ran, not that it succeeded. Imported stays false, so
            // a later call tries again.
            return true;
        }
    }
    std::string why;
    if (!staged.Keep(why)) {
        std::fprintf(stderr, "face %d not imported: %s\n", face.IDFace, why.c_str());
        return true;
    }
    // The mark must follow Keep: ImportedFaceNames relies on it to tell which stored pictures a
    // face may replace.
    face.Imported = true;
    game.UpdateFace(face);
    return true;
}
