// The one drawing interface of the engine: whatever draws into a render port (layers, canvas
// elements, 3D shapes, the toolkit's images) receives the port's pipeline as the data of -606
// and calls these operations. The software pipeline and the Direct3D render port implement
// it. The operations are declared in their slot order.
//
// Points are row vectors multiplied on the left (p' = p * M), translation in elements 12-14.
// Angles are engine angle units of 1/16384 turn. Apart from the three queries every pipeline
// answers, an operation a pipeline does not take up does nothing here (and answers 0 or none).
#pragma once

#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "engine/Graphics/Pipeline/PexaPipelineVertex.h"
#include "engine/Graphics/3d/PexaVector4.h"

#include <cstdint>
#include <vector>

class PexaCanvas;
class Pexa3DShape;
struct PexaPickRecord;
class PexaTextureLayer;

// Answers of GetKind.
enum PexaPipelineKind : int32_t {
    kPexaPipelineSoftware = 0,
    kPexaPipelineDirect3D = 3,
};

enum PexaPrimitiveKind : int32_t {
    kPexaPrimitivePoints = 0,
    kPexaPrimitiveLines = 1,         // pairs
    kPexaPrimitiveLineStrip = 2,
    kPexaPrimitiveLineLoop = 3,
    kPexaPrimitiveTriangles = 4,
    kPexaPrimitiveTriangleStrip = 5,
    kPexaPrimitiveTriangleFan = 6,
    kPexaPrimitivePolygon = 7,
};

enum PexaFillMode : int32_t {
    kPexaFillPoints = 0,
    kPexaFillWireframe = 1,
    kPexaFillSolid = 2,
};

enum PexaShadeMode : int32_t {
    kPexaShadeFlat = 0,     // the first vertex's colour
    kPexaShadeGouraud = 1,
};

enum PexaTextureMode : int32_t {
    kPexaTextureReplace = 0,   // the texel colour alone
    kPexaTextureModulate = 1,  // texel times vertex colour
};

enum PexaLightType : int32_t {
    kPexaLightDirectional = 0,
    kPexaLightPoint = 1,
    kPexaLightSpot = 2,
};

// What a pipeline collects in pick mode: the depth range drawn under one pick id.
struct PexaPipelinePick {
    int32_t id = 0;
    float zMin = 0.0f;
    float zMax = 0.0f;
};

class PexaRenderPipeline {
public:
    PexaRenderPipeline() = default;
    PexaRenderPipeline(const PexaRenderPipeline&) = delete;
    PexaRenderPipeline& operator=(const PexaRenderPipeline&) = delete;
    virtual ~PexaRenderPipeline();

    // 0 for the software pipeline, 3 for the Direct3D pipeline (bit 1 set).
    virtual int32_t GetKind() = 0;
    // Fills out with the port's drawing rectangle and returns out.
    virtual PexaRect* GetViewportRect(PexaRect* out) = 0;
    // Colour and depth of the whole port.
    virtual void Clear(const PexaFloatColor* colour);
    // The rectangle (null: the whole port) in the colour.
    virtual void ClearColour(const PexaFloatColor* colour, const PexaRect* rect);
    // The depth of the rectangle (null: the whole port) to the farthest value.
    virtual void ClearZBuffer(const PexaRect* rect);
    virtual void SetZWrite(int32_t flag);  // 1 on
    virtual void SetZTest(int32_t flag);   // 1 on
    virtual void SetZFunc(int32_t func);   // PexaZFunc
    virtual void SetModelMatrix(const PexaMatrix* matrix);
    virtual void SetProjectionMatrix(const PexaMatrix* matrix);
    virtual void EnableLighting();
    virtual void DisableLighting();
    virtual int32_t GetMaxLights();
    // Holds its place; does nothing.
    virtual void ReservedNoOp();
    // Sends the lights changed since the last call, where a pipeline needs that.
    virtual void CommitLights();
    virtual void EnableLight(int32_t index);
    virtual void DisableLight(int32_t index);
    virtual void SetLightType(int32_t index, int32_t type);
    virtual void SetLightPosition(int32_t index, const PexaVector4* position);
    virtual void SetLightDirection(int32_t index, const PexaVector4* direction);
    virtual void SetLightAmbient(int32_t index, const PexaFloatColor* colour);
    virtual void SetLightDiffuse(int32_t index, const PexaFloatColor* colour);
    virtual void SetLightSpecular(int32_t index, const PexaFloatColor* colour);
    virtual void SetLightAttenuation(int32_t index, float range, float constant, float linear, float quadratic);
    virtual void SetLightSpotAngle(int32_t index, float angle);
    virtual void SetLightSpotFalloff(int32_t index, float falloff);
    // The global ambient light.
    virtual void SetAmbientLight(const PexaFloatColor* colour);
    virtual void SetMaterial(const PexaFloatColor* emissive, const PexaFloatColor* diffuse,
                             const PexaFloatColor* specular, const PexaFloatColor* ambient, float power);
    // Blending is on only for a flag of 1.
    virtual void EnableBlending(int32_t flag);
    virtual void SetBlendFactors(int32_t srcFactor, int32_t dstFactor);  // PexaBlendFactor
    // While set, DrawShape keeps the current fill mode.
    virtual void LockFillMode(int32_t flag);
    virtual void SetFillMode(int32_t mode);    // PexaFillMode
    virtual void SetShadeMode(int32_t mode);   // PexaShadeMode
    virtual void EnableCulling();
    virtual void DisableCulling();
    // The canvas's texture, or none for null.
    virtual void SetTexture(PexaCanvas* canvas);
    // Texture stages 1 and up.
    virtual void SetExtraTextures(const std::vector<PexaTextureLayer>* layers);
    // Holds its place; answers 0.
    virtual int32_t ReservedQuery();
    virtual void SetTextureWrap(int32_t mode);      // 1 wrap, other values clamp
    virtual void SetTextureModulate(int32_t mode);  // PexaTextureMode
    virtual void DrawVertices(const std::vector<PexaPipelineVertex>* vertices, int32_t kind);
    // The rectangle (x, y)-(x + width, y + height) at depth z in model space, the canvas's top
    // row at y + height and its left column at x.
    virtual void DrawCanvas(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                            const PexaFloatColor* colour);
    // passFlag is in and out (0 the opaque pass, else the transparent pass; on return 1 when a
    // transparent polygon was left for the transparent pass). replacements is null or three
    // list pointers (positions, normals, colours), each null or standing in for the shape's
    // own list.
    virtual void DrawShape(Pexa3DShape* shape, uint8_t* passFlag, const std::vector<PexaVector4>* const* replacements);
    virtual void BeginPick(int32_t unused);
    // The records collected since BeginPick, valid until the next BeginPick.
    virtual std::vector<PexaPipelinePick>* EndPick();
    virtual void SetPickId(int32_t id);
    // The pick record of the running pick pass, or none while an ordinary frame is drawn.
    virtual PexaPickRecord* GetPickMode() = 0;
    // Draws what was queued now.
    virtual void Flush();
};
