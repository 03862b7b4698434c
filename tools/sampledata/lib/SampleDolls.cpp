// The dressed model's sample data.
#include "tools/sampledata/lib/SampleDolls.h"

#include "LxToolsII/Sources/LxPXTDatabase.h"
#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "platform/vdb/Vdb.h"
#include "platform/win32/Kernel32Paths.h"
#include "tools/sampledata/lib/SampleDataBuilder.h"
#include "tools/sampledata/lib/SampleDataError.h"
#include "tools/sampledata/lib/SamplePainter.h"
#include "tools/sampledata/lib/SampleResourceWriter.h"
#include "tools/sampledata/lib/SampleTypeface.h"

#include <cairo.h>
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Turns one TOML dress description into the layered pictures and database tables of a dressed
// model. Build reads and checks the description once with Read, then for layer files 0 to 15 asks
// Pictures for the keys the choices can form, has Paint draw each with cairo, and stores them
// through WriteLayerFile. WriteTables and WriteFaces follow, inside a running database kit, and
// record the same choices as rows. The key strings are the contract between these parts: picture
// keys, face file names and table values are all put together from the same refs, so a change to
// one has to be made in the others.
constexpr int32_t kW = 240;
constexpr int32_t kH = 390;
constexpr uint16_t kPictureLevel = 9;
// The dressing engine's start parameters, which every key carries: 3 and 4 are "1", 6 is "D".
const char kP3[] = "1";
const char kP4[] = "1";
const char kP6[] = "D";
// BodyWidth has no entry for this body, so it is drawn at width 1.0. Pictures adds it to the
// bodies of the layers HasThumbBody names.
const char kThumbBody[] = "D0910";  // the fixed body of outfit thumbnails
const char kPlain[] = "1000";
const char kPattern[] = "1111";
const char kBareSkin[] = "x";  // the bare look's head, before it has a skin

// The index is both the layer id and the file number given to Pictures. There are 17 layers but 16
// files: layer 16 has no picture file.
const char* const kLayerFiles[16] = {
    "Data\\Dol\\DolBody.pxt",      "Data\\Dol\\DolHead.pxt",     "Data\\Dol\\DolWing.pxt",
    "Data\\Dol\\DolDresse.pxt",    "Data\\Dol\\DolTop.pxt",      "Data\\Dol\\DolSkirt.pxt",
    "Data\\Dol\\DolGloves.pxt",    "Data\\Dol\\DolBelt.pxt",     "Data\\Dol\\DolHearRings.pxt",
    "Data\\Dol\\DolSleeves.pxt",   "Data\\Dol\\DolNeckLace.pxt", "Data\\Dol\\DolBracelet.pxt",
    "Data\\Dol\\DolAccessory.pxt", "Data\\Dol\\DolWig.pxt",      "Data\\Dol\\DolHair.pxt",
    "Data\\Dol\\DolEffect.pxt",
};
// The index is the id of the layer a column speaks of, so the order must match the layer ids.
// WriteTables uses the names both to declare the columns and to fill them.
const char* const kMaskColumns[17] = {"Body", "Head", "Wing", "Dresse", "Top", "Skirt", "Gloves", "Belt", "HearRings",
                                      "Sleeves", "NeckLace", "Bracelet", "Accessory", "Wig", "Hair", "Effect", "Undefined"};

// One row of T_DolLayer. z holds the drawing slot in the views front, left, back and right, in
// that order, and takesOff lists the layer ids whose mask column becomes "0" in this row.
struct Layer {
    int32_t id = 0;
    std::string name;
    int32_t type = 0;
    std::string defaultRef;
    int32_t z[4] = {};
    std::vector<int32_t> takesOff;
};

// What can be picked for one layer. The vectors run in parallel: frames and treasures have one
// entry per ref, while thumbs and colourThumbs are either empty or as long as refs and colours.
// Code that appends a ref must extend its companions too, because WriteTables indexes them without
// a check. A ref may hold two parts split by a comma, of which the first is the name used in
// picture keys.
struct Choice {
    int32_t layer = 0;
    std::vector<std::string> refs;
    std::vector<std::string> colours;
    std::vector<int32_t> frames;  // per ref; 1 when absent
    std::vector<std::string> thumbs;        // RefThumb per ref; DOL_<ref>_THB when absent
    std::vector<std::string> colourThumbs;  // RefThumb per colour; DOL_<colour>_THB when absent
    std::vector<int32_t> treasures;         // per ref: the IDDolRef a treasure unlocks, 0 for everyone's
};

// A face made outside the game: its row of T_Faces and the look of its pictures.
struct Face {
    int32_t id = 0;
    int32_t indexed = 0;
    std::string skin;  // look colour codes
    std::string eyes;
    bool freckles = false;
};

struct Colour {
    std::string ref;
    int32_t rgb[3] = {};
};

struct Texture {
    std::string ref;
    bool coloriable = false;
};

// The checked description. Once Read has returned it, the layers are sorted by id, each choice has
// at least two refs, and the look colours named by choices and faces exist in lookColours. The
// drawing and writing code relies on this and does not check again.
struct Description {
    std::string file;
    std::vector<Layer> layers;
    std::vector<Choice> choices;
    std::map<std::string, std::string> lookColours;
    std::vector<Colour> colours;
    std::vector<Texture> textures;
    std::vector<Face> faces;

    // Gives the first choice for the layer, or null when the description has none. The pointer
    // goes into the choices vector, so it lasts only until that vector changes.
    const Choice* ChoiceOf(int32_t layer) const
    {
        for (const Choice& c : choices)
            if (c.layer == layer)
                return &c;
        return nullptr;
    }
};

