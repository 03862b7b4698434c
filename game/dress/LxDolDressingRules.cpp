// The dressed model's rules and picture keys.
#include "game/dress/LxDolDressingRules.h"

namespace {

// A cleared layer carries this code and not an empty string, so its Texture still passes the empty
// test in BuildLayerKey; it is the empty Ref that keeps a layer taken off from being drawn.
const char kEmptiedTexture[] = "1000";

std::string ViewPart(int32_t view)
{
    std::string part(1, '_');
    part += std::to_string(view);
    return part;
}

// A colour code followed by "_", or the fallback code (with its "_") when there is none.
std::string ColourPart(const std::string& colour, const char* fallback)
{
    return colour.empty() ? std::string(fallback) : colour + "_";
}

}  // namespace

LxDolDressingRules::LxDolDressingRules() = default;

LxDolDressingRules::~LxDolDressingRules() = default;

DolLayerValue& LxDolDressingRules::Layer(int32_t layer)
{
    return fLayers[layer];
}

// A missing layer answers one shared empty record. BuildLayerKey reads through here while
// BuildAllKeys walks fLayers, so the map does not grow under the walk.
const DolLayerValue& LxDolDressingRules::Peek(int32_t layer) const
{
    static const DolLayerValue kNone;
    auto it = fLayers.find(layer);
    return it == fLayers.end() ? kNone : it->second;
}

void LxDolDressingRules::SetValue(int32_t layer, int32_t kind, const std::string& value)
{
    switch (kind) {
    case kDolKindRef:
        SetRef(layer, value);
        break;
    case kDolKindColour:
        SetColour(layer, value);
        break;
    case kDolKindTexture:
        SetTexture(layer, value);
        break;
    case 3:
    case 4:
    case 5:
    case 6:
        // The layer plays no part here: these values belong to the whole model.
        fParameters[kind] = value;
        break;
    case kDolKindFrame:
        SetFrame(layer, value);
        break;
    default:
        break;
    }
}

void LxDolDressingRules::SetRef(int32_t layer, const std::string& value)
{
    // The mask runs before the new Ref is stored, so a "0" at the layer's own place empties the
    // old Ref and not the new one.
    ApplyLayerMask(layer, value);
    const std::vector<std::string> parts = SplitList(value);
    // SplitList gives at least one part, so parts[0] exists even for an empty value. "A5,20"
    // stores "A5" here; the "20" becomes parameter 7 for the Body or the texture of a layer of
    // Type 2.
    Layer(layer).Ref = parts[0];
    if (Layer(layer).Frame.empty())
        SetFrame(layer, "1");

    if (layer == kDolBody) {
        if (parts.size() >= 2)
            fParameters[7] = parts[1];
    } else if (layer == kDolHead) {
        // A Face with a Ref would keep the Head without a key outside the default look, so putting
        // a head on takes the face off.
        if (!value.empty())
            ClearLayer(kDolFace, true, true, true);
    } else if (Layer(layer).Type == 2) {
        // The colour goes before the texture. SetColour checks the texture the layer has at that
        // moment and may replace it with "1000"; run second, it could wipe out the new one.
        SetColour(layer, fParameters[5]);
        if (parts.size() >= 2)
            SetTexture(layer, parts[1]);
    }

    // A complete look always wears a top and a skirt unless a dress is worn.
    if (IsLookComplete() && Layer(kDolDresse).Ref.empty()) {
        // Taking the top off with an empty value also ends here, so a complete look gets its
        // default top back at once.
        for (int32_t part : {kDolTop, kDolSkirt}) {
            DolLayerValue& v = Layer(part);
            if (!v.Ref.empty())
                continue;
            // The record is written directly, so no mask and no texture check runs for a default.
            // A DefaultRef "T5,20" gives Ref "T5" and Texture "20"; an empty one leaves both
            // empty.
            const std::vector<std::string> defaults = SplitList(v.DefaultRef);
            v.Ref = defaults[0];
            v.Colour = fParameters[5];
            v.Texture = defaults.size() >= 2 ? defaults[1] : std::string();
        }
    }
}

void LxDolDressingRules::SetColour(int32_t layer, const std::string& colour)
{
    // A copy, because CheckTexture may overwrite this very string while it still holds the
    // reference.
    const std::string texture = Layer(layer).Texture;
    // When the texture refuses colour, the layer gives up the texture and the next line still
    // stores the new colour.
    CheckTexture(layer, texture);
    Layer(layer).Colour = colour;
    if (layer == kDolHead && !colour.empty())
        ClearLayer(kDolFace, true, true, true);
}

void LxDolDressingRules::SetTexture(int32_t layer, const std::string& texture)
{
    // The check comes first: a texture that refuses colour empties the Colour, and the "1000" it
    // leaves is then overwritten by the new texture.
    CheckTexture(layer, texture);
    Layer(layer).Texture = texture;
}

