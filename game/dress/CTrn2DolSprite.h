// The screen element that shows the dressed princess: an animation sprite whose frames the
// dressing engine it owns composes. A still model is one frame; a model in a dress of several
// frames loops through them. Screens change the model through the engine, call Redress to see
// the change, and ask which layer lies under the pointer. It is drawn with alpha blending, so
// the model's transparent background shows the screen behind it.
#pragma once

#include "LxToolsII/Sources/LxAnimation.h"
#include "game/dress/CTrn2DolEngine.h"

#include <cstdint>

class CTrn2VdkDbase;
class PexaDataBase;

class CTrn2DolSprite : public LxAnimation {
public:
    // The engine is built from the game database (the current user's look and outfit); the
    // sprite shows nothing until the first Redress.
    explicit CTrn2DolSprite(CTrn2VdkDbase& database);
    // Frees the composed frames, then the engine.
    ~CTrn2DolSprite() override;

    // Shows no canvas, frees every frame of the current description with its composed canvas
    // (they belong to no resource database), then installs the new description.
    void SetAnimation(LxAnimationDescription* description) override;
    // Composes the model's frames for the view (the extra database searched first for layer
    // pictures), restarts the animation and shows its first frame.
    virtual void Redress(int32_t mode, int32_t view, PexaDataBase* extraDatabase);
    virtual int32_t GetHitLayer() const { return fHitLayer; }
    virtual int32_t GetView() const { return fView; }

    // The pointer in model coordinates: origin at the sprite's top-left corner, y downwards.
    void PointerToModel(int32_t& x, int32_t& y);
    bool IsPointerInModel();
    // The layer under the pointer by the frame on show, 17 for none or when nothing is shown.
    int32_t LayerUnderPointer();

    CTrn2DolEngine& Engine() { return fEngine; }

private:
    CTrn2DolEngine fEngine;
    int32_t fHitLayer = kDolNoLayer;
    int32_t fView = kDolFront;
};
