/*
 * Lets QuickTime decode movie frames into a Windows bitmap that a device context and a graphics
 * world share. LxStartQuickTime must have succeeded before a player is used. OpenMovie reads the
 * movie's box, builds an offscreen of that size, then attaches the movie and a controller to it.
 * After Start, Idle has to be called again and again, since the controller advances and draws only
 * when it is given an event.
 */
#include "LxToolsII/Sources/LxQTGWorld.h"

#include "platform/win32/Gdi32.h"
#include "platform/win32/User32.h"

#include <cstring>

namespace {
constexpr size_t kMaxPath = 255;
constexpr int16_t kControllerAction = 55;
}  // namespace

bool LxStartQuickTime()
{
    // QTML is the layer the movie toolbox runs on under Windows, so it starts first and, in
    // LxStopQuickTime, ends last.
    if (InitializeQTML(0) != noErr) return false;
    EnterMovies();
    return true;
}

bool LxStopQuickTime()
{
    ExitMovies();
    TerminateQTML();
    return true;
}

LxQTGWorld::LxQTGWorld() = default;

// A failed offscreen is not reported here; it shows as a null GetBitmap and GetPixMap.
LxQTGWorld::LxQTGWorld(int16_t width, int16_t height, int16_t depth) : fBox{0, 0, height, width}, fDepth(depth)
{
    MakeOffscreen();
}

LxQTGWorld::~LxQTGWorld()
{
    // The movie draws into the graphics world, so it has to be gone before the offscreen is freed.
    CloseMovie();
    FreeOffscreen();
}

void LxQTGWorld::CloseMovie()
{
    // The controller refers to the movie and is disposed of before it.
    if (fController) DisposeMovieController(fController);
    fController = nullptr;
    if (fMovie) {
        StopMovie(fMovie);
        DisposeMovie(fMovie);
    }
    fMovie = nullptr;
}

bool LxQTGWorld::OpenMovie(const char* fullPath)
{
    if (!fullPath || fullPath[0] == '\0' || std::strlen(fullPath) > kMaxPath) return false;
    CloseMovie();
    FSSpec spec;
    NativePathNameToFSSpec(fullPath, &spec, 0);
    int16_t file = 0;
    if (OpenMovieFile(&spec, &file, fsRdPerm) != noErr) return false;
    int16_t resId = 0;
    OSErr err = NewMovieFromFile(&fMovie, file, &resId, nullptr, newMovieActive, nullptr);
    // The file is closed whether or not a movie came out of it.
    CloseMovieFile(file);
    if (err != noErr || !fMovie) {
        fMovie = nullptr;
        return false;
    }
    GetMovieBox(fMovie, &fBox);
    // Without an offscreen nothing could be shown: the movie is closed again.
    if (!MakeOffscreen()) {
        CloseMovie();
        return false;
    }
    // Needs the new graphics world, so it follows MakeOffscreen; otherwise the movie would draw to
    // the port that was current when it was opened.
    SetMovieGWorld(fMovie, fGWorld, nullptr);
    fController = NewMovieController(fMovie, &fBox, mcTopLeftMovie);
    if (!fController) {
        CloseMovie();
        return false;
    }
    MCSetVisible(fController, false);
    MCSetControllerPort(fController, fGWorld);
    MCDoAction(fController, kControllerAction, nullptr);
    return true;
}

bool LxQTGWorld::Idle()
{
    if (!fController) return false;
    // An empty message becomes an event without input, which gives the controller its time slice
    // and nothing else.
    MSG msg{};
    EventRecord event;
    NativeEventToMacEvent(&msg, &event);
    MCIsPlayerEvent(fController, &event);
    return true;
}

bool LxQTGWorld::Start(bool rewind)
{
    if (!fMovie) return false;
    if (rewind) GoToBeginningOfMovie(fMovie);
    StartMovie(fMovie);
    UpdateMovie(fMovie);
    return true;
}

bool LxQTGWorld::Stop()
{
    if (!fMovie) return false;
    StopMovie(fMovie);
    UpdateMovie(fMovie);
    return true;
}

bool LxQTGWorld::Rewind()
{
    if (!fMovie) return false;
    GoToBeginningOfMovie(fMovie);
    UpdateMovie(fMovie);
    // The update only marks the frame as due; Idle draws the first frame even when the movie is
    // stopped.
    Idle();
    return true;
}

bool LxQTGWorld::IsDone()
{
    return fMovie && IsMovieDone(fMovie);
}

bool LxQTGWorld::MakeOffscreen()
{
    // The old offscreen goes first, so an empty box or a later failure leaves the player with no
    // offscreen at all.
    FreeOffscreen();
    const int32_t width = fBox.right - fBox.left;
    const int32_t height = fBox.bottom - fBox.top;
    if (width <= 0 || height <= 0) return false;
    // The screen context serves only as the model for a compatible one and is returned at once.
    HDC screen = ::GetDC(nullptr);
    fDC = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (!fDC) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // 24 bits: bottom-up rows, as Windows keeps them; other depths top-down.
    info.bmiHeader.biHeight = fDepth == 24 ? height : -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(fDepth);
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    fBitmap = CreateDIBSection(fDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!fBitmap) {
        FreeOffscreen();
        return false;
    }
    if (NewGWorldFromHBITMAP(&fGWorld, nullptr, nullptr, 0, fBitmap, fDC) != noErr) {
        fGWorld = nullptr;
        FreeOffscreen();
        return false;
    }
    return true;
}

void LxQTGWorld::FreeOffscreen()
{
    // Detaches the movie from the graphics world about to be disposed of. That world wraps the
    // bitmap and the context, so it goes before them.
    if (fMovie) SetMovieGWorld(fMovie, nullptr, nullptr);
    if (fGWorld) DisposeGWorld(fGWorld);
    fGWorld = nullptr;
    if (fBitmap) DeleteObject(fBitmap);
    fBitmap = nullptr;
    if (fDC) DeleteDC(fDC);
    fDC = nullptr;
}

PixMapHandle LxQTGWorld::GetPixMap() const
{
    return fGWorld ? GetGWorldPixMap(fGWorld) : nullptr;
}
