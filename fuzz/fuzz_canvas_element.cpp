// Reads arbitrary bytes as the class data of a canvas element ('Ecan'). An element that reads,
// or that keeps the children read before one of an unknown class, must write back to bytes
// that read into the same element; one that fails otherwise keeps no children.
// Either way the element is given a small canvas, stepped, drawn in an ordinary and a pick
// pass and hit-tested where the pointer was located.
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Stream/Database/PexaDataBase.h"
#include "engine/World/PexaCanvasElement.h"
#include "engine/World/PexaPickRecord.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class FuzzPipeline : public PexaRenderPipeline {
public:
    int32_t GetKind() override { return 0; }
    PexaRect* GetViewportRect(PexaRect* out) override
    {
        *out = PexaRect{0, 0, 640, 480};
        return out;
    }
    PexaPickRecord* GetPickMode() override { return pick; }
    void SetBlendFactors(int32_t s, int32_t d) override
    {
        if (s < 0 || s > 10 || d < 0 || d > 10)
            __builtin_trap();  // no pipeline takes a factor outside 0-10
    }
    void DrawCanvas(PexaCanvas*, float x, float y, float z, float w, float h, const PexaFloatColor* c) override
    {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(w) || !std::isfinite(h) ||
            !std::isfinite(c->red) || !std::isfinite(c->alpha))
            __builtin_trap();  // what was read reaches the pipeline as numbers
        if (picking)
            picks.push_back(PexaPipelinePick{1, z, z});
    }
    void BeginPick(int32_t) override
    {
        picking = true;
        picks.clear();
    }
    std::vector<PexaPipelinePick>* EndPick() override
    {
        picking = false;
        return &picks;
    }
    PexaPickRecord* pick = nullptr;
    bool picking = false;
    std::vector<PexaPipelinePick> picks;
};

using FuzzSupport::ReadTree;
using FuzzSupport::Remembered;
using FuzzSupport::TreeRead;
using FuzzSupport::Written;

int Setup()
{
    PexaDataBase::RegisterClass(kPexaElementClassID, Remembered<PexaElement::Create>, 0);
    PexaDataBase::RegisterClass(kPexaCanvasElementClassID, Remembered<PexaCanvasElement::Create>, 0);
    PexaDataBase::RegisterClass(kPexaElementContainerClassID, PexaElementContainer::Create, 0);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int setup = Setup();
    (void)setup;
    if (size > (1u << 16))
        return 0;

    PexaCanvasElement element;
    if (ReadTree(element, data, size) != TreeRead::kFailed) {
        const std::vector<uint8_t> first = Written(element);
        PexaCanvasElement again;
        if (ReadTree(again, first.data(), first.size()) != TreeRead::kWhole)
            __builtin_trap();  // what the engine writes it reads back
        if (Written(again) != first)
            __builtin_trap();
    }

    PexaCanvas canvas;
    canvas.SetSize(3, 2, nullptr);
    canvas.Lock(2);
    canvas.GetPixels()[3] = 0xFF;
    canvas.Unlock();
    element.SetCanvas(&canvas);
    element.Step(40.0f);
    element.IsCulled(PexaMatrix(), PexaMatrix(), nullptr);

    FuzzPipeline pipeline;
    PexaMatrix model;
    PexaMatrix projection;
    projection.m[0] = 2.0f / 640.0f;
    projection.m[5] = 2.0f / 480.0f;
    projection.kind = kPexaMatrixScaleTranslation;
    element.Draw(&pipeline, model, model, projection, nullptr, 0);
    PexaPickRecord record;
    record.mode = kPexaPickLocate;
    record.normalX = size > 0 ? (data[0] - 128) / 128.0f : 0.0f;
    record.normalY = size > 1 ? (data[1] - 128) / 128.0f : 0.0f;
    pipeline.pick = &record;
    element.Draw(&pipeline, model, model, projection, nullptr, 0);
    for (const PexaPickHit& hit : record.hits)
        element.HitPixel(hit);
    element.SetFlags(element.GetFlags() | kPexaCanvasElementPixelHit);
    for (const PexaPickHit& hit : record.hits)
        element.HitPixel(hit);
    element.SetCanvas(nullptr);
    if (canvas.PexaDBObject::GetLockCount() != 0)
        __builtin_trap();
    return 0;
}
