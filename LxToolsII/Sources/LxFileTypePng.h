// The PNG file type ("png", "PNG"), through libpng over the kernel32 file functions.
//
// Read gives every picture as 8-bit red, green, blue, alpha: 16-bit samples keep their high
// byte, palettes and grey are expanded to RGB, a tRNS chunk becomes alpha and pictures without
// alpha are opaque. Write stores the canvas as 8-bit RGBA without row filtering; it writes a
// temporary file beside the target and, once the whole file is written and flushed to the disk,
// renames it over the target (LxReplaceFile), so a failed write or a crash leaves any old file
// as it was and no partial file behind.
#pragma once

#include "LxToolsII/Sources/LxFileType.h"

// Status codes of Read and Write.
enum LxPngStatus : int32_t {
    kLxPngOK = 0,
    kLxPngWriteLibraryError = 1,   // write: libpng (or the file) failed while writing
    kLxPngNoMemory = 2,            // libpng structures or buffers, or no canvas to read into
    kLxPngCannotOpen = 3,          // read: the file cannot be opened
    kLxPngCannotCreate = 5,        // write: the file cannot be created or put in place
    kLxPngNotPng = 6,              // read: the first 8 bytes are not the PNG signature
    kLxPngReadLibraryError = 10,   // read: libpng reported an error (damaged or truncated file)
};

class LxFileTypePng : public LxFileType {
public:
    LxFileTypePng();
    ~LxFileTypePng() override;

    // Reads the PNG file into the canvas at *canvas; the canvas keeps its identity and takes
    // the picture's size and pixels. Before the header is read the canvas is untouched; a
    // picture too large for a canvas gives 2 and leaves it untouched too. A damaged file gives
    // 10 with the canvas at the picture's size holding the rows read so far. The picture is
    // read once its rows are: the image data is inflated no further than the piece of it read
    // with the last row, and no chunk after the one the rows end in is read (that one is read
    // to its end and checked whole, as every chunk before it is). Image data that goes on past
    // the rows, however far, a stream without its end and whatever follows that chunk (the
    // file may even end there) are left as bytes after the end are.
    int32_t Read(const std::string& path, PexaCanvas** canvas) override;
    // Reads as Read does from a file the caller has open (a POSIX descriptor, which it keeps
    // and closes), from the file's start whatever the descriptor's offset, which stays as it
    // was. A descriptor of -1 gives 3. A file larger than LargestFileBytes of the size its
    // header gives, or with a chunk longer than the rest of the file (ChunksFit), gives 10
    // before anything is decoded, the canvas untouched: such a file is not read to its end.
    int32_t ReadDescriptor(int fd, PexaCanvas** canvas);
    // The most bytes a PNG file of a picture of width x height needs, with room to spare, so
    // that a larger file is known from its size alone to be damaged or padded. Its image data
    // before compression is at most 8 bytes a pixel (16-bit red, green, blue and alpha, the
    // widest form) and a filter byte a row, of fewer than 2 x height + 7 rows for an interlaced
    // picture (a row of each of its seven passes). Deflate holds that in stored blocks with 5
    // bytes more in 65535, and a coder that compresses writes at most twice it besides its
    // block headers (a literal takes at most 15 bits, a match of 3 bytes or more at most 48).
    // Allowed: that twice, in chunks of 1 KiB or more (12 bytes around each), and one MiB for
    // block headers, the signature, the header, palette and transparency, the end and
    // whatever ancillary chunks an editor writes (text, a colour profile, camera data: the
    // reader skips them).
    static uint64_t LargestFileBytes(uint32_t width, uint32_t height);
    // Walks the chunks of the PNG file open at fd (fileBytes long), from the signature to IEND,
    // by their lengths alone. False when a chunk is said to be longer than what follows its
    // length and type in the file: `declared` is that length and `left` what follows. A walk
    // that reaches the file's end before IEND, or a file that is no PNG, is left to the reader
    // (true).
    static bool ChunksFit(int fd, uint64_t fileBytes, uint64_t& declared, uint64_t& left);
    // Whether the plain file open at fd may be decoded as a picture of at most width x height:
    // kTooLarge when it is larger than LargestFileBytes of that size (fileBytes its size),
    // kChunkTooLong when ChunksFit finds a chunk longer than the rest of it (declared, left as
    // there). A descriptor of no plain file fits (the reader tells it).
    enum class Fit { kFits, kTooLarge, kChunkTooLong };
    static Fit FitsIn(int fd, uint32_t width, uint32_t height, uint64_t& fileBytes, uint64_t& declared,
                      uint64_t& left);
    // Writes the canvas as a PNG file (a null canvas gives 2 and touches no file).
    int32_t Write(PexaCanvas* canvas, const std::string& path) override;
};
