#include "LxToolsII/Sources/LxFileTypePng.h"

#include "LxToolsII/Sources/LxReplaceFile.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/Kernel32Paths.h"
#include "platform/win32/Kernel32Time.h"

#include <png.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

// libpng reports errors by a long jump back into the function that armed it. Every function
// here that calls libpng under an armed jump is plain C in spirit: it holds no object with a
// destructor, and everything that must survive the jump lives in the job it is given.

namespace {

constexpr size_t kSignatureBytes = 8;
// libpng reads an ancillary chunk (text, profile...) whole into one buffer of the length the
// file states, so a damaged or made-up length would take gigabytes. The pictures need none of
// them: they are skipped unread, and any other chunk is held to a bound.
constexpr png_alloc_size_t kMaxChunkBytes = 8 * 1024 * 1024;
const png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0";
constexpr int kSkippedChunkCount = 6;

// What LargestFileBytes allows beyond the image data, and the shortest image-data chunk it
// allows for.
constexpr uint64_t kRoomBeyondImageData = 1024 * 1024;
constexpr uint64_t kShortestDataChunk = 1024;

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Reads up to `length` bytes at `at` of the descriptor; the count read.
size_t ReadAt(int fd, uint8_t* buffer, size_t length, uint64_t at)
{
    size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, buffer + got, length - got, off_t(at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

// Whether the file open at fd may be given to libpng: not larger than a PNG of the size its
// header gives needs, and no chunk longer than the rest of it. A file that is no plain file
// or no PNG is left to the reader.
bool WithinItsBounds(int fd)
{
    uint8_t head[24];
    if (ReadAt(fd, head, sizeof head, 0) != sizeof head || png_sig_cmp(head, 0, kSignatureBytes) != 0 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return true;
    uint64_t bytes = 0, declared = 0, left = 0;
    return LxFileTypePng::FitsIn(fd, BigEndian32(head + 16), BigEndian32(head + 20), bytes, declared, left) ==
           LxFileTypePng::Fit::kFits;
}

// Errors jump back silently: the status code alone tells the caller what happened.
void SilentError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void SilentWarning(png_structp, png_const_charp) {}

// --- Reading -------------------------------------------------------------------------------

struct ReadJob {
    HANDLE file = INVALID_HANDLE_VALUE;
    // Or a descriptor the caller holds, read at `at` from its start (its own offset untouched).
    int fd = -1;
    off_t at = 0;  // the bytes read so far, from the file's start
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    int passes = 1;
    uint8_t* buffer = nullptr;  // every row of an interlaced picture
    uint8_t* pixels = nullptr;  // the locked canvas pixels
    // The rows that hold image data (over every pass of an interlaced picture), those decoded
    // so far, and whether the reading was stopped once they were all in.
    uint64_t dataRows = 0;
    uint64_t rowsDone = 0;
    bool stopped = false;
};

// Reads up to `length` bytes at `at` of the job's file; the count read.
size_t ReadFileAt(ReadJob* job, uint8_t* buffer, size_t length, uint64_t at)
{
    if (job->fd >= 0)
        return ReadAt(job->fd, buffer, length, at);
    LONG high = LONG(at >> 32);
    if (SetFilePointer(job->file, LONG(uint32_t(at)), &high, FILE_BEGIN) != DWORD(uint32_t(at)) ||
        uint64_t(uint32_t(high)) != at >> 32)
        return 0;
    size_t got = 0;
    while (got < length) {
        DWORD read = 0;
        const DWORD ask = DWORD(length - got > 0x40000000u ? 0x40000000u : length - got);
        if (!ReadFile(job->file, buffer + got, ask, &read, nullptr) || read == 0)
            break;
        got += read;
    }
    return got;
}

// Reads exactly `length` bytes where the reading stands; false at the end of the file or on an
// error.
bool ReadExactly(ReadJob* job, void* buffer, size_t length)
{
    const size_t got = ReadFileAt(job, static_cast<uint8_t*>(buffer), length, uint64_t(job->at));
    job->at += off_t(got);
    return got == length;
}

void ReadFromFile(png_structp png, png_bytep data, size_t length)
{
    auto* job = static_cast<ReadJob*>(png_get_io_ptr(png));
    // Once it has every row, libpng reads on to the end of the image data and inflates all of
    // it, however far past the rows it goes. The picture is whole by then: libpng reads nothing
    // more (the chunk it was in is checked apart), and what follows is left as bytes after the
    // end are.
    if (job->dataRows > 0 && job->rowsDone >= job->dataRows) {
        job->stopped = true;
        png_error(png, "every row is in");
    }
    if (!ReadExactly(job, data, length))
        png_error(png, "file ends early");
}

// libpng hands every row that holds image data here once it is decoded, before it goes into
// the caller's row.
void CountRow(png_structp png, png_row_infop, png_bytep)
{
    ++static_cast<ReadJob*>(png_get_io_ptr(png))->rowsDone;
}

// Whether the image-data chunk the rows end in is whole and its check value matches. The
// reading stopped inside it (the bytes read so far end in its data or at its end), before
// libpng read its check value; the chunk is found by walking the chunks' lengths from the
// signature, and its type and data read again.
bool LastDataChunkChecks(ReadJob* job)
{
    const uint64_t at = uint64_t(job->at);
    uint8_t header[8];
    for (uint64_t chunk = kSignatureBytes;;) {
        if (ReadFileAt(job, header, sizeof header, chunk) != sizeof header)
            return false;
        const uint64_t end = chunk + 8 + BigEndian32(header);  // where its check value starts
        if (at > end) {
            chunk = end + 4;
            continue;
        }
        if (at < chunk + 8 || std::memcmp(header + 4, "IDAT", 4) != 0)
            return false;
        uLong check = crc32(0, header + 4, 4);
        uint8_t block[16384];
        for (uint64_t from = chunk + 8; from < end;) {
            const size_t n = end - from < sizeof block ? size_t(end - from) : sizeof block;
            if (ReadFileAt(job, block, n, from) != n)
                return false;
            check = crc32(check, block, uInt(n));
            from += n;
        }
        uint8_t stored[4];
        return ReadFileAt(job, stored, sizeof stored, end) == sizeof stored && BigEndian32(stored) == check;
    }
}

// The header and the transformations; true when it went through.
bool ReadHeader(ReadJob* job)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_set_read_fn(job->png, job, ReadFromFile);
    png_set_sig_bytes(job->png, int(kSignatureBytes));
    png_read_info(job->png, job->info);

    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(job->png, job->info, &job->width, &job->height, &depth, &colourType, &interlace, nullptr,
                 nullptr);
    const bool hasTransparency = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;

    if (depth == 16)
        png_set_strip_16(job->png);
    if (depth < 8)
        png_set_packing(job->png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(job->png);
    if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(job->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(job->png);
    if (hasTransparency)
        png_set_tRNS_to_alpha(job->png);
    if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
         colourType == PNG_COLOR_TYPE_PALETTE) &&
        !hasTransparency)
        png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);

    job->interlaced = interlace != PNG_INTERLACE_NONE;
    if (job->interlaced)
        job->passes = png_set_interlace_handling(job->png);
    // A pass holds the rows of its own only where it has columns too.
    job->dataRows = job->height;
    if (job->interlaced) {
        job->dataRows = 0;
        for (int pass = 0; pass < 7; ++pass)
            if (PNG_PASS_COLS(job->width, pass) > 0)
                job->dataRows += PNG_PASS_ROWS(job->height, pass);
    }
    png_set_read_user_transform_fn(job->png, CountRow);
    png_read_update_info(job->png, job->info);
    // Every row must now be four bytes a pixel, or the buffers would not hold it.
    if (png_get_rowbytes(job->png, job->info) != size_t(job->width) * 4)
        png_error(job->png, "unexpected row size");
    return true;
}

// The rows into the canvas pixels, or for an interlaced picture every pass into the
// whole-picture buffer; true when every row is in.
bool ReadRows(ReadJob* job)
{
    if (setjmp(png_jmpbuf(job->png)))
        return job->stopped;
    const size_t rowBytes = size_t(job->width) * 4;
    uint8_t* rows = job->interlaced ? job->buffer : job->pixels;
    for (int pass = 0; pass < job->passes; ++pass)
        for (png_uint_32 y = 0; y < job->height; ++y)
            png_read_row(job->png, rows + size_t(y) * rowBytes, nullptr);
    return true;
}

// Closes the file (not a descriptor the caller holds) and frees whatever the job holds.
void Finish(ReadJob& job)
{
    if (job.png)
        png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    std::free(job.buffer);
    job.buffer = nullptr;
    if (job.file != INVALID_HANDLE_VALUE)
        CloseHandle(job.file);
    job.file = INVALID_HANDLE_VALUE;
}

// Reads the picture of the job's open file into the canvas at *place, and finishes the job.
int32_t ReadPng(ReadJob& job, PexaCanvas** place)
{
    png_byte signature[kSignatureBytes];
    if (!ReadExactly(&job, signature, kSignatureBytes) || png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
        Finish(job);
        return kLxPngNotPng;
    }

    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (!job.png) {
        Finish(job);
        return kLxPngNoMemory;
    }
    png_set_chunk_malloc_max(job.png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(job.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    job.info = png_create_info_struct(job.png);
    if (!job.info) {
        Finish(job);
        return kLxPngNoMemory;
    }
    if (!ReadHeader(&job)) {
        Finish(job);
        return kLxPngReadLibraryError;
    }

    PexaCanvas* canvas = place ? *place : nullptr;
    if (!canvas) {
        Finish(job);
        return kLxPngNoMemory;
    }
    // The file's size words are its own: a picture a canvas cannot hold is refused before the
    // canvas is touched.
    const uint64_t pixelBytes = uint64_t(job.width) * uint64_t(job.height) * 4;
    if (job.width > uint32_t(std::numeric_limits<int32_t>::max()) ||
        job.height > uint32_t(std::numeric_limits<int32_t>::max()) ||
        pixelBytes > uint64_t(std::numeric_limits<int32_t>::max())) {
        Finish(job);
        return kLxPngNoMemory;
    }
    try {
        canvas->Clear();
        canvas->SetSize(int32_t(job.width), int32_t(job.height), nullptr);
    } catch (const PexaError&) {
        Finish(job);
        return kLxPngNoMemory;
    }

    // Zeroed pages from the system: a large picture whose data soon turns out damaged costs
    // no more than the pages its rows reached.
    if (job.interlaced) {
        job.buffer = static_cast<uint8_t*>(std::calloc(pixelBytes ? size_t(pixelBytes) : 1, 1));
        if (!job.buffer) {
            Finish(job);
            return kLxPngNoMemory;
        }
    }
    try {
        canvas->Lock(kPexaLockWrite);
    } catch (const PexaError&) {
        Finish(job);
        return kLxPngNoMemory;
    }
    job.pixels = canvas->GetPixels();
    const bool rowsRead = ReadRows(&job);
    if (rowsRead && job.interlaced)
        std::memcpy(job.pixels, job.buffer, size_t(pixelBytes));
    canvas->Unlock();
    job.pixels = nullptr;
    // Every chunk the rows came from is checked whole: libpng checked those before the last.
    const bool whole = rowsRead && (!job.stopped || LastDataChunkChecks(&job));
    Finish(job);
    return whole ? kLxPngOK : kLxPngReadLibraryError;
}

int32_t ReadPng(const std::string& path, PexaCanvas** place)
{
    ReadJob job;
    job.file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (job.file == INVALID_HANDLE_VALUE)
        return kLxPngCannotOpen;
    return ReadPng(job, place);
}

// --- Writing -------------------------------------------------------------------------------

struct WriteJob {
    HANDLE file = INVALID_HANDLE_VALUE;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    uint8_t* buffer = nullptr;
    const uint8_t* pixels = nullptr;
};

void WriteToFile(png_structp png, png_bytep data, size_t length)
{
    auto* job = static_cast<WriteJob*>(png_get_io_ptr(png));
    while (length > 0) {
        const DWORD ask = length > 0x40000000u ? 0x40000000u : DWORD(length);
        DWORD written = 0;
        if (!WriteFile(job->file, data, ask, &written, nullptr) || written == 0)
            png_error(png, "cannot write the file");
        data += written;
        length -= written;
    }
}

void FlushFile(png_structp) {}

bool WriteHeader(WriteJob* job)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    png_set_write_fn(job->png, job, WriteToFile, FlushFile);
    png_set_filter(job->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(job->png, job->info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(job->png, job->info);
    return true;
}

bool WriteRows(WriteJob* job)
{
    if (setjmp(png_jmpbuf(job->png)))
        return false;
    const size_t rowBytes = size_t(job->width) * 4;
    for (png_uint_32 y = 0; y < job->height; ++y) {
        std::memcpy(job->buffer, job->pixels + size_t(y) * rowBytes, rowBytes);
        png_write_row(job->png, job->buffer);
    }
    png_write_end(job->png, nullptr);
    return true;
}

// Frees the job; closes the file, and true when it closed cleanly.
bool Finish(WriteJob& job)
{
    if (job.png)
        png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
    delete[] job.buffer;
    job.buffer = nullptr;
    bool closed = true;
    if (job.file != INVALID_HANDLE_VALUE)
        closed = CloseHandle(job.file) != FALSE;
    job.file = INVALID_HANDLE_VALUE;
    return closed;
}

// A new, empty file beside `path` (same folder, a name of its own); its name in `temporary`.
HANDLE CreateBeside(const std::string& path, std::string& temporary)
{
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 64; ++attempt) {
        temporary = path + ".~" + std::to_string(GetTickCount()) + "-" + std::to_string(counter++) + ".tmp";
        HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        if (GetLastError() != DWORD(EEXIST))
            break;
    }
    return INVALID_HANDLE_VALUE;
}

int32_t WritePng(PexaCanvas* canvas, const std::string& path)
{
    if (!canvas)
        return kLxPngNoMemory;
    if (path.empty())
        return kLxPngCannotCreate;

    WriteJob job;
    std::string temporary;
    job.file = CreateBeside(path, temporary);
    if (job.file == INVALID_HANDLE_VALUE)
        return kLxPngCannotCreate;
    auto fail = [&](int32_t status) {
        Finish(job);
        DeleteFileA(temporary.c_str());
        return status;
    };

    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (!job.png)
        return fail(kLxPngNoMemory);
    job.info = png_create_info_struct(job.png);
    if (!job.info)
        return fail(kLxPngNoMemory);
    job.width = png_uint_32(canvas->GetWidth());
    job.height = png_uint_32(canvas->GetHeight());
    if (!WriteHeader(&job))
        return fail(kLxPngWriteLibraryError);

    const size_t rowBytes = size_t(job.width) * 4;
    job.buffer = new (std::nothrow) uint8_t[rowBytes ? rowBytes : 1];
    if (!job.buffer)
        return fail(kLxPngNoMemory);
    try {
        canvas->Lock(kPexaLockRead);
    } catch (const PexaError&) {
        return fail(kLxPngNoMemory);
    }
    job.pixels = canvas->GetPixels();
    const bool written = WriteRows(&job);
    canvas->Unlock();
    job.pixels = nullptr;
    if (!written)
        return fail(kLxPngWriteLibraryError);
    if (!Finish(job)) {
        DeleteFileA(temporary.c_str());
        return kLxPngWriteLibraryError;
    }
    if (!LxReplaceFile(temporary, path)) {
        DeleteFileA(temporary.c_str());
        return kLxPngCannotCreate;
    }
    return kLxPngOK;
}

}  // namespace

LxFileTypePng::LxFileTypePng()
{
    AddExtension("png");
    AddExtension("PNG");
}

LxFileTypePng::~LxFileTypePng() = default;

int32_t LxFileTypePng::Read(const std::string& path, PexaCanvas** canvas)
{
    return ReadPng(path, canvas);
}

int32_t LxFileTypePng::ReadDescriptor(int fd, PexaCanvas** canvas)
{
    if (fd < 0)
        return kLxPngCannotOpen;
    // Decoding reads a chunk to its end, whatever its length: a file that no picture of its
    // size needs is refused from its size and its chunks' lengths first.
    if (!WithinItsBounds(fd))
        return kLxPngReadLibraryError;
    ReadJob job;
    job.fd = fd;
    return ReadPng(job, canvas);
}

uint64_t LxFileTypePng::LargestFileBytes(uint32_t width, uint32_t height)
{
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels > std::numeric_limits<uint64_t>::max() / 32)
        return std::numeric_limits<uint64_t>::max();
    const uint64_t rows = 2 * uint64_t(height) + 7;
    const uint64_t data = 8 * pixels + rows;
    const uint64_t coded = 2 * data;
    return coded + 12 * (coded / kShortestDataChunk + 1) + kRoomBeyondImageData;
}

LxFileTypePng::Fit LxFileTypePng::FitsIn(int fd, uint32_t width, uint32_t height, uint64_t& fileBytes,
                                          uint64_t& declared, uint64_t& left)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return Fit::kFits;
    fileBytes = uint64_t(status.st_size);
    if (fileBytes > LargestFileBytes(width, height))
        return Fit::kTooLarge;
    return ChunksFit(fd, fileBytes, declared, left) ? Fit::kFits : Fit::kChunkTooLong;
}

bool LxFileTypePng::ChunksFit(int fd, uint64_t fileBytes, uint64_t& declared, uint64_t& left)
{
    // The chunks' length and type words are read a block at a time: a file of many short
    // chunks costs a read a block, not one a chunk.
    uint8_t block[4096];
    uint64_t blockAt = 0;
    size_t blockBytes = 0;
    for (uint64_t at = kSignatureBytes; at + 8 <= fileBytes;) {
        if (at < blockAt || at + 8 > blockAt + blockBytes) {
            blockAt = at;
            blockBytes = ReadAt(fd, block, sizeof block, at);
            if (blockBytes < 8)
                return true;
        }
        const uint8_t* header = block + (at - blockAt);
        const uint64_t length = BigEndian32(header);
        const uint64_t rest = fileBytes - at - 8;
        if (length > rest) {
            declared = length;
            left = rest;
            return false;
        }
        if (std::memcmp(header + 4, "IEND", 4) == 0)
            return true;
        at += 8 + length + 4;
    }
    return true;
}

int32_t LxFileTypePng::Write(PexaCanvas* canvas, const std::string& path)
{
    return WritePng(canvas, path);
}
