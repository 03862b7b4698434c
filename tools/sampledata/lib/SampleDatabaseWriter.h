// Writes a database file (.vdb) with the database kit the game reads it with. A screen
// database gets the tables Screens, Sprites, Buttons, Animations, AnimDescriptions, Movies and
// Textes; other tables (the game database's) follow with their declared columns. Rows go in
// in description order, so record ids follow it. An element name that two screens of one file
// share gets one row in its kind's table; two different descriptions of it are a fault.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <string>

class SampleDatabaseWriter {
public:
    static void Write(const SampleDatabaseFile& file, const std::string& posixPath);
};
