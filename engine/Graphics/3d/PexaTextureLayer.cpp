/*
 * Keeps a layer's database lock on its canvas balanced through copying, moving and destruction;
 * copies and the destructor do so through SetCanvas.
 */
#include "engine/Graphics/3d/PexaTextureLayer.h"

#include "engine/Graphics/Canvas/PexaCanvas.h"

PexaTextureLayer::PexaTextureLayer(const PexaTextureLayer& other)
    : wrap(other.wrap), modulate(other.modulate)
{
    SetCanvas(other.fCanvas);
}

PexaTextureLayer& PexaTextureLayer::operator=(const PexaTextureLayer& other)
{
    if (this != &other) {
        SetCanvas(other.fCanvas);
        wrap = other.wrap;
        modulate = other.modulate;
    }
    return *this;
}

PexaTextureLayer::PexaTextureLayer(PexaTextureLayer&& other) noexcept
    : wrap(other.wrap), modulate(other.modulate), fCanvas(other.fCanvas)
{
    other.fCanvas = nullptr;
}

PexaTextureLayer& PexaTextureLayer::operator=(PexaTextureLayer&& other) noexcept
{
    if (this != &other) {
        PexaCanvas* previous = fCanvas;
        fCanvas = other.fCanvas;
        other.fCanvas = nullptr;
        wrap = other.wrap;
        modulate = other.modulate;
        // Unlocked last, when both layers already hold their final pointers.
        if (previous)
            previous->PexaDBObject::Unlock();
    }
    return *this;
}

PexaTextureLayer::~PexaTextureLayer()
{
    SetCanvas(nullptr);
}

void PexaTextureLayer::SetCanvas(PexaCanvas* canvas)
{
    // Locking the new canvas before unlocking the old one means that setting the same canvas again
    // never drops its count in between. The qualified name picks the database lock, not the
    // canvas's pixel lock.
    if (canvas)
        canvas->PexaDBObject::Lock();
    PexaCanvas* previous = fCanvas;
    fCanvas = canvas;
    if (previous)
        previous->PexaDBObject::Unlock();
}
