// A resource database file: any number of independently sized chunks, each named by a class id
// and a chunk id (and optionally a text name), found through a directory stored at the end of
// the file. All reads and writes of the stream act on the current chunk.
//
// File layout (big-endian): "0PF3" (older "0PF2" and "0PFS" are read and upgraded), the u32
// offset of the directory, then the chunk blocks with free space between them. The directory
// lists every class with its chunks (id, offset, size, name, compression level), itself as
// class '0HDR' chunk '0HID', and the free blocks below the last block.
//
// Crash safety: the file on disk always holds the last directory written and everything it
// refers to. Between two directory writes nothing is written over a block that this directory
// lists: a chunk that changes gets a new place, freed space is only reused after the next
// directory write, and the header is rewritten last, after the new directory reached the file.
// A commit brings the chunk data and the new directory to lasting storage (the underlying
// stream's Sync) before the header is written, then the header too; so a crash or power cut at
// any moment leaves the old directory or the new one, each whole with its chunks.
//
// A write that fails leaves nothing that a later directory could name half written: a chunk
// moved to a new place stays at its old one when the copy fails, a compressed chunk keeps its
// data in memory until its stored form is written, and an object whose save failed has its chunk
// taken back to what the disk's directory names (RevertChunk). A commit that failed once its
// header was handed to the file may have reached the disk or not: until a later commit, neither
// directory nor anything it names is written over.
#pragma once

#include "engine/Stream/PexaBufferedStream.h"
#include "engine/Stream/PexaChunkMemoryStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class PexaDBObject;
class PexaDataBase;

// A 4-character class id: first character in the most significant byte.
constexpr uint32_t PexaFourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

class PexaFormattedStream : public PexaBufferedStream {
public:
    struct ChunkClass;

    struct Chunk {
        uint32_t offset = 0;  // 0 while the chunk has no data in the file
        uint32_t size = 0;    // bytes in the file (the stored form of a compressed chunk)
        int32_t id = 0;
        std::string name;     // at most 255 bytes; empty when unnamed
        uint16_t level = 0;   // compression level; 0 = stored raw
        PexaDBObject* object = nullptr;                 // loaded database object, if any
        std::unique_ptr<PexaChunkMemoryStream> memory;  // whole data of a loaded compressed chunk
        int32_t pushCount = 0;                          // entries of the push stack naming it
        ChunkClass* owner = nullptr;
        // Where the directory on disk has the chunk's data (size 0: it names none for it).
        uint32_t committedOffset = 0;
        uint32_t committedSize = 0;
        uint16_t committedLevel = 0;
    };

    struct ChunkClass {
        uint32_t classId = 0;
        std::vector<std::unique_ptr<Chunk>> chunks;  // in order of reading or adding
        std::unordered_map<int32_t, Chunk*> byId;
        std::unordered_map<std::string, Chunk*> byName;
    };

    struct Span {
        uint32_t offset;
        uint32_t size;
        bool operator==(const Span&) const = default;
    };

    static constexpr uint32_t kDirectoryClass = PexaFourCC("0HDR");
    static constexpr int32_t kDirectoryId = int32_t(PexaFourCC("0HID"));
    static constexpr int32_t kCopyPiece = 2048;
    static constexpr int32_t kMovePiece = 16384;

    // Reads the header and directory of `underlying` (not owned), or writes a new header when
    // it is empty. A file that is not a formatted stream, or whose directory is damaged, throws
    // PexaError code 26.
    explicit PexaFormattedStream(PexaStream* underlying);
    // Writes back the current chunk and, when anything changed, defragments and writes the
    // directory. A failure cannot be thrown from here: it is reported on standard error and the
    // file keeps its last committed directory. Callers that must know commit first.
    ~PexaFormattedStream() override;

