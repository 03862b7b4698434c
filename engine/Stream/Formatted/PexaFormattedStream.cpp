/*
 * Keeps many chunks, found by class id and chunk id or name, inside one underlying stream whose
 * 8-byte header points at a directory. Chunks of level 0 are read and written in place; others are
 * worked on unpacked in memory and packed when closed. Byte ranges the last committed directory
 * names stay pinned in fCommitted, and chunk data and new directories are placed outside them, so
 * a failed write leaves the earlier state readable. Placement relies on fBlocks being sorted by
 * offset and on fFree being derived from it after each move.
 */
#include "engine/Stream/Formatted/PexaFormattedStream.h"

#include "engine/Compression/PexaCompress.h"
#include "engine/Core/PexaError.h"
#include "engine/Stream/Database/PexaDBObject.h"
#include "platform/win32/Kernel32Time.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Version 1 directory entries have neither name nor level, version 2 adds the name and version 3
// the level. All three can be read; a commit writes version 3.
constexpr uint32_t kMagic3 = PexaFourCC("0PF3");
constexpr uint32_t kMagic2 = PexaFourCC("0PF2");
constexpr uint32_t kMagic1 = PexaFourCC("0PFS");
constexpr uint32_t kHeaderSize = 8;
// Positions and sizes reach the underlying stream as int32_t, so no block or directory may end
// beyond this.
constexpr uint32_t kMaxSize = uint32_t(std::numeric_limits<int32_t>::max());
// Deflate never shrinks data by more than about 1032 to 1.
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t GetBE32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutBE16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    // The length is stored in one byte, so a name of 300 characters is written as its first 255.
    size_t n = std::min<size_t>(name.size(), 255);
    out.push_back(uint8_t(n));
    out.insert(out.end(), name.begin(), name.begin() + n);
}

std::string CutName(const std::string& name)
{
    // Names are cut as they enter the index, so that lookups in memory agree with what a later
    // reader finds in the directory.
    return name.size() > 255 ? name.substr(0, 255) : name;
}

// Reads the directory's bytes; any read past them means a damaged file.
class DirectoryReader {
public:
    DirectoryReader(const std::vector<uint8_t>& bytes) : fBytes(bytes) {}
    uint32_t U32()
    {
        Need(4);
        uint32_t v = GetBE32(fBytes.data() + fAt);
        fAt += 4;
        return v;
    }
    uint16_t U16()
    {
        Need(2);
        uint16_t v = uint16_t((fBytes[fAt] << 8) | fBytes[fAt + 1]);
        fAt += 2;
        return v;
    }
    std::string Name()
    {
        Need(1);
        size_t n = fBytes[fAt++];
        Need(n);
        std::string s(reinterpret_cast<const char*>(fBytes.data() + fAt), n);
        fAt += n;
        return s;
    }
    size_t Remaining() const { return fBytes.size() - fAt; }
    size_t Consumed() const { return fAt; }

private:
    // Called before each read, so fAt never passes the end and Remaining cannot wrap below zero.
    void Need(size_t n)
    {
        if (Remaining() < n)
            PEXA_THROW(kPexaErrBadFormattedStream);
    }
    const std::vector<uint8_t>& fBytes;
    size_t fAt = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction, header and directory

PexaFormattedStream::PexaFormattedStream(PexaStream* underlying) : fUnderlying(underlying)
{
    if (!fUnderlying)
        PEXA_THROW(kPexaErrNullPointer);
    OpenHeader();
}

PexaFormattedStream::~PexaFormattedStream()
{
    try {
        CloseCurrent();
        if (fDirectoryModified) {
            fCurrent = nullptr;
            // Runs before the final WriteHeader, so the directory written last names the places
            // the chunks were moved to.
            Defragment();
            WriteHeader();
        }
    } catch (const PexaError& e) {
        // The file keeps the last directory that reached it.
        std::fprintf(stderr, "PexaFormattedStream: the directory could not be written: %s (code %d, OS error %d)\n",
                     e.message.empty() ? e.Text() : e.message.c_str(), e.code, e.osError);
    }
    // Objects can outlive the stream, so their pointers to chunks are cleared before the chunks
    // are freed.
    for (auto& cls : fClasses)
        for (auto& chunk : cls->chunks)
            if (chunk->object)
                chunk->object->ForgetChunk();
}

void PexaFormattedStream::OpenHeader()
{
    uint32_t size = UnderSize();
    // The header is pinned from the start, which keeps blocks from being placed over its first 8
    // bytes.
    fCommitted = {Span{0, kHeaderSize}};
    fCommittedEnd = kHeaderSize;
    fCommittedDirOffset = 0;
    fCommittedDir.clear();
    if (size == 0) {
        // A directory offset of 0 means that none has been saved yet; ReadDirectory accepts it as
        // an empty file. The modified flag makes the destructor write a real directory even if no
        // chunk is added.
        uint8_t header[kHeaderSize] = {'0', 'P', 'F', '3', 0, 0, 0, 0};
        UnderSeek(0);
        UnderWrite(header, kHeaderSize);
        fVersion = 3;
        fDiskIsCurrentVersion = true;
        fDirectoryModified = true;
        return;
    }
    if (size < kHeaderSize)
        PEXA_THROW(kPexaErrBadFormattedStream);
    uint8_t header[kHeaderSize];
    UnderSeek(0);
    UnderRead(header, kHeaderSize);
    uint32_t magic = GetBE32(header);
    if (magic == kMagic1)
        fVersion = 1;
    else if (magic == kMagic2)
        fVersion = 2;
    else if (magic == kMagic3)
        fVersion = 3;
    else
        PEXA_THROW(kPexaErrBadFormattedStream);
    fDiskIsCurrentVersion = fVersion == 3;
    ReadDirectory(GetBE32(header + 4));
}

void PexaFormattedStream::ClearDirectory()
{
    // Loaded objects hold raw pointers into the chunks about to be freed, so they are unlinked
    // first.
    for (auto& cls : fClasses)
        for (auto& chunk : cls->chunks)
            if (chunk->object)
                chunk->object->ForgetChunk();
    fClasses.clear();
    fBlocks.clear();
    fFree.clear();
    fPushStack.clear();
    fCurrent = nullptr;
    fPosition = 0;
}

void PexaFormattedStream::ReadDirectory(uint32_t directoryOffset)
{
    ClearDirectory();
    uint32_t fileSize = UnderSize();
    if (directoryOffset == 0) {
        // Never saved: the file holds no chunk yet.
        SetCommitted(0, 0, {});
        fDirectoryModified = false;
        return;
    }
    if (directoryOffset < kHeaderSize || directoryOffset >= fileSize)
        PEXA_THROW(kPexaErrBadFormattedStream);

    // The header gives the directory's start but not its length, so everything up to the end of
    // the file is read and the parser finds where the directory stops.
    std::vector<uint8_t> bytes(fileSize - directoryOffset);
    UnderSeek(directoryOffset);
    UnderRead(bytes.data(), uint32_t(bytes.size()));
    DirectoryReader in(bytes);

    // The smallest entry has id, offset and size, 12 bytes; version 2 adds the length byte of an
    // empty name, 13, and version 3 a 2-byte level, 15.
    const size_t entryMin = fVersion >= 3 ? 15 : fVersion == 2 ? 13 : 12;
    std::vector<Span> used;  // every listed block, to check that none overlaps another
    Span listedDir{0, 0};
    uint32_t classCount = in.U32();
    // A class needs at least 8 bytes, its id and its count, so 80 remaining bytes allow at most 10
    // classes. A damaged count is refused before the loop creates anything for it.
    if (classCount > in.Remaining() / 8)
        PEXA_THROW(kPexaErrBadFormattedStream);
    for (uint32_t c = 0; c < classCount; ++c) {
        uint32_t classId = in.U32();
        uint32_t count = in.U32();
        if (count > in.Remaining() / entryMin)
            PEXA_THROW(kPexaErrBadFormattedStream);
        ChunkClass* cls = AddClass(classId);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = int32_t(in.U32());
            uint32_t offset = in.U32();
            uint32_t size = in.U32();
            std::string name = fVersion >= 2 ? in.Name() : std::string();
            uint16_t level = fVersion >= 3 ? in.U16() : 0;
            // Empty chunks own no bytes and get offset 0, which keeps them at the front of the
            // sorted blocks. The end is computed in 64 bits so that a huge size cannot wrap and
            // pass the test.
            if (size == 0)
                offset = 0;
            else if (offset < kHeaderSize || uint64_t(offset) + size > fileSize)
                PEXA_THROW(kPexaErrBadFormattedStream);
            // The directory lists itself as a chunk. It is only remembered here, since
            // WriteDirectory makes a new entry for it each time.
            if (classId == kDirectoryClass && id == kDirectoryId) {
                listedDir = Span{offset, size};
                continue;
            }
            if (size)
                used.push_back(Span{offset, size});
            Chunk* chunk = AddChunk(cls, id, name);
            chunk->offset = offset;
            chunk->size = size;
            chunk->level = level;
        }
    }
    uint32_t freeCount = in.U32();
    if (freeCount > in.Remaining() / 8)
        PEXA_THROW(kPexaErrBadFormattedStream);
    // The stored free list is checked but not kept; RebuildFreeList derives the gaps from the
    // chunks themselves.
    for (uint32_t i = 0; i < freeCount; ++i) {
        uint32_t offset = in.U32();
        uint32_t size = in.U32();
        if (size && (offset < kHeaderSize || uint64_t(offset) + size > fileSize))
            PEXA_THROW(kPexaErrBadFormattedStream);
    }
    uint32_t consumed = uint32_t(in.Consumed());
    // The directory's own class goes once it has lost its one chunk.
    for (size_t i = fClasses.size(); i-- > 0;)
        if (fClasses[i]->classId == kDirectoryClass && fClasses[i]->chunks.empty())
            fClasses.erase(fClasses.begin() + long(i));

