// The movie tests' clips, written once per test program by the sample data's movie writer into
// a scratch folder: Movies\clip320.mov (320 x 240, ten frames at 10 a second, frame i with red
// 30 + 20 i in its top half and a dark blue bottom half, a 440 Hz tone), Movies\small.mov
// (the same frames at 160 x 120), Movies\sound.mov (a tone alone) and Movies\notes.mov (text).
#pragma once

#include "tests/LxToolsII/TempFolder.h"
#include "tools/sampledata/movie/SampleMovieWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

class MovieClips {
public:
    void Make()
    {
        static std::unique_ptr<TempFolder> folder;
        if (!folder) {
            folder = std::make_unique<TempFolder>();
            folder->Write("Movies/notes.mov", "This is a text file, not a movie.\n");
            std::string error;
            ASSERT_TRUE(WriteSampleMovie(folder->Path() + "/Movies/clip320.mov", Numbered(320, 240, 440.0), &error)) << error;
            ASSERT_TRUE(WriteSampleMovie(folder->Path() + "/Movies/small.mov", Numbered(160, 120, 0.0), &error)) << error;
            SampleMovie sound;
            sound.frames = 0;
            sound.toneHz = 300.0;
            sound.soundMs = 500;
            ASSERT_TRUE(WriteSampleMovie(folder->Path() + "/Movies/sound.mov", sound, &error)) << error;
        }
        path_ = folder->Path();
    }
    const std::string& Path() const { return path_; }

    static SampleMovie Numbered(int width, int height, double toneHz)
    {
        SampleMovie m;
        m.width = width;
        m.height = height;
        m.fps = 10;
        m.frames = 10;
        m.toneHz = toneHz;
        m.draw = [width, height](cairo_t* cr, int i) {
            cairo_set_source_rgb(cr, (30 + 20 * i) / 255.0, 0.5, 0.2);
            cairo_rectangle(cr, 0, 0, width, height / 2.0);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.0, 0.0, 0.4);
            cairo_rectangle(cr, 0, height / 2.0, width, height / 2.0);
            cairo_fill(cr);
        };
        return m;
    }

    // The frame number a top-half pixel (0x00RRGGBB) shows, -1 when it is no frame's top.
    static int FrameOf(uint32_t rgb)
    {
        int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF;
        if (g < 100 || g > 156) return -1;
        return static_cast<int>(std::lround((r - 30) / 20.0));
    }
    static bool IsBottom(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 40 && (rgb & 0xFF) > 80; }

private:
    std::string path_;
};
