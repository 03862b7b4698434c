// The dressed-model sprite.
#include "game/dress/CTrn2DolSprite.h"

#include "LxToolsII/Sources/LxAnimationDescription.h"
#include "LxToolsII/Sources/LxCApplication.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/World/Anim/PexaCanvasAnimFrame.h"

#include <cmath>
#include <vector>

// Shows the dressed model and turns the mouse position into model coordinates and a layer. Redress
// lets the engine compose the frames and hand them back through SetAnimation, then shows the first
// frame's canvas; LayerUnderPointer later tests the canvas on show with the view Redress stored.
// The sprite owns the canvases inside its frames, so replacing an animation deletes them.
CTrn2DolSprite::CTrn2DolSprite(CTrn2VdkDbase& database) : fEngine(database)
{
    SetBlendFactors(6, 7);
}

CTrn2DolSprite::~CTrn2DolSprite()
{
    SetCanvas(nullptr);
    // Must happen here: once the base destructor runs, a virtual call no longer reaches this
    // class's override, which deletes the canvases.
    SetAnimation(nullptr);
}

void CTrn2DolSprite::SetAnimation(LxAnimationDescription* description)
{
    // The canvas on show may belong to a frame whose canvas is deleted below.
    SetCanvas(nullptr);
    if (LxAnimationDescription* old = GetDescription(); old && old != description) {
        for (int32_t s = 0; s < old->GetSequenceCount(); ++s) {
            PexaAnimSequence* sequence = old->FindSequence(s);
            if (!sequence)
                continue;
            for (PexaAnimFrame* frame : sequence->frames) {
                auto* canvasFrame = dynamic_cast<PexaCanvasAnimFrame*>(frame);
                if (!canvasFrame)
                    continue;
                PexaCanvas* canvas = canvasFrame->GetCanvas();
                // Detached before the delete, so the base frees a frame that holds no dangling
                // canvas.
                canvasFrame->SetCanvas(nullptr);
                delete canvas;
            }
        }
    }
    // The base frees the old description's frames and sequences.
    LxAnimation::SetAnimation(description);
}

void CTrn2DolSprite::Redress(int32_t mode, int32_t view, PexaDataBase* extraDatabase)
{
    fEngine.BuildModelAnimation(*this, mode, view, extraDatabase);
    fView = view;
    auto* first = dynamic_cast<PexaCanvasAnimFrame*>(GetCurrentFrame());
    SetCanvas(first ? first->GetCanvas() : nullptr);
}

void CTrn2DolSprite::PointerToModel(int32_t& x, int32_t& y)
{
    int16_t px = 0, py = 0;
    if (LxCApplication* app = LxCApplication::GetInstance())
        app->GetMousePosition(&px, &py);
    float wx = 0.0f, wy = 0.0f, wz = 0.0f;
    int16_t pitch = 0, yaw = 0, roll = 0;
    GetWorldPosition(wx, wy, wz, pitch, yaw, roll);
    float width = 0.0f, height = 0.0f;
    GetSize(width, height);
    x = int32_t(std::trunc(float(px) - wx));
    // World y grows upwards: with wy 100, height 390 and py 480 the result is 10, ten below the
    // top edge.
    y = int32_t(std::trunc((wy + height) - float(py)));
}

bool CTrn2DolSprite::IsPointerInModel()
{
    int32_t x = 0, y = 0;
    PointerToModel(x, y);
    return x >= 0 && x < CTrn2DolEngine::kModelWidth && y >= 0 && y < CTrn2DolEngine::kModelHeight;
}

int32_t CTrn2DolSprite::LayerUnderPointer()
{
    if (!GetCanvas())
        return kDolNoLayer;
    int32_t x = 0, y = 0;
    PointerToModel(x, y);
    return fEngine.LayerAt(fView, x, y, GetCanvas(), nullptr);
}