    // No block may overlap another or the directory itself.
    std::vector<Span> all = used;
    all.push_back(Span{directoryOffset, consumed});
    std::sort(all.begin(), all.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < all.size(); ++i)
        if (uint64_t(all[i - 1].offset) + all[i - 1].size > all[i].offset)
            PEXA_THROW(kPexaErrBadFormattedStream);

    // When the directory's own entry gives more bytes than were parsed, the larger extent is
    // pinned.
    uint32_t extent = consumed;
    if (listedDir.offset == directoryOffset && listedDir.size > extent)
        extent = listedDir.size;
    // Cut to the bytes really parsed, so that WriteHeader can compare a new directory with this
    // one byte for byte.
    bytes.resize(consumed);
    SortBlocks();
    SetCommitted(directoryOffset, extent, bytes);
    RebuildFreeList();
    // Cleared last because AddClass and AddChunk set it while the directory was being read.
    fDirectoryModified = false;
}

std::vector<uint8_t> PexaFormattedStream::WriteDirectory(uint32_t directoryOffset, uint32_t dataEnd)
{
    std::vector<uint8_t> out;
    size_t sizeField = 0;
    // Writes the directory's entry for itself. Its size is unknown until all is written, so four
    // zero bytes hold the place; filling them in later does not change the length.
    auto selfEntry = [&] {
        PutBE32(out, uint32_t(kDirectoryId));
        PutBE32(out, directoryOffset);
        sizeField = out.size();
        PutBE32(out, 0);
        PutName(out, std::string());
        PutBE16(out, 0);
    };
    bool haveDirClass = FindClass(kDirectoryClass) != nullptr;
    PutBE32(out, uint32_t(fClasses.size() + (haveDirClass ? 0 : 1)));
    for (auto& cls : fClasses) {
        bool dir = cls->classId == kDirectoryClass;
        PutBE32(out, cls->classId);
        PutBE32(out, uint32_t(cls->chunks.size() + (dir ? 1 : 0)));
        for (auto& chunk : cls->chunks) {
            PutBE32(out, uint32_t(chunk->id));
            PutBE32(out, chunk->offset);
            PutBE32(out, chunk->size);
            PutName(out, chunk->name);
            PutBE16(out, chunk->level);
        }
        if (dir)
            selfEntry();
    }
    if (!haveDirClass) {
        PutBE32(out, kDirectoryClass);
        PutBE32(out, 1);
        selfEntry();
    }
    // Every free block ends where a chunk starts, so the space between the data's end and a
    // directory placed further on never touches one: it is listed as a block of its own.
    std::vector<Span> gaps = fFree;
    if (directoryOffset > dataEnd)
        gaps.push_back(Span{dataEnd, directoryOffset - dataEnd});
    PutBE32(out, uint32_t(gaps.size()));
    for (const Span& g : gaps) {
        PutBE32(out, g.offset);
        PutBE32(out, g.size);
    }
    // The total includes the entry being patched. A chunk named abc, for instance, contributes 4 +
    // 4 + 4 + 1 + 3 + 2 = 18 bytes.
    uint32_t size = uint32_t(out.size());
    out[sizeField] = uint8_t(size >> 24);
    out[sizeField + 1] = uint8_t(size >> 16);
    out[sizeField + 2] = uint8_t(size >> 8);
    out[sizeField + 3] = uint8_t(size);
    return out;
}

void PexaFormattedStream::WriteHeader()
{
    // Closing can pack a chunk and give it a new place, so it must come before the end of the data
    // is measured.
    CloseCurrent();
    uint32_t dataEnd = LastBlockEnd();
    uint32_t offset = dataEnd;
    std::vector<uint8_t> dir = WriteDirectory(offset, dataEnd);
    bool same = fDiskIsCurrentVersion && offset == fCommittedDirOffset && dir == fCommittedDir;
    if (same) {
        // The file already holds exactly this directory.
        fDirectoryModified = false;
        return;
    }
    // If data ends at 100 and the committed directory occupies 100 to 160, the new one goes to 160
    // and the 60 bytes between are listed as free. It is built again because its own offset, and
    // perhaps that extra gap, are part of its bytes.
    if (IsPinned(offset, uint32_t(dir.size()))) {
        // Never write over the directory the header still points at.
        offset = std::max(dataEnd, fCommittedEnd);
        dir = WriteDirectory(offset, dataEnd);
    }
    CommitDirectory(offset, dir);
}

