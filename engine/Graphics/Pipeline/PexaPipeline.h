// The software pipeline, one per software render port. It keeps the drawing state (matrices,
// eight lights, a material, blending, fill, shade and cull modes, a texture) and turns what
// callers draw into transformed, lit, clipped and perspective-divided vertices queued as raster
// primitives in the shared pools; the port draws the queue at the end of the frame or on
// Flush. The port's z state and buffer stay with the port (the rasterizer).
//
// An untinted, upright canvas drawn solid becomes one canvas-blit primitive; any other canvas
// becomes textured quads. In pick mode nothing is queued: the depth range of what would have
// been drawn is collected per pick id instead.
#pragma once

#include "engine/Graphics/Pipeline/PexaRasterPrimitive.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"

#include <cstdint>
#include <vector>

class PexaRasterizer;
struct PexaPipelineTile;

struct PexaPipelineLight {
    bool enabled = false;
    int32_t type = kPexaLightDirectional;
    PexaVector4 position{0.0f, 0.0f, 0.0f, 1.0f};
    PexaVector4 direction{0.0f, 0.0f, 1.0f, 0.0f};
    PexaFloatColor ambient{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    PexaFloatColor specular{1.0f, 1.0f, 1.0f, 1.0f};
    float constant = 1.0f;
    float linear = 0.0f;
    float quadratic = 0.0f;
    float inverseRange = 200.0f;
    float spotFalloff = 0.0f;
    int32_t spotAngle = 4096;
};

class PexaPipeline : public PexaRenderPipeline {
public:
    static constexpr int32_t kMaxLights = 8;

    // The first pipeline makes the shared vertex and primitive pools and the clipping scratch;
    // the last one frees them.
    explicit PexaPipeline(PexaRasterizer* rasterizer);
    ~PexaPipeline() override;

    int32_t GetKind() override;
    PexaRect* GetViewportRect(PexaRect* out) override;
    void Clear(const PexaFloatColor* colour) override;
    void ClearColour(const PexaFloatColor* colour, const PexaRect* rect) override;
    void ClearZBuffer(const PexaRect* rect) override;
    void SetZWrite(int32_t flag) override;
    void SetZTest(int32_t flag) override;
    void SetZFunc(int32_t func) override;
    // Copies the matrix and its inverse for the normals; a matrix that cannot be inverted
    // leaves the normal matrix as it was.
    void SetModelMatrix(const PexaMatrix* matrix) override;
    void SetProjectionMatrix(const PexaMatrix* matrix) override;
    void EnableLighting() override;
    void DisableLighting() override;
    int32_t GetMaxLights() override;
    void ReservedNoOp() override;
    void CommitLights() override;
    // Light indices are 0-7; others are ignored.
    void EnableLight(int32_t index) override;
    void DisableLight(int32_t index) override;
    void SetLightType(int32_t index, int32_t type) override;
    void SetLightPosition(int32_t index, const PexaVector4* position) override;
    void SetLightDirection(int32_t index, const PexaVector4* direction) override;
    void SetLightAmbient(int32_t index, const PexaFloatColor* colour) override;
    void SetLightDiffuse(int32_t index, const PexaFloatColor* colour) override;
    void SetLightSpecular(int32_t index, const PexaFloatColor* colour) override;
    // Keeps 1 / range and the three terms.
    void SetLightAttenuation(int32_t index, float range, float constant, float linear, float quadratic) override;
    // Kept as a whole number of angle units.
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
    // The canvas's single-tile texture for the port's render target (made when missing,
    // rebuilt when the canvas changed), or none.
    void SetTexture(PexaCanvas* canvas) override;
    // The software spans have one texture stage; extra ones are ignored.
    void SetExtraTextures(const std::vector<PexaTextureLayer>* layers) override;
    int32_t ReservedQuery() override;
    // The software spans always wrap.
    void SetTextureWrap(int32_t mode) override;
    void SetTextureModulate(int32_t mode) override;
    // More than 512 vertices in one primitive throws PexaError 42 with nothing queued.
    void DrawVertices(const std::vector<PexaPipelineVertex>* vertices, int32_t kind) override;
    void DrawCanvas(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                    const PexaFloatColor* colour) override;
    // Polygons whose corner indices lie outside the lists they index (the shape's own or
    // their replacements) are not drawn.
    void DrawShape(Pexa3DShape* shape, uint8_t* passFlag, const std::vector<PexaVector4>* const* replacements) override;
    void BeginPick(int32_t unused) override;
    std::vector<PexaPipelinePick>* EndPick() override;
    void SetPickId(int32_t id) override;
    // The pick request of the renderer of the port's render target.
    PexaPickRecord* GetPickMode() override;
    // The port draws the queue now and resets the pipeline.
    void Flush() override;