std::vector<std::string> Split(const std::string& text)
{
    // Starts with one empty part, so the result is never empty and callers may read parts[0]
    // unasked. "a,b" gives "a" and "b", "a," gives "a" and an empty part, and empty text gives one
    // empty part.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// Loads the description and checks it as it goes. The order of sections matters: treasures are
// added to choices already read, and faces are checked against look colours already read. A value
// that is absent or of the wrong type takes a default, and where that default cannot be used a
// later check throws SampleDataError.
Description Read(const std::string& file)
{
    Description d;
    d.file = file;
    toml::table root;
    try {
        root = toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        throw SampleDataError(file, std::string("cannot read the dress description: ") + std::string(e.description()));
    }
    auto fail = [&](const std::string& what) { throw SampleDataError(file, what); };
    if (auto* layers = root["layer"].as_array()) {
        for (auto& node : *layers) {
            const toml::table& t = *node.as_table();
            Layer l;
            l.id = t["id"].value_or(-1);
            l.name = t["name"].value_or(std::string());
            l.type = t["type"].value_or(0);
            l.defaultRef = t["default"].value_or(std::string());
            const toml::array* z = t["z"].as_array();
            if (l.id < 0 || l.id > 16 || !z || z->size() != 4)
                fail("a layer needs an id 0 to 16 and four z values");
            // A z value that is not a number becomes -1, which the slot check below then refuses.
            for (size_t i = 0; i < 4; ++i)
                l.z[i] = (*z)[i].value_or(-1);
            if (const toml::array* off = t["takes_off"].as_array())
                for (auto& v : *off)
                    l.takesOff.push_back(v.value_or(-1));
            d.layers.push_back(l);
        }
    }
    if (d.layers.size() != 17)
        fail("the model has 17 layers");
    // The file may list layers in any order; sorting makes the rows of T_DolLayer follow the id.
    std::sort(d.layers.begin(), d.layers.end(), [](const Layer& a, const Layer& b) { return a.id < b.id; });
    for (size_t view = 0; view < 4; ++view) {
        std::set<int32_t> slots;
        for (const Layer& l : d.layers)
            slots.insert(l.z[view]);
        // Seventeen different whole numbers whose lowest is 0 and highest is 16 can only be 0 to
        // 16, so these three tests prove a full set. If two layers share slot 5 in one view, the
        // set holds 16 values and the test fails.
        if (slots.size() != 17 || *slots.begin() != 0 || *slots.rbegin() != 16)
            fail("every view's z values must be the slots 0 to 16, each once");
    }
    if (auto* choices = root["choice"].as_array()) {
        for (auto& node : *choices) {
            const toml::table& t = *node.as_table();
            Choice c;
            c.layer = t["layer"].value_or(-1);
            if (const toml::array* refs = t["refs"].as_array())
                for (auto& v : *refs)
                    c.refs.push_back(v.value_or(std::string()));
            if (const toml::array* colours = t["colours"].as_array())
                for (auto& v : *colours)
                    c.colours.push_back(v.value_or(std::string()));
            if (const toml::array* frames = t["frames"].as_array())
                for (auto& v : *frames)
                    c.frames.push_back(v.value_or(1));
            // Brings the list to one entry per ref: missing counts become 1 and surplus ones are
            // cut. With three refs and frames = [3], the result is 3, 1, 1.
            c.frames.resize(c.refs.size(), 1);
            if (const toml::array* thumbs = t["thumbs"].as_array())
                for (auto& v : *thumbs)
                    c.thumbs.push_back(v.value_or(std::string()));
            if (const toml::array* thumbs = t["colour_thumbs"].as_array())
                for (auto& v : *thumbs)
                    c.colourThumbs.push_back(v.value_or(std::string()));
            // The length is compared before treasures are added, so a description lists thumbs for
            // its ordinary refs only.
            if ((!c.thumbs.empty() && c.thumbs.size() != c.refs.size()) ||
                (!c.colourThumbs.empty() && c.colourThumbs.size() != c.colours.size()))
                fail("layer " + std::to_string(c.layer) + ": one thumb per choice, or none");
            // Treasures are joined to the choice later and do not count towards the two.
            if (c.refs.size() < 2)
                fail("layer " + std::to_string(c.layer) + ": a layer needs two choices or more");
            d.choices.push_back(c);
        }
    }
    if (auto* look = root["look_colours"].as_table())
        for (auto& [code, value] : *look)
            d.lookColours[std::string(code.str())] = value.value_or(std::string("#000000"));
    if (auto* colours = root["colour"].as_array())
        for (auto& node : *colours) {
            const toml::table& t = *node.as_table();
            Colour c;
            c.ref = t["ref"].value_or(std::string());
            // A colour whose rgb is absent or does not have three entries stays 0, 0, 0.
            if (const toml::array* rgb = t["rgb"].as_array(); rgb && rgb->size() == 3)
                for (size_t i = 0; i < 3; ++i)
                    c.rgb[i] = (*rgb)[i].value_or(0);
            d.colours.push_back(c);
        }
    if (auto* textures = root["texture"].as_array())
        for (auto& node : *textures) {
            const toml::table& t = *node.as_table();
            d.textures.push_back({t["ref"].value_or(std::string()), t["coloriable"].value_or(false)});
        }
    // Has to run before the treasures are read: the refs present now get 0, and each treasure then
    // pushes its own id behind them, which keeps the two vectors in step.
    for (Choice& c : d.choices)
        c.treasures.resize(c.refs.size(), 0);
    // Garments that are no one's until the treasure of the worlds whose IDDolRef is their id
    // has been found and taken out of the pouch.
    if (auto* treasures = root["treasure"].as_array())
        for (auto& node : *treasures) {
            const toml::table& t = *node.as_table();
            const int32_t id = t["id"].value_or(0);
            const int32_t layer = t["layer"].value_or(-1);
            const std::string ref = t["ref"].value_or(std::string());
            auto c = std::find_if(d.choices.begin(), d.choices.end(), [layer](const Choice& x) { return x.layer == layer; });
            if (id <= 0 || ref.empty() || c == d.choices.end())
                fail("a treasure needs an id above 0, a ref and the layer of a choice");
            // Compares the whole ref, including a part after a comma. A second treasure with the
            // same ref on the same layer is caught here too, since the first has joined refs by
            // then.
            if (std::find(c->refs.begin(), c->refs.end(), ref) != c->refs.end())
                fail("layer " + std::to_string(layer) + ": the treasure " + ref + " is a choice already");
            c->refs.push_back(ref);
            c->frames.push_back(1);
            // An empty list means default names for the whole choice, so it must stay empty. A
            // list in use needs one more entry, or WriteTables would read past its end at the
            // treasure's index.
            if (!c->thumbs.empty())
                c->thumbs.push_back("DOL_" + ref + "_THB");
            c->treasures.push_back(id);
        }
    if (auto* faces = root["face"].as_array())
        for (auto& node : *faces) {
            const toml::table& t = *node.as_table();
            Face f;
            f.id = t["id"].value_or(0);
            f.indexed = t["indexed"].value_or(0);
            f.skin = t["skin"].value_or(std::string());
            f.eyes = t["eyes"].value_or(std::string());
            f.freckles = t["freckles"].value_or(false);
            // PaintFace looks both colours up with at(), which throws for an unknown code, so a
            // face with one is turned down here.
            if (f.id <= 0 || !d.lookColours.count(f.skin) || !d.lookColours.count(f.eyes))
                fail("a face needs an id above 0 and a skin and eye colour of look_colours");
            d.faces.push_back(f);
        }
    // Runs last, when the look colours are complete. Without it a mistyped code would go
    // unnoticed, because Paint draws an unknown colour in grey.
    for (const Choice& c : d.choices)
        for (const std::string& colour : c.colours)
            if (!d.lookColours.count(colour))
                fail("look colour " + colour + " has no colour in look_colours");
    return d;
}

std::string V(int32_t view)
{
    return "_" + std::to_string(view);
}

// A layer named here gets each of its pictures twice, once with the plain texture and once with
// the printed one, under separate keys.
bool HasPattern(int32_t layer)
{
    return layer == 4 || layer == 5 || layer == 9;
}

// These layers get one more body in their keys, kThumbBody, beside the bodies of the description.
bool HasThumbBody(int32_t layer)
{
    return layer == 3 || layer == 4 || layer == 5 || layer == 9;
}

// Every picture key the choices make for one layer file, with what to draw.
std::map<std::string, SampleDolls::Picture> Pictures(const Description& d, int32_t file)
{
    std::map<std::string, SampleDolls::Picture> out;
    const Choice* body = d.ChoiceOf(0);
    // The bodies are needed for other layers too: garment and wig keys name a body, and head and
    // hair keys carry the second part of a body ref.
    if (!body)
        throw SampleDataError(d.file, "the body has no choices");
    std::vector<std::string> bodyRefs;
    std::set<std::string> p7s;
    for (const std::string& ref : body->refs) {
        const std::vector<std::string> parts = Split(ref);
        bodyRefs.push_back(parts[0]);
        // A set, because several bodies can share one second part; head and hair keys need each
        // different value once. A body ref without a comma adds the empty text, which leaves two
        // underscores side by side in the key.
        p7s.insert(parts.size() > 1 ? parts[1] : std::string());
    }
    const Choice* mine = d.ChoiceOf(file);
    // A layer without choices has no pictures. This is no error: Build still writes its file, with
    // nothing in it.
    if (!mine)
        return out;
    // The bare look the mirror draws while the look is made: the front, with the colour chosen
    // so far (the first colour before one is) and a head of no skin.
    {
        SampleDolls::Picture p;
        p.layer = file;
        p.view = 1;
        if (file == 0) {
            for (const std::string& ref : bodyRefs)
                for (const std::string& colour : body->colours) {
                    p.ref = p.bodyRef = ref;
                    p.colour = colour;
                    // With colour C1 and body B2 the key reads body_2D_C1_B2_1_1. The 2 before the
                    // D keeps it apart from body_D_C1_B2_1_1, the front view made further down.
                    out["body_2" + std::string(kP6) + "_" + colour + "_" + ref + "_" + kP3 + V(1)] = p;
                }
        } else if (file == 1) {
            for (const std::string& p7 : p7s)
                for (const std::string& eyes : mine->refs)
                    for (const std::string& eyeColour : mine->colours) {
                        // The marker makes Paint pass no skin to DrawHead. The key has a fixed x
                        // where the ordinary head keys have the skin code.
                        p.colour = kBareSkin;
                        p.eyeShape = p.ref = eyes;
                        p.eyeColour = eyeColour;
                        out["head_2" + std::string(kP6) + "_x_" + p7 + "_" + eyes + "_" + eyeColour + "_" + kP3 + V(1)] = p;
                    }
        } else if (file == 14) {
            for (const std::string& ref : mine->refs)
                for (const std::string& p7 : p7s)
                    for (const std::string& colour : mine->colours) {
                        p.ref = ref;
                        p.colour = colour;
                        out["hair_2" + std::string(kP6) + "_" + ref + "_" + p7 + "_" + colour + "_" + kP3 + V(1)] = p;
                    }
        }
    }
    // Views are 1 front, 2 left, 3 back and 4 right; Paint and NamesOf count the same way.
    for (int32_t view = 1; view <= 4; ++view) {
        SampleDolls::Picture p;
        p.layer = file;
        p.view = view;
        switch (file) {
        case 0:
            for (const std::string& ref : bodyRefs)
                for (const std::string& colour : body->colours) {
                    p.ref = p.bodyRef = ref;
                    p.colour = colour;
                    out["body_" + std::string(kP6) + "_" + colour + "_" + ref + "_" + kP3 + V(view)] = p;
                }
            break;
        case 1:
            // Heads multiply fastest: two skins, one second part, four eye shapes and three eye
            // colours make 24 keys per view, so 96 over the four views.
            for (const std::string& skin : body->colours)
                for (const std::string& p7 : p7s)
                    for (const std::string& eyes : mine->refs)
                        for (const std::string& eyeColour : mine->colours) {
                            p.colour = skin;
                            p.eyeShape = p.ref = eyes;
                            p.eyeColour = eyeColour;
                            out["head_" + std::string(kP6) + "_" + skin + "_" + p7 + "_" + eyes + "_" + eyeColour + "_" +
                                kP3 + V(view)] = p;
                        }
            break;
        case 14:
            for (const std::string& ref : mine->refs)
                for (const std::string& p7 : p7s)
                    for (const std::string& colour : mine->colours) {
                        p.ref = ref;
                        p.colour = colour;
                        // The second body part is in the key but not in the picture, so hair of
                        // one ref and colour looks the same under each of those keys.
                        out["hair_" + std::string(kP6) + "_" + ref + "_" + p7 + "_" + colour + "_" + kP3 + V(view)] = p;
                    }
            break;
        case 13:
            for (const std::string& ref : mine->refs)
                for (const std::string& bodyRef : bodyRefs) {
                    p.ref = ref;
                    p.bodyRef = bodyRef;
                    p.texture = kPlain;
                    // Wigs come in the plain texture only, and a fixed "1" takes the place that
                    // the frame number has in garment keys.
                    out[ref + "_" + kP4 + "_" + kPlain + "_" + bodyRef + "_" + kP3 + V(view)] = p;
                }
            break;
        case 15:
            for (const std::string& ref : mine->refs) {
                p.ref = ref;
                // An effect has no view in its key, so the four rounds store the same entry. View
                // 0 is neither side, back nor mirrored for Paint.
                p.view = 0;
                out["effect_" + ref] = p;
            }
            break;
        default: {
            // The remaining garments have one key per ref, frame, texture, body and view. A skirt
            // with 3 frames, 2 textures and 6 bodies plus the thumbnail body gives 3 x 2 x 7 = 42
            // keys in each view, 168 altogether.
            std::vector<std::string> bodies = bodyRefs;
            if (HasThumbBody(file))
                bodies.push_back(kThumbBody);
            std::vector<std::string> textures = {kPlain};
            if (HasPattern(file))
                textures.push_back(kPattern);
            for (size_t r = 0; r < mine->refs.size(); ++r)
                for (int32_t frame = 1; frame <= mine->frames[r]; ++frame)
                    for (const std::string& texture : textures)
                        for (const std::string& bodyRef : bodies) {
                            // Only the part before a comma goes into the key, matching the Ref
                            // column that WriteTables fills.
                            p.ref = Split(mine->refs[r])[0];
                            p.bodyRef = bodyRef;
                            p.texture = texture;
                            p.frame = frame;
                            out[p.ref + "_" + kP4 + "_" + texture + "_" + bodyRef + "_" + std::to_string(frame) + V(view)] = p;
                        }
        }
        }
    }
    return out;
}

// ---------------------------------------------------------------- drawing

struct RGB {
    double r, g, b;
};

// Reads "#RRGGBB" into parts from 0 to 1: "#FF8000" gives 1.0, 128/255 (about 0.5) and 0. Text of
// another length or without the # gives black.
RGB Hex(const std::string& text)
{
    unsigned v = 0;
    if (text.size() == 7 && text[0] == '#')
        v = unsigned(std::stoul(text.substr(1), nullptr, 16));
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}

void Set(cairo_t* cr, RGB c, double a = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

// Garments are light grey, so that a tint gives them its colour; the outline a darker grey.
const RGB kCloth{0.95, 0.95, 0.95};
const RGB kSeam{0.55, 0.55, 0.55};

// The current path as a garment: filled plain, or with the printed pattern, and outlined.
void Cloth(cairo_t* cr, const std::string& texture)
{
    if (texture == kPattern) {
        cairo_save(cr);
        // Keeps the path for the fill that follows while limiting the stripes to the garment's
        // shape. cairo_restore lifts the clip again.
        cairo_clip_preserve(cr);
        cairo_set_source_rgb(cr, 0.98, 0.82, 0.90);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.55, 0.35, 0.75);
        cairo_set_line_width(cr, 4);
        cairo_new_path(cr);
        // Each stripe runs kH to the right while it goes down kH, so the first has to start at -kH
        // to reach the bottom left corner: from x = -390 at the top it arrives at x = 0 at the
        // bottom.
        for (int x = -kH; x < kW + kH; x += 14) {
            cairo_move_to(cr, x, 0);
            cairo_line_to(cr, x + kH, kH);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
    } else {
        Set(cr, kCloth);
        cairo_fill_preserve(cr);
    }
    Set(cr, kSeam);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// Adds an ellipse to the path without painting it, so several can be filled together. The unit
// circle is stretched to the radii, and the scale is undone before the caller strokes, or the
// outline would be stretched as well. The new sub-path stops cairo from drawing a line from the
// previous shape to this one.
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

// Adds a closed polygon to the path and leaves the painting to the caller. At least one point is
// needed, since close_path acts on what is already in the path.
void Poly(cairo_t* cr, std::initializer_list<std::pair<double, double>> points)
{
    bool first = true;
    for (const auto& [x, y] : points) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
}

// How round each body shape is drawn; any other body (the thumbnails' fixed one) is 1.
double BodyWidth(const std::string& bodyRef)
{
    static const std::map<std::string, double> widths = {{"B1", 1.0}, {"B2", 1.2}, {"B3", 0.9},
                                                         {"B4", 1.1}, {"B5", 1.3}, {"B6", 0.85}};
    auto it = widths.find(bodyRef);
    return it == widths.end() ? 1.0 : it->second;
}

// The figure: head centre (120, 62), shoulders at 112, waist at 190, hips at 235, feet at 378.
// w widens the round body; a side view is narrower and shows one arm.
struct Figure {
    double w = 1.0;
    bool side = false;
    bool back = false;
    // Turns half a width seen from the front into the half width for this view. Half(38) with
    // width 1.2 is 45.6 from the front or back, but 20.9 from the side, where the body shape has
    // no effect.
    double Half(double front) const { return side ? front * 0.55 : front * w; }
};

void DrawMouth(cairo_t* cr, const Figure& f)
{
    if (f.back)
        return;
    cairo_set_source_rgb(cr, 0.75, 0.3, 0.35);
    cairo_set_line_width(cr, 2);
    // The side figure looks left, so its mouth lies left of the centre line at 120; the right view
    // is made by mirroring it.
    if (f.side) {
        cairo_move_to(cr, 92, 80);
        cairo_line_to(cr, 100, 80);
    } else {
        // Cairo's y axis points down, so the arc from 36 to 144 degrees is the lower part of the
        // circle and makes a smile.
        cairo_arc(cr, 120, 74, 8, 0.2 * M_PI, 0.8 * M_PI);
    }
    cairo_stroke(cr);
}

// The body carries the head in its skin, so that the model has a head and a face of the chosen
// skin from the first step of the mirror (whose bare head pictures carry no skin) and under a
// face photo.
void DrawBody(cairo_t* cr, const Figure& f, RGB skin)
{
    Set(cr, skin);
    Ellipse(cr, 120, 62, 34, 36);
    cairo_fill(cr);
    if (f.side) {
        Ellipse(cr, 86, 66, 5, 6);  // the nose
        cairo_fill(cr);
    }
    cairo_rectangle(cr, 111, 90, 18, 26);  // neck
    cairo_fill(cr);
    // Half widths of shoulders, waist and hips. DrawGarment uses the same 38 and 26, which is what
    // makes clothes fit the body; change them together.
    const double s = f.Half(38), wa = f.Half(26), h = f.Half(36);
    Poly(cr, {{120 - s, 112}, {120 + s, 112}, {120 + wa, 190}, {120 + h, 238}, {120 - h, 238}, {120 - wa, 190}});
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 14);
    if (f.side) {
        cairo_move_to(cr, 120, 120);
        cairo_line_to(cr, 112, 236);
        cairo_stroke(cr);
        Ellipse(cr, 111, 244, 8, 9);
        cairo_fill(cr);
        cairo_rectangle(cr, 108, 236, 22, 138);
        cairo_fill(cr);
        Ellipse(cr, 112, 378, 18, 7);  // the foot points the way she looks
        cairo_fill(cr);
    } else {
        for (int sign : {-1, 1}) {
            cairo_move_to(cr, 120 + sign * (s - 6), 120);
            cairo_line_to(cr, 120 + sign * (s + 14), 238);
            cairo_stroke(cr);
            Ellipse(cr, 120 + sign * (s + 15), 246, 8, 9);
            cairo_fill(cr);
            // The legs mirror each other about x = 120 with a gap of 8 times the width. At width
            // 1.0 they cover 94 to 116 and 124 to 146. A rectangle is placed by its left edge,
            // hence the different formula for each side.
            cairo_rectangle(cr, sign < 0 ? 120 - 26 * f.w : 120 + 4 * f.w, 236, 22 * f.w, 138);
            cairo_fill(cr);
            Ellipse(cr, 120 + sign * 15 * f.w, 378, 13, 7);
            cairo_fill(cr);
        }
    }
}

// The head: in a skin, or (bare, the mirror's look before its last step) only the eyes and
// mouth over the body's head.
void DrawHead(cairo_t* cr, const Figure& f, const RGB* skin, const std::string& eyes, RGB iris)
{
    if (skin) {
        Set(cr, *skin);
        Ellipse(cr, 120, 62, 34, 36);
        cairo_fill(cr);
    }
    if (f.back)
        return;
    // The white takes the shape the ref asks for, with round eyes for a ref not listed; the iris
    // has the same size in each case.
    auto eye = [&](double x) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        if (eyes == "E2")
            Ellipse(cr, x, 60, 8, 4.5);
        else if (eyes == "E3")
            Ellipse(cr, x, 60, 7.5, 7.5);
        else if (eyes == "E4")
            Ellipse(cr, x, 61, 7, 3);
        else
            Ellipse(cr, x, 60, 6, 6);
        cairo_fill(cr);
        Set(cr, iris);
        Ellipse(cr, x, 60, 3.5, 3.5);
        cairo_fill(cr);
    };
    if (f.side) {
        eye(100);
        if (skin) {
            Set(cr, *skin);
            Ellipse(cr, 86, 66, 5, 6);  // the nose
            cairo_fill(cr);
        }
    } else {
        eye(106);
        eye(134);
    }
    DrawMouth(cr, f);
}

void DrawHair(cairo_t* cr, const Figure& f, const std::string& ref, RGB colour)
{
    Set(cr, colour);
    const bool longHair = ref == "H2" || ref == "H5";
    // The y at which the hair ends. The rectangles below subtract their own top from it: for H2
    // the front strands start at 48 and are 112 high, so they end at 160.
    const double drop = ref == "H2" ? 160 : ref == "H5" ? 215 : ref == "H3" ? 112 : 92;
    if (f.back) {
        Ellipse(cr, 120, 60, 37, 39);
        cairo_fill(cr);
        if (longHair) {
            cairo_rectangle(cr, 86, 60, 68, drop - 60);
            cairo_fill(cr);
        }
        if (ref == "H4") {  // the ponytail
            cairo_rectangle(cr, 112, 80, 16, 70);
            cairo_fill(cr);
        }
        if (ref == "H6") {  // the bun
            Ellipse(cr, 120, 30, 18, 16);
            cairo_fill(cr);
        }
        return;
    }
    if (ref == "H6") {
        Ellipse(cr, 120, 22, 18, 16);
        cairo_fill(cr);
    }
    if (ref == "H4") {
        Ellipse(cr, f.side ? 160 : 162, 70, 10, 26);  // the ponytail shows at one side
        cairo_fill(cr);
    }
    // The upper half circle is closed by a curve that bends back across the forehead, which leaves
    // the face below it free.
    cairo_arc(cr, 120, 60, 37, M_PI, 2 * M_PI);  // the crown
    cairo_line_to(cr, 157, 50);
    cairo_curve_to(cr, 140, 30, 100, 30, 83, 50);
    cairo_close_path(cr);
    cairo_fill(cr);
    if (f.side) {
        // Covers x 120 to 156, the back of a head that looks left.
        cairo_rectangle(cr, 120, 40, 36, drop - 40);
    } else {
        cairo_rectangle(cr, 82, 48, 12, drop - 48);
        cairo_rectangle(cr, 146, 48, 12, drop - 48);
    }
    cairo_fill(cr);
}

// The sides a garment part is drawn on: both from the front and the back, one from the side.
std::vector<int> Sides(const Figure& f, int sideView)
{
    return f.side ? std::vector<int>{sideView} : std::vector<int>{-1, 1};
}

// Builds the path of one garment layer and paints it, mostly through Cloth. Positions come from
// the figure's measures, so the pictures of separate layers line up when laid over each other. A
// layer number without a case draws nothing and leaves the picture transparent.
void DrawGarment(cairo_t* cr, const Figure& f, const SampleDolls::Picture& p)
{
    // Only the last character decides the cut: a ref ending in 12 is the second and one ending in
    // 13 the first. A ref that is empty or does not end in a digit gets the first.
    const std::string& ref = p.ref;
    // Two cuts of each garment: odd numbers the first, even ones the second.
    const bool second = !ref.empty() && std::isdigit(static_cast<unsigned char>(ref.back())) && (ref.back() - '0') % 2 == 0;
    const double s = f.Half(38), wa = f.Half(26);
    switch (p.layer) {
    case 2: {  // wings, behind the body
        // Wings are painted here and not by Cloth because they are partly see-through; their
        // places are fixed and do not widen with the body.
        Set(cr, kCloth, 0.85);
        for (int sign : Sides(f, 1)) {
            if (second)
                Ellipse(cr, 120 + sign * 42, 130, 22, 58);
            else {
                Ellipse(cr, 120 + sign * 52, 125, 40, 30);
                Ellipse(cr, 120 + sign * 40, 175, 26, 22);
            }
        }
        cairo_fill_preserve(cr);
        Set(cr, kSeam);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        break;
    }
    case 3: {  // dresses; the second swings its hem over its three frames
        // Frame 2 moves the hem 14 to the left, frame 3 14 to the right, and the leading corner
        // rises by 8. For frame 3 at width 1.0 from the front, the hem runs from (64, 300) to
        // (204, 292). The first cut looks the same in each frame.
        const double swing = second ? (p.frame == 2 ? -14 : p.frame == 3 ? 14 : 0) : 0;
        const double hem = second ? 300 : 350;
        Poly(cr, {{120 - s, 112}, {120 + s, 112}, {120 + wa, 190}, {120 + f.Half(70) + swing, hem + (swing > 0 ? -8 : 0)},
                  {120 - f.Half(70) + swing, hem + (swing < 0 ? -8 : 0)}, {120 - wa, 190}});
        Cloth(cr, p.texture);
        break;
    }
    case 4:  // tops: a tee with short sleeves, or a sleeveless one
        Poly(cr, {{120 - s, 112}, {120 + s, 112}, {120 + wa + 2, 200}, {120 - wa - 2, 200}});
        if (!second && !f.side) {
            Poly(cr, {{120 - s, 112}, {120 - s - 14, 150}, {120 - s + 2, 156}, {120 - s + 6, 130}});
            Poly(cr, {{120 + s, 112}, {120 + s + 14, 150}, {120 + s - 2, 156}, {120 + s - 6, 130}});
        }
        Cloth(cr, p.texture);
        break;
    case 5: {  // skirts: short and flared, or long
        const double hem = second ? 340 : 272;
        Poly(cr, {{120 - wa - 2, 188}, {120 + wa + 2, 188}, {120 + f.Half(58), hem}, {120 - f.Half(58), hem}});
        Cloth(cr, p.texture);
        break;
    }
    case 6:  // gloves
        for (int sign : Sides(f, 0)) {
            // The middle of the hand as DrawBody places it. The glove's radii are two larger than
            // the hand's, so skin does not show round it.
            const double x = f.side ? 111 : 120 + sign * (s + 15);
            Ellipse(cr, x, 246, 10, 11);
            cairo_rectangle(cr, x - 9, 222, 18, second ? 22 : 12);
        }
        Cloth(cr, p.texture);
        break;
    case 7:  // belts
        cairo_rectangle(cr, 120 - wa - 3, 184, 2 * wa + 6, second ? 14 : 9);
        Cloth(cr, p.texture);
        break;
    case 8:  // earrings
        for (int sign : Sides(f, 1)) {
            const double x = f.side ? 128 : 120 + sign * 35;
            if (second)
                Poly(cr, {{x, 76}, {x + 5, 88}, {x - 5, 88}});
            else
                Ellipse(cr, x, 82, 5, 5);
        }
        Cloth(cr, p.texture);
        break;
    case 9:  // sleeves: long, or puffed
        for (int sign : Sides(f, 0)) {
            // x0 and x1 are the shoulder and wrist ends of the arm line in DrawBody. The puffed
            // sleeve sits 15 percent of the way along: with ends at 152 and 172 its centre is at x
            // = 155.
            const double x0 = f.side ? 120 : 120 + sign * (s - 6), x1 = f.side ? 112 : 120 + sign * (s + 14);
            if (second) {
                Ellipse(cr, x0 + (x1 - x0) * 0.15, 128, 14, 16);
            } else {
                cairo_move_to(cr, x0 - 9, 116);
                cairo_line_to(cr, x0 + 9, 116);
                cairo_line_to(cr, x1 + 9, 226);
                cairo_line_to(cr, x1 - 9, 226);
                cairo_close_path(cr);
            }
        }
        Cloth(cr, p.texture);
        break;
    case 10:  // necklaces: a chain of beads, or a pendant
        if (second) {
            cairo_arc(cr, 120, 104, 18, 0.1 * M_PI, 0.9 * M_PI);
            // The chain is stroked first, which uses up its path, so that Cloth below fills only
            // the pendant and not the area inside the arc.
            Set(cr, kSeam);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            Ellipse(cr, 120, 126, 7, 9);
        } else {
            for (int i = 0; i <= 8; ++i) {
                // Spreads nine beads evenly from 18 to 162 degrees, the lower side of the neck.
                // Bead 4 is at 90 degrees, the lowest point, at (120, 124).
                const double a = (0.1 + 0.8 * i / 8.0) * M_PI;
                Ellipse(cr, 120 + 20 * std::cos(a), 104 + 20 * std::sin(a), 3.5, 3.5);
            }
        }
        Cloth(cr, p.texture);
        break;
    case 11:  // bracelets
        for (int sign : Sides(f, 0)) {
            const double x = f.side ? 112 : 120 + sign * (s + 14);
            cairo_rectangle(cr, x - 9, 226, 18, second ? 9 : 5);
        }
        Cloth(cr, p.texture);
        break;
    case 12:  // accessories: a tiara, or a wand in the hand
        if (second) {
            const double x = f.side ? 104 : 120 + s + 15;
            cairo_rectangle(cr, x - 2, 200, 4, 50);
            // The stick is painted before the star is added, so the star covers its upper end; the
            // Cloth after the branch paints the star.
            Cloth(cr, p.texture);
            Poly(cr, {{x, 186}, {x + 4, 196}, {x + 12, 197}, {x + 5, 203}, {x + 7, 212}, {x, 207}, {x - 7, 212},
                      {x - 5, 203}, {x - 12, 197}, {x - 4, 196}});
        } else {
            Poly(cr, {{96, 34}, {104, 14}, {112, 28}, {120, 8}, {128, 28}, {136, 14}, {144, 34}});
        }
        Cloth(cr, p.texture);
        break;
    case 13:  // wigs: curls all round, or two bunches
        if (second) {
            Ellipse(cr, 120, 50, 38, 26);
            if (!f.side) {
                Ellipse(cr, 72, 70, 14, 22);
                Ellipse(cr, 168, 70, 14, 22);
            } else {
                Ellipse(cr, 160, 70, 14, 22);
            }
        } else {
            for (int i = 0; i < 10; ++i) {
                // Ten curls from 162 to 378 degrees, over the top of the head and a little below
                // its middle on both sides. The first is at about (84, 74) and the last at about
                // (156, 74).
                const double a = M_PI * (0.9 + 1.2 * i / 9.0);
                Ellipse(cr, 120 + 38 * std::cos(a), 62 + 40 * std::sin(a), 13, 13);
            }
            Ellipse(cr, 120, 40, 34, 18);
        }
        Cloth(cr, p.texture);
        break;
    default:
        break;
    }
}

// A whole dress of a package or shop in its own colours: a bodice with puffed sleeves, a sash
// and a wide skirt with dots, fitted to the body it is drawn for.
void DrawShopDress(cairo_t* cr, const Figure& f, RGB fill, RGB outline)
{
    const double s = f.Half(40), wa = f.Half(27), hem = f.Half(84);
    // A lambda because the outline is needed twice, once to paint and once as the clip for the
    // dots. Painting uses up the path, so it must be built again.
    auto skirt = [&] {
        cairo_move_to(cr, 120 - wa, 196);
        cairo_line_to(cr, 120 + wa, 196);
        cairo_curve_to(cr, 120 + wa + 20, 260, 120 + hem, 320, 120 + hem, 352);
        cairo_curve_to(cr, 120 + hem * 0.5, 362, 120 - hem * 0.5, 362, 120 - hem, 352);
        cairo_curve_to(cr, 120 - hem, 320, 120 - wa - 20, 260, 120 - wa, 196);
        cairo_close_path(cr);
    };
    auto paint = [&] {
        Set(cr, fill);
        cairo_fill_preserve(cr);
        Set(cr, outline);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    };
    if (!f.side)
        for (int sign : {-1, 1}) {
            Ellipse(cr, 120 + sign * (s - 2), 122, 15, 14);  // the puffed sleeves
            paint();
        }
    skirt();
    paint();
    // Dots on the skirt, inside it.
    cairo_save(cr);
    skirt();
    cairo_clip(cr);
    Set(cr, outline, 0.55);
    for (int row = 0; row < 5; ++row)
        for (int col = -6; col <= 6; ++col) {
            // Odd rows are shifted by 9, half the distance between dots, to give a staggered
            // pattern. The grid is wider than the skirt at its top, and the clip cuts off what
            // lies outside.
            Ellipse(cr, 120 + col * 18 + (row % 2) * 9, 222 + row * 28, 3.5, 3.5);
            cairo_fill(cr);
        }
    // Lifts the clip; otherwise the bodice and sash would be cut to the skirt's shape.
    cairo_restore(cr);
    Poly(cr, {{120 - s, 112}, {120 - s + 8, 108}, {120 - 10, 114}, {120 + 10, 114}, {120 + s - 8, 108}, {120 + s, 112},
              {120 + wa + 2, 196}, {120 - wa - 2, 196}});
    paint();
    cairo_rectangle(cr, 120 - wa - 3, 186, 2 * wa + 6, 12);  // the sash
    Set(cr, outline);
    cairo_fill(cr);
}

void DrawEffect(cairo_t* cr, const std::string& ref)
{
    // Six fixed spots round the figure, gathered into one path and painted together after the
    // loop. F2 has its own curved shape and other refs get a four-pointed star.
    const std::pair<double, double> spots[] = {{36, 60}, {204, 90}, {30, 250}, {210, 300}, {60, 150}, {190, 200}};
    for (const auto& [x, y] : spots) {
        if (ref == "F2") {
            cairo_move_to(cr, x, y + 6);
            cairo_curve_to(cr, x - 12, y - 4, x - 4, y - 12, x, y - 4);
            cairo_curve_to(cr, x + 4, y - 12, x + 12, y - 4, x, y + 6);
            cairo_close_path(cr);
        } else {
            Poly(cr, {{x, y - 10}, {x + 3, y - 3}, {x + 10, y}, {x + 3, y + 3}, {x, y + 10}, {x - 3, y + 3}, {x - 10, y},
                      {x - 3, y - 3}});
        }
    }
    Set(cr, kCloth);
    cairo_fill_preserve(cr);
    Set(cr, kSeam);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Writes one picture file under a temporary name and renames it when complete, so a failure on the
// way does not leave a half-written file under the real name. The posixPath folder must exist.
// Engine errors come out as SampleDataError, with `where` naming the description.
void WriteLayerFile(const std::map<std::string, SampleDolls::Picture>& pictures,
                    const std::map<std::string, std::string>& lookColours, const std::string& posixPath,
                    const std::string& where)
{
    // Lies beside the target, so the rename stays in one folder and need not cross to another
    // disk.
    const std::string part = posixPath + ".part";
    try {
        LxPXTDatabase list;
        const int32_t index = list.Create(part, true);
        PexaDataBase* db = list.GetDatabase(index);
        if (!db)
            throw SampleDataError(where, "cannot create " + posixPath);
        for (const auto& [key, picture] : pictures) {
            const std::vector<uint8_t> pixels = SampleDolls::Paint(picture, lookColours);
            auto* canvas = static_cast<PexaCanvas*>(db->GetOrCreateByName(kPexaCanvasClassID, key));
            // The size has to be set before the copy, because std::copy writes all the bytes it is
            // given without knowing how much room there is.
            canvas->SetSize(kW, kH, nullptr);
            canvas->Lock(2);
            std::copy(pixels.begin(), pixels.end(), canvas->GetPixels());
            canvas->Unlock();
            canvas->SetCompressionLevel(kPictureLevel);
            canvas->SetModified();
            // The qualified name makes PexaDBObject's Unlock run, whatever Unlock the canvas class
            // has for its pixels.
            canvas->PexaDBObject::Unlock();
        }
        db->SaveAll();
        // The file is saved and the list closed before the rename below moves it.
        list.CloseAll(true);
    } catch (const PexaError& e) {
        std::error_code ec;
        // Leaving the try block has already destroyed the list, so the partial file is removed
        // after its owner is gone. A failed removal is ignored, so that the engine's error is the
        // one reported.
        fs::remove(part, ec);
        throw SampleDataError(where, "the engine cannot write " + posixPath + ": " + e.message);
    }
    std::error_code ec;
    fs::rename(part, posixPath, ec);
    if (ec)
        throw SampleDataError(where, "cannot put " + posixPath + " in place: " + ec.message());
}

// ---------------------------------------------------------------- faces

// The seven picture names of a face: the face layer's keys of the front, left and right views
// for its IDFace, a smaller copy of each, and the thumbnail.
struct FaceNames {
    std::string nine[3];  // front, left, right
    std::string six[3];
    std::string thumb;
};

// For face 7 and second body part P, the front names are head_D_x_P_7_x_1_1 and face7_6front. The
// number stands where other head keys have the eye shape, with x for skin and eye colour.
// WriteFaces calls this for both files and rows, which keeps the two in agreement.
FaceNames NamesOf(const Face& face, const std::string& p7)
{
    FaceNames n;
    const std::string id = std::to_string(face.id);
    // The back view, 3, is left out. Index 0 is front, 1 left and 2 right, an order WriteFaces
    // repeats in its own list of views.
    const int32_t views[3] = {1, 2, 4};
    const char* const sides[3] = {"front", "left", "right"};
    for (size_t i = 0; i < 3; ++i) {
        n.nine[i] = "head_" + std::string(kP6) + "_x_" + p7 + "_" + id + "_x_" + kP3 + V(views[i]);
        n.six[i] = "face" + id + "_6" + sides[i];
    }
    n.thumb = "face" + id + "_thumb";
    return n;
}

// A photo-like face: the head in the face's skin with brows, cheeks and (maybe) freckles, in a
// picture of width x height whose head is centred at (cx, cy) and scaled by k. The thumbnail
// has a white ground (the import makes its white row ends transparent).
std::vector<uint8_t> PaintFace(const Face& face, const std::map<std::string, std::string>& lookColours, int32_t width,
                               int32_t height, double cx, double cy, double k, int32_t view, bool white,
                               const std::string& label)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    if (white) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    // at() finds both colours because Read refuses a face whose codes are not in look_colours.
    const RGB skin = Hex(lookColours.at(face.skin));
    const RGB iris = Hex(lookColours.at(face.eyes));
    cairo_save(cr);
    // The right view is the left one mirrored across the picture's full width. This comes before
    // the placing of the head, so cx is measured from the right edge in that case.
    if (view == 4) {
        cairo_translate(cr, width, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, k, k);
    // Read with the two lines above, this moves the figure's head centre (120, 62) to (cx, cy) at
    // scale k. For the small copy, 0.66 and (80, 41) put the figure's corner at about (1, 0), so
    // the whole 240 x 390 model fits into 160 x 260.
    cairo_translate(cr, -120, -62);
    Figure f;
    f.side = view == 2 || view == 4;
    DrawHead(cr, f, &skin, "E1", iris);
    cairo_set_source_rgba(cr, 0.35, 0.2, 0.1, 0.9);
    cairo_set_line_width(cr, 2.5);
    for (double x : f.side ? std::vector<double>{100} : std::vector<double>{106, 134}) {
        cairo_move_to(cr, x - 7, 50);
        cairo_curve_to(cr, x - 3, 46, x + 3, 46, x + 7, 50);
        cairo_stroke(cr);
    }
    cairo_set_source_rgba(cr, 0.9, 0.45, 0.45, 0.35);
    for (double x : f.side ? std::vector<double>{104} : std::vector<double>{100, 140}) {
        Ellipse(cr, x, 72, 7, 5);
        cairo_fill(cr);
    }
    if (face.freckles) {
        cairo_set_source_rgba(cr, 0.55, 0.33, 0.2, 0.8);
        // In a side view only the two freckles on the visible cheek are kept, those at 98 and 103.
        for (double x : {98.0, 103.0, 137.0, 142.0}) {
            if (f.side && x > 120)
                continue;
            Ellipse(cr, x, 67, 1.2, 1.2);
            cairo_fill(cr);
        }
    }
    // Ends the scaling and mirroring, so the label below is set in plain picture pixels.
    cairo_restore(cr);
    if (!label.empty()) {
        SampleTypeface::Use(cr, "DejaVuSans.ttf", 12);
        cairo_set_source_rgba(cr, 0.15, 0.15, 0.15, 1);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, label.c_str(), &extents);
        cairo_move_to(cr, std::round((width - extents.x_advance) / 2), height - 8);
        cairo_show_text(cr, label.c_str());
    }
    cairo_destroy(cr);
    // Cairo has to finish its pending drawing before the pixels are read. The surface outlives the
    // drawing context and is released after the copy.
    cairo_surface_flush(surface);
    std::vector<uint8_t> pixels = SamplePainter::Unpremultiply(surface);
    cairo_surface_destroy(surface);
    return pixels;
}

// Writes seven pictures for each face and one T_Faces row naming them, and adds the files to
// `written`. Without faces it returns at once and leaves an existing table alone.
void WriteFaces(const Description& d, const std::string& gameDir, std::vector<std::string>& written)
{
    if (d.faces.empty())
        return;
    std::string p7;
    if (const Choice* body = d.ChoiceOf(0)) {
        // Face names use the second part of the first body ref only; Read makes sure there is a
        // first ref.
        const std::vector<std::string> parts = Split(body->refs.front());
        p7 = parts.size() > 1 ? parts[1] : std::string();
    }
    // The file name x.png only serves to have OutputPath turn the game path into a real one; the
    // folder is what gets created.
    fs::create_directories(fs::path(SampleDataBuilder::OutputPath(gameDir, "Data\\UserFaces\\x.png")).parent_path());
    for (const Face& face : d.faces) {
        const FaceNames n = NamesOf(face, p7);
        const int32_t views[3] = {1, 2, 4};
        auto write = [&](const std::string& name, int32_t w, int32_t h, const std::vector<uint8_t>& pixels) {
            const std::string game = "Data\\UserFaces\\" + name + ".png";
            SampleResourceWriter::WritePNG(w, h, pixels, SampleDataBuilder::OutputPath(gameDir, game), d.file);
            written.push_back(game);
        };
        // The model's face pictures carry no words; the thumbnail the child picks from says
        // which face it is.
        for (size_t i = 0; i < 3; ++i) {
            // At full size the head centre and scale are those of the model, so the face lies
            // exactly over the head of the body pictures.
            write(n.nine[i], kW, kH, PaintFace(face, d.lookColours, kW, kH, 120, 62, 1.0, views[i], false, ""));
            write(n.six[i], 160, 260, PaintFace(face, d.lookColours, 160, 260, 80, 41, 0.66, views[i], false, ""));
        }
        write(n.thumb, 150, 180, PaintFace(face, d.lookColours, 150, 180, 75, 80, 1.5, 1, true, "Face " + std::to_string(face.id)));
    }
    const std::string path = SampleDataBuilder::OutputPath(gameDir, "Data\\General\\Faces.vdb");
    fs::create_directories(fs::path(path).parent_path());
    VdbDatabase db;
    if (fs::exists(path))
        db.Open(path);
    else
        db.Create(path);
    // Only this table is replaced; others in the same file stay. IF EXISTS lets the same line
    // serve a file that was just created.
    db.Execute("DROP TABLE IF EXISTS \"T_Faces\"");
    db.Close();
    db.Open(path);
    std::vector<VdbFieldDef> fields = {{"IDFace", VdbType::Long}, {"Indexed", VdbType::Long}};
    for (const char* column : {"Export9Left", "Export9Front", "Export9Right", "Export6Left", "Export6Front", "Export6Right",
                               "ExportThumbail"})
        fields.push_back({column, VdbType::String});
    fields.push_back({"Imported", VdbType::Boolean});
    VdbTable* table = db.CreateTable("T_Faces", fields);
    db.Begin();
    for (const Face& face : d.faces) {
        const FaceNames n = NamesOf(face, p7);
        table->Blank();
        // Values are matched to columns by name, so this order need not follow the declaration
        // above. The index does matter: 0 is front, 1 left, 2 right.
        const std::pair<const char*, VdbValue> row[] = {
            {"IDFace", face.id},        {"Indexed", face.indexed},   {"Export9Front", n.nine[0]}, {"Export9Left", n.nine[1]},
            {"Export9Right", n.nine[2]}, {"Export6Front", n.six[0]},  {"Export6Left", n.six[1]},   {"Export6Right", n.six[2]},
            {"ExportThumbail", n.thumb}, {"Imported", false}};
        for (const auto& [column, value] : row)
            table->FieldByName(column)->SetValue(value);
        table->Add();
    }
    db.Commit();
    written.push_back("Data\\General\\Faces.vdb");
}

// The columns come out grouped by type, longs first, then strings, then booleans, whatever order
// the call has in mind for the table.
std::vector<VdbFieldDef> Fields(std::initializer_list<const char*> longs, std::initializer_list<const char*> strings,
                                std::initializer_list<const char*> bools)
{
    std::vector<VdbFieldDef> out;
    for (const char* n : longs)
        out.push_back({n, VdbType::Long});
    for (const char* n : strings)
        out.push_back({n, VdbType::String});
    for (const char* n : bools)
        out.push_back({n, VdbType::Boolean});
    return out;
}

// Blanks the record before setting values, so a column left out of the row does not keep what the
// previous row had.
void Put(VdbTable* t, const std::vector<std::pair<std::string, VdbValue>>& row)
{
    t->Blank();
    for (const auto& [column, value] : row)
        t->FieldByName(column)->SetValue(value);
    t->Add();
}

// Replaces the four dress tables inside the general database and keeps whatever else the file
// holds. The database kit must be running; Build sees to that.
void WriteTables(const Description& d, const std::string& posixPath)
{
    fs::create_directories(fs::path(posixPath).parent_path());
    VdbDatabase db;
    if (fs::exists(posixPath))
        db.Open(posixPath);
    else
        db.Create(posixPath);
    for (const char* table : {"T_DolLayer", "T_DolRef", "T_DolColor", "T_DolTexture"})
        db.Execute(std::string("DROP TABLE IF EXISTS \"") + table + "\"");
    db.Close();
    db.Open(posixPath);

    std::vector<VdbFieldDef> layerFields = Fields({"IDDolLayer", "Type", "ZFront", "ZLeft", "ZBack", "ZRight"}, {"Name", "DefaultRef"}, {});
    for (const char* column : kMaskColumns)
        layerFields.push_back({column, VdbType::String});
    VdbTable* layers = db.CreateTable("T_DolLayer", layerFields);
    VdbTable* refs = db.CreateTable("T_DolRef", Fields({"IDDolRef", "IDDolLayer", "IDDolParam"},
                                                       {"Ref", "RefThumb", "RefSupport", "Texture", "FrameCount"},
                                                       {"IsNew", "Default", "InPreview"}));
    VdbTable* colours = db.CreateTable("T_DolColor", Fields({"IDDolColor", "R", "G", "B"}, {"RefThumb", "Ref"}, {"InPreview", "Default"}));
    VdbTable* textures = db.CreateTable("T_DolTexture", Fields({"IDDolTexture"}, {"RefThumb", "Ref"}, {"Coloriable", "InPreview", "Default"}));

    db.Begin();
    for (const Layer& l : d.layers) {
        std::vector<std::pair<std::string, VdbValue>> row = {
            {"IDDolLayer", l.id},      {"Name", l.name},       {"Type", l.type},         {"DefaultRef", l.defaultRef},
            {"ZFront", l.z[0]},        {"ZLeft", l.z[1]},      {"ZBack", l.z[2]},        {"ZRight", l.z[3]}};
        for (int32_t j = 0; j < 17; ++j) {
            // Mask column j is "0" when putting on this layer takes off layer j, and "1"
            // otherwise. The masks are stored as text, in columns declared as String above.
            const bool off = std::find(l.takesOff.begin(), l.takesOff.end(), j) != l.takesOff.end();
            row.push_back({kMaskColumns[j], std::string(off ? "0" : "1")});
        }
        Put(layers, row);
    }
    // One counter numbers refs, colours of choices and textures. With two refs and three colours
    // in the first choice, the refs get 1 and 2 and the colours 3 to 5.
    int32_t id = 1;
    for (const Choice& c : d.choices) {
        for (size_t r = 0; r < c.refs.size(); ++r) {
            const std::vector<std::string> parts = Split(c.refs[r]);
            // A garment's texture is the plain one; the body's second part is parameter 7.
            const std::string texture = c.layer == 0 ? (parts.size() > 1 ? parts[1] : "") :
                                        (c.layer == 1 || c.layer == 14 || c.layer == 15) ? "" : kPlain;
            const bool everyones = c.treasures[r] == 0;
            // A treasure is stored under its own id and does not advance the counter, because id++
            // runs only for refs that belong to everyone. Its Default is false, unlike that of the
            // other refs.
            Put(refs, {{"IDDolRef", everyones ? id++ : c.treasures[r]}, {"IDDolLayer", c.layer}, {"IDDolParam", 0}, {"Ref", parts[0]},
                       {"RefThumb", c.thumbs.empty() ? "DOL_" + parts[0] + "_THB" : c.thumbs[r]}, {"RefSupport", ""}, {"Texture", texture},
                       {"FrameCount", std::to_string(c.frames[r])}, {"IsNew", false}, {"Default", everyones}, {"InPreview", false}});
        }
        for (size_t k = 0; k < c.colours.size(); ++k) {
            const std::string& colour = c.colours[k];
            // Colours share T_DolRef with the refs; IDDolParam tells them apart, 0 for a ref and 1
            // for a colour.
            Put(refs, {{"IDDolRef", id++}, {"IDDolLayer", c.layer}, {"IDDolParam", 1}, {"Ref", colour},
                       {"RefThumb", c.colourThumbs.empty() ? "DOL_" + colour + "_THB" : c.colourThumbs[k]}, {"RefSupport", ""}, {"Texture", ""}, {"FrameCount", "1"},
                       {"IsNew", false}, {"Default", true}, {"InPreview", false}});
        }
    }
    int32_t colourId = 1;
    for (const Colour& c : d.colours)
        Put(colours, {{"IDDolColor", colourId++}, {"R", c.rgb[0]}, {"G", c.rgb[1]}, {"B", c.rgb[2]},
                      {"RefThumb", "DOL_" + c.ref + "_THB"}, {"Ref", c.ref}, {"InPreview", false}, {"Default", true}});
    // Textures share the references' number space.
    for (const Texture& t : d.textures)
        Put(textures, {{"IDDolTexture", id++}, {"RefThumb", "DOL_" + t.ref + "_THB"}, {"Ref", t.ref},
                       {"Coloriable", t.coloriable}, {"InPreview", false}, {"Default", true}});
    db.Commit();
}

}  // namespace

