// The element that shows a canvas: a flat rectangle in the element's plane, sized from the
// canvas unless its size is fixed, aligned on its position, drawn through the render pipeline
// with a colour and a blend pair, and hit-tested by the canvas's pixels in pick passes. It
// holds one database lock on the canvas it shows. Stored as 'Ecan'.
//
// Stream form (big-endian), after the element data: the canvas reference; f32 alpha, red,
// green, blue; f32 offset x, offset y, depth; f32 width, height; i16 blend source, blend
// destination, horizontal and vertical alignment; u16 fixed size.
#pragma once

#include "engine/Graphics/Core/PexaColor.h"
#include "engine/World/PexaElement.h"

#include <cstdint>
#include <vector>

class PexaCanvas;
struct PexaPickHit;
struct PexaPipelinePick;

constexpr uint32_t kPexaCanvasElementClassID = PexaFourCC("Ecan");

enum : uint32_t {
    kPexaCanvasElementNoPick = 0x10,      // left out of pick passes
    kPexaCanvasElementPixelHit = 0x20,    // hit only where the canvas pixel is not transparent
};

enum PexaAlignment : int32_t {
    kPexaAlignKeep = 0,    // the offset stays as it is
    kPexaAlignStart = 1,   // left / top: offset 0
    kPexaAlignEnd = 2,     // right / bottom: offset minus the size
    kPexaAlignCentre = 3,  // offset minus half the size
};

class PexaCanvasElement : public PexaElement {
public:
    PexaCanvasElement();
    // Saves itself when modified and releases its canvas.
    ~PexaCanvasElement() override;

    static PexaDBObject* Create();

    // Every field back to its default, flags 0x400, no canvas.
    void Clear() override;
    uint32_t GetElementClassID() const override;
    // Re-applies the alignment, so a change of size shows in the next frame.
    void Step(float elapsedMs) override;
    // True while hidden, without a canvas of some size, or in a pick pass with flag 0x10.
    bool IsCulled(const PexaMatrix& renderMatrix, const PexaMatrix& projection, PexaRenderPipeline* pipeline) override;
    // The canvas as one rectangle through the pipeline; in a pick pass the hit is recorded.
    void Draw(PexaRenderPipeline* pipeline, const PexaMatrix& renderMatrix, const PexaMatrix& view,
              const PexaMatrix& projection, void* userData, int32_t passFlags) override;
    // (u, v) within the rectangle, 0-1 (v = 0 at the canvas's top row): true without flag
    // 0x20, else whether that pixel of the canvas is not fully transparent.
    bool HitPixel(float u, float v) override;

    // Takes one lock on the new canvas and lets go of the old one's; unless the size is fixed
    // the rectangle takes the canvas's pixel size (0 x 0 without one). Then Align.
    virtual void SetCanvas(PexaCanvas* canvas);
    // Appends a hit for this element to the record when the pipeline drew something for it.
    virtual void RecordPickHit(PexaPickRecord* record, const std::vector<PexaPipelinePick>* ids,
                               const PexaMatrix& model, const PexaMatrix& projection);
    // Where the record's pointer lies within the rectangle: depth, u, v and found.
    virtual void LocatePointer(PexaPickRecord* record, PexaPickHit& hit, const PexaMatrix& model,
                               const PexaMatrix& projection);
    // Sets the offsets from the alignments and GetSize.
    virtual void Align();
    // The fixed size when set, else the canvas's pixel size, else 0 x 0.
    virtual void GetSize(float& width, float& height);

    // The pixel test of a hit: false when the hit has no canvas or no pixels.
    bool HitPixel(const PexaPickHit& hit);

    void ReadClassData(PexaStream& stream) override;
    void WriteClassData(PexaStream& stream) override;

    PexaCanvas* GetCanvas() const { return mCanvas; }
    const PexaFloatColor& GetColour() const { return mColour; }
    void SetColour(const PexaFloatColor& colour) { mColour = colour; }
    float GetOffsetX() const { return mOffsetX; }
    float GetOffsetY() const { return mOffsetY; }
    void SetOffset(float x, float y)
    {
        CountSceneChange();
        mOffsetX = x;
        mOffsetY = y;
    }
    float GetDepth() const { return mDepth; }
    void SetDepth(float depth)
    {
        CountSceneChange();
        mDepth = depth;
    }
    float GetWidth() const { return mWidth; }
    float GetHeight() const { return mHeight; }
    void SetSize(float width, float height)
    {
        CountSceneChange();
        mWidth = width;
        mHeight = height;
    }
    int32_t GetBlendSource() const { return mBlendSource; }
    int32_t GetBlendDestination() const { return mBlendDestination; }
    void SetBlendFactors(int32_t source, int32_t destination) { mBlendSource = source; mBlendDestination = destination; }
    int32_t GetHorizontalAlignment() const { return mHorizontalAlignment; }
    int32_t GetVerticalAlignment() const { return mVerticalAlignment; }
    void SetAlignment(int32_t horizontal, int32_t vertical) { mHorizontalAlignment = horizontal; mVerticalAlignment = vertical; }
    bool IsFixedSize() const { return (mFixedSize & 1) != 0; }
    void SetFixedSize(bool fixed) { mFixedSize = fixed ? 1 : 0; }

protected:
    PexaCanvas* mCanvas = nullptr;
    PexaFloatColor mColour{1.0f, 1.0f, 1.0f, 1.0f};
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
    float mDepth = 0.0f;
    float mWidth = 64.0f;
    float mHeight = 64.0f;
    int32_t mBlendSource = 1;
    int32_t mBlendDestination = 0;
    int32_t mHorizontalAlignment = kPexaAlignKeep;
    int32_t mVerticalAlignment = kPexaAlignKeep;
    uint16_t mFixedSize = 0;

private:
    void SetDefaults();
};
