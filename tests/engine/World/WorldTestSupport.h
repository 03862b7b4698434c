// Doubles shared by the canvas element, world and layer tests: a pipeline that logs what it is
// asked to do and answers pick passes like the software pipeline (one depth range per pick id
// for every canvas it is given), and small canvases.
#pragma once

#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"

#include <string>
#include <vector>

// One DrawCanvas call. Colour and model matrix are copies taken at the call, so later state
// changes do not alter them; the canvas is a borrowed pointer.
struct CanvasCall {
    PexaCanvas* canvas;
    float x, y, z, width, height;
    PexaFloatColor colour;
    PexaMatrix model;
};

// Calls that change state or draw are appended to one list as text, in order, so a test can
// compare a whole sequence through Calls(). The getters are not logged and answer from public
// fields that a test sets beforehand.
class LogPipeline : public PexaRenderPipeline {
public:
    int32_t GetKind() override { return kind; }
    PexaRect* GetViewportRect(PexaRect* out) override
    {
        *out = rect;
        return out;
    }
    PexaPickRecord* GetPickMode() override { return pick; }

    // Only the call is logged, not the colour or rectangle, so a test cannot check those here.
    void Clear(const PexaFloatColor*) override { Log("Clear"); }
    void ClearColour(const PexaFloatColor*, const PexaRect*) override { Log("ClearColour"); }
    void ClearZBuffer(const PexaRect*) override { Log("ClearZBuffer"); }
    void SetZWrite(int32_t f) override { Log("SetZWrite " + std::to_string(f)); }
    void SetZTest(int32_t f) override { Log("SetZTest " + std::to_string(f)); }
    void SetZFunc(int32_t f) override { Log("SetZFunc " + std::to_string(f)); }
    void SetModelMatrix(const PexaMatrix* m) override
    {
        // Kept so that DrawCanvas can store the matrix in force at each draw.
        model = *m;
        Log("SetModelMatrix");
    }
    void SetProjectionMatrix(const PexaMatrix* m) override
    {
        projection = *m;
        Log("SetProjectionMatrix");
    }
    void DisableLighting() override { Log("DisableLighting"); }
    void SetAmbientLight(const PexaFloatColor*) override { Log("SetAmbientLight"); }
    void EnableBlending(int32_t f) override { Log("EnableBlending " + std::to_string(f)); }
    void SetBlendFactors(int32_t s, int32_t d) override { Log("SetBlendFactors " + std::to_string(s) + " " + std::to_string(d)); }
    void LockFillMode(int32_t f) override { Log("LockFillMode " + std::to_string(f)); }
    void SetFillMode(int32_t m) override { Log("SetFillMode " + std::to_string(m)); }
    void SetShadeMode(int32_t m) override { Log("SetShadeMode " + std::to_string(m)); }
    void DisableCulling() override { Log("DisableCulling"); }
    void DrawCanvas(PexaCanvas* canvas, float x, float y, float z, float w, float h, const PexaFloatColor* c) override
    {
        Log("DrawCanvas");
        canvases.push_back(CanvasCall{canvas, x, y, z, w, h, *c, model});
        // The range is half a unit either side of z, so z = 3 gives 2.5 to 3.5, filed under the id
        // set last. No position is tested: each canvas drawn during a pick counts as hit.
        if (picking)
            picks.push_back(PexaPipelinePick{pickId, z - 0.5f, z + 0.5f});
    }
    void BeginPick(int32_t u) override
    {
        Log("BeginPick " + std::to_string(u));
        picking = true;
        // Empties the same vector that EndPick hands out, so a result must be read before the next
        // pick begins.
        picks.clear();
    }
    std::vector<PexaPipelinePick>* EndPick() override
    {
        Log("EndPick");
        picking = false;
        return &picks;
    }
    void SetPickId(int32_t id) override
    {
        Log("SetPickId " + std::to_string(id));
        // BeginPick does not reset the id; it holds across picks until set again.
        pickId = id;
    }
    void Flush() override { Log("Flush"); }

    void Log(const std::string& s) { calls.push_back(s); }
    std::string Calls() const
    {
        std::string out;
        for (const std::string& c : calls)
            out += (out.empty() ? "" : ", ") + c;
        return out;
    }

    int32_t kind = kPexaPipelineSoftware;
    PexaRect rect{0, 0, 640, 480};
    PexaPickRecord* pick = nullptr;
    PexaMatrix model;
    PexaMatrix projection;
    std::vector<std::string> calls;
    std::vector<CanvasCall> canvases;
    std::vector<PexaPipelinePick> picks;
    bool picking = false;
    int32_t pickId = 0;
};

// A canvas of the size, every pixel opaque white; the pixels listed in `clear` transparent.
inline PexaCanvas* MakeCanvas(int32_t width, int32_t height, const std::vector<std::pair<int, int>>& clear = {})
{
    // The caller receives the canvas from a plain new and has to see to its deletion.
    auto* canvas = new PexaCanvas;
    canvas->SetSize(width, height, nullptr);
    // The pixels are written between Lock and Unlock only.
    canvas->Lock(2);
    uint8_t* p = canvas->GetPixels();
    for (int32_t i = 0; i < width * height * 4; ++i)
        p[i] = 0xFF;
    // Four bytes a pixel, alpha last: in a canvas 4 wide, pixel (1, 2) has its alpha at (2 * 4 +
    // 1) * 4 + 3 = 39. The colour bytes stay 0xFF. Listed pixels must lie inside the canvas, as
    // nothing checks them.
    for (auto [x, y] : clear)
        p[(y * width + x) * 4 + 3] = 0;
    canvas->Unlock();
    return canvas;
}