void PexaFormattedStream::CommitDirectory(uint32_t offset, const std::vector<uint8_t>& dir)
{
    uint64_t end = uint64_t(offset) + dir.size();
    // Checked before the first write, so a directory that would not fit leaves the file as it was.
    if (end > kMaxSize)
        PEXA_THROW(kPexaErrFormattedStreamWrite);
    // 1. The chunk data already written reaches the file.
    UnderFlush();
    // 2. The new directory, in space the old one does not use; then data and directory reach
    // the disk, so that no header can point at a directory the disk does not hold.
    if (UnderSize() < offset)
        UnderSetSize(offset);
    UnderSeek(offset);
    UnderWrite(dir.data(), uint32_t(dir.size()));
    UnderSync();
    // 3. The header, last, in one write, and on the disk before anything is freed. Once it is
    // handed to the file, a failure leaves the disk pointing at either directory.
    uint8_t header[kHeaderSize] = {'0', 'P', 'F', '3', uint8_t(offset >> 24), uint8_t(offset >> 16),
                                   uint8_t(offset >> 8), uint8_t(offset)};
    try {
        UnderSeek(0);
        UnderWrite(header, kHeaderSize);
        UnderSync();
    } catch (...) {
        // The header may or may not have reached the disk, so the blocks of both directories must
        // stay untouched from here on.
        PinUncertainCommit(offset, uint32_t(dir.size()));
        throw;
    }
    fDiskIsCurrentVersion = true;
    // From here the old directory's blocks are no longer pinned and their space can be reused.
    // This must not happen before the header is synced.
    SetCommitted(offset, uint32_t(dir.size()), dir);
    // What lies after the new directory is no longer used.
    if (UnderSize() > end) {
        UnderSetSize(uint32_t(end));
        UnderFlush();
    }
    fDirectoryModified = false;
}

// Records the present placement as the one the disk names: the header, each chunk with data, and
// the directory become the pinned spans. IsPinned and UsableStart search these spans in order, so
// they are sorted by offset.
void PexaFormattedStream::SetCommitted(uint32_t dirOffset, uint32_t dirExtent, const std::vector<uint8_t>& dir)
{
    fCommitted.clear();
    fCommitted.push_back(Span{0, kHeaderSize});
    for (Chunk* chunk : fBlocks)
        if (chunk->size)
            fCommitted.push_back(Span{chunk->offset, chunk->size});
    if (dirExtent)
        fCommitted.push_back(Span{dirOffset, dirExtent});
    std::sort(fCommitted.begin(), fCommitted.end(),
              [](const Span& a, const Span& b) { return a.offset < b.offset; });
    fCommittedEnd = kHeaderSize;
    for (const Span& s : fCommitted)
        fCommittedEnd = std::max<uint32_t>(fCommittedEnd, s.offset + s.size);
    fCommittedDirOffset = dirOffset;
    fCommittedDir = dir;
    // Each chunk also remembers its own committed place, size and level, which PlaceAsCommitted
    // puts back after a failed write.
    for (Chunk* chunk : fBlocks) {
        chunk->committedOffset = chunk->offset;
        chunk->committedSize = chunk->size;
        chunk->committedLevel = chunk->level;
    }
}

void PexaFormattedStream::PinUncertainCommit(uint32_t dirOffset, uint32_t dirExtent)
{
    // Starts from the spans already pinned and adds the present blocks and the new directory, so
    // either directory finds its data whole. The committed places kept in the chunks are not
    // changed.
    std::vector<Span> spans = fCommitted;
    for (const Chunk* chunk : fBlocks)
        if (chunk->size)
            spans.push_back(Span{chunk->offset, chunk->size});
    if (dirExtent)
        spans.push_back(Span{dirOffset, dirExtent});
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
    // Kept sorted and without overlaps, as the lookups expect.
    fCommitted.clear();
    for (const Span& span : spans) {
        // Spans that touch are joined as well as those that overlap: 8 to 100 and 100 to 160
        // become one span at 8 with size 152.
        if (!fCommitted.empty() && uint64_t(fCommitted.back().offset) + fCommitted.back().size >= span.offset) {
            Span& last = fCommitted.back();
            last.size = uint32_t(std::max<uint64_t>(uint64_t(last.offset) + last.size, uint64_t(span.offset) + span.size) -
                                 last.offset);
        } else {
            fCommitted.push_back(span);
        }
    }
    for (const Span& span : fCommitted)
        fCommittedEnd = std::max<uint32_t>(fCommittedEnd, span.offset + span.size);
    fDiskIsCurrentVersion = false;  // the next commit writes its directory whatever the disk holds
}

void PexaFormattedStream::PlaceAsCommitted(Chunk* chunk)
{
    // A chunk that was never committed has committed size 0 and becomes empty, keeping its present
    // level. The committed bytes are still pinned, so they can be taken up again without copying.
    chunk->offset = chunk->committedSize ? chunk->committedOffset : 0;
    chunk->size = chunk->committedSize;
    if (chunk->committedSize)
        chunk->level = chunk->committedLevel;
    SortBlocks();
    RebuildFreeList();
    fDirectoryModified = true;
}

void PexaFormattedStream::RevertChunk(Chunk* chunk)
{
    if (!chunk)
        return;
    if (chunk == fCurrent) {
        DiscardBuffer();  // the window holds bytes of the write being taken back
        fCurrent = nullptr;
        fPosition = 0;
    }
    // Dropped before the chunk is placed back, so that a later close cannot pack and store the
    // abandoned data.
    chunk->memory.reset();
    PlaceAsCommitted(chunk);
}

void PexaFormattedStream::PutBack(Chunk* chunk, uint32_t offset, uint32_t size)
{
    // Undoes a failed move. Unlike PlaceAsCommitted it returns to the place the chunk had just
    // before, which may be newer than the last commit, and leaves the level alone.
    chunk->offset = offset;
    chunk->size = size;
    SortBlocks();
    RebuildFreeList();
}

void PexaFormattedStream::Commit()
{
    CloseCurrent();
    UnderFlush();
    WriteHeader();
    UnderFlush();
    fCurrent = nullptr;
}

void PexaFormattedStream::Save()
{
    Commit();
}

// ---------------------------------------------------------------------------------------------
// The index

PexaFormattedStream::ChunkClass* PexaFormattedStream::FindClass(uint32_t classId)
{
    for (auto& cls : fClasses)
        if (cls->classId == classId)
            return cls.get();
    return nullptr;
}

PexaFormattedStream::Chunk* PexaFormattedStream::FindChunkByName(ChunkClass* cls, const std::string& name)
{
    if (!cls)
        return nullptr;
    auto it = cls->byName.find(name);
    return it == cls->byName.end() ? nullptr : it->second;
}

PexaFormattedStream::Chunk* PexaFormattedStream::FindChunkById(ChunkClass* cls, int32_t id)
{
    if (!cls)
        return nullptr;
    auto it = cls->byId.find(id);
    return it == cls->byId.end() ? nullptr : it->second;
}

PexaFormattedStream::Chunk* PexaFormattedStream::FindChunk(uint32_t classId, int32_t id)
{
    return FindChunkById(FindClass(classId), id);
}

int32_t PexaFormattedStream::FindFreeIdFrom(uint32_t classId, int32_t start)
{
    ChunkClass* cls = FindClass(classId);
    int32_t id = start;
    if (!cls)
        return id;
    // Takes the first gap: with ids 0, 1 and 3 in use, a search from 0 gives 2.
    while (cls->byId.count(id) && id < std::numeric_limits<int32_t>::max())
        ++id;
    return id;
}

int32_t PexaFormattedStream::NewChunkId(uint32_t classId)
{
    return FindFreeIdFrom(classId, 0);
}

