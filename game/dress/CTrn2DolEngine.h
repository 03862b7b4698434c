// The dress model of one dressed-model sprite: the dressing rules and the compositor joined
// with the game's data. It reads the layer table, masks, textures, colours and the current
// user's look and outfit from a game database object, opens the sixteen layer files (entry i
// of its list holds the pictures of layer i), and draws the model for a view into a 240 x 390
// canvas, builds the frames of the model's animation and finds the layer under a point.
#pragma once

#include "game/dress/LxDolCompositor.h"
#include "game/dress/LxDolDressingRules.h"
#include "game/database/Trn2Records.h"

#include <cstdint>
#include <memory>

class CTrn2DolSprite;
class CTrn2VdkDbase;
class LxPXTDatabase;
class PexaCanvas;
class PexaDataBase;

class CTrn2DolEngine : public LxDolDressingRules, public LxDolCompositor {
public:
    static constexpr int32_t kModelWidth = 240;
    static constexpr int32_t kModelHeight = 390;
    static constexpr int32_t kLayerFileCount = 16;
    // The most frames a dress's animation gets, whatever its frame count says.
    static constexpr int32_t kMaxDressFrames = 50;

    // The layer files, in entry order.
    static const char* const kLayerFiles[kLayerFileCount];

    // Builds the rules and the compositor, then runs Init. Errors of the queries and of opening
    // the layer files pass to the caller.
    explicit CTrn2DolEngine(CTrn2VdkDbase& database);
    // Closes the layer files.
    ~CTrn2DolEngine() override;

    // Masks, textures, colours and layers (in IDDolLayer order) from the database, the current
    // user's look and outfit, the start parameters, then the layer files. A Z value that is not
    // a slot of the drawing order (0 to rows - 1) is refused with PexaError code 3.
    virtual void Init(CTrn2VdkDbase& database);
    // The draw list of a view: the layers of its drawing order that have a key (for a mode
    // other than 0 only those of that Type, and the Top and Skirt), each tinted by the colour
    // table entry of its colour.
    virtual void BuildDrawList(LayerMap& layers, DolDrawList& list, LxPXTDatabase* layerList, int32_t mode,
                               PexaDataBase* extraDatabase, int32_t view);

    // A look is four values: Body, Hair, Eyes (the head), Face.
    void SetLook(const DolLayerValue (&look)[4]);
    void GetLook(DolLayerValue (&look)[4]);
    void SetOutfit(const OutfitRecord& outfit);
    // Writes the garments; the record's IDOutfit and RefThumb stay.
    void GetOutfit(OutfitRecord& outfit);
    bool CanColour(int32_t layer);
    bool CanTexture(int32_t layer);

    // Draws the model into the canvas (resized to 240 x 390); the extra database is searched
    // for layer pictures before the layer files. With no layer list, writes the draw list as
    // text. Always true.
    bool DrawModel(PexaCanvas* canvas, int32_t mode, int32_t view, PexaDataBase* extraDatabase);
    // Replaces the sprite's animation by one composed frame per frame of the dress (the
    // Dresse's frame count, 1 to kMaxDressFrames; 1 when empty) at 5 frames a second: a
    // looping animation, or a paused still picture for a count of "1". The Dresse's Frame is
    // left at the last frame number.
    bool BuildModelAnimation(CTrn2DolSprite& sprite, int32_t mode, int32_t view, PexaDataBase* extraDatabase);
    // The topmost layer showing at model point (x, y) of the composed picture, by the keys of
    // mode Full; 17 for none or a point outside the model.
    int32_t LayerAt(int32_t view, int32_t x, int32_t y, PexaCanvas* composed, PexaDataBase* extraDatabase);

    LxPXTDatabase* GetLayerList() const { return fLayerList.get(); }

protected:
    CTrn2DolEngine();  // for derived test engines that fill the tables themselves

    std::unique_ptr<LxPXTDatabase> fLayerList;
};
