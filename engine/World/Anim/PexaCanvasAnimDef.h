// An animation definition of class 'Acnv', whose frames each show a canvas. Its chunk data are
// those of the plain definition, each frame followed by a reference to its canvas.
#pragma once

#include "engine/World/Anim/PexaAnimDef.h"

constexpr uint32_t kPexaCanvasAnimDefClassID = PexaFourCC("Acnv");

class PexaCanvasAnimDef : public PexaAnimDef {
public:
    PexaCanvasAnimDef();
    ~PexaCanvasAnimDef() override;

    // The class-registry creator for 'Acnv'.
    static PexaDBObject* Create();

    uint32_t GetClassID() const override;
    // 60 bytes, and 44 for each frame.
    int32_t GetMemorySize() const override;
    // A new PexaCanvasAnimFrame, attached at the end of sequence `sequence`.
    PexaAnimFrame* NewFrame(int32_t sequence) override;
};
