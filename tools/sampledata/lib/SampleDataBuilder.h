// The sample data builder: turns the text descriptions of the game's data (one TOML file per
// module under tools/sampledata/modules/) into the files the game opens, laid out under a
// game folder as the installed game is (Data\..., Resources\...): screen databases, resource
// databases of pictures and sounds, loose PNG pictures and font pictures. The same
// descriptions always give the same bytes.
//
// Tests and play tests build a single module's files into a temporary game folder with
// BuildModule; CMake builds the whole set into <build>/game with the trn2_sampledata program.
#pragma once

#include "tools/sampledata/lib/SampleDescription.h"

#include <string>
#include <vector>

class SampleDataBuilder {
public:
    // Every *.toml file of the folder, in name order, checked as one set (every picture and
    // sound a screen names must be described somewhere). Returns the game paths written.
    static std::vector<std::string> BuildSampleData(const std::string& descriptionDir, const std::string& gameDir);
    // The files of one description file only.
    static std::vector<std::string> BuildModule(const std::string& descriptionFile, const std::string& gameDir);
    // The files of several description files, read as one set (files they share are merged).
    static std::vector<std::string> BuildModules(const std::vector<std::string>& descriptionFiles,
                                                 const std::string& gameDir);
    // The repository's description of a module: ModuleFile("test") is .../modules/test.toml.
    static std::string ModuleFile(const std::string& module);
    // Writes a data set's files (finishing its tables first); their folders are made as needed.
    static std::vector<std::string> Write(SampleDataSet set, const std::string& gameDir);
    // The file a game path ("Data\Test\TestGI.vdb") names under the game folder.
    static std::string OutputPath(const std::string& gameDir, const std::string& gamePath);
    // The folder the repository's descriptions live in, as built in.
    static std::string DescriptionDir();
};
