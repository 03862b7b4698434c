// Composes the dressed model from a draw list of layer pictures and finds the layer that shows
// at a point. Layer pictures are found by key, first in the entry's extra database, then in the
// entry's database of the layer list, and tinted with the layer's colour while they are blended
// over the target, one after the other: the compositor holds no more than the target and one
// layer picture. A picture stored as pixels is read straight into that one layer picture, which
// the compositor keeps from compose to compose; any other (a picture loaded already, one stored
// in another image format) is loaded as an object, drawn and let go of at once. Garment
// pictures are grey: the tint gives them their colour.
#pragma once

#include "game/dress/LxDolDressingRules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LxPXTDatabase;
class PexaCanvas;
class PexaDataBase;

// One layer of a draw list, drawn first to last.
struct DolDrawEntry {
    int32_t layer = 0;
    std::string Name;                       // written in text mode
    std::string key;                        // picture key; an empty key is passed over
    LxPXTDatabase* layerList = nullptr;     // not owned
    int16_t entryIndex = 0;                 // the database of the list that holds the layer
    PexaDataBase* extraDatabase = nullptr;  // not owned; searched before the layer list
    PexaCanvas* picture = nullptr;          // only while the entry is drawn
    DolRGB tint;                            // 0, 0, 0: no tint
};

using DolDrawList = std::vector<DolDrawEntry>;

class LxDolCompositor {
public:
    LxDolCompositor();
    LxDolCompositor(const LxDolCompositor&) = delete;
    LxDolCompositor& operator=(const LxDolCompositor&) = delete;
    virtual ~LxDolCompositor();

    // Clears the target to transparent grey (204, 204, 204, 0) and blends every entry's picture
    // over it. In text mode the target is cleared to half grey and each entry's name and key
    // are written instead, one entry every 25 rows.
    void Compose(PexaCanvas* target, DolDrawList& list, bool textMode);
    // The topmost entry whose picture is not transparent at model point (x, y), or none; none
    // at once when the composed picture is transparent there.
    DolDrawEntry* FindLayerAt(DolDrawList& list, int32_t x, int32_t y, PexaCanvas* composed);
    // Blends the picture over the target from their top-left corners, clipped to both, tinting
    // each picture pixel as it goes (the picture itself is left as it is).
    void BlendLayer(PexaCanvas* picture, PexaCanvas* target, const DolRGB& tint);
    // White takes the tint's colour, black stays black; a zero tint changes nothing.
    static void TintPixel(uint8_t* pixel, const DolRGB& tint);
    // The alpha byte of pixel (x, y), 0 for no canvas or a point outside it.
    static uint8_t GetAlphaAt(PexaCanvas* canvas, int32_t x, int32_t y);

    // Lets go of the layer picture kept from compose to compose.
    void ReleaseKeptPictures();
    // The bytes of the pixels the compositor holds between composes: at most one layer picture.
    size_t GetHeldBytes() const;

private:
    // The entry's picture, locked once more, or none.
    static PexaCanvas* LoadPicture(DolDrawEntry& entry);
    // Gives the lock back and unloads the picture through its database unless another holder
    // keeps it.
    static void ReleasePicture(DolDrawEntry& entry);
    static void Release(PexaCanvas* picture);
    // The entry's picture read into the layer picture when it is stored as pixels and not
    // loaded; none otherwise (LoadPicture then finds it, or finds that there is none).
    PexaCanvas* ReadIntoLayer(DolDrawEntry& entry);
    // The alpha byte at (x, y) of the entry's picture, read from its store when it is stored as
    // pixels and not loaded; false otherwise.
    bool ReadStoredAlpha(DolDrawEntry& entry, int32_t x, int32_t y, uint8_t* alpha);
    void WriteText(PexaCanvas* target, const DolDrawEntry& entry, int32_t y);

    std::unique_ptr<PexaCanvas> fLayer;  // the one layer picture, reused while its size stays
};
