// The one exception type of the engine, and the texts of its error codes.
#pragma once

#include <cstdint>
#include <string>

enum PexaErrorCode : int32_t {
    kPexaErrNull = 0,
    kPexaErrOutOfMemory = 1,
    kPexaErrCantOpen = 2,
    kPexaErrOutOfRange = 3,
    kPexaErrBadFormat = 4,
    kPexaErrOSErrorOld = 5,
    kPexaErrCantBuild = 6,
    kPexaErrNullPointer = 7,
    kPexaErrNoList = 8,
    kPexaErrListError = 9,
    kPexaErrCantFind = 10,
    kPexaErrCantUnlink = 11,
    kPexaErrCantLink = 12,
    kPexaErrCantRemovePort = 13,
    kPexaErrBadMessage = 14,
    kPexaErrOSError = 15,
    kPexaErrGfxWorldDraw = 16,
    kPexaErrBadGfxWorldForDrawPort = 17,
    kPexaErrDrawToUnlockedPort = 18,
    kPexaErrBadPoolEntryDeleted = 19,
    kPexaErrBadPixmapSourceForBlitter = 20,
    kPexaErrBadMaskForBlitter = 21,
    kPexaErrBadDestinationForCompiledImage = 22,
    kPexaErrCantLinkElementToWorld = 23,
    kPexaErrBadSequence = 24,
    kPexaErrCantSetUnlinkedFrame = 25,
    kPexaErrBadFormattedStream = 26,
    kPexaErrCantFindFormattedStreamHeader = 27,
    kPexaErrFormattedStreamAccessFault = 28,
    kPexaErrFormattedStreamWrite = 29,
    kPexaErrCantDeleteOpenChunk = 30,
    kPexaErrBadWorldForDistortedDraw = 31,
    kPexaErrWinStoreStartInfo = 32,
    kPexaErrUnregisteredChunkType = 33,
    kPexaErrCantReplaceLockedObject = 34,
    kPexaErrBadPixmapDestination = 35,
    kPexaErrMath = 36,
    kPexaErrBadDXFFormat = 37,
    kPexaErrCantOpenWinSock = 38,
    kPexaErrNotClosed = 39,
    kPexaErrBadConfiguration = 40,
    kPexaErrSocket = 41,
    kPexaErrPointBufferFull = 42,
    kPexaErrEmptyDBChunk = 43,
    kPexaErrCheckStringField = 44,
    kPexaErrInvalidParameter = 45,
    kPexaErrNoVideoCardLinked = 46,
    kPexaErrCantFindCurrentVideoMode = 47,
    kPexaErrOpenGLPixelFormat = 48,
    kPexaErrOpenGLCreateContext = 49,
    kPexaErrOpenGLAttachContext = 50,
    kPexaErrCompression = 51,
    kPexaErrInternet = 52,
    kPexaErrNoTextureFormat = 53,
    kPexaErrCantChangeVideoMode = 54,
};

constexpr int32_t kPexaErrorCodeCount = 55;

// Returns the constant text of an error code 0-54 ("Null" for any other code).
const char* PexaGetErrorString(int32_t code);

class PexaError {
public:
    PexaError(int32_t code, int32_t osError, std::string file, int32_t line, std::string message = {})
        : code(code), osError(osError), message(std::move(message)), file(std::move(file)), line(line) {}

    int32_t code;
    int32_t osError;      // GetLastError() or the failed call's result, else 0
    std::string message;  // empty in every throw of the engine
    std::string file;     // source file of the throw, for diagnosis
    int32_t line;
    std::string dataFile;  // the Windows path of the data file that failed, where the error names one

    const char* Text() const { return PexaGetErrorString(code); }
};

// Throws a PexaError with an empty message from the current source position.
#define PEXA_THROW(code) throw PexaError((code), 0, __FILE__, __LINE__)
#define PEXA_THROW_OS(code, os) throw PexaError((code), static_cast<int32_t>(os), __FILE__, __LINE__)