    // Chunk selection and management.
    virtual void CreateChunk(uint32_t classId, const std::string& name, int32_t* id);
    virtual void SelectChunk(uint32_t classId, int32_t id);
    virtual void CloseCurrent();
    virtual void DeleteChunk(uint32_t classId, int32_t id);
    virtual void CopyChunk(uint32_t sourceClass, int32_t sourceId, uint32_t targetClass, int32_t targetId);
    virtual void ImportChunk(PexaStream* source, int32_t length, uint32_t classId, int32_t id);
    virtual void ExportChunk(uint32_t classId, int32_t id, PexaStream* target);
    virtual void SetCompression(uint32_t classId, int32_t id, uint16_t level);
    virtual void PushChunk();
    virtual void PopChunk();
    virtual ChunkClass* FindClass(uint32_t classId);
    virtual Chunk* FindChunkByName(ChunkClass* chunkClass, const std::string& name);
    virtual Chunk* FindChunkById(ChunkClass* chunkClass, int32_t id);
    virtual int32_t FindFreeIdFrom(uint32_t classId, int32_t start);
    virtual int32_t NewChunkId(uint32_t classId);
    // Writes back the current chunk, then the directory and the header, each on lasting storage
    // before the next is written; throws when any of it fails, and the file keeps the directory
    // it held. Nothing is written when the file holds this directory already.
    virtual void Commit();
    // The same as Commit.
    virtual void Save();
    virtual void RebuildBlockIndex();
    // Moves chunks into free space nearer the start of the file, within the time budget.
    virtual void Defragment();

    Chunk* FindChunk(uint32_t classId, int32_t id);
    // Takes back what was written to the chunk since the directory on disk was written: it is
    // again what that directory names (its place, size and compression level, whose bytes are
    // never written over between two directories), or empty when that directory does not name
    // it. Unwritten bytes of the chunk in the stream's buffer and its loaded data are dropped. A
    // writer whose write failed part-way calls it, so that no later directory names a chunk
    // that was left half written.
    void RevertChunk(Chunk* chunk);
    // Gives a chunk a new name (cut to 255 bytes) and updates its class's name index.
    void RenameChunk(Chunk* chunk, const std::string& name);

    // Stream operations on the current chunk; without one they throw code 28.
    int32_t RawRead(void* buffer, int32_t length) override;
    int32_t RawWrite(const void* buffer, int32_t length) override;
    int32_t RawSeek(int32_t offset, int32_t mode) override;
    int32_t RawGetPosition() override;
    int32_t RawGetSize() override;
    void RawSetSize(int32_t size) override;
    PexaDataBase* GetDataBase() override { return fDataBase; }

    void SetDataBase(PexaDataBase* dataBase) { fDataBase = dataBase; }
    PexaStream* GetUnderlying() const { return fUnderlying; }
    uint16_t GetVersion() const { return fVersion; }
    bool IsDirectoryModified() const { return fDirectoryModified; }
    void SetDirectoryModified() { fDirectoryModified = true; }
    int32_t GetDefragmentBudget() const { return fDefragmentBudget; }
    Chunk* GetCurrentChunk() const { return fCurrent; }
    const std::vector<std::unique_ptr<ChunkClass>>& GetClasses() const { return fClasses; }
    const std::vector<Chunk*>& GetBlockIndex() const { return fBlocks; }
    const std::vector<Span>& GetFreeList() const { return fFree; }
    // Where the header points: the directory the file on disk holds.
    uint32_t GetCommittedDirectoryOffset() const { return fCommittedDirOffset; }

protected:
    virtual void OpenHeader();
    virtual void WriteHeader();
    virtual std::vector<uint8_t> WriteDirectory(uint32_t directoryOffset, uint32_t dataEnd);
    virtual void ReadDirectory(uint32_t directoryOffset);
    virtual void ClearDirectory();
    virtual void RemoveClass(ChunkClass* chunkClass);
    virtual void ShrinkChunk(Chunk* chunk, uint32_t size);
    virtual void MoveChunkToEnd(Chunk* chunk, uint32_t newSize);
    // Lists the gaps between the blocks below the last block as the free space.
    virtual void RebuildFreeList();
    virtual void MoveChunkIntoFreeBlock(Chunk* chunk, uint32_t offset, uint32_t newSize);
    virtual void CloseChunk();
    virtual void LoadChunk();
    virtual ChunkClass* AddClass(uint32_t classId);
    virtual Chunk* AddChunk(ChunkClass* chunkClass, int32_t id, const std::string& name);
    virtual int32_t FindBlock(const Chunk* chunk) const;
    virtual bool FindLargestFreeBlock(uint32_t size, uint32_t* offset) const;
    virtual bool FindFreeBlockBefore(uint32_t below, uint32_t size, uint32_t* offset) const;
    virtual const Span* FindFreeBlockAt(uint32_t offset) const;
    virtual void MoveBytes(uint32_t from, uint32_t to, uint32_t length);

private:
    struct PushEntry {
        Chunk* chunk;
        int32_t position;
        PexaDBObject* tag;
    };