PexaFormattedStream::ChunkClass* PexaFormattedStream::AddClass(uint32_t classId)
{
    auto cls = std::make_unique<ChunkClass>();
    cls->classId = classId;
    fClasses.push_back(std::move(cls));
    fDirectoryModified = true;
    return fClasses.back().get();
}

PexaFormattedStream::Chunk* PexaFormattedStream::AddChunk(ChunkClass* cls, int32_t id, const std::string& name)
{
    auto chunk = std::make_unique<Chunk>();
    chunk->id = id;
    chunk->name = CutName(name);
    chunk->owner = cls;
    Chunk* c = chunk.get();
    cls->chunks.push_back(std::move(chunk));
    // If a directory lists one id twice, the later entry hides the earlier one until DeleteChunk
    // removes it.
    cls->byId[id] = c;
    // Unnamed chunks are left out of the name index, so creating a chunk with an empty name always
    // makes a new one.
    if (!c->name.empty())
        cls->byName[c->name] = c;
    // A new chunk has offset 0 and size 0, so putting it at the front keeps the blocks sorted
    // without another sort.
    fBlocks.insert(fBlocks.begin(), c);
    fDirectoryModified = true;
    return c;
}

void PexaFormattedStream::RemoveClass(ChunkClass* cls)
{
    for (auto it = fClasses.begin(); it != fClasses.end(); ++it)
        if (it->get() == cls) {
            fClasses.erase(it);
            fDirectoryModified = true;
            return;
        }
}

void PexaFormattedStream::RemoveFromIndex(std::unordered_map<std::string, Chunk*>& index, ChunkClass* cls,
                                          Chunk* chunk)
{
    if (chunk->name.empty())
        return;
    auto it = index.find(chunk->name);
    // When chunks share a name the index points at only one of them. Removing one it does not
    // point at must leave the entry alone.
    if (it == index.end() || it->second != chunk)
        return;
    index.erase(it);
    // Another chunk of the same name takes over the entry, so that it can be found by name again.
    for (auto& other : cls->chunks)
        if (other.get() != chunk && other->name == chunk->name) {
            index[chunk->name] = other.get();
            break;
        }
}

void PexaFormattedStream::RenameChunk(Chunk* chunk, const std::string& name)
{
    ChunkClass* cls = chunk->owner;
    // Must run while the chunk still has its old name, which is the key being looked up.
    RemoveFromIndex(cls->byName, cls, chunk);
    chunk->name = CutName(name);
    // If another chunk already has this name, the renamed one takes its entry and hides it for
    // lookups by name.
    if (!chunk->name.empty())
        cls->byName[chunk->name] = chunk;
    fDirectoryModified = true;
}

// ---------------------------------------------------------------------------------------------
// Chunk selection

PexaFormattedStream::Chunk* PexaFormattedStream::RequireCurrent() const
{
    if (!fCurrent)
        PEXA_THROW(kPexaErrFormattedStreamAccessFault);
    return fCurrent;
}

void PexaFormattedStream::SelectChunk(uint32_t classId, int32_t id)
{
    CloseCurrent();
    ChunkClass* cls = FindClass(classId);
    // Selecting is also how a chunk is made: an unknown class or id is added empty and unnamed,
    // which marks the directory as modified.
    if (!cls)
        cls = AddClass(classId);
    Chunk* chunk = FindChunkById(cls, id);
    if (!chunk)
        chunk = AddChunk(cls, id, std::string());
    // Set before the load, because LoadChunk works on the current chunk.
    fCurrent = chunk;
    fPosition = 0;
    if (chunk->level != 0)
        LoadChunk();
}

void PexaFormattedStream::CreateChunk(uint32_t classId, const std::string& name, int32_t* id)
{
    CloseCurrent();
    ChunkClass* cls = FindClass(classId);
    if (!cls)
        cls = AddClass(classId);
    // Cut first because the index holds cut names; a longer name would not find its own chunk and
    // would add a second one. An existing chunk of the name is opened rather than emptied.
    Chunk* chunk = FindChunkByName(cls, CutName(name));
    if (!chunk)
        chunk = AddChunk(cls, NewChunkId(classId), name);
    fCurrent = chunk;
    fPosition = 0;
    if (chunk->level != 0)
        LoadChunk();
    if (id)
        *id = fCurrent ? fCurrent->id : -1;
}

void PexaFormattedStream::CloseCurrent()
{
    CloseChunk();
    Flush();
    fCurrent = nullptr;
    fPosition = 0;
}

void PexaFormattedStream::LoadChunk()
{
    Chunk* chunk = RequireCurrent();
    // Data already in memory is only rewound. It may hold changes not yet stored, for example in a
    // chunk kept by PushChunk, which reading it again would lose.
    if (chunk->memory) {
        chunk->memory->Seek(0, kPexaSeekStart);
        return;
    }
    auto memory = std::make_unique<PexaChunkMemoryStream>();
    if (chunk->size > 0) {
        // The stored bytes pass through a buffer the stream keeps, so that reading many
        // chunks allocates and clears it only as it grows.
        std::vector<uint8_t>& stored = fLoadBuffer;
        stored.resize(chunk->size);
        UnderSeek(chunk->offset);
        UnderRead(stored.data(), chunk->size);
        if (chunk->level == 0) {
            memory->Write(stored.data(), int32_t(chunk->size));
        } else {
            if (chunk->size < 4)
                PEXA_THROW(kPexaErrBadFormattedStream);
            uint32_t raw = GetBE32(stored.data());
            // A packed chunk starts with its unpacked size as four big-endian bytes. With 104
            // stored bytes, 100 are packed data and at most 100 * 1032 + 64 = 103264 can come out,
            // so a larger claim is refused before memory is reserved for it.
            uint64_t limit = (uint64_t(chunk->size) - 4) * kMaxInflateRatio + 64;
            if (raw > kMaxSize || raw > limit)
                PEXA_THROW(kPexaErrBadFormattedStream);
            if (raw > 0) {
                // The inflater writes every byte, or the whole stream is dropped.
                PexaWinMoveableMem& block = memory->GetMemory();
                block.SetSizeForOverwrite(int32_t(raw));
                int32_t produced = int32_t(raw);
                try {
                    PexaUncompress(stored.data() + 4, int32_t(chunk->size - 4), block.Lock(), produced);
                } catch (...) {
                    block.Unlock();
                    throw;
                }
                block.Unlock();
                if (produced != int32_t(raw))
                    PEXA_THROW(kPexaErrCompression);
            }
        }
        memory->Seek(0, kPexaSeekStart);
    }
    // Filling the memory counts as a change, so the flag is cleared; otherwise closing a chunk
    // that was only read would pack and store it again.
    memory->SetModified(false);
    // Handed over only when complete, so an error above leaves the chunk without half-filled
    // memory.
    chunk->memory = std::move(memory);
}