void LxDolDressingRules::SetFrame(int32_t layer, const std::string& value)
{
    Layer(layer).Frame = value;
}

void LxDolDressingRules::SetFrameCount(int32_t layer, const std::string& value)
{
    Layer(layer).FrameCount = value;
}

void LxDolDressingRules::Reserved() {}

// Frame, FrameCount and the picture key stay as they are, so the old key remains until
// BuildLayerKey runs again.
void LxDolDressingRules::ClearLayer(int32_t layer, bool clearRef, bool clearColour, bool clearTexture)
{
    DolLayerValue& v = Layer(layer);
    if (clearRef)
        v.Ref.clear();
    if (clearColour)
        v.Colour.clear();
    if (clearTexture)
        v.Texture = kEmptiedTexture;
}

void LxDolDressingRules::ApplyLayerMask(int32_t layer, const std::string& value)
{
    // The sign is tested before the cast, which would turn a negative layer into a huge index.
    if (value.empty() || layer < 0 || size_t(layer) >= fMasks.size())
        return;
    const std::string mask = fMasks[size_t(layer)];  // a copy: clearing never touches the masks, but be plain
    // Character j speaks for layer j: "1101" takes off layer 2 only, and layers past the end of
    // the mask are left alone.
    for (size_t j = 0; j < mask.size(); ++j)
        if (mask[j] == '0')
            ClearLayer(int32_t(j), true, true, true);
}

void LxDolDressingRules::CheckTexture(int32_t layer, const std::string& texture)
{
    if (texture.empty())
        return;
    auto it = fTextures.find(texture);
    // A texture that is not in the table counts as one that takes colour; only an entry holding
    // false refuses it.
    if (it != fTextures.end() && !it->second)
        ClearLayer(layer, false, true, true);
}

void LxDolDressingRules::CheckColour(int32_t layer, const std::string& colour)
{
    if (!colour.empty() && fColours.count(colour))
        ClearLayer(layer, false, true, false);
}

void LxDolDressingRules::BuildLayerKey(DolLayerValue& entry, int32_t mode, int32_t view)
{
    // A parameter never set is created empty here and leaves an empty field in the key. Map
    // references stay valid while the next ones are inserted.
    const std::string& p3 = fParameters[3];
    const std::string& p4 = fParameters[4];
    const std::string& p6 = fParameters[6];
    const std::string& p7 = fParameters[7];
    const std::string v = ViewPart(view);
    const DolLayerValue& body = Peek(kDolBody);
    const bool defaults = mode == kDolLookDefaults;

    // The number inside the entry picks the rule, not the map index, so whoever fills the table
    // must set it.
    switch (entry.layer) {
    case kDolBody:
        // With parameter 6 "1", Ref "D5", parameter 3 "2" and view 1, colour "1910" gives
        // "body_1_1910_D5_2_1"; the default look without a colour gives "body_21_1910_D5_2_1".
        if (entry.Ref.empty())
            entry.key.clear();
        else if (defaults)
            entry.key = "body_2" + p6 + "_" + ColourPart(entry.Colour, "1910_") + entry.Ref + "_" + p3 + v;
        else if (entry.Colour.empty())
            entry.key.clear();
        else
            entry.key = "body_" + p6 + "_" + entry.Colour + "_" + entry.Ref + "_" + p3 + v;
        return;
    case kDolHead:
        if (entry.Ref.empty())
            entry.key.clear();
        else if (defaults)
            entry.key = "head_2" + p6 + "_x_" + p7 + "_" + entry.Ref + "_" + ColourPart(entry.Colour, "2100_") + p3 + v;
        else if (!Peek(kDolFace).Ref.empty() || body.Ref.empty() || entry.Colour.empty())
            entry.key.clear();
        else
            entry.key = "head_" + p6 + "_" + body.Colour + "_" + p7 + "_" + entry.Ref + "_" + entry.Colour + "_" + p3 + v;
        return;
    case kDolFace:
        if (entry.Ref.empty()) {
            entry.key.clear();
        } else if (defaults) {
            // The bare look keeps whatever face key an earlier drawing gave.
        } else if (view == kDolBack) {
            // From behind, the face takes the key the Head would have had, built from the Head's
            // Ref and Colour, since the Head itself gets none while a face is worn.
            const DolLayerValue& head = Peek(kDolHead);
            entry.key = "head_" + p6 + "_" + body.Colour + "_" + p7 + "_" + head.Ref + "_" + head.Colour + "_" + p3 + v;
        } else {
            entry.key = "head_" + p6 + "_x_" + p7 + "_" + entry.Ref + "_" + entry.Colour + "_" + p3 + v;
        }
        return;
    case kDolHair:
        // A wig removes the hair in the full and outfit modes, although only the full mode gives
        // the wig a key; in the look modes the hair stays.
        if (entry.Ref.empty() || (entry.Colour.empty() && !defaults) || body.Ref.empty() ||
            (!Peek(kDolWig).Ref.empty() && (mode == kDolFull || mode == kDolOutfit)))
            entry.key.clear();
        else if (defaults)
            entry.key = "hair_2" + p6 + "_" + entry.Ref + "_" + p7 + "_" + ColourPart(entry.Colour, "2010_") + p3 + v;
        else
            entry.key = "hair_" + p6 + "_" + entry.Ref + "_" + p7 + "_" + entry.Colour + "_" + p3 + v;
        return;
    case kDolWig:
        if (entry.Ref.empty() || mode != kDolFull)
            entry.key.clear();
        else
            entry.key = entry.Ref + "_" + p4 + "_" + entry.Texture + "_" + body.Ref + "_" + p3 + v;
        return;
    case kDolEffect:
        if (entry.Ref.empty() || mode != kDolFull)
            entry.key.clear();
        else
            entry.key = "effect_" + entry.Ref;
        return;
    default:
        break;
    }

    // Garments: the layers 2 to 12 and any other index.
    if (entry.Ref.empty() || entry.Texture.empty() || defaults) {
        entry.key.clear();
    } else if (mode == kDolOutfit) {
        // The outfit keys name the fixed body "D0910", so they do not change with the model's
        // body. Ref "T5", parameter 4 "1", Texture "20", Frame "1" and view 1 give
        // "T5_1_20_D0910_1_1".
        const bool keyed = entry.layer == kDolDresse || entry.layer == kDolTop || entry.layer == kDolSkirt ||
                           entry.layer == kDolSleeves;
        if (keyed)
            entry.key = entry.Ref + "_" + p4 + "_" + entry.Texture + "_D0910_" + entry.Frame + v;
        else
            entry.key.clear();
    } else {
        entry.key = entry.Ref + "_" + p4 + "_" + entry.Texture + "_" + body.Ref + "_" + entry.Frame + v;
    }
}

