/*
 * Turns a shape's polygon list into Direct3D vertex buffers and index lists, one for each run of
 * polygons that share a drawing state. Build sorts pointers to the polygons so that equal states
 * lie together, and BuildPass walks that order once for opaque and once for transparent materials.
 * MakeVertex flattens a corner into a plain vertex, a map folds equal vertices together, and
 * Upload copies the result into a buffer. MasterChanged and Release raise the dirty flag and only
 * a completed Build lowers it, so Build has to run after a change before the batches are used
 * again.
 */
#include "engine/Graphics/3d/PexaPolygonBatch.h"

#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DPolygon.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderTarget.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

namespace {

bool Transparent(const Pexa3DMaterial* m)
{
    return (m->flags & kPexa3DMaterialTransparent) != 0;
}

// Scales to 16 bits and keeps the high byte: 1.0 gives 65535 and then 255, 0.5 gives 32767 and
// then 127. The input has to lie in 0 to 1, because the 16-bit cast keeps only the low bits of
// anything larger.
uint32_t Channel(float v)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int32_t>(v * 65535.0f)) >> 8);
}

struct KeyLess {
    bool operator()(const PexaDXVertex& a, const PexaDXVertex& b) const { return PexaPolygonBatch::VertexKeyLess(a, b); }
};

}  // namespace

PexaPolygonBatch::PexaPolygonBatch(PexaDXRenderTarget* target, Pexa3DShape* shape, IDirect3D7* direct3D,
                                   IDirect3DDevice7* device)
    : PexaEngineImplementation(target, shape), mTarget(target), mShape(shape), mDirect3D(direct3D), mDevice(device)
{
}

PexaPolygonBatch::~PexaPolygonBatch()
{
    Release();
}

void PexaPolygonBatch::MasterChanged()
{
    mDirty = true;
}

void PexaPolygonBatch::Release()
{
    // A Batch has no destructor of its own, so clearing the lists without these calls would leak
    // the buffers' COM references.
    for (auto& list : mBatches) {
        for (Batch& b : list)
            if (b.buffer)
                b.buffer->Release();
        list.clear();
    }
    mDirty = true;
}

uint32_t PexaPolygonBatch::PackColour(float red, float green, float blue, float alpha)
{
    // Red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF7F00.
    return Channel(alpha) << 24 | Channel(red) << 16 | Channel(green) << 8 | Channel(blue);
}

bool PexaPolygonBatch::PolygonOrder(const Pexa3DPolygon* a, const Pexa3DPolygon* b)
{
    const Pexa3DMaterial* ma = a->GetMaterial();
    const Pexa3DMaterial* mb = b->GetMaterial();
    // std::less gives unrelated pointers a total order, which the built-in comparison does not
    // promise. The order follows addresses, so it groups materials but says nothing about which is
    // drawn first.
    if (ma != mb)
        return std::less<const Pexa3DMaterial*>()(ma, mb);
    if (a->layerList != b->layerList)
        return a->layerList < b->layerList;
    return (a->flags & kPexaPolygonTwoSided) == 0 && (b->flags & kPexaPolygonTwoSided) != 0;
}

// Orders vertices by exact value, field by field, so two corners share an index only when
// position, normal, colour and all six texture values are equal. Equal vertices must return false
// here, as std::map requires.
bool PexaPolygonBatch::VertexKeyLess(const PexaDXVertex& a, const PexaDXVertex& b)
{
    const float fa[6] = {a.x, a.y, a.z, a.nx, a.ny, a.nz};
    const float fb[6] = {b.x, b.y, b.z, b.nx, b.ny, b.nz};
    for (int i = 0; i < 6; ++i)
        if (fa[i] != fb[i])
            return fa[i] < fb[i];
    if (a.colour != b.colour)
        return a.colour < b.colour;
    for (int i = 0; i < 6; ++i)
        if (a.t[i] != b.t[i])
            return a.t[i] < b.t[i];
    return false;
}

void PexaPolygonBatch::Build()
{
    if (!mDirty)
        return;
    // Release also raises the dirty flag, which is why the flag is lowered only at the end.
    Release();
    mHasTransparent = false;
    std::vector<const Pexa3DPolygon*> sorted;
    sorted.reserve(mShape->polygons.size());
    for (const Pexa3DPolygon& p : mShape->polygons)
        sorted.push_back(&p);
    // The stable sort keeps polygons of equal state in the shape's own order.
    std::stable_sort(sorted.begin(), sorted.end(), PolygonOrder);
    if (!sorted.empty()) {
        BuildPass(sorted, 0);
        BuildPass(sorted, 1);
    }
    // The flag is lowered even when an upload failed, so a batch that was left out is tried again
    // only after the next change or Release.
    mDirty = false;
}

