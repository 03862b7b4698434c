// The dressed model's sample data: from tools/sampledata/dolls/dolls.toml, the sixteen layer
// files Data\Dol\*.pxt with a drawn paper-doll picture (240 x 390) for every picture key the
// choices make, in every view, and the dress tables of Data\General\LxData.vdb (T_DolLayer,
// T_DolRef, T_DolColor, T_DolTexture; made anew, other tables of the file are left alone).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class SampleDolls {
public:
    // Writes the files under the game folder; returns their game paths.
    static std::vector<std::string> Build(const std::string& descriptionFile, const std::string& gameDir);
    // dolls.toml in the repository, as built in.
    static std::string DescriptionFile();

    // The pictures of one layer file, by key: what the builder draws (for tests).
    struct Picture {
        int32_t layer = 0;
        std::string ref;        // the layer's reference (body: without parameter 7)
        std::string colour;     // look colour code, or empty
        std::string bodyRef;    // the body it is drawn for ("D0910": the fixed body of thumbnails)
        std::string texture;
        int32_t frame = 1;
        int32_t view = 1;       // 0: no view (effects)
        std::string eyeShape;   // the head: its eyes
        std::string eyeColour;
    };
    static std::map<std::string, Picture> PicturesOf(const std::string& descriptionFile, int32_t fileIndex);
    // Straight RGBA bytes of one picture, labelled with its key.
    static std::vector<uint8_t> Paint(const std::string& key, const Picture& picture,
                                      const std::map<std::string, std::string>& lookColours);
};
