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
    // 10 with the canvas at the picture's size holding the rows read so far.
    int32_t Read(const std::string& path, PexaCanvas** canvas) override;
    // Reads as Read does from a file the caller has open (a POSIX descriptor, which it keeps
    // and closes), from the file's start whatever the descriptor's offset, which stays as it
    // was. A descriptor of -1 gives 3.
    int32_t ReadDescriptor(int fd, PexaCanvas** canvas);
    // Writes the canvas as a PNG file (a null canvas gives 2 and touches no file).
    int32_t Write(PexaCanvas* canvas, const std::string& path) override;
};
