// A frame that shows a canvas, on which it holds one database lock.
#pragma once

#include "engine/World/Anim/PexaAnimFrame.h"

class PexaCanvas;
class PexaStream;

class PexaCanvasAnimFrame : public PexaAnimFrame {
public:
    PexaCanvasAnimFrame();
    // Releases the canvas.
    ~PexaCanvasAnimFrame() override;

    // The frame data, then a reference to the canvas. A reference that does not name a canvas
    // of the stream's database leaves the frame without one.
    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    // Locks the new canvas once and releases one lock of the old one.
    virtual void SetCanvas(PexaCanvas* canvas);
    PexaCanvas* GetCanvas() const { return fCanvas; }

private:
    PexaCanvas* fCanvas = nullptr;
};
