// The movie library's own objects: a movie decoded with FFmpeg, a graphics world over a DIB
// section and a controller. Only the library (QuickTimeLibrary.cpp) uses them.
#pragma once

#include "platform/quicktime/QuickTime.h"
#include "platform/win32/Gdi32Internal.h"

#include <cstdint>
#include <memory>
#include <string>

struct QTGWorldRecord {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ previous = nullptr;  // what the context held before the world selected its bitmap
    trn2gdi::Pixels pixels;      // rows top to bottom
    PixMap map{};
    PixMap* mapPointer = &map;
};

struct QTControllerRecord {
    Movie movie = nullptr;
    CGrafPtr port = nullptr;
    bool visible = true;
};

class QTMovieSource;
class QTVideoTrack;
class QTAudioTrack;

// A movie file open for playing. Its clock is the tick clock: the time runs from StartMovie to
// StopMovie and is kept meanwhile. Task draws the frame that is due into the world.
struct QTMovieRecord {
public:
    // Opens the movie in the file, which it then owns (closed on failure too); noErr with the
    // movie, or the error.
    static OSErr Open(int fd, QTMovieRecord** movie);
    ~QTMovieRecord();

    Rect Box() const;
    void SetWorld(QTGWorldRecord* world);
    QTGWorldRecord* World() const { return world_; }
    void Start();
    void Stop();
    void GoToBeginning();
    void Update() { redraw_ = true; }
    bool IsDone();
    int32_t Time() const;
    int32_t Duration() const;
    // One idle: sound fed ahead of the clock, then the due frame drawn.
    void Task();

private:
    QTMovieRecord() = default;

    std::shared_ptr<QTMovieSource> source_;
    std::unique_ptr<QTVideoTrack> video_;
    std::unique_ptr<QTAudioTrack> audio_;
    QTGWorldRecord* world_ = nullptr;
    int16_t width_ = 0;
    int16_t height_ = 0;
    int64_t duration_ = -1;  // ms; -1 until known
    bool playing_ = false;
    int64_t offset_ = 0;     // ms of movie time when the clock was last started or stopped
    uint32_t started_ = 0;   // tick count at the last start
    bool redraw_ = false;
};

// The counters of the test interface (QuickTime_test.h).
namespace QTMovieCounters {
void CountDecoded();
void CountDrawn();
}
