// A software renderer chain small enough for pipeline tests: a video engine with one current
// mode of a chosen depth, its software renderer and one target, and a rasterizer that keeps
// the z state and counts what the pipeline asks of it.
#pragma once

#include "engine/Engines/PexaEngineOwner.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaRasterizer.h"
#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"

#include <cstring>
#include <memory>
#include <vector>

class DepthVideoEngine : public PexaVideoEngine {
public:
    DepthVideoEngine(PexaEngineOwner* owner, int16_t depth) : PexaVideoEngine(kPexaEngineDirectX, owner)
    {
        mode.width = 640;
        mode.height = 480;
        mode.depth = depth;
    }
    const PexaVideoMode* GetCurrentVideoMode() override { return &mode; }
    PexaVideoMode mode;
};

struct SoftwareChain {
    explicit SoftwareChain(int16_t depth = 16)
        : engine(&window, depth), definition(PexaPXTRenderer::GetDefinition()),
          renderer(new PexaPXTRenderer(&engine, &definition, 0)), target(renderer->CreateTarget())
    {
    }
    ~SoftwareChain() { delete renderer; }

    PexaEngineOwner window;
    DepthVideoEngine engine;
    PexaRendererDef definition;
    PexaPXTRenderer* renderer;
    PexaRenderTarget* target;
};

class TestRasterizer : public PexaRasterizer {
public:
    explicit TestRasterizer(PexaRenderTarget* target) : target(target) {}
    void RenderQueued() override { ++renders; }
    PexaRect* GetViewportRect(PexaRect* out) override
    {
        *out = rect;
        return out;
    }
    void ClearColour(const PexaFloatColor* colour, const PexaRect* r) override
    {
        clears.push_back(Clear{1, colour ? *colour : PexaFloatColor{}, r != nullptr});
    }
    void ClearZBuffer(const PexaRect* r) override { clears.push_back(Clear{2, PexaFloatColor{}, r != nullptr}); }
    void SetZWrite(int32_t flag) override { zWrite = flag; }
    void SetZTest(int32_t flag) override { zTest = flag; }
    void SetZFunc(int32_t func) override { zFunc = func; }
    PexaRenderTarget* GetRenderTarget() override { return target; }
    void GetZState(int32_t* t, int32_t* w, int32_t* f) override
    {
        *t = zTest;
        *w = zWrite;
        *f = zFunc;
    }

    struct Clear {
        int kind;  // 1 colour, 2 depth
        PexaFloatColor colour;
        bool hasRect;
    };
    PexaRenderTarget* target;
    PexaRect rect{0, 0, 640, 480};
    int32_t zTest = 0, zWrite = 0, zFunc = 0;
    int renders = 0;
    std::vector<Clear> clears;
};

// A canvas of the given size whose pixel (x, y) is (x * 16 + 1, y * 16 + 2, x + y, alpha).
inline std::unique_ptr<PexaCanvas> MakeCanvas(int32_t width, int32_t height, uint8_t alpha = 255)
{
    auto canvas = std::make_unique<PexaCanvas>();
    canvas->SetSize(width, height, nullptr);
    canvas->Lock(kPexaLockWrite);
    uint8_t* p = canvas->GetPixels();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* q = p + (size_t(y) * size_t(width) + size_t(x)) * 4;
            q[0] = uint8_t(x * 16 + 1);
            q[1] = uint8_t(y * 16 + 2);
            q[2] = uint8_t(x + y);
            q[3] = alpha;
        }
    canvas->Unlock();
    return canvas;
}
