// The dressed model's sample data: from tools/sampledata/dolls/dolls.toml, the sixteen layer
// files Data\Dol\*.pxt with a drawn paper-doll picture (240 x 390) for every picture key the
// choices make, in every view, and the dress tables of Data\General\LxData.vdb (T_DolLayer,
// T_DolRef, T_DolColor, T_DolTexture; made anew, other tables of the file are left alone).
#pragma once

#include <cairo.h>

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
    // Straight RGBA bytes of one picture (the model's pictures carry no words).
    static std::vector<uint8_t> Paint(const Picture& picture,
                                      const std::map<std::string, std::string>& lookColours);

    // A dress of a package or a shop, in its fill and outline colours, on a picture of width x
    // height: at the model's size (240 x 390), fitted to the body of bodyRef ("B1" to "B6",
    // "D0910") in the view (1 front, 2 left, 3 back, 4 right); any other size shows the dress
    // alone, as large as fits.
    static void PaintDress(cairo_t* cr, const std::string& bodyRef, int32_t view, double width, double height, double r,
                           double g, double b, double outlineR, double outlineG, double outlineB);
};
