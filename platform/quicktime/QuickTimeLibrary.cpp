// The movie library "QuickTime.qts": registered with the kernel32 stand-in's module list, it
// exports the table of its calls to the client library.
#include "platform/quicktime/QuickTimeLibrary.h"

#include "platform/quicktime/QuickTimeMovie.h"
#include "platform/quicktime/QuickTime_test.h"
#include "platform/win32/Gdi32.h"
#include "platform/win32/Kernel32Modules.h"
#include "platform/win32/Kernel32Paths.h"

extern "C" {
#include <libavutil/log.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace {

// Implements the calls behind the client's table and keeps track of every file, movie, world and
// controller it has handed out. A call first looks its pointer or number up here, so one that was
// already disposed of is turned away instead of being used. Records refer to each other by plain
// pointers, and disposing of a movie or world therefore clears the references to it before the
// record is deleted. The containers have no lock, so calls must not overlap on different threads.
struct Library {
    std::map<int16_t, int> files;  // open movie files by reference number
    int16_t nextFile = 1;
    std::set<QTMovieRecord*> movies;
    std::set<QTGWorldRecord*> worlds;
    std::set<QTControllerRecord*> controllers;
};

Library& L()
{
    static Library library;
    return library;
}

// Compares the address without reading through it, so a pointer to a deleted record can be tested.
bool Live(Movie m) { return m != nullptr && L().movies.count(m) != 0; }
bool Live(MovieController c) { return c != nullptr && L().controllers.count(c) != 0; }

OSErr EnterMoviesImpl()
{
    av_log_set_level(AV_LOG_FATAL);  // a damaged movie is the caller's to report, not the decoder's
    return noErr;
}
// Releases nothing: files, movies, worlds and controllers stay until their own close or dispose
// call.
void ExitMoviesImpl() {}

OSErr OpenMovieFileImpl(const FSSpec* spec, int16_t* resRefNum, int8_t permission)
{
    // Movies are only read, so any permission but fsRdPerm is refused.
    if (!spec || !resRefNum || permission != fsRdPerm) return paramErr;
    *resRefNum = 0;
    std::string path;
    if (!Kernel32MapPath(spec->path, path)) return fnfErr;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fnfErr;
    Library& l = L();
    // The cap also guarantees that the search below finds a free number. After 32767 the counter
    // wraps to a negative value, is reset to 1 and then steps over numbers still in use; 0 and
    // negative numbers are not handed out.
    if (l.files.size() >= 1000) {
        ::close(fd);
        return memFullErr;
    }
    while (l.nextFile <= 0 || l.files.count(l.nextFile)) l.nextFile = static_cast<int16_t>(l.nextFile <= 0 ? 1 : l.nextFile + 1);
    *resRefNum = l.nextFile++;
    l.files[*resRefNum] = fd;
    return noErr;
}

OSErr CloseMovieFileImpl(int16_t resRefNum)
{
    auto it = L().files.find(resRefNum);
    // A second close of the same number ends here, so a descriptor is not closed twice.
    if (it == L().files.end()) return paramErr;
    ::close(it->second);
    L().files.erase(it);
    return noErr;
}

OSErr NewMovieFromFileImpl(Movie* movie, int16_t resRefNum, int16_t /*flags*/)
{
    if (!movie) return paramErr;
    *movie = nullptr;
    auto it = L().files.find(resRefNum);
    if (it == L().files.end()) return paramErr;
    // The movie gets its own descriptor, so the client may call CloseMovieFile while the movie is
    // still in use. dup does not carry the close-on-exec flag over, hence the fcntl.
    int fd = ::dup(it->second);
    if (fd < 0) return memFullErr;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    QTMovieRecord* m = nullptr;
    OSErr err = QTMovieRecord::Open(fd, &m);
    if (err != noErr) return err;
    L().movies.insert(m);
    *movie = m;
    return noErr;
}

void DisposeMovieImpl(Movie movie)
{
    if (!Live(movie)) return;
    // Controllers may outlive their movie. With the pointer cleared, their null events answer 0
    // instead of reaching a deleted movie.
    for (QTControllerRecord* c : L().controllers)
        if (c->movie == movie) c->movie = nullptr;
    L().movies.erase(movie);
    delete movie;
}

void GetMovieBoxImpl(Movie movie, Rect* box)
{
    if (!box) return;
    *box = Live(movie) ? movie->Box() : Rect{0, 0, 0, 0};
}

void SetMovieGWorldImpl(Movie movie, CGrafPtr port)
{
    if (!Live(movie)) return;
    // A world that is not in the set counts as none, so the movie does not hold a pointer to a
    // deleted one.
    movie->SetWorld(port != nullptr && L().worlds.count(port) ? port : nullptr);
}

void StartMovieImpl(Movie movie) { if (Live(movie)) movie->Start(); }
void StopMovieImpl(Movie movie) { if (Live(movie)) movie->Stop(); }
void GoToBeginningOfMovieImpl(Movie movie) { if (Live(movie)) movie->GoToBeginning(); }

OSErr UpdateMovieImpl(Movie movie)
{
    if (!Live(movie)) return invalidMovie;
    movie->Update();
    return noErr;
}

Boolean IsMovieDoneImpl(Movie movie) { return Live(movie) && movie->IsDone(); }
int32_t GetMovieTimeImpl(Movie movie) { return Live(movie) ? movie->Time() : 0; }
int32_t GetMovieDurationImpl(Movie movie) { return Live(movie) ? movie->Duration() : 0; }

MovieController NewMovieControllerImpl(Movie movie, const Rect* box, int32_t /*flags*/)
{
    // The box must be given, but its coordinates are not used. One movie may have several
    // controllers, as each call makes a new one.
    if (!Live(movie) || !box) return nullptr;
    auto* c = new QTControllerRecord;
    c->movie = movie;
    L().controllers.insert(c);
    return c;
}

void DisposeMovieControllerImpl(MovieController controller)
{
    if (!Live(controller)) return;
    L().controllers.erase(controller);
    delete controller;
}

ComponentResult SetVisibleImpl(MovieController controller, Boolean visible)
{
    if (!Live(controller)) return paramErr;
    controller->visible = visible != 0;
    return noErr;
}

ComponentResult SetControllerPortImpl(MovieController controller, CGrafPtr port)
{
    if (!Live(controller)) return paramErr;
    // Only recorded here; the world the movie draws into is set by SetMovieGWorld.
    controller->port = port;
    return noErr;
}

ComponentResult IsPlayerEventImpl(MovieController controller, const EventRecord* event)
{
    // The liveness test must come first, since the last condition reads the controller. A 0 tells
    // the caller that the event is still its own to handle.
    if (!Live(controller) || !event || event->what != nullEvent || !controller->movie) return 0;
    controller->movie->Task();
    return 1;
}

// Expects bits to point at the top row, with a negative pitch when the rows lie bottom-up. For 480
// rows at pitch -1280 the base address is bits - 479 * 1280, the lowest address of the DIB.
PixMap MapOf(const trn2gdi::Pixels& px)
{
    PixMap map{};
    // The DIB's memory in its own order: the bottom row comes first in a bottom-up DIB.
    map.baseAddr = reinterpret_cast<Ptr>(px.pitch >= 0 ? px.bits : px.bits + static_cast<ptrdiff_t>(px.height - 1) * px.pitch);
    // A pitch of 1280 (0x0500) becomes 0x8500, negative as int16_t; readers must mask out
    // kPixMapFlagBits to get 1280 back.
    map.rowBytes = static_cast<int16_t>(std::abs(px.pitch) | 0x8000);
    map.bounds = Rect{0, 0, static_cast<int16_t>(px.height), static_cast<int16_t>(px.width)};
    map.pixelSize = static_cast<int16_t>(px.bpp);
    return map;
}

OSErr NewGWorldFromHBITMAPImpl(GWorldPtr* world, HBITMAP bitmap, HDC dc)
{
    if (!world) return paramErr;
    *world = nullptr;
    trn2gdi::Pixels px;
    if (!trn2gdi::BitmapPixels(bitmap, px) || px.bits == nullptr) return paramErr;
    // The red mask tells the layouts apart: 0x7C00 is 5-5-5 and 0xF800 is 5-6-5. Other channel
    // orders are refused.
    bool format = px.bpp == 24 || (px.bpp == 32 && px.rmask == 0xFF0000) ||
                  (px.bpp == 16 && (px.rmask == 0x7C00 || px.rmask == 0xF800));
    // rowBytes has 14 bits left beside its flags: a 32-bit row of 4095 pixels takes 16380 bytes
    // and fits, one of 4096 takes 16384 and does not. The height must fit the int16_t fields of
    // Rect.
    if (!format || std::abs(px.pitch) > 0x3FFF || px.height > 0x7FFF) return paramErr;
    // The previous object is kept so that DisposeGWorld can put it back. The world does not own
    // the bitmap or the device context, so both must outlive it.
    HGDIOBJ previous = SelectObject(dc, bitmap);
    if (previous == nullptr) return paramErr;
    auto* w = new QTGWorldRecord;
    w->bitmap = bitmap;
    w->dc = dc;
    w->previous = previous;
    w->pixels = px;
    w->map = MapOf(px);
    L().worlds.insert(w);
    *world = w;
    return noErr;
}

void DisposeGWorldImpl(GWorldPtr world)
{
    if (!world || !L().worlds.count(world)) return;
    // Movies and controllers let go of the world before it is deleted, so a movie that goes on
    // playing does not draw into it.
    for (QTMovieRecord* m : L().movies)
        if (m->World() == world) m->SetWorld(nullptr);
    for (QTControllerRecord* c : L().controllers)
        if (c->port == world) c->port = nullptr;
    // If the bitmap was already selected when the world was made, previous is that same bitmap and
    // there is nothing to restore.
    if (world->previous != ToObject(world->bitmap)) SelectObject(world->dc, world->previous);
    L().worlds.erase(world);
    delete world;
}

PixMapHandle GetGWorldPixMapImpl(GWorldPtr world)
{
    // The handle points into the world's record, so it is valid only until DisposeGWorld.
    return world && L().worlds.count(world) ? &world->mapPointer : nullptr;
}

// Filled by position, so the order must match the fields of QuickTimeEntryPoints. Swapping
// neighbours of the same type, such as start and stop, would still compile.
const QuickTimeEntryPoints kEntries = {
    &EnterMoviesImpl,
    &ExitMoviesImpl,
    &OpenMovieFileImpl,
    &CloseMovieFileImpl,
    &NewMovieFromFileImpl,
    &DisposeMovieImpl,
    &GetMovieBoxImpl,
    &SetMovieGWorldImpl,
    &StartMovieImpl,
    &StopMovieImpl,
    &GoToBeginningOfMovieImpl,
    &UpdateMovieImpl,
    &IsMovieDoneImpl,
    &GetMovieTimeImpl,
    &GetMovieDurationImpl,
    &NewMovieControllerImpl,
    &DisposeMovieControllerImpl,
    &SetVisibleImpl,
    &SetControllerPortImpl,
    &IsPlayerEventImpl,
    &NewGWorldFromHBITMAPImpl,
    &DisposeGWorldImpl,
    &GetGWorldPixMapImpl,
};

const QuickTimeEntryPoints* GetEntryPoints() { return &kEntries; }

// Registers the library for LoadLibraryA("QuickTime.qts").
struct Registrar {
    // Runs during static initialisation, so the module is known before InitializeQTML asks for it.
    Registrar()
    {
        Kernel32RegisterModule("QuickTime.qts",
                               {{"QTMLGetEntryPoints", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&GetEntryPoints))}});
    }
} registrar;

}  // namespace

// Empty on purpose: from a static archive the linker takes only object files that something refers
// to, and nothing refers to registrar by name.
void QuickTimeLibraryLink() {}
