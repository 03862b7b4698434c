// Composes the dressed model from a draw list of layer pictures and finds the layer that shows
// at a point. Layer pictures are found by key, first in the entry's extra database, then in the
// entry's database of the layer list; each is loaded, tinted with the layer's colour while it
// is blended over the target, and then kept loaded (locked once more by the compositor) so that
// the next compose of the same model finds it decoded: a screen that shows a model composes it
// again at every choice. At most kKeptPictures are kept, the least recently used let go of
// first; all of them go with the compositor (the screen's model) or at ReleaseKeptPictures.
// Garment pictures are grey: the tint gives them their colour.
#pragma once

#include "game/dress/LxDolDressingRules.h"

#include <cstdint>
#include <list>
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

    // Lets go of every kept picture (each unloaded through its database unless another holder
    // keeps it).
    void ReleaseKeptPictures();
    int32_t CountKeptPictures() const { return int32_t(fKept.size()); }

    // How many decoded layer pictures a compositor keeps: the layers of a model in a few views
    // or dress frames (a 240 x 390 picture is 374 KB).
    static constexpr size_t kKeptPictures = 48;

private:
    // The entry's picture, locked once more, or none.
    static PexaCanvas* LoadPicture(DolDrawEntry& entry);
    // Gives the lock back and unloads the picture through its database unless another holder
    // keeps it.
    static void ReleasePicture(DolDrawEntry& entry);
    static void Release(PexaCanvas* picture);
    // Gives the entry's lock back and keeps the picture loaded with a lock of the compositor's
    // own (taken once per picture), as the most recently used.
    void KeepPicture(DolDrawEntry& entry);

    std::list<PexaCanvas*> fKept;  // most recently used first; each locked once by the compositor
    void WriteText(PexaCanvas* target, const DolDrawEntry& entry, int32_t y);
};
