// The QuickTime calls the game makes: bringing the movie library up and down, opening a movie
// file, a graphics world over a Windows DIB section, playing a movie with a controller that
// draws its frames into that world, and the world's pixel map.
//
// These are the client library's functions. InitializeQTML loads the movie library itself,
// "QuickTime.qts", with LoadLibraryA; every other call goes through it and fails (or does
// nothing) until then. The library decodes with FFmpeg; its frames land in the DIB section of
// the graphics world that the movie was given, converted to the DIB's format, and its sound
// plays through the process's sound mixer.
//
// Time: a movie plays on the millisecond tick clock (GetTickCount) from StartMovie; the
// controller's idling (MCIsPlayerEvent) decodes up to the frame that is due and draws only
// that one, so late frames are dropped and nothing is decoded further ahead than one frame.
#pragma once

#include "platform/win32/Win32Types.h"

#include <cstdint>

using OSErr = int16_t;
using OSType = uint32_t;
using Boolean = uint8_t;
using ComponentResult = int32_t;
using Ptr = char*;

constexpr OSErr noErr = 0;
constexpr OSErr paramErr = -50;
constexpr OSErr memFullErr = -108;
constexpr OSErr fnfErr = -43;        // no such file
constexpr OSErr bdNamErr = -37;      // a name that cannot be a path
constexpr OSErr invalidMovie = -2010;
constexpr OSErr badImageDescription = -2001;
constexpr OSErr qtmlDllLoadErr = -2092;     // the movie library could not be loaded
constexpr OSErr qtmlUninitialized = -2093;  // a call before InitializeQTML or after TerminateQTML

struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A file by its native path (at most MAX_PATH - 1 characters).
struct FSSpec {
    char path[MAX_PATH];
};

struct QTMovieRecord;
using Movie = QTMovieRecord*;
struct QTControllerRecord;
using MovieController = QTControllerRecord*;
struct QTGWorldRecord;
using GWorldPtr = QTGWorldRecord*;
using CGrafPtr = GWorldPtr;
struct QTColorTable;
using CTabHandle = QTColorTable**;
struct QTDevice;
using GDHandle = QTDevice**;
using GWorldFlags = uint32_t;

// The pixels of a graphics world: the DIB's memory as it lies (the first row in memory first,
// which is the bottom row of a bottom-up DIB), rowBytes with its two top bits used as flags
// (0x8000 marks a pixel map), pixelSize the DIB's bits per pixel.
struct PixMap {
    Ptr baseAddr;
    int16_t rowBytes;
    Rect bounds;
    int16_t pixelSize;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;

constexpr int16_t kPixMapFlagBits = static_cast<int16_t>(0xC000);

// An event in the library's form; a null event (what 0) lets a controller idle its movie.
struct EventRecord {
    uint16_t what;
    uint32_t message;
    uint32_t when;
    POINT where;
    uint16_t modifiers;
};
constexpr uint16_t nullEvent = 0;

// OpenMovieFile permissions.
constexpr int8_t fsRdPerm = 1;
// NewMovieFromFile flags.
constexpr int16_t newMovieActive = 1 << 0;
// NewMovieController flags.
constexpr int32_t mcTopLeftMovie = 1 << 0;

// ---- the library ----
// Loads "QuickTime.qts"; qtmlDllLoadErr when it cannot be found. Nested calls are counted.
OSErr InitializeQTML(int32_t flag);
void TerminateQTML();
OSErr EnterMovies();
void ExitMovies();

// ---- files and movies ----
// The file record of a native path; bdNamErr for a path that does not fit, fnfErr for a file
// that does not exist (the record is still filled, as for a file about to be made).
OSErr NativePathNameToFSSpec(const char* path, FSSpec* spec, int32_t flags);
OSErr OpenMovieFile(const FSSpec* spec, int16_t* resRefNum, int8_t permission);
OSErr CloseMovieFile(int16_t resRefNum);
// resId and name are not used (the first movie of the file is opened); dataRefWasChanged
// receives false. invalidMovie for a file that holds no movie this library can play.
OSErr NewMovieFromFile(Movie* movie, int16_t resRefNum, int16_t* resId, char* resName, int16_t flags,
                       Boolean* dataRefWasChanged);
void DisposeMovie(Movie movie);
// (0, 0) to the movie's size.
void GetMovieBox(Movie movie, Rect* box);
// The world the movie's frames are drawn into, or none (frames are decoded but not drawn).
void SetMovieGWorld(Movie movie, CGrafPtr port, GDHandle device);
void StartMovie(Movie movie);
void StopMovie(Movie movie);
void GoToBeginningOfMovie(Movie movie);
// Draws the current frame again at the next idle.
OSErr UpdateMovie(Movie movie);
// True once the movie's time has reached its duration. False for no movie.
Boolean IsMovieDone(Movie movie);
// The movie's current time and its duration in milliseconds.
int32_t GetMovieTime(Movie movie);
int32_t GetMovieDuration(Movie movie);

// ---- controllers ----
MovieController NewMovieController(Movie movie, const Rect* box, int32_t flags);
void DisposeMovieController(MovieController controller);
ComponentResult MCSetVisible(MovieController controller, Boolean visible);
ComponentResult MCSetControllerPort(MovieController controller, CGrafPtr port);
// Actions are accepted and have no effect here: the controller shows no bar and takes no keys.
ComponentResult MCDoAction(MovieController controller, int16_t action, void* params);
// A null event idles the movie (decodes and draws the frame that is due) and answers 1; other
// events are not the controller's (0).
ComponentResult MCIsPlayerEvent(MovieController controller, const EventRecord* event);

// ---- events ----
// A Windows message (any pointer to a MSG) in the library's form; a message of 0 becomes a
// null event.
void NativeEventToMacEvent(const void* nativeEvent, EventRecord* event);

// ---- graphics worlds ----
// A world over a DIB section of 16 (5-5-5 or 5-6-5), 24 or 32 bits, which it selects into
// the given memory device context until DisposeGWorld.
OSErr NewGWorldFromHBITMAP(GWorldPtr* world, CTabHandle colors, GDHandle device, GWorldFlags flags,
                           HBITMAP bitmap, HDC dc);
void DisposeGWorld(GWorldPtr world);
PixMapHandle GetGWorldPixMap(GWorldPtr world);
Boolean LockPixels(PixMapHandle pixels);
void UnlockPixels(PixMapHandle pixels);
Ptr GetPixBaseAddr(PixMapHandle pixels);
