#include "game/sewing/CStagedPictures.h"

#include "LxToolsII/Sources/LxFileTypePng.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Os/MSWindows/Stream/PexaWinFileStream.h"
#include "engine/Stream/Database/PexaDBObject.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/Stream/Formatted/PexaFormattedStream.h"
#include "game/database/CTrn2Database.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <unistd.h>

namespace {

constexpr char kStagingMark = '~';

uint32_t BigEndian(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The size a PNG file's first bytes give; false when they are not a PNG's.
bool HeaderSize(const unsigned char (&head)[24], uint32_t& width, uint32_t& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    width = BigEndian(head + 16);
    height = BigEndian(head + 20);
    return true;
}

// Why a picture of that size is refused (empty when it fits).
std::string TooLarge(uint32_t width, uint32_t height, CStagedPictures::Bound bound)
{
    if (width == 0 || height == 0)
        return "is an empty picture (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    if (width > bound.width || height > bound.height)
        return "is larger than " + std::to_string(bound.width) + " x " + std::to_string(bound.height);
    return std::string();
}

// Why the PNG file open at fd is refused before it is decoded (empty when it may be read): it
// is larger than any picture of the bound needs, or a chunk of it is said to be longer than
// the rest of the file. Either would have it read to its end first.
std::string NotBounded(int fd, CStagedPictures::Bound bound)
{
    uint64_t bytes = 0, declared = 0, left = 0;
    switch (LxFileTypePng::FitsIn(fd, bound.width, bound.height, bytes, declared, left)) {
    case LxFileTypePng::Fit::kTooLarge:
        return "is too large: " + std::to_string(bytes) + " bytes";
    case LxFileTypePng::Fit::kChunkTooLong:
        return "is cut short: a part of it is said to be " + std::to_string(declared) + " bytes long, but only " +
               std::to_string(left) + " bytes follow";
    case LxFileTypePng::Fit::kFits:
        break;
    }
    return std::string();
}

}  // namespace

CStagedPictures::CStagedPictures(PexaDataBase* store, std::vector<std::string> names)
    : fStore(store), fNames(std::move(names)), fStaged(fNames.size(), false)
{
}

CStagedPictures::~CStagedPictures()
{
    try {
        Drop();
    } catch (const PexaError&) {
        // A store that cannot be written now keeps staging names only: the next run takes them out.
    }
}

CStagedPictures::CStagedPictures(CStagedPictures&& other) noexcept
    : fStore(other.fStore), fNames(std::move(other.fNames)), fStaged(std::move(other.fStaged)), fKept(other.fKept)
{
    other.fStore = nullptr;
    other.fNames.clear();
    other.fStaged.clear();
}

CStagedPictures& CStagedPictures::operator=(CStagedPictures&& other) noexcept
{
    if (this != &other) {
        try {
            Drop();
        } catch (const PexaError&) {
        }
        fStore = other.fStore;
        fNames = std::move(other.fNames);
        fStaged = std::move(other.fStaged);
        fKept = other.fKept;
        other.fStore = nullptr;
        other.fNames.clear();
        other.fStaged.clear();
    }
    return *this;
}

std::string CStagedPictures::StagingName(const std::string& name)
{
    return kStagingMark + name;
}

bool CStagedPictures::PngSize(const std::string& path, uint32_t& width, uint32_t& height)
{
    unsigned char head[24] = {};
    try {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(path, 0, 0));
        file.Open(kPexaFileRead, false, false);
        const int32_t got = file.Read(head, int32_t(sizeof head));
        file.Close();
        if (got != int32_t(sizeof head))
            return false;
    } catch (const PexaError&) {
        return false;
    }
    return HeaderSize(head, width, height);
}

