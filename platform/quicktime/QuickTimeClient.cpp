// The client library: InitializeQTML loads "QuickTime.qts" and every other call goes through
// the table it exports. Before the library is loaded, calls fail with qtmlUninitialized (or
// answer nothing).
#include "platform/quicktime/QuickTime.h"

#include "platform/quicktime/QuickTimeLibrary.h"
#include "platform/quicktime/QuickTime_test.h"
#include "platform/win32/Kernel32.h"
#include "platform/win32/User32.h"

#include "platform/win32/Kernel32Paths.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

// Forwards the public calls to the loaded library through a table of function pointers.
// InitializeQTML fills this one shared state and TerminateQTML empties it; in between, each
// forwarding function tests the table pointer and either calls the matching entry or gives its own
// answer for an unloaded library. Whether a movie, controller or world is still alive is checked
// on the library's side, not here. Nothing locks the state, so loading and unloading must not run
// alongside other calls.
struct Client {
    HMODULE module = nullptr;
    const QuickTimeEntryPoints* entries = nullptr;
    int32_t initializations = 0;
};

Client& C()
{
    static Client client;
    return client;
}

const QuickTimeEntryPoints* Q() { return C().entries; }

}  // namespace

OSErr InitializeQTML(int32_t /*flag*/)
{
    // Does nothing at run time; the reference keeps the library's object file, and with it the
    // module's registration, in the link.
    QuickTimeLibraryLink();
    Client& c = C();
    if (c.initializations > 0) {
        ++c.initializations;
        return noErr;
    }
    // A failure from here on leaves the shared state as it was, so a later call can try to load
    // again.
    HMODULE module = LoadLibraryA("QuickTime.qts");
    if (!module) return qtmlDllLoadErr;
    // The detour through void (*)() keeps GCC's -Wcast-function-type from warning about the cast.
    auto get = reinterpret_cast<QTMLGetEntryPointsProc>(reinterpret_cast<void (*)()>(GetProcAddress(module, "QTMLGetEntryPoints")));
    const QuickTimeEntryPoints* entries = get ? get() : nullptr;
    if (!entries) {
        FreeLibrary(module);
        return qtmlDllLoadErr;
    }
    c.module = module;
    c.entries = entries;
    c.initializations = 1;
    return noErr;
}

void TerminateQTML()
{
    Client& c = C();
    // Only the call that brings the count to 0 unloads: after two InitializeQTML calls, the first
    // goes from 2 to 1 and returns, the second from 1 to 0 and frees the module. A surplus call
    // finds 0 and returns before the decrement, so the count cannot go negative.
    if (c.initializations == 0 || --c.initializations > 0) return;
    FreeLibrary(c.module);
    c.module = nullptr;
    c.entries = nullptr;
}

OSErr EnterMovies() { return Q() ? Q()->enterMovies() : qtmlUninitialized; }
void ExitMovies() { if (Q()) Q()->exitMovies(); }

OSErr NativePathNameToFSSpec(const char* path, FSSpec* spec, int32_t /*flags*/)
{
    if (!spec) return paramErr;
    // Emptied before the remaining checks, so a failed call leaves no stale path in the record.
    spec->path[0] = '\0';
    if (!Q()) return qtmlUninitialized;
    if (!path) return paramErr;
    size_t length = std::strlen(path);
    // The terminator must fit too: with MAX_PATH at 260, 259 characters pass and 260 do not.
    if (length == 0 || length >= sizeof spec->path) return bdNamErr;
    std::memcpy(spec->path, path, length + 1);
    std::string posix;
    struct stat st {};
    // The POSIX path serves only this existence test; the record keeps the native path, which is
    // mapped again when the file is opened.
    if (!Kernel32MapPath(path, posix) || ::stat(posix.c_str(), &st) != 0) return fnfErr;
    return noErr;
}

OSErr OpenMovieFile(const FSSpec* spec, int16_t* resRefNum, int8_t permission)
{
    return Q() ? Q()->openMovieFile(spec, resRefNum, permission) : qtmlUninitialized;
}

OSErr CloseMovieFile(int16_t resRefNum) { return Q() ? Q()->closeMovieFile(resRefNum) : qtmlUninitialized; }

