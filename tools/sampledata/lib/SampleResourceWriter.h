// Writes pictures and sounds with the engine's own writers: a resource database (.pxt) of
// 'Canv' pictures and 'Wave' sounds through the toolkit's resource-database list, and loose
// PNG files through the canvas's PNG export; and movies through the sample movie writer. Files are made under a temporary name and put in
// place once complete.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <cstdint>
#include <string>
#include <vector>

class SampleResourceWriter {
public:
    // The resource file's pictures (drawn), then its sounds (made), in description order.
    static void WriteDatabase(const SampleResourceFile& file, const std::string& posixPath);
    // A PNG file of straight RGBA pixels.
    static void WritePNG(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                         const std::string& posixPath, const std::string& where);
    // A plain file, byte for byte.
    static void WriteText(const SampleTextFile& file, const std::string& posixPath);
    // A QuickTime movie, encoded by the sample movie writer.
    static void WriteMovie(const SampleMovieFile& movie, const std::string& posixPath);
};