std::string SampleDolls::DescriptionFile()
{
    // The dolls folder sits next to the modules folder: a path ending in sampledata/modules leads
    // to sampledata/dolls/dolls.toml.
    return (fs::path(TRN2_SAMPLEDATA_MODULES).parent_path() / "dolls" / "dolls.toml").string();
}

std::map<std::string, SampleDolls::Picture> SampleDolls::PicturesOf(const std::string& descriptionFile, int32_t fileIndex)
{
    // Reads and checks the file anew on each call, so a bad description throws here as it does in
    // Build. A layer without choices gives an empty map.
    return Pictures(Read(descriptionFile), fileIndex);
}

// Draws one picture at model size and returns its pixels. The figure follows from the body and
// view, and the layer number picks the drawing function. The surface starts out transparent, so
// only the layer's own shape is visible and the layers can be stacked.
std::vector<uint8_t> SampleDolls::Paint(const Picture& p,
                                        const std::map<std::string, std::string>& lookColours)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    auto colour = [&](const std::string& code) {
        auto it = lookColours.find(code);
        // A code without an entry is drawn grey. The bare head's marker may come through here too,
        // but its colour is then not used.
        return Hex(it == lookColours.end() ? std::string("#808080") : it->second);
    };
    Figure f;
    f.w = BodyWidth(p.bodyRef);
    f.side = p.view == 2 || p.view == 4;
    f.back = p.view == 3;
    cairo_save(cr);
    if (p.view == 4) {  // the right view is the left one turned round
        // Maps x to 240 - x, so the nose drawn at 86 appears at 154.
        cairo_translate(cr, kW, 0);
        cairo_scale(cr, -1, 1);
    }
    switch (p.layer) {
    case 0:
        DrawBody(cr, f, colour(p.colour));
        break;
    case 1: {
        const RGB skin = colour(p.colour);
        DrawHead(cr, f, p.colour == kBareSkin ? nullptr : &skin, p.eyeShape, colour(p.eyeColour));
        break;
    }
    case 14:
        DrawHair(cr, f, p.ref, colour(p.colour));
        break;
    case 15:
        DrawEffect(cr, p.ref);
        break;
    default:
        DrawGarment(cr, f, p);
        break;
    }
    cairo_restore(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Cairo keeps ARGB32 colours multiplied by their alpha, so they are converted before the
    // pixels are handed on.
    std::vector<uint8_t> pixels = SamplePainter::Unpremultiply(surface);
    cairo_surface_destroy(surface);
    return pixels;
}