    // Frame start and after every flush: blending off, no texture, pick mode off, both pools
    // rewound to their first block.
    virtual void Reset(int32_t unused);
    // Does nothing; the port calls it before it draws the queue.
    virtual void ExtraNoOp();

    // State, for the port and for tests.
    const PexaMatrix& GetModelMatrix() const { return mModel; }
    const PexaMatrix& GetProjectionMatrix() const { return mProjection; }
    const PexaMatrix& GetNormalMatrix() const { return mNormal; }
    const PexaPipelineLight& GetLight(int32_t index) const { return mLights[index]; }
    const PexaFloatColor& GetMaterialEmissive() const { return mEmissive; }
    const PexaFloatColor& GetMaterialDiffuse() const { return mDiffuse; }
    const PexaFloatColor& GetMaterialSpecular() const { return mSpecular; }
    const PexaFloatColor& GetMaterialAmbient() const { return mAmbient; }
    float GetMaterialPower() const { return mPower; }
    const PexaFloatColor& GetAmbientLight() const { return mAmbientLight; }
    bool IsLighting() const { return mLighting; }
    bool IsBlending() const { return mBlending; }
    bool IsCulling() const { return mCulling; }
    bool IsFillModeLocked() const { return mFillModeLocked; }
    int32_t GetSrcFactor() const { return mSrcFactor; }
    int32_t GetDstFactor() const { return mDstFactor; }
    PexaPipelineTile* GetTexture() const { return mTexture; }
    int32_t GetTextureMode() const { return mTextureMode; }
    int32_t GetShadeMode() const { return mShadeMode; }
    int32_t GetFillMode() const { return mFillMode; }
    bool IsPickMode() const { return mPickMode; }
    int32_t GetPickId() const { return mPickId; }
    PexaRasterizer* GetRasterizer() const { return mRasterizer; }

private:
    // Primitive classes.
    enum { kClassPoints = 0, kClassWireframe = 1, kClassSolid = 2 };

    void BeginPrimitive(int32_t primitiveClass, int32_t count);
    void AddVertex(float x, float y, float z, const float* normal, const float* colourRGBA, float u, float v);
    void AddVertex(const PexaPipelineVertex& vertex);
    void EndPrimitive();
    void FinishPrimitive(PexaRasterPrimitive* primitive);
    // Clips the primitive's polygon against the six planes of the view volume; false when
    // nothing remains.
    bool ClipPrimitive(PexaRasterPrimitive* primitive);
    int32_t ClipPlane(int32_t plane, PexaScreenVertex*& vertices, int32_t count);
    // Lights one vertex at eye-space position (px, py, pz) with its model-space normal.
    void LightVertex(PexaScreenVertex& vertex, float px, float py, float pz, const float normal[4]) const;
    // Widens the current pick record with the depths of the vertices, or starts one.
    void RecordPick(const PexaScreenVertex* vertices, int32_t count);
    void FillZState(PexaRasterPrimitive* primitive) const;
    bool DrawCanvasBlit(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                        const PexaFloatColor& colour);
    void DrawCanvasQuads(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                         const PexaFloatColor& colour);

    int32_t mPickId = 0;
    std::vector<PexaPipelinePick> mPicks;
    PexaMatrix mModel;
    PexaMatrix mProjection;
    PexaMatrix mNormal;
    PexaRasterizer* mRasterizer;
    PexaPipelineLight mLights[kMaxLights];
    PexaFloatColor mEmissive{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor mDiffuse{0.8f, 0.8f, 0.8f, 1.0f};
    PexaFloatColor mSpecular{0.0f, 0.0f, 0.0f, 1.0f};
    PexaFloatColor mAmbient{0.2f, 0.2f, 0.2f, 1.0f};
    float mPower = 0.0f;
    bool mLighting = false;
    bool mBlending = false;
    bool mCulling = false;
    bool mFillModeLocked = false;
    PexaFloatColor mAmbientLight{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t mSrcFactor = 1;
    int32_t mDstFactor = 0;
    PexaPipelineTile* mTexture = nullptr;
    int32_t mTextureMode = kPexaTextureModulate;
    int32_t mShadeMode = kPexaShadeFlat;
    int32_t mFillMode = kPexaFillSolid;
    // The primitive under construction.
    int32_t mBuildCount = 0;
    PexaScreenVertex* mBuildVertices = nullptr;
    PexaScreenVertex* mBuildCursor = nullptr;
    int32_t mBuildClass = kClassSolid;
    bool mPickMode = false;
};