// The polygon must have a material, which BuildPass ensures before calling. An index outside its
// list is tolerated: a bad position leaves the vertex at the origin, a bad colour index leaves the
// colour 0.
PexaDXVertex PexaPolygonBatch::MakeVertex(const Pexa3DPolygon& polygon, const Pexa3DPolygonVertex& corner) const
{
    PexaDXVertex v;
    if (corner.position < mShape->positions.size()) {
        const PexaVector4& p = mShape->positions[corner.position];
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
    }
    v.t[0] = corner.u;
    v.t[1] = corner.v;
    // With a single texture stage the extra pairs stay 0, so corners that differ only there still
    // merge into one vertex. Extra pair 0 goes to t[2] and t[3], pair 1 to t[4] and t[5].
    if (mTarget && mTarget->GetTextureStages() > 1)
        for (size_t i = 0; i < 2 && i < corner.extra.size(); ++i) {
            v.t[2 + 2 * i] = corner.extra[i].u;
            v.t[3 + 2 * i] = corner.extra[i].v;
        }
    const Pexa3DMaterial* m = polygon.GetMaterial();
    const PexaFloatColor& d = m->diffuse;
    // Unlit vertices all get the same normal, so the normal never keeps two of them apart.
    v.nx = 0.0f;
    v.ny = 0.0f;
    v.nz = 1.0f;
    switch (m->colourMode) {
    case kPexaColourList:
        if (corner.colour < mShape->colours.size()) {
            const PexaVector4& c = mShape->colours[corner.colour];
            v.colour = PackColour(c.x, c.y, c.z, c.w);
        }
        break;
    case kPexaColourLit: {
        v.colour = PackColour(d.red, d.green, d.blue, d.alpha);
        // The face normal is the fallback; the corner's own normal replaces it only in shade mode
        // 1 and with a valid index.
        const PexaVector4* n = &polygon.faceNormal;
        if (!mShape->normals.empty() && m->shadeMode == 1 && corner.normal < mShape->normals.size())
            n = &mShape->normals[corner.normal];
        v.nx = n->x;
        v.ny = n->y;
        v.nz = n->z;
        break;
    }
    default:
        v.colour = PackColour(d.red, d.green, d.blue, d.alpha);
        break;
    }
    return v;
}

// Alternates between two scans that share the index i: the first skips to the next polygon
// belonging to this pass, the second gathers its run into one batch until the state changes or the
// batch is full.
void PexaPolygonBatch::BuildPass(const std::vector<const Pexa3DPolygon*>& sorted, int32_t pass)
{
    auto usable = [](const Pexa3DPolygon* p) { return p->GetMaterial() && (p->flags & kPexaPolygonHidden) == 0; };
    auto layersOf = [this](const Pexa3DPolygon* p) -> const Pexa3DShape::TextureLayerList* {
        if (p->layerList < 0 || static_cast<size_t>(p->layerList) >= mShape->layerLists.size())
            return nullptr;
        return &mShape->layerLists[static_cast<size_t>(p->layerList)];
    };
    size_t i = 0;
    const size_t n = sorted.size();
    while (true) {
        for (; i < n; ++i) {
            const Pexa3DPolygon* p = sorted[i];
            if (!usable(p))
                continue;
            const bool transparent = Transparent(p->GetMaterial());
            if (pass == 0 && transparent) {
                // Pass 0 comes past every usable transparent polygon, so the flag is complete when
                // it ends.
                mHasTransparent = true;
                continue;
            }
            if (pass == 1 && !transparent)
                continue;
            break;
        }
        if (i >= n)
            return;
        Batch batch;
        batch.material = sorted[i]->GetMaterial();
        batch.layers = layersOf(sorted[i]);
        batch.twoSided = (sorted[i]->flags & kPexaPolygonTwoSided) != 0;
        std::map<PexaDXVertex, uint16_t, KeyLess> known;
        std::vector<PexaDXVertex> vertices;
        for (; i < n; ++i) {
            const Pexa3DPolygon* p = sorted[i];
            if (!usable(p))
                continue;
            if (p->GetMaterial() != batch.material || layersOf(p) != batch.layers ||
                ((p->flags & kPexaPolygonTwoSided) != 0) != batch.twoSided)
                break;
            // The limits count every corner as a new vertex, before any merging, so a batch may
            // close early but its indices always fit in 16 bits.
            const int64_t corners = static_cast<int64_t>(p->corners.size());
            if (static_cast<int64_t>(vertices.size()) + corners > 65535 ||
                static_cast<int64_t>(batch.indices.size()) + 3 * corners - 6 > 65535)
                break;
            // Splits the polygon into a fan around corner 0: a quad gives 0,1,2 and 0,2,3, the 3 *
            // 4 - 6 = 6 indices counted above. Fewer than three corners add nothing.
            for (int64_t c = 1; c + 1 < corners; ++c)
                for (int64_t k : {int64_t{0}, c, c + 1}) {
                    const PexaDXVertex v = MakeVertex(*p, p->corners[static_cast<size_t>(k)]);
                    // The emplace keeps an existing entry, so a repeated vertex yields the index
                    // it was first given.
                    auto [it, added] = known.emplace(v, static_cast<uint16_t>(vertices.size()));
                    if (added)
                        vertices.push_back(v);
                    batch.indices.push_back(it->second);
                }
        }
        if (!vertices.empty() && Upload(batch, vertices))
            mBatches[pass].push_back(std::move(batch));
    }
}

bool PexaPolygonBatch::Upload(Batch& batch, const std::vector<PexaDXVertex>& vertices)
{
    if (!mDirect3D)
        return false;
    D3DVERTEXBUFFERDESC desc{16, D3DVBCAPS_WRITEONLY, kPexaDXVertexFormat, static_cast<DWORD>(vertices.size())};
    if (FAILED(mDirect3D->CreateVertexBuffer(&desc, &batch.buffer, 0)) || !batch.buffer) {
        batch.buffer = nullptr;
        return false;
    }
    void* data = nullptr;
    // A buffer that cannot be written is never drawn: the batch is left out.
    if (FAILED(batch.buffer->Lock(0x2021, &data, nullptr)) || !data) {
        batch.buffer->Release();
        batch.buffer = nullptr;
        return false;
    }
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(PexaDXVertex));
    batch.buffer->Unlock();
    // Optimize comes after Unlock and the copy, because Direct3D does not let an optimized vertex
    // buffer be locked again.
    if (mDevice)
        batch.buffer->Optimize(mDevice, 0);
    batch.vertexCount = static_cast<int32_t>(vertices.size());
    return true;
}
