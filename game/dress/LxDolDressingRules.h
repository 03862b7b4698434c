// The rule object of the dressed model: one value record per layer, the tables the rules
// consult (layer masks, textures, colours, global parameters, drawing orders by view), the
// rules that tie layers together when a value changes, and the picture key of every layer.
//
// The rules call one another through the virtual operations, so a derived class that replaces
// one changes every rule that uses it. No operation reports an error: a layer that has no entry
// gets an empty one on first access.
#pragma once

#include "game/database/DolLayerValue.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Layer indexes of the model.
enum DolLayer : int32_t {
    kDolBody = 0,
    kDolHead = 1,
    kDolWing = 2,
    kDolDresse = 3,
    kDolTop = 4,
    kDolSkirt = 5,
    kDolGloves = 6,
    kDolBelt = 7,
    kDolHearRings = 8,
    kDolSleeves = 9,
    kDolNeckLace = 10,
    kDolBracelet = 11,
    kDolAccessory = 12,
    kDolWig = 13,
    kDolHair = 14,
    kDolEffect = 15,
    kDolFace = 16,
    kDolNoLayer = 17,  // owner of the global parameters; the answer of a hit test that finds nothing
};

enum DolDrawMode : int32_t {
    kDolFull = 0,          // every layer that has a key
    kDolLook = 1,          // the look with top and skirt
    kDolOutfit = 2,        // the outfit's garments on a fixed body (thumbnails)
    kDolLookDefaults = 3,  // the bare look with default colour codes
};

enum DolView : int32_t { kDolFront = 1, kDolLeft = 2, kDolBack = 3, kDolRight = 4 };

// The second argument of SetValue and GetValue; 3 to 6 are global parameter numbers.
enum DolValueKind : int32_t { kDolKindRef = 0, kDolKindColour = 1, kDolKindTexture = 2, kDolKindNothing = 7, kDolKindFrame = 8 };

// A colour-table entry, 0 to 255 a channel.
struct DolRGB {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

class LxDolDressingRules {
public:
    using LayerMap = std::map<int32_t, DolLayerValue>;

    LxDolDressingRules();
    LxDolDressingRules(const LxDolDressingRules&) = default;
    LxDolDressingRules& operator=(const LxDolDressingRules&) = default;
    virtual ~LxDolDressingRules();

    // Kind 0 SetRef, 1 SetColour, 2 SetTexture, 8 SetFrame; 3 to 6 store global parameter of
    // that number; anything else does nothing.
    virtual void SetValue(int32_t layer, int32_t kind, const std::string& value);
    // Puts a garment or look part on: applies the layer's mask, then the layer's own rules and
    // the default top and skirt of a complete look without a dress.
    virtual void SetRef(int32_t layer, const std::string& value);
    virtual void SetColour(int32_t layer, const std::string& colour);
    virtual void SetTexture(int32_t layer, const std::string& texture);
    virtual void SetFrame(int32_t layer, const std::string& value);
    virtual void SetFrameCount(int32_t layer, const std::string& value);
    virtual void Reserved();
    // Each set flag empties the Ref, empties the Colour, sets the Texture to "1000".
    virtual void ClearLayer(int32_t layer, bool clearRef, bool clearColour, bool clearTexture);
    // Takes off every layer whose character in this layer's mask is "0" (nothing for an empty
    // value or a layer beyond the mask list).
    virtual void ApplyLayerMask(int32_t layer, const std::string& value);
    // A texture that refuses colour empties the layer's colour and texture.
    virtual void CheckTexture(int32_t layer, const std::string& texture);
    virtual void CheckColour(int32_t layer, const std::string& colour);
    // Writes the entry's picture key for the mode and view; empty means the layer is not drawn.
    virtual void BuildLayerKey(DolLayerValue& entry, int32_t mode, int32_t view);

    std::string GetValue(int32_t layer, int32_t kind);
    // The Body answers its Ref, "," and global parameter 7, which SetRef takes back.
    std::string GetRef(int32_t layer);
    std::string GetColour(int32_t layer);
    std::string GetTexture(int32_t layer);
    std::string GetFrame(int32_t layer);
    // "1" (and stored so) for a layer that wears nothing.
    std::string GetFrameCount(int32_t layer);

    static std::vector<std::string> SplitList(const std::string& text);
    // Garments worn on the layers 2 to 13 and 15.
    int32_t CountGarments();
    // Body, Hair and Head each have a Ref and a Colour.
    bool IsLookComplete();
    // Keys every layer entry, in ascending index order.
    LayerMap& BuildAllKeys(int32_t mode, int32_t view);

    // The tables, for the engine that fills them and for tests.
    DolLayerValue& Layer(int32_t layer);
    LayerMap& Layers() { return fLayers; }
    std::vector<std::string>& Masks() { return fMasks; }
    std::map<std::string, bool>& Textures() { return fTextures; }
    std::map<std::string, DolRGB>& Colours() { return fColours; }
    std::string& Parameter(int32_t number) { return fParameters[number]; }
    std::map<int32_t, std::vector<int32_t>>& DrawOrders() { return fDrawOrders; }

protected:
    // Reads a layer without making an entry for it.
    const DolLayerValue& Peek(int32_t layer) const;

    LayerMap fLayers;
    std::vector<std::string> fMasks;
    std::map<std::string, bool> fTextures;
    std::map<std::string, DolRGB> fColours;
    std::map<int32_t, std::string> fParameters;
    std::map<int32_t, std::vector<int32_t>> fDrawOrders;
};