// Draws onto the caller's context and puts its transformation back afterwards; creating and
// destroying the context is the caller's part. The size decides the layout: exactly 240 x 390
// gives a picture that lies over the model, and another size gives a thumbnail.
void SampleDolls::PaintDress(cairo_t* cr, const std::string& bodyRef, int32_t view, double width, double height,
                             double r, double g, double b, double outlineR, double outlineG, double outlineB)
{
    Figure f;
    f.w = BodyWidth(bodyRef);
    f.side = view == 2 || view == 4;
    f.back = view == 3;
    cairo_save(cr);
    if (width != kW || height != kH) {
        // A thumbnail: the dress's own part of the model fills the picture.
        const double k = std::min(width / 190.0, height / 264.0);
        cairo_translate(cr, width / 2, height / 2);
        cairo_scale(cr, k, k);
        cairo_translate(cr, -120, -234);
    } else if (view == 4) {
        cairo_translate(cr, kW, 0);
        cairo_scale(cr, -1, 1);
    }
    DrawShopDress(cr, f, {r, g, b}, {outlineR, outlineG, outlineB});
    cairo_restore(cr);
}

// Runs the whole build and returns the game paths written, with the picture files first and
// LxData.vdb last. The description is read before a folder is touched, so one that fails its
// checks leaves the game folder as it was.
std::vector<std::string> SampleDolls::Build(const std::string& descriptionFile, const std::string& gameDir)
{
    const Description d = Read(descriptionFile);
    std::vector<std::string> written;
    // The writers open files by the stand-in's paths: the game folder is a root of its own.
    fs::create_directories(gameDir);
    // Must come before the writers run, since they open their files under this root. The path is
    // made absolute and normalised first, so a relative gameDir works too.
    Kernel32AddFolderRoot(fs::absolute(gameDir).lexically_normal().string());
    for (int32_t file = 0; file < 16; ++file) {
        const std::string path = SampleDataBuilder::OutputPath(gameDir, kLayerFiles[file]);
        fs::create_directories(fs::path(path).parent_path());
        WriteLayerFile(Pictures(d, file), d.lookColours, path, descriptionFile);
        written.push_back(kLayerFiles[file]);
    }
    // The database kit runs while the tables are written, unless the caller runs it already.
    const bool startKit = !VdbKit::IsStarted();
    if (startKit)
        VdbKit::Startup(1048576);
    try {
        WriteTables(d, SampleDataBuilder::OutputPath(gameDir, "Data\\General\\LxData.vdb"));
        WriteFaces(d, gameDir, written);
    } catch (const VdbError& e) {
        if (startKit)
            VdbKit::Shutdown();
        throw SampleDataError(descriptionFile, "cannot write the dress tables: " + e.Message());
    }
    if (startKit)
        VdbKit::Shutdown();
    written.push_back("Data\\General\\LxData.vdb");
    return written;
}
