// One viewport of a Direct3D target, and that viewport's render pipeline: the 48 pipeline
// operations carried out with the target's Direct3D device (render states, texture stages,
// transforms, lights, materials and draws), canvases drawn as textured quads (cut into tiles
// when the device's textures are too small), 3D shapes drawn through their polygon batches or
// polygon by polygon, and pick passes answered by measuring primitives instead of drawing them.
#pragma once

#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "platform/directx/D3D7.h"

#include <cstdint>
#include <vector>

class Pexa3DMaterial;
class PexaDXRenderTarget;
struct PexaDXVertex;

class PexaDXRenderPort : public PexaRenderPort, public PexaRenderPipeline {
public:
    explicit PexaDXRenderPort(PexaRenderTarget* target);
    // The last Direct3D port frees the shared arrays.
    ~PexaDXRenderPort() override;

    // BeginFrame; when it succeeds -606 with the pipeline, then EndFrame.
    void RenderFrame() override;
    // The port's part of the picture, as the canvas's pixels (resized to the port).
    void CopyToCanvas(PexaCanvas* canvas) override;
    // Takes the device, sets the viewport and the frame's defaults and begins the scene; false
    // when there is no device, the window is off the screen or the scene does not begin.
    virtual bool BeginFrame();
    virtual void EndFrame();

    // Pipeline.
    int32_t GetKind() override;
    PexaRect* GetViewportRect(PexaRect* out) override;
    using PexaRenderPort::GetViewportRect;
    void Clear(const PexaFloatColor* colour) override;
    void ClearColour(const PexaFloatColor* colour, const PexaRect* rect) override;
    void ClearZBuffer(const PexaRect* rect) override;
    void SetZWrite(int32_t flag) override;
    void SetZTest(int32_t flag) override;
    void SetZFunc(int32_t func) override;
    void SetModelMatrix(const PexaMatrix* matrix) override;
    void SetProjectionMatrix(const PexaMatrix* matrix) override;
    void EnableLighting() override;
    void DisableLighting() override;
    int32_t GetMaxLights() override;
    void ReservedNoOp() override;
    void CommitLights() override;
    void EnableLight(int32_t index) override;
    void DisableLight(int32_t index) override;
    void SetLightType(int32_t index, int32_t type) override;
    void SetLightPosition(int32_t index, const PexaVector4* position) override;
    void SetLightDirection(int32_t index, const PexaVector4* direction) override;
    void SetLightAmbient(int32_t index, const PexaFloatColor* colour) override;
    void SetLightDiffuse(int32_t index, const PexaFloatColor* colour) override;
    void SetLightSpecular(int32_t index, const PexaFloatColor* colour) override;
    void SetLightAttenuation(int32_t index, float range, float constant, float linear, float quadratic) override;
    // The angle is read as degrees.
    void SetLightSpotAngle(int32_t index, float angle) override;
    void SetLightSpotFalloff(int32_t index, float falloff) override;
    void SetAmbientLight(const PexaFloatColor* colour) override;
    void SetMaterial(const PexaFloatColor* emissive, const PexaFloatColor* diffuse, const PexaFloatColor* specular,
                     const PexaFloatColor* ambient, float power) override;
    void EnableBlending(int32_t flag) override;
    void SetBlendFactors(int32_t srcFactor, int32_t dstFactor) override;
    void LockFillMode(int32_t flag) override;
    void SetFillMode(int32_t mode) override;
    void SetShadeMode(int32_t mode) override;
    void EnableCulling() override;
    void DisableCulling() override;
    void SetTexture(PexaCanvas* canvas) override;
    void SetExtraTextures(const std::vector<PexaTextureLayer>* layers) override;
    int32_t ReservedQuery() override;
    void SetTextureWrap(int32_t mode) override;
    void SetTextureModulate(int32_t mode) override;
    void DrawVertices(const std::vector<PexaPipelineVertex>* vertices, int32_t kind) override;
    void DrawCanvas(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                    const PexaFloatColor* colour) override;
    void DrawShape(Pexa3DShape* shape, uint8_t* passFlag, const std::vector<PexaVector4>* const* replacements) override;
    void BeginPick(int32_t unused) override;
    std::vector<PexaPipelinePick>* EndPick() override;
    void SetPickId(int32_t id) override;
    PexaPickRecord* GetPickMode() override;
    void Flush() override;

    // State, for tests and tools.
    PexaDXRenderTarget* GetDXTarget() const;
    IDirect3DDevice7* GetDevice() const { return mDevice; }
    int32_t GetFillMode() const { return mFillMode; }
    int32_t GetShadeMode() const { return mShadeMode; }
    bool IsLighting() const { return mLighting; }
    bool IsBlending() const { return mBlending; }
    bool IsCulling() const { return mCulling; }
    bool HasZBuffer() const { return mZBufferPresent; }
    bool IsPicking() const { return mPicking; }
    PexaCanvas* GetCurrentTexture() const { return mCurrentTexture; }
    const D3DLIGHT7* GetLight(int32_t index) const;

    static int32_t CountPorts();

private:
    struct Light {
        D3DLIGHT7 light{};
        bool changed = false;
    };

    void ClearWith(DWORD flags, const PexaFloatColor* colour, const PexaRect* rect);
    Light* LightAt(int32_t index);
    void SetFilters(DWORD stage, PexaCanvas* canvas);
    void ApplyMaterial(Pexa3DMaterial* material);
    void SetCullingFor(bool twoSided);
    // Draws the shared vertex array's first count vertices, or measures them in pick mode.
    void Emit(D3DPRIMITIVETYPE type, DWORD count);
    void Pick(D3DPRIMITIVETYPE type, const PexaDXVertex* vertices, DWORD count);
    void SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
    void SetState(D3DRENDERSTATETYPE state, DWORD value);

    int32_t mFillMode = 2;
    int32_t mShadeMode = 1;
    bool mLighting = false;
    bool mFillModeLocked = false;
    bool mBlending = false;
    bool mCulling = false;
    bool mZBufferPresent = false;
    std::vector<Light> mLights;
    PexaCanvas* mCurrentTexture = nullptr;
    const std::vector<PexaTextureLayer>* mCurrentLayers = nullptr;
    int32_t mTextureWrap = 1;
    int32_t mTextureMode = 1;
    int32_t mPickId = 0;
    int32_t mMaxLights = 0;
    std::vector<PexaPipelinePick> mPicks;
    IDirect3DDevice7* mDevice = nullptr;
    bool mPicking = false;
};
