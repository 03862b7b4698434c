/*
 * Turns an error code into a fixed English text by using the code as an index into a table. The
 * lookup checks the range first and falls back to the first entry, so it returns a usable string
 * for every int32_t value.
 */
#include "engine/Core/PexaError.h"

namespace {
// Position is the only tie between a text and its PexaErrorCode value, so a new code needs its
// text at the same index and a larger kPexaErrorCodeCount. A missing text would leave a null
// pointer at the end of the table.
const char* const kErrorTexts[kPexaErrorCodeCount] = {
    "Null",
    "Out of memory",
    "Can't open",
    "Out of range",
    "Bad format",
    "OS Error",
    "Can't build",
    "Null pointer",
    "No list",
    "List error",
    "Can't find",
    "Can't unlink",
    "Can't link",
    "Can't remove port",
    "Bad message",
    "OS error",
    "GfxWorld draw error",
    "Bad GfxWorld for DrawPort",
    "Draw to unlocked port",
    "Bad pool entry deleted",
    "Bad pixmap source for blitter compiler",
    "Bad mask for blitter compiler",
    "Bad destination for compiled image",
    "Can't link element to this world",
    "Bad sequence",
    "Can't set an unlinked frame",
    "Bad formatted stream",
    "Can't find formatted stream header",
    "Formatted stream access fault",
    "Formatted stream write error",
    "Can't delete open chunk",
    "Bad world for distorted draw",
    "PexaWinStoreStartInfo not initialized",
    "Unregistred chunk type required by database",
    "Can't replace locked database object",
    "Bad pixmap destination",
    "Math error",
    "Bad DXF format",
    "Can't open WinSock",
    "Not closed",
    "Bad configuration",
    "Socket error",
    "Point buffer full",
    "Empty DB Chunk",
    "*Check String Field!*",
    "Invalid parameter",
    "No video card linked",
    "Can't find current video mode",
    "OpenGL cannot choose a pixel format",
    "OpenGL cannot create a context",
    "OpenGL cannot attach context",
    "Compression Error",
    "Internet Error",
    "No texture format available",
    "Can't change video mode",
};
}  // namespace

const char* PexaGetErrorString(int32_t code)
{
    // With 55 codes, 54 gives "Can't change video mode", while 55 and -1 both give "Null".
    if (code < 0 || code >= kPexaErrorCodeCount)
        return kErrorTexts[0];
    return kErrorTexts[code];
}