void PexaFormattedStream::CloseChunk()
{
    Chunk* chunk = fCurrent;
    // A chunk without memory is written straight to the underlying stream, so it has nothing to
    // pack.
    if (!chunk || !chunk->memory)
        return;
    if (chunk->pushCount > 0)
        return;  // kept for the matching PopChunk
    PexaChunkMemoryStream& memory = *chunk->memory;
    if (!memory.IsModified()) {
        chunk->memory.reset();
        return;
    }
    uint32_t raw = uint32_t(memory.GetSize());
    // Empty data is stored as no bytes at all, not as a size prefix followed by an empty packed
    // block.
    if (raw == 0) {
        chunk->memory.reset();
        ResizeChunk(chunk, 0);
        return;
    }
    // Room for zlib's bound, so that even data that does not compress always stores.
    uint64_t room = compressBound(raw);
    if (room + 4 > kMaxSize)
        PEXA_THROW(kPexaErrFormattedStreamWrite);
    std::vector<uint8_t> stored(4 + room);
    int32_t packed = int32_t(room);
    PexaWinMoveableMem& block = memory.GetMemory();
    try {
        // Goes in with the room available in packed and comes back with the length produced.
        PexaCompress(block.Lock(), int32_t(raw), stored.data() + 4, packed, int16_t(chunk->level));
    } catch (...) {
        block.Unlock();
        throw;
    }
    block.Unlock();
    stored[0] = uint8_t(raw >> 24);
    stored[1] = uint8_t(raw >> 16);
    stored[2] = uint8_t(raw >> 8);
    stored[3] = uint8_t(raw);
    uint32_t total = uint32_t(packed) + 4;
    // A fresh place: the stored form the directory on disk names stays untouched. Until the new
    // form is written the data stays in memory, so that a failed write loses nothing and the
    // next close writes it again; meanwhile the chunk is what the disk names.
    try {
        // Passing through size 0 rules out growing in place, which needs an old size above 0. The
        // second call then takes an unpinned gap or the end of the file.
        ResizeChunk(chunk, 0);
        ResizeChunk(chunk, total);
        WriteRaw(chunk, stored.data(), total);
    } catch (...) {
        PlaceAsCommitted(chunk);
        throw;
    }
    // Released only after the packed form is written; until then this is the only copy of the new
    // data.
    chunk->memory.reset();
}

void PexaFormattedStream::WriteRaw(Chunk* chunk, const uint8_t* data, uint32_t length)
{
    UnderSeek(chunk->offset);
    UnderWrite(data, length);
}

void PexaFormattedStream::DeleteChunk(uint32_t classId, int32_t id)
{
    Flush();
    ChunkClass* cls = FindClass(classId);
    Chunk* chunk = FindChunkById(cls, id);
    if (!chunk)
        return;
    // The push stack holds a pointer to such a chunk, and PopChunk would go back to freed memory.
    if (chunk->pushCount > 0)
        PEXA_THROW(kPexaErrCantDeleteOpenChunk);
    if (chunk == fCurrent) {
        fCurrent = nullptr;
        fPosition = 0;
    }
    chunk->memory.reset();
    if (chunk->object)
        chunk->object->ForgetChunk();
    // The block list holds plain pointers, so the chunk leaves it before its owner in cls->chunks
    // is erased.
    fBlocks.erase(std::remove(fBlocks.begin(), fBlocks.end(), chunk), fBlocks.end());
    auto idIt = cls->byId.find(id);
    if (idIt != cls->byId.end() && idIt->second == chunk)
        cls->byId.erase(idIt);
    // Another chunk of the same id, hidden by this one, is found again.
    for (auto& other : cls->chunks)
        if (other.get() != chunk && other->id == id && !cls->byId.count(id))
            cls->byId[id] = other.get();
    RemoveFromIndex(cls->byName, cls, chunk);
    for (auto it = cls->chunks.begin(); it != cls->chunks.end(); ++it)
        if (it->get() == chunk) {
            cls->chunks.erase(it);
            break;
        }
    if (cls->chunks.empty())
        RemoveClass(cls);
    // The space now counts as a gap, but bytes the committed directory names stay pinned until the
    // next commit.
    RebuildFreeList();
    fDirectoryModified = true;
}

void PexaFormattedStream::PushChunk()
{
    if (fCurrent) {
        fPushStack.push_back(PushEntry{fCurrent, RawGetPosition(), GetTag()});
        // Counts nested pushes. While it is above 0, CloseChunk leaves the chunk's memory alone,
        // so another chunk can be selected without losing unsaved changes.
        ++fCurrent->pushCount;
    } else {
        fPushStack.push_back(PushEntry{nullptr, 0, GetTag()});
    }
}

void PexaFormattedStream::PopChunk()
{
    if (fPushStack.empty())
        return;
    PushEntry entry = fPushStack.back();
    fPushStack.pop_back();
    if (entry.chunk) {
        // Lowered before other work, so that the next close of this chunk can pack and release its
        // memory again.
        --entry.chunk->pushCount;
        if (fCurrent != entry.chunk) {
            CloseCurrent();
            fCurrent = entry.chunk;
            fPosition = 0;
            // Rewinds the memory kept since the push, or reads the chunk again if it now has a
            // level but no memory. The seek below then restores the position, so a read
            // interrupted at byte 10 goes on at byte 10.
            if (fCurrent->level != 0 || fCurrent->memory)
                LoadChunk();
        }
        RawSeek(entry.position, kPexaSeekStart);
    } else if (fCurrent) {
        // Nothing was selected at the push, so whatever was selected since is closed.
        CloseCurrent();
    }
    SetTag(entry.tag);
}

void PexaFormattedStream::SetCompression(uint32_t classId, int32_t id, uint16_t level)
{
    Chunk* chunk = FindChunk(classId, id);
    if (!chunk || chunk->level == level)
        return;
    bool toPacked = chunk->level == 0;
    bool toRaw = level == 0;
    if ((!toPacked && !toRaw) || (chunk->size == 0 && !chunk->memory)) {
        // zlib data decodes the same whatever its level; an empty chunk has nothing stored.
        chunk->level = level;
        // A current chunk must have the form its level calls for: memory when packed, none when
        // raw. A pushed chunk keeps its memory until it is popped.
        if (chunk == fCurrent && level != 0 && !chunk->memory)
            LoadChunk();
        else if (chunk == fCurrent && level == 0 && chunk->pushCount == 0)
            chunk->memory.reset();
        fDirectoryModified = true;
        return;
    }
    // Between raw and compressed the stored data is re-encoded, so that it always matches
    // the level the directory gives it.
    PushChunk();
    try {
        if (fCurrent != chunk)
            SelectChunk(classId, id);
        if (toPacked) {
            // Loaded while the level is still 0, so the stored bytes are taken as they are rather
            // than unpacked.
            LoadChunk();  // the raw data, written back compressed when the chunk is closed
            chunk->level = level;
            // The content has not changed, but without this mark CloseChunk would drop the memory
            // and leave raw bytes under a packed level.
            chunk->memory->SetModified(true);
        } else {
            // The level must still be nonzero here, or the packed bytes would be taken for raw
            // data.
            if (!chunk->memory)
                LoadChunk();
            // Taken out of the chunk, so that from now on reads and writes go straight to the
            // stored bytes and PopChunk does not load it again.
            std::unique_ptr<PexaChunkMemoryStream> memory = std::move(chunk->memory);
            uint32_t raw = uint32_t(memory->GetSize());
            chunk->level = 0;
            ResizeChunk(chunk, 0);
            if (raw) {
                ResizeChunk(chunk, raw);
                PexaWinMoveableMem& block = memory->GetMemory();
                std::vector<uint8_t> data(raw);
                std::memcpy(data.data(), block.Lock(), raw);
                block.Unlock();
                WriteRaw(chunk, data.data(), raw);
            }
        }
    } catch (...) {
        PopChunk();
        throw;
    }
    PopChunk();
    fDirectoryModified = true;
}

