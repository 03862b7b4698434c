// What the movie library "QuickTime.qts" exports to its client library: one entry,
// "QTMLGetEntryPoints", that answers the table of its calls. Only QuickTimeClient.cpp and
// QuickTimeLibrary.cpp use it.
#pragma once

#include "platform/quicktime/QuickTime.h"

struct QuickTimeEntryPoints {
    OSErr (*enterMovies)();
    void (*exitMovies)();
    OSErr (*openMovieFile)(const FSSpec* spec, int16_t* resRefNum, int8_t permission);
    OSErr (*closeMovieFile)(int16_t resRefNum);
    OSErr (*newMovieFromFile)(Movie* movie, int16_t resRefNum, int16_t flags);
    void (*disposeMovie)(Movie movie);
    void (*getMovieBox)(Movie movie, Rect* box);
    void (*setMovieGWorld)(Movie movie, CGrafPtr port);
    void (*startMovie)(Movie movie);
    void (*stopMovie)(Movie movie);
    void (*goToBeginningOfMovie)(Movie movie);
    OSErr (*updateMovie)(Movie movie);
    Boolean (*isMovieDone)(Movie movie);
    int32_t (*getMovieTime)(Movie movie);
    int32_t (*getMovieDuration)(Movie movie);
    MovieController (*newMovieController)(Movie movie, const Rect* box, int32_t flags);
    void (*disposeMovieController)(MovieController controller);
    ComponentResult (*setVisible)(MovieController controller, Boolean visible);
    ComponentResult (*setControllerPort)(MovieController controller, CGrafPtr port);
    ComponentResult (*isPlayerEvent)(MovieController controller, const EventRecord* event);
    OSErr (*newGWorldFromHBITMAP)(GWorldPtr* world, HBITMAP bitmap, HDC dc);
    void (*disposeGWorld)(GWorldPtr world);
    PixMapHandle (*getGWorldPixMap)(GWorldPtr world);
};

using QTMLGetEntryPointsProc = const QuickTimeEntryPoints* (*)();

// Referenced by the client library so that the library's registration is linked in.
void QuickTimeLibraryLink();
