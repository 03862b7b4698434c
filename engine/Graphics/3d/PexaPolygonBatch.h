// The Direct3D pipeline's prepared form of a 3D shape: the shape's polygons grouped by
// material, texture layer list and two-sidedness into vertex buffers of unique vertices with
// 16-bit index lists, so that a static shape is drawn with one indexed call per group. It is
// the shape's engine implementation for one Direct3D target: the shape marks it dirty whenever
// its mesh changes, and the next Build makes it again. Two passes: opaque materials, then
// transparent ones.
#pragma once

#include "engine/Engines/PexaEngineImplementation.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "platform/directx/D3D7.h"

#include <cstdint>
#include <vector>

class Pexa3DMaterial;
class Pexa3DPolygon;
class PexaDXRenderTarget;

// The vertex handed to Direct3D (flexible vertex format 0x352): position, normal, ARGB colour
// and three texture pairs.
struct PexaDXVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float nx = 0.0f, ny = 0.0f, nz = 0.0f;
    uint32_t colour = 0;
    float t[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // u0, v0, u1, v1, u2, v2
};
static_assert(sizeof(PexaDXVertex) == 52);
constexpr DWORD kPexaDXVertexFormat = 0x352;

class PexaPolygonBatch : public PexaEngineImplementation {
public:
    struct Batch {
        Pexa3DMaterial* material = nullptr;
        const Pexa3DShape::TextureLayerList* layers = nullptr;
        bool twoSided = false;
        std::vector<uint16_t> indices;  // three per triangle
        IDirect3DVertexBuffer7* buffer = nullptr;
        int32_t vertexCount = 0;
    };

    // Dirty, nothing built.
    PexaPolygonBatch(PexaDXRenderTarget* target, Pexa3DShape* shape, IDirect3D7* direct3D, IDirect3DDevice7* device);
    // Releases the vertex buffers, then unlinks.
    ~PexaPolygonBatch() override;

    // The shape changed: dirty.
    void MasterChanged() override;
    // Releases every vertex buffer, empties both lists and marks the batch dirty.
    virtual void Release();
    // Rebuilds both lists when dirty. A batch whose vertex buffer cannot be made or written is
    // left out.
    void Build();

    const std::vector<Batch>& GetBatches(int32_t pass) const { return mBatches[pass != 0 ? 1 : 0]; }
    bool HasTransparent() const { return mHasTransparent; }
    bool IsDirty() const { return mDirty; }

    // Material identity, then layer-list index, then one-sided before two-sided.
    static bool PolygonOrder(const Pexa3DPolygon* a, const Pexa3DPolygon* b);
    static bool VertexKeyLess(const PexaDXVertex& a, const PexaDXVertex& b);
    // A colour packed as ARGB bytes: each channel times 65535, truncated, high byte.
    static uint32_t PackColour(float red, float green, float blue, float alpha);

private:
    void BuildPass(const std::vector<const Pexa3DPolygon*>& sorted, int32_t pass);
    PexaDXVertex MakeVertex(const Pexa3DPolygon& polygon, const Pexa3DPolygonVertex& corner) const;
    bool Upload(Batch& batch, const std::vector<PexaDXVertex>& vertices);

    bool mDirty = true;
    bool mHasTransparent = false;
    PexaDXRenderTarget* mTarget;
    Pexa3DShape* mShape;
    IDirect3D7* mDirect3D;
    IDirect3DDevice7* mDevice;
    std::vector<Batch> mBatches[2];
};