void PexaFormattedStream::CopyChunk(uint32_t sourceClass, int32_t sourceId, uint32_t targetClass, int32_t targetId)
{
    Chunk* source = FindChunk(sourceClass, sourceId);
    if (!source)
        PEXA_THROW(kPexaErrFormattedStreamAccessFault);
    if (source == FindChunk(targetClass, targetId))
        return;
    // A packed chunk is copied by its content: unpacked into a buffer, given to the target as
    // modified memory, and packed again with the source's level when the target is closed.
    if (source->level != 0) {
        SelectChunk(sourceClass, sourceId);
        int32_t size = RawGetSize();
        std::vector<uint8_t> data(size_t(std::max(size, 0)));
        RawSeek(0, kPexaSeekStart);
        if (size)
            RawRead(data.data(), size);
        uint16_t level = source->level;
        // The buffer is filled before this, because selecting the target closes the source and can
        // drop its memory.
        SelectChunk(targetClass, targetId);
        Chunk* target = fCurrent;
        target->level = level;
        target->memory = std::make_unique<PexaChunkMemoryStream>();
        if (size)
            target->memory->Write(data.data(), size);
        target->memory->SetModified(true);
        CloseCurrent();
        fDirectoryModified = true;
        return;
    }
    uint32_t size = source->size;
    SelectChunk(targetClass, targetId);
    Chunk* target = fCurrent;
    target->memory.reset();
    // Emptied and resized to its full length in advance, so the writes in the loop find their
    // space reserved and do not grow the chunk piece by piece.
    ResizeChunk(target, 0);
    target->level = 0;
    ResizeChunk(target, size);
    CloseCurrent();
    std::vector<uint8_t> piece(kCopyPiece);
    for (uint32_t at = 0; at < size;) {
        uint32_t n = std::min<uint32_t>(kCopyPiece, size - at);
        // Only one chunk is current at a time, and selecting it sets the position to 0. Each piece
        // therefore selects the source and then the target and seeks in both.
        SelectChunk(sourceClass, sourceId);
        RawSeek(int32_t(at), kPexaSeekStart);
        RawRead(piece.data(), int32_t(n));
        SelectChunk(targetClass, targetId);
        RawSeek(int32_t(at), kPexaSeekStart);
        RawWrite(piece.data(), int32_t(n));
        at += n;
    }
    CloseCurrent();
    fDirectoryModified = true;
}

void PexaFormattedStream::ImportChunk(PexaStream* source, int32_t length, uint32_t classId, int32_t id)
{
    if (source == this)
        PEXA_THROW(kPexaErrCantBuild);
    SelectChunk(classId, id);
    RawSeek(0, kPexaSeekStart);
    std::vector<uint8_t> piece(kCopyPiece);
    for (int32_t left = length; left > 0;) {
        int32_t n = std::min(kCopyPiece, left);
        int32_t got = source->Read(piece.data(), n);
        // A source that ends early stops the import without an error, keeping the bytes copied so
        // far.
        if (got <= 0)
            break;
        Write(piece.data(), got);
        left -= got;
    }
}

void PexaFormattedStream::ExportChunk(uint32_t classId, int32_t id, PexaStream* target)
{
    if (target == this)
        PEXA_THROW(kPexaErrCantBuild);
    SelectChunk(classId, id);
    // The size of the unpacked data, so the target receives plain content whatever the chunk's
    // level.
    int32_t size = RawGetSize();
    RawSeek(0, kPexaSeekStart);
    std::vector<uint8_t> piece(kCopyPiece);
    for (int32_t at = 0; at < size;) {
        int32_t n = std::min(kCopyPiece, size - at);
        Read(piece.data(), n);
        target->Write(piece.data(), n);
        at += n;
    }
}

// ---------------------------------------------------------------------------------------------
// Stream operations on the current chunk

int32_t PexaFormattedStream::RawRead(void* buffer, int32_t length)
{
    Chunk* chunk = RequireCurrent();
    if (chunk->memory)
        return chunk->memory->RawRead(buffer, length);
    if (length <= 0)
        return 0;
    // A raw chunk gives no short reads: at position 90 of 100 bytes, asking for 20 throws and the
    // position stays at 90.
    if (uint64_t(fPosition) + uint32_t(length) > chunk->size)
        PEXA_THROW(kPexaErrFormattedStreamAccessFault);
    UnderSeek(chunk->offset + fPosition);
    UnderRead(buffer, uint32_t(length));
    fPosition += uint32_t(length);
    return length;
}

int32_t PexaFormattedStream::RawWrite(const void* buffer, int32_t length)
{
    Chunk* chunk = RequireCurrent();
    if (chunk->memory) {
        int32_t n = chunk->memory->Write(buffer, length);
        chunk->memory->SetModified(true);
        return n;
    }
    if (length <= 0)
        return 0;
    uint64_t end = uint64_t(fPosition) + uint32_t(length);
    if (end > kMaxSize)
        PEXA_THROW(kPexaErrFormattedStreamWrite);
    uint32_t position = fPosition;
    // Growing can move the chunk, so the offset is read again for the pin test and once more for
    // the seek.
    if (end > chunk->size)
        ResizeChunk(chunk, uint32_t(end));
    // The first overwrite of committed bytes moves the whole chunk to free space; later writes
    // before the next commit then go to the new place directly.
    if (IsPinned(chunk->offset + position, uint32_t(length)))
        Relocate(chunk);  // the directory on disk still names these bytes
    UnderSeek(chunk->offset + position);
    UnderWrite(buffer, uint32_t(length));
    fPosition = uint32_t(end);
    return length;
}

int32_t PexaFormattedStream::RawSeek(int32_t offset, int32_t mode)
{
    Chunk* chunk = RequireCurrent();
    if (chunk->memory)
        return chunk->memory->Seek(offset, mode);
    // From the end the offset counts backwards: in a chunk of 100 bytes an offset of 10 gives
    // position 90. Targets beyond the end are held at the end.
    int64_t target;
    if (mode == kPexaSeekEnd)
        target = int64_t(chunk->size) - offset;
    else if (mode == kPexaSeekCurrent)
        target = int64_t(fPosition) + offset;
    else
        target = offset;
    // Taken as unsigned: a negative target lands at the end.
    uint64_t t = target < 0 ? uint64_t(std::numeric_limits<uint32_t>::max()) : uint64_t(target);
    fPosition = uint32_t(std::min<uint64_t>(t, chunk->size));
    return int32_t(fPosition);
}

int32_t PexaFormattedStream::RawGetPosition()
{
    Chunk* chunk = RequireCurrent();
    if (chunk->memory)
        return chunk->memory->GetPosition();
    return int32_t(fPosition);
}

int32_t PexaFormattedStream::RawGetSize()
{
    Chunk* chunk = RequireCurrent();
    if (chunk->memory)
        return chunk->memory->GetSize();
    return int32_t(chunk->size);
}

void PexaFormattedStream::RawSetSize(int32_t size)
{
    Chunk* chunk = RequireCurrent();
    if (size < 0)
        size = 0;
    if (chunk->memory) {
        chunk->memory->SetSize(size);
        chunk->memory->SetModified(true);
        return;
    }
    // Cutting the chunk below the position pulls the position back to the new end; growing leaves
    // it where it was.
    uint32_t position = fPosition;
    ResizeChunk(chunk, uint32_t(size));
    fPosition = std::min<uint32_t>(position, uint32_t(size));
}