bool CStagedPictures::PngSize(int fd, uint32_t& width, uint32_t& height)
{
    unsigned char head[24] = {};
    size_t got = 0;
    while (fd >= 0 && got < sizeof head) {
        const ssize_t n = ::pread(fd, head + got, sizeof head - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got == sizeof head && HeaderSize(head, width, height);
}

void CStagedPictures::Commit(PexaDataBase* store)
{
    store->Commit();
}

bool CStagedPictures::Stage(size_t index, const std::string& path, Bound bound, bool deleteFile, bool whiteTransparent,
                            std::string& why)
{
    if (!fStore || index >= fNames.size() || fKept) {
        why = "cannot be stored";
        return false;
    }
    uint32_t width = 0, height = 0;
    if (!PngSize(path, width, height)) {
        PexaWinFileStream file;
        file.SetPath(PexaWinFilePath(path, 0, 0));
        why = file.Exists() ? "is not a PNG picture" : "is missing";
        return false;
    }
    if (const std::string large = TooLarge(width, height, bound); !large.empty()) {
        why = large;
        return false;
    }
    // Written to the store, not committed: no row names a staging name, and Keep commits the
    // whole set once. A run killed before that leaves the picture file as its last commit had it.
    return StageWith(index, why, [&] {
        return CTrn2Database::LoadPngCanvas(StagingName(fNames[index]), path, fStore, deleteFile, whiteTransparent,
                                            false);
    });
}

bool CStagedPictures::Stage(size_t index, int fd, Bound bound, bool whiteTransparent, std::string& why)
{
    if (!fStore || index >= fNames.size() || fKept) {
        why = "cannot be stored";
        return false;
    }
    uint32_t width = 0, height = 0;
    if (!PngSize(fd, width, height)) {
        why = fd >= 0 ? "is not a PNG picture" : "is missing";
        return false;
    }
    if (const std::string large = TooLarge(width, height, bound); !large.empty()) {
        why = large;
        return false;
    }
    if (const std::string unbounded = NotBounded(fd, bound); !unbounded.empty()) {
        why = unbounded;
        return false;
    }
    return StageWith(index, why, [&] {
        return CTrn2Database::LoadPngCanvas(StagingName(fNames[index]), fd, fStore, whiteTransparent, false);
    });
}

bool CStagedPictures::StageWith(size_t index, std::string& why, const std::function<bool()>& load)
{
    try {
        if (!load()) {
            why = "cannot be read";
            return false;
        }
    } catch (...) {
        fStaged[index] = true;  // whatever of it reached the store goes with the set
        throw;
    }
    fStaged[index] = true;
    return true;
}

bool CStagedPictures::IsWhole() const
{
    if (!fStore || fNames.empty())
        return false;
    for (bool staged : fStaged)
        if (!staged)
            return false;
    return true;
}

bool CStagedPictures::Keep(std::string& why)
{
    if (fKept)
        return true;
    if (!IsWhole()) {
        why = "not every picture arrived";
        return false;
    }
    // A name given twice is one picture, the last one staged under it.
    const std::set<std::string> names(fNames.begin(), fNames.end());
    for (const std::string& name : names)
        if (!fStore->ChunkExistsByName(kPexaCanvasClassID, StagingName(name))) {
            why = "the picture " + name + " was not staged";
            return false;
        }
    // An earlier picture of one of these names that a holder keeps locked (shown on the screen)
    // cannot go: the set stops before any earlier picture is deleted.
    PexaFormattedStream::ChunkClass* canvases = fStore->GetStream().FindClass(kPexaCanvasClassID);
    for (const std::string& name : names) {
        const PexaFormattedStream::Chunk* earlier =
            canvases ? fStore->GetStream().FindChunkByName(canvases, name) : nullptr;
        if (earlier && earlier->object && earlier->object->GetLockCount() > 0) {
            why = "the picture " + name + " is in use";
            return false;
        }
    }
    // Then the earlier pictures go. Nothing is committed between the deletions and the
    // renaming: the one commit at the end writes both.
    for (const std::string& name : names) {
        if (fStore->ChunkExistsByName(kPexaCanvasClassID, name))
            if (PexaDBObject* earlier = fStore->GetOrCreateByName(kPexaCanvasClassID, name)) {
                const int32_t id = earlier->GetChunk() ? earlier->GetChunk()->id : 0;
                earlier->Unlock();
                fStore->DeleteObject(kPexaCanvasClassID, id);
            }
        if (fStore->ChunkExistsByName(kPexaCanvasClassID, name)) {
            why = "the picture " + name + " is in use";
            return false;
        }
    }
    for (const std::string& name : names) {
        PexaDBObject* staged = fStore->GetOrCreateByName(kPexaCanvasClassID, StagingName(name));
        if (!staged)
            PEXA_THROW(kPexaErrCantOpen);
        staged->SetName(name);
        staged->Unlock();
    }
    Commit(fStore);
    fStore->PurgeUnlocked(0);
    fKept = true;
    return true;
}

void CStagedPictures::Drop()
{
    if (!fStore || fKept)
        return;
    std::set<std::string> staged;
    for (size_t i = 0; i < fNames.size(); ++i)
        if (fStaged[i]) {
            staged.insert(fNames[i]);
            fStaged[i] = false;
        }
    for (const std::string& name : staged)
        CTrn2Database::DeleteCanvas(fStore, StagingName(name));
    if (!staged.empty())
        Commit(fStore);
}

void CStagedPictures::DropLeftovers(PexaDataBase* store)
{
    if (!store)
        return;
    std::vector<int32_t> leftovers;
    if (PexaFormattedStream::ChunkClass* canvases = store->GetStream().FindClass(kPexaCanvasClassID))
        for (const auto& chunk : canvases->chunks)
            if (!chunk->name.empty() && chunk->name.front() == kStagingMark)
                leftovers.push_back(chunk->id);
    // Taken out unread: a picture whose staging stopped part-way need not read whole.
    for (const int32_t id : leftovers)
        store->DeleteObject(kPexaCanvasClassID, id);
    if (!leftovers.empty())
        Commit(store);
}
