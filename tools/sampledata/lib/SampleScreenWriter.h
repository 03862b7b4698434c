// Writes a screen database (.vdb) with the database kit the game reads it with: the tables
// Screens, Sprites, Buttons, Animations, AnimDescriptions, Movies and Textes, rows in
// description order (so record ids follow it). An element name that two screens of one file
// share gets one row in its kind's table; two different descriptions of it are a fault.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <string>

class SampleScreenWriter {
public:
    static void Write(const SampleScreenFile& file, const std::string& posixPath);
};
