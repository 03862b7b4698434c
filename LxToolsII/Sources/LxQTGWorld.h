// The toolkit's movie player: a movie file whose frames the movie library decodes into an
// offscreen Windows bitmap of the movie's size (a DIB section in a memory device context,
// wrapped by a graphics world). The movie element copies the current frame from the device
// context; the print job uses a player built with a size and no movie as its picture.
#pragma once

#include "platform/quicktime/QuickTime.h"
#include "platform/win32/Win32Types.h"

#include <cstdint>

// Brings the movie library up for the whole game; false when it cannot be started.
bool LxStartQuickTime();
// Brings it down again; true.
bool LxStopQuickTime();

class LxQTGWorld {
public:
    // Nothing open, depth 32.
    LxQTGWorld();
    // An offscreen of width x height at the depth, made at once; no movie.
    LxQTGWorld(int16_t width, int16_t height, int16_t depth);
    ~LxQTGWorld();
    LxQTGWorld(const LxQTGWorld&) = delete;
    LxQTGWorld& operator=(const LxQTGWorld&) = delete;

    // Opens the movie at the full Windows path (at most 255 characters) with a controller and
    // an offscreen of its size. False when the file cannot be opened as a movie, no offscreen
    // can be made or no controller; the player is then left without a movie.
    bool OpenMovie(const char* fullPath);
    // Lets the movie advance and draws the frame that is due into the offscreen.
    bool Idle();
    bool Start(bool rewind);
    bool Stop();
    bool Rewind();
    // True once the movie has played to its end; false without a movie.
    bool IsDone();

    // A new offscreen of the box's size at the depth; false when none can be made.
    bool MakeOffscreen();
    void FreeOffscreen();

    HDC GetDC() const { return fDC; }
    HBITMAP GetBitmap() const { return fBitmap; }
    GWorldPtr GetGWorld() const { return fGWorld; }
    // The graphics world's pixel map, or none.
    PixMapHandle GetPixMap() const;
    Movie GetMovie() const { return fMovie; }
    MovieController GetController() const { return fController; }
    const Rect& GetBox() const { return fBox; }
    int16_t GetWidth() const { return static_cast<int16_t>(fBox.right - fBox.left); }
    int16_t GetHeight() const { return static_cast<int16_t>(fBox.bottom - fBox.top); }
    int16_t GetDepth() const { return fDepth; }

private:
    void CloseMovie();

    HDC fDC = nullptr;
    HBITMAP fBitmap = nullptr;
    GWorldPtr fGWorld = nullptr;
    Movie fMovie = nullptr;
    MovieController fController = nullptr;
    Rect fBox{0, 0, 0, 0};
    int16_t fDepth = 32;
};
