// The import of a face into the shared pictures: the seven pictures the face database names for
// it (three views at two sizes and a thumbnail, files in Data\UserFaces), read within the
// dressed model's size (from the PNG header, before decoding), staged, and kept only when all
// seven are whole; only then is the face marked imported. A face takes only names no other
// picture holds, or the pictures of an earlier face import (a name an imported face row names).
#pragma once

class CTrn2Database;
class LxPXTDatabase;
struct FaceRecord;

class CFaceImport {
public:
    // The largest face picture taken: a layer picture of the dressed model.
    static constexpr unsigned kMaxWidth = 240, kMaxHeight = 390;

    // False when the face was imported already or a name is refused (not a plain name, the
    // form of a child's pictures, or held by a picture that no face import stored); true when
    // the import ran (the face is marked imported only when all seven pictures were kept).
    static bool Import(CTrn2Database& game, FaceRecord& face, LxPXTDatabase& list);
};