    Chunk* RequireCurrent() const;
    void ResizeChunk(Chunk* chunk, uint32_t size);
    void SortBlocks();
    uint32_t LastBlockEnd(const Chunk* exclude = nullptr) const;
    const Chunk* LastBlock() const;
    bool IsPinned(uint32_t offset, uint32_t length) const;
    bool UsableStart(const Span& gap, uint32_t size, uint32_t* start) const;
    bool IsSpaceFree(uint32_t offset, uint32_t length, const Chunk* exclude) const;
    void UpdateFileSize(const Chunk* chunk);
    void Relocate(Chunk* chunk);
    void CommitDirectory(uint32_t directoryOffset, const std::vector<uint8_t>& directory);
    void SetCommitted(uint32_t directoryOffset, uint32_t directoryExtent, const std::vector<uint8_t>& directory);
    void WriteRaw(Chunk* chunk, const uint8_t* data, uint32_t length);
    // Gives the chunk the place, size and level the directory on disk names for it (none: empty).
    void PlaceAsCommitted(Chunk* chunk);
    // Keeps the new directory at dirOffset and every block of this index from being written
    // over, beside what the disk's directory names: a header that may have reached the disk
    // points at either.
    void PinUncertainCommit(uint32_t dirOffset, uint32_t dirExtent);
    // Puts a chunk whose move failed back at its old place and size.
    void PutBack(Chunk* chunk, uint32_t offset, uint32_t size);
    void UnderSeek(uint32_t position);
    void UnderRead(void* buffer, uint32_t length);
    void UnderWrite(const void* buffer, uint32_t length);
    void UnderFlush();
    void UnderSync();
    uint32_t UnderSize();
    void UnderSetSize(uint32_t size);
    static void RemoveFromIndex(std::unordered_map<std::string, Chunk*>& index, ChunkClass* chunkClass,
                                Chunk* chunk);

    PexaStream* fUnderlying;
    PexaDataBase* fDataBase = nullptr;
    uint16_t fVersion = 3;
    bool fDirectoryModified = false;
    int32_t fDefragmentBudget = 4;

    std::vector<std::unique_ptr<ChunkClass>> fClasses;
    std::vector<Chunk*> fBlocks;  // sorted by offset, chunks without data first
    std::vector<Span> fFree;      // the gaps between blocks below the last block
    std::vector<PushEntry> fPushStack;
    Chunk* fCurrent = nullptr;
    uint32_t fPosition = 0;       // position within the current raw chunk

    // What the file on disk holds: the header, the directory the header points at and the
    // blocks that directory lists. None of it is written over before the next directory.
    std::vector<Span> fCommitted;  // sorted, not overlapping
    uint32_t fCommittedEnd = 8;
    uint32_t fCommittedDirOffset = 0;
    std::vector<uint8_t> fCommittedDir;
    std::vector<uint8_t> fLoadBuffer;  // stored bytes of the chunk being loaded
    bool fDiskIsCurrentVersion = true;
};
