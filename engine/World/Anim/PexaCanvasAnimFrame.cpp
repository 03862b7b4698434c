/*
 * Keeps one database lock on the canvas a frame shows and streams that canvas as a reference after
 * the frame data. Reading and destruction both go through SetCanvas, so locks and unlocks stay
 * paired.
 */
#include "engine/World/Anim/PexaCanvasAnimFrame.h"

#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Stream/Database/PexaDBObjectRef.h"
#include "engine/Stream/PexaStream.h"

PexaCanvasAnimFrame::PexaCanvasAnimFrame() = default;

PexaCanvasAnimFrame::~PexaCanvasAnimFrame()
{
    SetCanvas(nullptr);
}

void PexaCanvasAnimFrame::ReadClassData(PexaStream& stream)
{
    PexaAnimFrame::ReadClassData(stream);
    PexaDBObjectRef reference;
    reference.ReadClassData(stream);
    // The reference names its class itself: anything but a canvas is not taken.
    SetCanvas(dynamic_cast<PexaCanvas*>(reference.GetObject()));
}

void PexaCanvasAnimFrame::WriteClassData(PexaStream& stream)
{
    PexaAnimFrame::WriteClassData(stream);
    PexaDBObjectRef reference;
    reference.SetObject(fCanvas);
    reference.WriteClassData(stream);
}

void PexaCanvasAnimFrame::SetCanvas(PexaCanvas* canvas)
{
    // Locking before unlocking keeps the canvas held throughout when the same one is set again.
    if (canvas)
        canvas->PexaDBObject::Lock();
    PexaCanvas* previous = fCanvas;
    fCanvas = canvas;
    if (previous)
        previous->PexaDBObject::Unlock();
}