// ---------------------------------------------------------------------------------------------
// Block placement

void PexaFormattedStream::SortBlocks()
{
    // Empty chunks have offset 0 and so come first, before each block with data. LastBlock and
    // Defragment depend on this.
    std::stable_sort(fBlocks.begin(), fBlocks.end(),
                     [](const Chunk* a, const Chunk* b) { return a->offset < b->offset; });
}

void PexaFormattedStream::RebuildBlockIndex()
{
    fBlocks.clear();
    for (auto& cls : fClasses)
        for (auto& chunk : cls->chunks)
            fBlocks.push_back(chunk.get());
    SortBlocks();
    RebuildFreeList();
    fDirectoryModified = true;
}

void PexaFormattedStream::RebuildFreeList()
{
    fFree.clear();
    // Gaps start after the header and lie before or between blocks. Blocks at 8 to 20 and 50 to 60
    // give one gap at 20 of size 30; space after the last block is not listed. A gap may still
    // hold pinned bytes, which UsableStart steps over.
    uint32_t at = kHeaderSize;
    for (const Chunk* chunk : fBlocks) {
        if (!chunk->size)
            continue;
        if (chunk->offset > at)
            fFree.push_back(Span{at, chunk->offset - at});
        at = std::max(at, chunk->offset + chunk->size);
    }
}

int32_t PexaFormattedStream::FindBlock(const Chunk* chunk) const
{
    for (size_t i = 0; i < fBlocks.size(); ++i)
        if (fBlocks[i] == chunk)
            return int32_t(i);
    return -1;
}

const PexaFormattedStream::Chunk* PexaFormattedStream::LastBlock() const
{
    // Since empty chunks sort first, an empty last entry means that no chunk has data.
    if (fBlocks.empty() || fBlocks.back()->size == 0)
        return nullptr;
    return fBlocks.back();
}

uint32_t PexaFormattedStream::LastBlockEnd(const Chunk* exclude) const
{
    uint32_t end = kHeaderSize;
    // Searching from the back, the first block with data ends furthest, because blocks do not
    // overlap. Leaving one out lets a chunk about to move ignore its own old place.
    for (auto it = fBlocks.rbegin(); it != fBlocks.rend(); ++it) {
        const Chunk* chunk = *it;
        if (chunk == exclude || !chunk->size)
            continue;
        end = std::max(end, chunk->offset + chunk->size);
        break;
    }
    return end;
}

bool PexaFormattedStream::IsPinned(uint32_t offset, uint32_t length) const
{
    if (!length)
        return false;
    uint64_t end = uint64_t(offset) + length;
    // The first span that ends after offset is the only one that can overlap first.
    auto it = std::upper_bound(fCommitted.begin(), fCommitted.end(), uint64_t(offset),
                               [](uint64_t at, const Span& s) { return at < uint64_t(s.offset) + s.size; });
    // With spans 0 to 8 and 100 to 150, a write of 20 bytes at 90 meets the second span and is
    // pinned; at 150 no span ends later, so it is not.
    return it != fCommitted.end() && it->offset < end;
}

bool PexaFormattedStream::UsableStart(const Span& gap, uint32_t size, uint32_t* start) const
{
    uint64_t at = gap.offset;
    uint64_t gapEnd = uint64_t(gap.offset) + gap.size;
    // Finds the lowest start in the gap where size bytes meet no pinned span. For a gap from 20 to
    // 120, size 30 and a pin from 40 to 60, the start 20 would reach 50, so it moves to 60, and 60
    // to 90 fits.
    for (const Span& s : fCommitted) {
        if (at + size > gapEnd)
            return false;
        if (s.offset >= at + size)
            break;
        if (uint64_t(s.offset) + s.size > at)
            at = uint64_t(s.offset) + s.size;
    }
    if (at + size > gapEnd)
        return false;
    *start = uint32_t(at);
    return true;
}

bool PexaFormattedStream::IsSpaceFree(uint32_t offset, uint32_t length, const Chunk* exclude) const
{
    // Blocks are sorted and do not overlap: only the first block ending after offset matters.
    uint64_t end = uint64_t(offset) + length;
    auto it = std::upper_bound(fBlocks.begin(), fBlocks.end(), uint64_t(offset),
                               [](uint64_t at, const Chunk* c) { return at < uint64_t(c->offset) + c->size; });
    for (; it != fBlocks.end(); ++it) {
        const Chunk* chunk = *it;
        if (chunk == exclude || !chunk->size)
            continue;
        return chunk->offset >= end;
    }
    return true;
}

bool PexaFormattedStream::FindLargestFreeBlock(uint32_t size, uint32_t* offset) const
{
    const Span* best = nullptr;
    uint32_t bestStart = 0;
    for (const Span& gap : fFree) {
        uint32_t start;
        // Takes the largest gap with room outside the pinned spans, and the first of equal ones.
        // The gap's whole size is compared, pinned bytes included.
        if (gap.size < size || (best && gap.size <= best->size))
            continue;
        if (UsableStart(gap, size, &start)) {
            best = &gap;
            bestStart = start;
        }
    }
    if (best)
        *offset = bestStart;
    return best != nullptr;
}

bool PexaFormattedStream::FindFreeBlockBefore(uint32_t below, uint32_t size, uint32_t* offset) const
{
    for (const Span& gap : fFree) {
        if (gap.offset >= below)
            break;
        uint32_t start;
        // The block must end at or before the limit, so a chunk moved down by Defragment never
        // overlaps its old bytes.
        if (gap.size >= size && UsableStart(gap, size, &start) && start + size <= below) {
            *offset = start;
            return true;
        }
    }
    return false;
}

const PexaFormattedStream::Span* PexaFormattedStream::FindFreeBlockAt(uint32_t offset) const
{
    for (const Span& gap : fFree)
        if (gap.offset == offset)
            return &gap;
    return nullptr;
}

void PexaFormattedStream::ShrinkChunk(Chunk* chunk, uint32_t size)
{
    chunk->size = size;
    // The start does not move unless the chunk becomes empty, so only then is a new sort needed.
    // Offset 0 also tells the move methods that there are no old bytes to copy.
    if (size == 0) {
        chunk->offset = 0;
        SortBlocks();
    }
    RebuildFreeList();
    fDirectoryModified = true;
}

void PexaFormattedStream::MoveChunkIntoFreeBlock(Chunk* chunk, uint32_t offset, uint32_t newSize)
{
    uint32_t from = chunk->offset;
    uint32_t oldSize = chunk->size;
    uint32_t length = std::min(chunk->size, newSize);
    // The new place is recorded before the copy. The old bytes are only read, so if the copy fails
    // the old record is put back and is still correct.
    chunk->offset = offset;
    chunk->size = newSize;
    SortBlocks();
    RebuildFreeList();
    if (from && length) {
        try {
            MoveBytes(from, offset, length);
        } catch (...) {
            PutBack(chunk, from, oldSize);  // its old bytes are whole; the copy is not
            throw;
        }
    }
    fDirectoryModified = true;
}