std::string LxDolDressingRules::GetValue(int32_t layer, int32_t kind)
{
    switch (kind) {
    case kDolKindRef:
        return GetRef(layer);
    case kDolKindColour:
        return GetColour(layer);
    case kDolKindTexture:
        return GetTexture(layer);
    case 3:
    case 4:
    case 5:
    case 6:
        return fParameters[kind];
    case kDolKindFrame:
        return GetFrame(layer);
    default:
        return std::string();
    }
}

std::string LxDolDressingRules::GetRef(int32_t layer)
{
    // The comma is written even when parameter 7 is empty, so SetRef finds two parts and restores
    // the parameter as it was.
    if (layer == kDolBody)
        return Layer(layer).Ref + "," + fParameters[7];
    return Layer(layer).Ref;
}

std::string LxDolDressingRules::GetColour(int32_t layer)
{
    return Layer(layer).Colour;
}

std::string LxDolDressingRules::GetTexture(int32_t layer)
{
    return Layer(layer).Texture;
}

std::string LxDolDressingRules::GetFrame(int32_t layer)
{
    return Layer(layer).Frame;
}

std::string LxDolDressingRules::GetFrameCount(int32_t layer)
{
    DolLayerValue& v = Layer(layer);
    // The stored "1" stays when the layer is dressed again, until SetFrameCount replaces it.
    if (v.Ref.empty())
        v.FrameCount.assign(1, '1');
    return v.FrameCount;
}

std::vector<std::string> LxDolDressingRules::SplitList(const std::string& text)
{
    // Starting with one empty part means the result is never empty. "a,,b" gives three parts with
    // an empty one in the middle, and "a," gives two.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

int32_t LxDolDressingRules::CountGarments()
{
    int32_t count = 0;
    for (int32_t layer = kDolWing; layer <= kDolEffect; ++layer) {
        if (layer == kDolHair)
            continue;
        if (!Peek(layer).Ref.empty())
            ++count;
    }
    return count;
}

bool LxDolDressingRules::IsLookComplete()
{
    for (int32_t layer : {kDolBody, kDolHair, kDolHead}) {
        const DolLayerValue& v = Peek(layer);
        if (v.Ref.empty() || v.Colour.empty())
            return false;
    }
    return true;
}

// A key is built from the Refs and Colours of other layers, never from their keys, so the order of
// the walk does not matter. The caller gets the live map, whose keys the next call rewrites.
LxDolDressingRules::LayerMap& LxDolDressingRules::BuildAllKeys(int32_t mode, int32_t view)
{
    for (auto& [index, entry] : fLayers)
        BuildLayerKey(entry, mode, view);
    return fLayers;
}
