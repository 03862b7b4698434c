// Writes the sample data's movies: frames drawn with cairo, encoded with libavcodec as MPEG-4
// video (and, when asked, a 16-bit PCM tone as its sound) in a QuickTime (.mov) file.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

struct SampleMovie {
    int width = 320;    // even
    int height = 240;   // even
    int fps = 25;
    int frames = 50;    // 0: a movie of sound alone (soundMs long)
    // Draws frame `index` (from 0) onto a cleared width x height surface.
    std::function<void(cairo_t* cr, int index)> draw;
    // A sine tone of this many hertz as the sound track for the whole movie; 0 for no sound.
    double toneHz = 0.0;
    int soundRate = 22050;
    int soundMs = 1000;  // the length of a movie of sound alone
};

// A frame drawer for sample movies: a colour that moves around the hue circle over the movie,
// a bar that crosses the picture, and the label with the frame number in small type.
std::function<void(cairo_t*, int)> SampleMovieLabelledFrames(const std::string& label, const SampleMovie& movie);

// Writes the movie; false with the reason in error when it cannot.
bool WriteSampleMovie(const std::string& path, const SampleMovie& movie, std::string* error);