OSErr NewMovieFromFile(Movie* movie, int16_t resRefNum, int16_t* /*resId*/, char* /*resName*/, int16_t flags,
                       Boolean* dataRefWasChanged)
{
    if (dataRefWasChanged) *dataRefWasChanged = 0;
    // Cleared before the library is asked, so the caller also holds null after qtmlUninitialized.
    if (movie) *movie = nullptr;
    return Q() ? Q()->newMovieFromFile(movie, resRefNum, flags) : qtmlUninitialized;
}

void DisposeMovie(Movie movie) { if (Q()) Q()->disposeMovie(movie); }

void GetMovieBox(Movie movie, Rect* box)
{
    if (Q()) Q()->getMovieBox(movie, box);
    else if (box) *box = Rect{0, 0, 0, 0};
}

void SetMovieGWorld(Movie movie, CGrafPtr port, GDHandle /*device*/) { if (Q()) Q()->setMovieGWorld(movie, port); }
void StartMovie(Movie movie) { if (Q()) Q()->startMovie(movie); }
void StopMovie(Movie movie) { if (Q()) Q()->stopMovie(movie); }
void GoToBeginningOfMovie(Movie movie) { if (Q()) Q()->goToBeginningOfMovie(movie); }
OSErr UpdateMovie(Movie movie) { return Q() ? Q()->updateMovie(movie) : qtmlUninitialized; }
Boolean IsMovieDone(Movie movie) { return Q() ? Q()->isMovieDone(movie) : 0; }
int32_t GetMovieTime(Movie movie) { return Q() ? Q()->getMovieTime(movie) : 0; }
int32_t GetMovieDuration(Movie movie) { return Q() ? Q()->getMovieDuration(movie) : 0; }

MovieController NewMovieController(Movie movie, const Rect* box, int32_t flags)
{
    return Q() ? Q()->newMovieController(movie, box, flags) : nullptr;
}

void DisposeMovieController(MovieController controller) { if (Q()) Q()->disposeMovieController(controller); }

ComponentResult MCSetVisible(MovieController controller, Boolean visible)
{
    return Q() ? Q()->setVisible(controller, visible) : qtmlUninitialized;
}

ComponentResult MCSetControllerPort(MovieController controller, CGrafPtr port)
{
    return Q() ? Q()->setControllerPort(controller, port) : qtmlUninitialized;
}

ComponentResult MCDoAction(MovieController controller, int16_t /*action*/, void* /*params*/)
{
    // Answered without a table entry: a missing library and a null controller both give paramErr.
    return Q() && controller ? noErr : paramErr;
}

ComponentResult MCIsPlayerEvent(MovieController controller, const EventRecord* event)
{
    return Q() ? Q()->isPlayerEvent(controller, event) : 0;
}

void NativeEventToMacEvent(const void* nativeEvent, EventRecord* event)
{
    if (!event) return;
    *event = EventRecord{};
    const auto* msg = static_cast<const MSG*>(nativeEvent);
    if (msg && msg->message != WM_NULL) {
        // Differs from nullEvent, so MCIsPlayerEvent answers 0 and the caller knows to handle the
        // message itself. A null pointer or WM_NULL leaves the zeroed record, which idles the
        // movie.
        event->what = 0xFFFF;  // a window's own message: no movie event
        event->message = msg->message;
        event->when = msg->time;
        event->where = msg->pt;
    }
}

OSErr NewGWorldFromHBITMAP(GWorldPtr* world, CTabHandle /*colors*/, GDHandle /*device*/, GWorldFlags /*flags*/,
                           HBITMAP bitmap, HDC dc)
{
    if (world) *world = nullptr;
    return Q() ? Q()->newGWorldFromHBITMAP(world, bitmap, dc) : qtmlUninitialized;
}

void DisposeGWorld(GWorldPtr world) { if (Q()) Q()->disposeGWorld(world); }

PixMapHandle GetGWorldPixMap(GWorldPtr world)
{
    return Q() ? Q()->getGWorldPixMap(world) : nullptr;
}

// Only tests the handle; no lock is counted, which is why UnlockPixels has nothing to undo.
Boolean LockPixels(PixMapHandle pixels) { return pixels != nullptr && *pixels != nullptr; }
void UnlockPixels(PixMapHandle /*pixels*/) {}
Ptr GetPixBaseAddr(PixMapHandle pixels) { return pixels && *pixels ? (*pixels)->baseAddr : nullptr; }

namespace QuickTimeTest {
bool IsLoaded() { return C().entries != nullptr; }
}  // namespace QuickTimeTest