void PexaFormattedStream::MoveChunkToEnd(Chunk* chunk, uint32_t newSize)
{
    uint32_t from = chunk->offset;
    uint32_t length = std::min(chunk->size, newSize);
    // Past the other blocks and also past what the disk's directory names: with blocks ending at
    // 200 and committed data at 350, the chunk goes to 350.
    uint32_t to = std::max(LastBlockEnd(chunk), fCommittedEnd);
    // If the chunk lies at 360 to 410 and would move 50 bytes to 350, source and target would
    // overlap, so it goes to 410 instead.
    if (chunk->size && to < chunk->offset + chunk->size && to + length > chunk->offset)
        to = chunk->offset + chunk->size;  // never onto its own old bytes
    if (uint64_t(to) + newSize > kMaxSize)
        PEXA_THROW(kPexaErrFormattedStreamWrite);
    uint32_t oldSize = chunk->size;
    chunk->offset = to;
    chunk->size = newSize;
    SortBlocks();
    RebuildFreeList();
    try {
        // The file is extended first, so the copy writes within its size.
        UpdateFileSize(chunk);
        if (from && length)
            MoveBytes(from, to, length);
    } catch (...) {
        PutBack(chunk, from, oldSize);
        throw;
    }
    fDirectoryModified = true;
}

void PexaFormattedStream::Relocate(Chunk* chunk)
{
    uint32_t offset;
    // Both ways lead to space that is not pinned, so the caller can write there at once.
    if (FindLargestFreeBlock(chunk->size, &offset))
        MoveChunkIntoFreeBlock(chunk, offset, chunk->size);
    else
        MoveChunkToEnd(chunk, chunk->size);
}

void PexaFormattedStream::ResizeChunk(Chunk* chunk, uint32_t size)
{
    uint32_t old = chunk->size;
    if (size == old)
        return;
    if (size < old) {
        ShrinkChunk(chunk, size);
    } else {
        uint32_t growth = size - old;
        uint32_t offset;
        // Growing in place needs a chunk that already has bytes, and space behind it that neither
        // another block nor the committed directory uses. Otherwise the chunk moves, to a gap if
        // one fits and to the end if not.
        if (old > 0 && IsSpaceFree(chunk->offset + old, growth, chunk) &&
            !IsPinned(chunk->offset + old, growth) && uint64_t(chunk->offset) + size <= kMaxSize) {
            // Grows in place, into the free space that follows it.
            uint32_t end = chunk->offset + old;
            chunk->size = size;
            auto gap = std::lower_bound(fFree.begin(), fFree.end(), end,
                                        [](const Span& g, uint32_t at) { return g.offset < at; });
            // The gap list is adjusted directly rather than rebuilt: a chunk ending at 50 that
            // grows by 10 into a gap of 30 leaves a gap at 60 of size 20. Behind the last block
            // there is no gap to adjust.
            if (gap != fFree.end() && gap->offset == end) {
                if (gap->size <= growth)
                    fFree.erase(gap);
                else
                    *gap = Span{gap->offset + growth, gap->size - growth};
            }
        } else if (FindLargestFreeBlock(size, &offset)) {
            MoveChunkIntoFreeBlock(chunk, offset, size);
        } else {
            MoveChunkToEnd(chunk, size);
        }
    }
    UpdateFileSize(chunk);
    fDirectoryModified = true;
}

void PexaFormattedStream::UpdateFileSize(const Chunk* chunk)
{
    // The file ends with its last block, but never before the data the disk's directory names.
    const Chunk* last = LastBlock();
    // Only the last block decides where the file ends, so changes to other chunks leave its size
    // alone.
    if (!last || last != chunk)
        return;
    uint32_t end = std::max(last->offset + last->size, fCommittedEnd);
    if (UnderSize() != end)
        UnderSetSize(end);
}

void PexaFormattedStream::MoveBytes(uint32_t from, uint32_t to, uint32_t length)
{
    if (from == to || length == 0)
        return;
    // Copies forwards, piece by piece. The callers pass ranges that do not overlap, so no source
    // byte is overwritten before it is read.
    std::vector<uint8_t> piece(std::min<uint32_t>(kMovePiece, length));
    for (uint32_t done = 0; done < length;) {
        uint32_t n = std::min<uint32_t>(kMovePiece, length - done);
        UnderSeek(from + done);
        UnderRead(piece.data(), n);
        UnderSeek(to + done);
        UnderWrite(piece.data(), n);
        done += n;
    }
}

void PexaFormattedStream::Defragment()
{
    // Without gaps there is nothing to close up, and a budget of 0 switches the step off.
    if (fDefragmentBudget == 0 || fBlocks.empty() || fFree.empty())
        return;
    CloseCurrent();
    UnderFlush();
    DWORD start = GetTickCount();
    // The budget is in seconds and the tick count in milliseconds. The elapsed time is an unsigned
    // difference, which stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
    DWORD limit = DWORD(fDefragmentBudget) * 1000;
    for (;;) {
        bool moved = false;
        // Starts with the last block, since moving that one down shortens the data. After a move
        // the blocks are sorted anew, so the search starts from the end again.
        int32_t i = int32_t(fBlocks.size()) - 1;
        while (i >= 0 && GetTickCount() - start < limit) {
            Chunk* chunk = fBlocks[size_t(i)];
            // Empty chunks sort first, so nothing before this one has data to move.
            if (!chunk->size)
                break;
            uint32_t offset;
            if (FindFreeBlockBefore(chunk->offset, chunk->size, &offset)) {
                MoveChunkIntoFreeBlock(chunk, offset, chunk->size);
                moved = true;
                i = int32_t(fBlocks.size()) - 1;
            } else {
                --i;
            }
        }
        // Ends when a pass moved nothing, no gap is left or the time is used up. The caller
        // commits the moves of the final pass.
        if (!moved || fFree.empty() || GetTickCount() - start >= limit)
            break;
        // The space the moved chunks left is reused only once a directory no longer names it.
        WriteHeader();
    }
}

// ---------------------------------------------------------------------------------------------
// The underlying stream

void PexaFormattedStream::UnderSeek(uint32_t position)
{
    fUnderlying->Seek(int32_t(position), kPexaSeekStart);
}

void PexaFormattedStream::UnderRead(void* buffer, uint32_t length)
{
    try {
        fUnderlying->Read(buffer, int32_t(length));
    } catch (const PexaError& e) {
        // A block beyond the end of the underlying stream is reported as an access fault of this
        // stream; other errors pass through unchanged.
        if (e.code == kPexaErrOutOfRange)
            PEXA_THROW(kPexaErrFormattedStreamAccessFault);
        throw;
    }
}

void PexaFormattedStream::UnderWrite(const void* buffer, uint32_t length)
{
    fUnderlying->Write(buffer, int32_t(length));
}

void PexaFormattedStream::UnderFlush()
{
    // Only a PexaBufferedStream has a buffer to empty. With another kind of stream this does
    // nothing, and so does UnderSync.
    if (auto* buffered = dynamic_cast<PexaBufferedStream*>(fUnderlying))
        buffered->Flush();
}

void PexaFormattedStream::UnderSync()
{
    if (auto* buffered = dynamic_cast<PexaBufferedStream*>(fUnderlying))
        buffered->Sync();
}

uint32_t PexaFormattedStream::UnderSize()
{
    return uint32_t(fUnderlying->GetSize());
}

void PexaFormattedStream::UnderSetSize(uint32_t size)
{
    fUnderlying->SetSize(int32_t(size));
}
