// Reads description files (TOML) into a data set. Files that name the same output file (a
// screen database several modules share, say) add to it; a name given twice inside one output
// file, an unknown key, a value of the wrong type or out of range, or a picture, sound or
// path that cannot be right throws SampleDataError naming the file, line and column.
//
// A description file holds any of these, each an array of tables:
//   [[resources]]      file = 'Data\Area\AreaGI.pxt', with [[resources.picture]] and [[resources.sound]]
//   [[screens]]        file = 'Data\Area\AreaGI.vdb', with [[screens.screen]] and [[screens.screen.element]]
//   [[tables]]         file = 'Data\General\LxData.vdb', name, columns = ["Name:type", ...], rows = [{...}]
//   [[pictures]]       file = 'Resources\name.png', with the keys of a picture
//   [[fonts]]          file = 'Resources\defaultfont.png', with the cell layout
//   [[movies]]         file = 'Data\Area\Clip.mov', size, fps, frames, label, tone, sound_length
//   [[texts]]          file = 'Internet.ini', text = "..." (written byte for byte)
// docs/ARCHITECTURE.md ("Sample data") lists every key.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <string>

class SampleDescriptionReader {
public:
    // Adds what the file describes to the set.
    static void ReadFile(const std::string& path, SampleDataSet& set);
    // The same for a description given as text; `name` stands for the file in messages.
    static void ReadText(const std::string& text, const std::string& name, SampleDataSet& set);

    // Gives every table's rows their values by the table's columns, wherever those were
    // declared; a table without columns, a row naming a column the table does not have or a
    // value of the wrong type throws. Run once every file of a build is read.
    static void Finish(SampleDataSet& set);

    // Checks that every picture, frame and sound that a screen names exists in some resource
    // file of the set (the whole game's set: a module may use the shared files).
    static void CheckReferences(const SampleDataSet& set);
};
