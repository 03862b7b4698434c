/*
 * Turns vertices, canvases and 3d shapes into raster primitives in screen space and queues them in
 * pools for a rasterizer to draw. Geometry takes one path: BeginPrimitive reserves vertices,
 * AddVertex fills them, and EndPrimitive transforms, lights, clips, divides and culls them, then
 * leaves the primitive queued or takes it back. DrawVertices, DrawShape and DrawCanvas feed that
 * path, except that an upright canvas takes a shortcut as a two-corner blit. Matrices, lights,
 * material, texture and modes are state that must be set before the drawing call that uses them.
 * In pick mode the same work is done, but only depth ranges are kept and nothing stays queued.
 */
#include "engine/Graphics/Pipeline/PexaPipeline.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaVector3.h"
#include "engine/Graphics/Pipeline/PexaMatrixInvert.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "engine/Graphics/Pipeline/PexaRasterizer.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Guards the light setters: an index outside 0..kMaxLights - 1 makes them do nothing, without an
// error.
bool ValidLight(int32_t index)
{
    return index >= 0 && index < PexaPipeline::kMaxLights;
}

// 0..1; a value that is not a number becomes 0.
float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// A position on its own, so that EndPrimitive and DrawCanvasBlit can transform corners and test
// them before they touch or allocate pool vertices.
struct Point4 {
    float x, y, z, w;
};

// Divides by w unless w is exactly 1.
Point4 Divided(Point4 p)
{
    if (p.w != 1.0f) {
        const float f = 1.0f / p.w;
        p.x *= f;
        p.y *= f;
        p.z *= f;
    }
    return p;
}

// Counter-clockwise with y up is front facing; degenerate triangles count as back faces.
bool IsBackFacing(float x0, float y0, float x1, float y1, float x2, float y2)
{
    // For (0,0), (1,0), (0,1), which runs counter-clockwise, this gives 0 * 0 - 1 * 1 = -1, a
    // front face. Three points on a line give 0 and so count as back.
    return (y1 - y0) * (x2 - x0) - (x1 - x0) * (y2 - y0) >= 0.0f;
}

// The nine interpolated words: colour, specular, u, v.
constexpr int kColourWords = 9;
// Treats the members from alpha on as one array of kColourWords floats. The four colour, three
// specular and two texture words must therefore stay adjacent floats in PexaScreenVertex, starting
// at alpha; moving one or putting another member between them would make clipping blend the wrong
// words.
float* ColourWords(PexaScreenVertex& v)
{
    return &v.alpha;
}
const float* ColourWords(const PexaScreenVertex& v)
{
    return &v.alpha;
}

// Tests one side of the clip volume before the division by w. Planes 0 to 5 are x >= -w, x <= w, y
// <= w, y >= -w, z >= -w and z <= w; PlaneCrossing uses the same numbers, so the two switches must
// change together.
bool InsidePlane(int32_t plane, const PexaScreenVertex& p)
{
    switch (plane) {
    case 0: return p.x >= -p.w;
    case 1: return p.x <= p.w;
    case 2: return p.y <= p.w;
    case 3: return p.y >= -p.w;
    case 4: return p.z >= -p.w;
    default: return p.z <= p.w;
    }
}

// Solves for the share t of the way from p to q at which the edge meets the plane. With p.x = 0,
// q.x = 2 and w = 1 at both ends, plane 1 gives (0 - 1) / (0 - 2) = 0.5, which is x = 1. Call it
// only when InsidePlane differs for p and q; otherwise the divisor can be 0.
float PlaneCrossing(int32_t plane, const PexaScreenVertex& p, const PexaScreenVertex& q)
{
    const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z, dw = q.w - p.w;
    switch (plane) {
    case 0: return -(p.x + p.w) / (dw + dx);
    case 1: return (p.x - p.w) / (dw - dx);
    case 2: return (p.y - p.w) / (dw - dy);
    case 3: return -(p.w + p.y) / (dw + dy);
    case 4: return -(p.w + p.z) / (dw + dz);
    default: return (p.z - p.w) / (dw - dz);
    }
}

// Position and the interpolated words; the normal, 1 / w and flags are not carried.
void CopyClipWords(PexaScreenVertex& to, const PexaScreenVertex& from)
{
    to.x = from.x;
    to.y = from.y;
    to.z = from.z;
    to.w = from.w;
    to.oneOverW = 0.0f;
    to.nx = to.ny = to.nz = to.nw = 0.0f;
    std::memcpy(ColourWords(to), ColourWords(from), sizeof(float) * kColourWords);
    to.flags = 0;
}

}  // namespace

// The rasterizer is kept as a plain pointer and used without a null check, so it has to be valid
// for the calls that forward to it. The raster pools acquired here are released by the destructor,
// one release for one acquire.
PexaPipeline::PexaPipeline(PexaRasterizer* rasterizer) : mRasterizer(rasterizer)
{
    PexaAcquireRasterPools();
}

PexaPipeline::~PexaPipeline()
{
    PexaReleaseRasterPools();
}

// ---- state -------------------------------------------------------------------------------

int32_t PexaPipeline::GetKind()
{
    return kPexaPipelineSoftware;
}

PexaRect* PexaPipeline::GetViewportRect(PexaRect* out)
{
    return mRasterizer->GetViewportRect(out);
}

void PexaPipeline::Clear(const PexaFloatColor* colour)
{
    ClearColour(colour, nullptr);
    ClearZBuffer(nullptr);
}

void PexaPipeline::ClearColour(const PexaFloatColor* colour, const PexaRect* rect)
{
    mRasterizer->ClearColour(colour, rect);
}

void PexaPipeline::ClearZBuffer(const PexaRect* rect)
{
    mRasterizer->ClearZBuffer(rect);
}

void PexaPipeline::SetZWrite(int32_t flag)
{
    mRasterizer->SetZWrite(flag);
}

void PexaPipeline::SetZTest(int32_t flag)
{
    mRasterizer->SetZTest(flag);
}

void PexaPipeline::SetZFunc(int32_t func)
{
    mRasterizer->SetZFunc(func);
}

// Keeps the inverse as well, because LightVertex carries normals through it. A matrix that cannot
// be inverted still becomes the model matrix, while the normals go on using the last inverse that
// could be made.
void PexaPipeline::SetModelMatrix(const PexaMatrix* matrix)
{
    mModel = *matrix;
    PexaMatrix inverse;
    if (PexaInvertMatrix(mModel, inverse))
        mNormal = inverse;
}

void PexaPipeline::SetProjectionMatrix(const PexaMatrix* matrix)
{
    mProjection = *matrix;
}

void PexaPipeline::EnableLighting()
{
    mLighting = true;
}

void PexaPipeline::DisableLighting()
{
    mLighting = false;
}

int32_t PexaPipeline::GetMaxLights()
{
    return kMaxLights;
}

void PexaPipeline::ReservedNoOp() {}

void PexaPipeline::CommitLights() {}

void PexaPipeline::EnableLight(int32_t index)
{
    if (ValidLight(index))
        mLights[index].enabled = true;
}

void PexaPipeline::DisableLight(int32_t index)
{
    if (ValidLight(index))
        mLights[index].enabled = false;
}

void PexaPipeline::SetLightType(int32_t index, int32_t type)
{
    if (ValidLight(index))
        mLights[index].type = type;
}

void PexaPipeline::SetLightPosition(int32_t index, const PexaVector4* position)
{
    if (ValidLight(index))
        mLights[index].position = *position;
}

void PexaPipeline::SetLightDirection(int32_t index, const PexaVector4* direction)
{
    if (ValidLight(index))
        mLights[index].direction = *direction;
}

void PexaPipeline::SetLightAmbient(int32_t index, const PexaFloatColor* colour)
{
    if (ValidLight(index))
        mLights[index].ambient = *colour;
}

void PexaPipeline::SetLightDiffuse(int32_t index, const PexaFloatColor* colour)
{
    if (ValidLight(index))
        mLights[index].diffuse = *colour;
}

void PexaPipeline::SetLightSpecular(int32_t index, const PexaFloatColor* colour)
{
    if (ValidLight(index))
        mLights[index].specular = *colour;
}

// Stores the three terms of the divisor constant + linear * d + quadratic * d * d that LightVertex
// applies at distance d. The range is kept as its reciprocal, so it should not be 0.
void PexaPipeline::SetLightAttenuation(int32_t index, float range, float constant, float linear, float quadratic)
{
    if (!ValidLight(index))
        return;
    PexaPipelineLight& light = mLights[index];
    light.inverseRange = 1.0f / range;
    light.constant = constant;
    light.linear = linear;
    light.quadratic = quadratic;
}

void PexaPipeline::SetLightSpotAngle(int32_t index, float angle)
{
    // The fraction is cut off towards zero, so 30.9 is stored as 30.
    if (ValidLight(index))
        mLights[index].spotAngle = static_cast<int16_t>(static_cast<int32_t>(angle));
}

void PexaPipeline::SetLightSpotFalloff(int32_t index, float falloff)
{
    if (ValidLight(index))
        mLights[index].spotFalloff = falloff;
}

void PexaPipeline::SetAmbientLight(const PexaFloatColor* colour)
{
    mAmbientLight = *colour;
}

void PexaPipeline::SetMaterial(const PexaFloatColor* emissive, const PexaFloatColor* diffuse,
                               const PexaFloatColor* specular, const PexaFloatColor* ambient, float power)
{
    mEmissive = *emissive;
    mDiffuse = *diffuse;
    mSpecular = *specular;
    mAmbient = *ambient;
    mPower = power;
}

// Only the value 1 turns blending on; another nonzero value turns it off. The factors from
// SetBlendFactors are kept meanwhile and count again once blending is back on.
void PexaPipeline::EnableBlending(int32_t flag)
{
    mBlending = (flag == 1);
}

void PexaPipeline::SetBlendFactors(int32_t srcFactor, int32_t dstFactor)
{
    mSrcFactor = srcFactor;
    mDstFactor = dstFactor;
}

// The lock keeps DrawShape from taking over a material's fill mode. SetFillMode itself does not
// look at it, so a caller can lock first and still set the mode it wants.
void PexaPipeline::LockFillMode(int32_t flag)
{
    mFillModeLocked = flag != 0;
}

void PexaPipeline::SetFillMode(int32_t mode)
{
    mFillMode = mode;
}

void PexaPipeline::SetShadeMode(int32_t mode)
{
    mShadeMode = mode;
}

void PexaPipeline::EnableCulling()
{
    mCulling = true;
}

void PexaPipeline::DisableCulling()
{
    mCulling = false;
}

// Takes tile 0 of a texture obtained for the canvas with the single-texture flags. The tile is
// only pointed at, and it stays current until another SetTexture, a Reset or a DrawCanvas that
// goes through quads.
void PexaPipeline::SetTexture(PexaCanvas* canvas)
{
    if (!canvas) {
        mTexture = nullptr;
        return;
    }
    PexaPipelineTexture* texture = PexaPipelineTexture::Obtain(mRasterizer->GetRenderTarget(), canvas,
                                                               kPexaTextureSingleMask, kPexaTextureSingleFlags);
    mTexture = texture->GetTile(0);
}

void PexaPipeline::SetExtraTextures(const std::vector<PexaTextureLayer>*) {}

int32_t PexaPipeline::ReservedQuery()
{
    return 0;
}

void PexaPipeline::SetTextureWrap(int32_t) {}

void PexaPipeline::SetTextureModulate(int32_t mode)
{
    mTextureMode = mode;
}

// Starts with an empty list. Until EndPick or Reset, primitives are recorded by depth instead of
// being queued, and lighting is skipped because no colour will be seen.
void PexaPipeline::BeginPick(int32_t)
{
    mPickMode = true;
    mPicks.clear();
}

// Hands out the pipeline's own list, not a copy: the next BeginPick empties it, so the caller has
// to read it before then.
std::vector<PexaPipelinePick>* PexaPipeline::EndPick()
{
    mPickMode = false;
    return &mPicks;
}

void PexaPipeline::SetPickId(int32_t id)
{
    mPickId = id;
}

// Returns the renderer's pick request, or null when the rasterizer has no target or the target has
// no renderer.
PexaPickRecord* PexaPipeline::GetPickMode()
{
    PexaRenderTarget* target = mRasterizer->GetRenderTarget();
    PexaRenderer* renderer = target ? target->GetRenderer() : nullptr;
    return renderer ? renderer->GetPickRequest() : nullptr;
}

void PexaPipeline::Flush()
{
    mRasterizer->RenderQueued();
}

// Clears only blending, texture, pick mode and the raster pools. Matrices, lights, material,
// culling, shade and fill modes and the recorded picks live on, so a frame that needs other values
// must set them itself.
void PexaPipeline::Reset(int32_t)
{
    mBlending = false;
    mTexture = nullptr;
    mPickMode = false;
    PexaResetRasterPools();
}

void PexaPipeline::ExtraNoOp() {}

// ---- primitives --------------------------------------------------------------------------

void PexaPipeline::BeginPrimitive(int32_t primitiveClass, int32_t count)
{
    PexaVertexPool* pool = PexaGetVertexPool();
    // The mark has to come before the allocation: EndPrimitive rewinds to it when it drops the
    // primitive, which gives back these vertices and also those that clipping adds after them.
    pool->SetMark();
    mBuildVertices = pool->Allocate(count);
    mBuildCount = count;
    mBuildClass = primitiveClass;
    mBuildCursor = mBuildVertices;
}

// Fills the next vertex BeginPrimitive reserved. The cursor is not checked against the count, so
// the number of calls has to match it: one too many writes past the reserved vertices, one too few
// leaves EndPrimitive reading a vertex nobody filled. The normal is four floats and the colour is
// red, green, blue, alpha; either may be null and then becomes zeros, which suits lit vertices,
// whose colour LightVertex replaces.
void PexaPipeline::AddVertex(float x, float y, float z, const float* normal, const float* colourRGBA, float u, float v)
{
    PexaScreenVertex& s = *mBuildCursor++;
    s.x = x;
    s.y = y;
    s.z = z;
    s.w = 1.0f;
    s.oneOverW = 1.0f;
    if (normal) {
        s.nx = normal[0];
        s.ny = normal[1];
        s.nz = normal[2];
        s.nw = normal[3];
    } else {
        s.nx = s.ny = s.nz = s.nw = 0.0f;
    }
    if (colourRGBA) {
        s.red = colourRGBA[0];
        s.green = colourRGBA[1];
        s.blue = colourRGBA[2];
        s.alpha = colourRGBA[3];
    } else {
        s.alpha = s.red = s.green = s.blue = 0.0f;
    }
    s.specRed = s.specGreen = s.specBlue = 0.0f;
    s.u = u;
    s.v = v;
    s.flags = 0;
}

void PexaPipeline::AddVertex(const PexaPipelineVertex& p)
{
    const float normal[4] = {p.nx, p.ny, p.nz, p.nw};
    const float colour[4] = {p.red, p.green, p.blue, p.alpha};
    AddVertex(p.x, p.y, p.z, normal, colour, p.u, p.v);
}

// Adds the rasterizer's current z state and the blend factors to the primitive, so later state
// changes do not affect what is already queued. It only sets bits in flags, hence the caller must
// give flags a starting value first.
void PexaPipeline::FillZState(PexaRasterPrimitive* primitive) const
{
    int32_t zTest = 0, zWrite = 0, zFunc = 0;
    mRasterizer->GetZState(&zTest, &zWrite, &zFunc);
    if (zTest == 1)
        primitive->flags |= kPexaRasterZTest;
    if (zWrite == 1)
        primitive->flags |= kPexaRasterZWrite;
    primitive->zfunc = zFunc;
    // With blending off the factors become 1 and 0, a plain copy, so the rasterizer needs no
    // separate switch for blending.
    primitive->srcFactor = mBlending ? mSrcFactor : 1;
    primitive->dstFactor = mBlending ? mDstFactor : 0;
}

// Extends the last record while the pick id stays the same and starts a new one when it changes.
// Depths 0.2 and 0.5 followed by 0.1 under one id give a single record of 0.1 to 0.5. Only the
// last record is compared, so the ids 1, 2, 1 give three records.
void PexaPipeline::RecordPick(const PexaScreenVertex* vertices, int32_t count)
{
    if (mPicks.empty() || mPicks.back().id != mPickId) {
        PexaPipelinePick pick;
        pick.id = mPickId;
        pick.zMin = count > 0 ? vertices[0].z : 0.0f;
        pick.zMax = pick.zMin;
        mPicks.push_back(pick);
    }
    PexaPipelinePick& pick = mPicks.back();
    for (int32_t i = 0; i < count; ++i) {
        pick.zMin = std::min(pick.zMin, vertices[i].z);
        pick.zMax = std::max(pick.zMax, vertices[i].z);
    }
}

// Computes a vertex's colour and specular from its position after the model matrix, (px, py, pz),
// and its normal before it. Ambient and emissive light form the base, each enabled light adds to
// it, and the sums are clamped once at the end, so a bright light is not cut off before the others
// are added.
void PexaPipeline::LightVertex(PexaScreenVertex& vertex, float px, float py, float pz, const float normal[4]) const
{
    const float* inv = mNormal.m;
    // Only words 0-2, 4-6 and 8-10 of the inverse take part, so the model's translation does not
    // shift the normal. The result is not brought back to unit length.
    const float nx = inv[0] * normal[0] + inv[1] * normal[1] + inv[2] * normal[2];
    const float ny = inv[4] * normal[0] + inv[5] * normal[1] + inv[6] * normal[2];
    const float nz = inv[8] * normal[0] + inv[9] * normal[1] + inv[10] * normal[2];
    vertex.nx = nx;
    vertex.ny = ny;
    vertex.nz = nz;
    vertex.nw = normal[3];

    float ca = mEmissive.alpha + mAmbientLight.alpha * mAmbient.alpha;
    float cr = mEmissive.red + mAmbientLight.red * mAmbient.red;
    float cg = mEmissive.green + mAmbientLight.green * mAmbient.green;
    float cb = mEmissive.blue + mAmbientLight.blue * mAmbient.blue;
    float sr = 0.0f, sg = 0.0f, sb = 0.0f;
    const bool hasSpecular = mSpecular.red != 0.0f || mSpecular.green != 0.0f || mSpecular.blue != 0.0f;

    for (const PexaPipelineLight& light : mLights) {
        if (!light.enabled)
            continue;
        float factor;
        if (light.type == kPexaLightDirectional) {
            // The factor is the light's attenuation. With constant 1, linear 0.5, quadratic 0 and
            // a distance of 2 it is 1 / (1 + 1) = 0.5.
            factor = 1.0f / light.constant;
        } else if (light.linear == 0.0f && light.quadratic == 0.0f) {
            // Without distance terms the divisor is the constant alone; a light whose constant is
            // 0 as well is left out, since it would divide by zero.
            if (light.constant == 0.0f)
                continue;
            factor = 1.0f / light.constant;
        } else {
            const float d =
                PexaVector3(px - light.position.x, py - light.position.y, pz - light.position.z).FastLength();
            factor = 1.0f / (light.constant + light.linear * d + light.quadratic * d * d);
        }
        float s = 0.0f;
        if (hasSpecular) {
            const float lx = px - light.position.x, ly = py - light.position.y, lz = pz - light.position.z;
            const float d = PexaVector3(lx, ly, lz).FastLength();
            // (lx, ly, lz) runs from the light to the vertex, so a negative product means the
            // normal faces the light. Only then is there a highlight.
            if (lx * nx + ly * ny + lz * nz < 0.0f) {
                const float p = PexaVector3(px, py, pz).FastLength();
                // The viewer sits at the origin, so the position is also the viewing direction.
                // Both directions are brought to unit length, added and normalised into the half
                // vector, whose negated product with the normal is the highlight's strength.
                float hx = px / p + lx / d, hy = py / p + ly / d, hz = pz / p + lz / d;
                const float h = PexaVector3(hx, hy, hz).FastLength();
                hx /= h;
                hy /= h;
                hz /= h;
                s = -(hx * nx + hy * ny + hz * nz);
                // Has to come before the power: pow of a negative base with a fractional exponent
                // is not a number.
                if (s < 0.0f)
                    s = 0.0f;
                if (mPower != 1.0f)
                    s = std::pow(s, mPower);
            }
        }
        const float intensity =
            light.type == kPexaLightDirectional
                ? -(nx * light.direction.x + ny * light.direction.y + nz * light.direction.z) * factor
                : factor;
        ca += intensity * mDiffuse.alpha;
        cr += intensity * mDiffuse.red;
        cg += intensity * mDiffuse.green;
        cb += intensity * mDiffuse.blue;
        if (hasSpecular) {
            sr += s * intensity * mSpecular.red;
            sg += s * intensity * mSpecular.green;
            sb += s * intensity * mSpecular.blue;
        }
    }
    vertex.alpha = Clamp01(ca);
    vertex.red = Clamp01(cr);
    vertex.green = Clamp01(cg);
    vertex.blue = Clamp01(cb);
    vertex.specRed = Clamp01(sr);
    vertex.specGreen = Clamp01(sg);
    vertex.specBlue = Clamp01(sb);
}

// Clips a closed polygon against one plane: it walks the edges, keeps each inside vertex and adds
// a new one where an edge crosses. A triangle with one corner outside comes out with 4 vertices,
// with two outside as 3. It returns the new count, 0 when nothing is left, and points vertices at
// a new array only if an edge crossed; the input vertices are not altered.
int32_t PexaPipeline::ClipPlane(int32_t plane, PexaScreenVertex*& vertices, int32_t count)
{
    PexaVertexPool* pool = PexaGetVertexPool();
    PexaClipScratch* scratch = PexaGetClipScratch();
    // An edge adds at most one cut and a vertex at most itself, so there are up to count cuts and
    // an output of up to 2 * count vertices. The pool hands out at most 3 * count, which this
    // covers, and the output list fits the scratch as well.
    const int32_t room = 4 * count;
    scratch->Ensure(room);
    if (!pool->Fits(room))
        pool->ReserveBlock(room);
    PexaScreenVertex** out = scratch->Get();
    int32_t n = 0;
    bool crossed = false;
    for (int32_t i = 0; i < count; ++i) {
        PexaScreenVertex& p = vertices[i];
        // The last vertex is joined to the first. A line of two vertices is therefore walked there
        // and back: with one end outside it comes out as 3 vertices, the cut appearing twice at
        // the same place.
        PexaScreenVertex& q = vertices[i + 1 < count ? i + 1 : 0];
        const bool pIn = InsidePlane(plane, p);
        if (pIn)
            out[n++] = &p;
        if (pIn != InsidePlane(plane, q)) {
            crossed = true;
            const float t = PlaneCrossing(plane, p, q);
            PexaScreenVertex* cut = pool->Allocate(1);
            CopyClipWords(*cut, p);
            // The blend is made before the division by w, where position, colour and texture
            // coordinates all vary linearly along the edge, so one t serves them all.
            cut->x = p.x + t * (q.x - p.x);
            cut->y = p.y + t * (q.y - p.y);
            cut->z = p.z + t * (q.z - p.z);
            cut->w = p.w + t * (q.w - p.w);
            float* to = ColourWords(*cut);
            const float* a = ColourWords(p);
            const float* b = ColourWords(q);
            for (int k = 0; k < kColourWords; ++k)
                to[k] = a[k] + t * (b[k] - a[k]);
            out[n++] = cut;
        }
    }
    // Without a crossing all vertices lie on the same side: n is either 0 or the whole count, and
    // the caller's array can be used as it is.
    if (n == 0 || !crossed)
        return n;
    // The output list points at old vertices and single cuts scattered over the pool, while the
    // next plane and the rasterizer index one continuous array, so they are copied together.
    PexaScreenVertex* array = pool->Allocate(n);
    for (int32_t i = 0; i < n; ++i)
        CopyClipWords(array[i], *out[i]);
    vertices = array;
    return n;
}

// Passes the polygon through the six planes in turn, each working on the previous one's result.
// The primitive is updated only once something has survived all six; on false or an exception it
// still holds the unclipped vertices.
bool PexaPipeline::ClipPrimitive(PexaRasterPrimitive* primitive)
{
    PexaScreenVertex* vertices = primitive->vertices;
    int32_t count = primitive->count;
    for (int32_t plane = 0; plane < 6; ++plane) {
        count = ClipPlane(plane, vertices, count);
        if (count == 0)
            return false;
    }
    primitive->vertices = vertices;
    primitive->count = count;
    return true;
}

// Finishes the primitive begun by BeginPrimitive: model matrix, lighting, projection, clipping,
// division by w, culling. It ends with one primitive queued, or with primitive and vertices given
// back when nothing is visible or a pick is running.
void PexaPipeline::EndPrimitive()
{
    PexaVertexPool* pool = PexaGetVertexPool();
    PexaScreenVertex* v = mBuildVertices;
    const int32_t n = mBuildCount;
    const bool decal = mTexture != nullptr && mTextureMode == kPexaTextureReplace;
    // Decided from the count before clipping, so a line that clipping turned into 3 vertices is
    // not mistaken for a triangle and culled.
    const bool cull = mCulling && n >= 3;
    const bool gouraud = mShadeMode == kPexaShadeGouraud;
    bool lit = mLighting && !mPickMode;
    if (n < 3 || decal)
        lit = false;

    // A texture without texels draws nothing.
    if (mTexture && (mTexture->width <= 0.0f || mTexture->height <= 0.0f)) {
        pool->Rewind();
        return;
    }

    int32_t first = 0;
    // Lighting each vertex is the costly step, so a lit, smoothly shaded polygon is tested for its
    // facing first, on copies of its first three corners. Only if it faces the viewer are they
    // lit, with the positions from before the projection, and given their projected ones.
    if (cull && lit && gouraud) {
        Point4 eye[3], clip[3];
        for (int i = 0; i < 3; ++i) {
            Point4 p{v[i].x, v[i].y, v[i].z, v[i].w};
            mModel.Transform(p.x, p.y, p.z, p.w);
            eye[i] = p;
            mProjection.Transform(p.x, p.y, p.z, p.w);
            clip[i] = p;
        }
        const Point4 d0 = Divided(clip[0]), d1 = Divided(clip[1]), d2 = Divided(clip[2]);
        if (IsBackFacing(d0.x, d0.y, d1.x, d1.y, d2.x, d2.y)) {
            pool->Rewind();
            return;
        }
        for (int i = 0; i < 3; ++i) {
            const float normal[4] = {v[i].nx, v[i].ny, v[i].nz, v[i].nw};
            LightVertex(v[i], eye[i].x, eye[i].y, eye[i].z, normal);
            v[i].x = clip[i].x;
            v[i].y = clip[i].y;
            v[i].z = clip[i].z;
            v[i].w = clip[i].w;
            v[i].flags = 0;
        }
        // The first three vertices are already transformed; starting the loop at 0 would send them
        // through the matrices twice.
        first = 3;
    }

    // Flat shading lights the polygon once, at the end. By then vertex 0 has been projected and
    // perhaps clipped away, so its position after the model matrix and its normal are set aside
    // here.
    float flatEye[3] = {0.0f, 0.0f, 0.0f};
    float flatNormal[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = first; i < n; ++i) {
        PexaScreenVertex& s = v[i];
        mModel.Transform(s.x, s.y, s.z, s.w);
        s.flags = 0;
        if (decal) {
            s.alpha = s.red = s.green = s.blue = 1.0f;
            s.specRed = s.specGreen = s.specBlue = 0.0f;
        } else if (lit && gouraud) {
            const float normal[4] = {s.nx, s.ny, s.nz, s.nw};
            LightVertex(s, s.x, s.y, s.z, normal);
        } else if (lit) {
            if (i == 0) {
                flatEye[0] = s.x;
                flatEye[1] = s.y;
                flatEye[2] = s.z;
                flatNormal[0] = s.nx;
                flatNormal[1] = s.ny;
                flatNormal[2] = s.nz;
                flatNormal[3] = s.nw;
            }
        } else {
            s.specRed = s.specGreen = s.specBlue = 0.0f;
        }
        mProjection.Transform(s.x, s.y, s.z, s.w);
    }

    PexaPrimitivePool* primitives = PexaGetPrimitivePool();
    PexaRasterPrimitive* primitive = primitives->Allocate();
    primitive->vertices = v;
    primitive->count = n;
    primitive->texture = mTexture;
    // Must precede FillZState, which only adds bits to what is there.
    primitive->flags = 0;
    FillZState(primitive);
    if (gouraud && !decal)
        primitive->flags |= kPexaRasterGouraud;
    if (mBuildClass == kClassWireframe)
        primitive->flags |= kPexaRasterWireframe;

    // Undoes both allocations: the primitive just taken and every vertex since BeginPrimitive's
    // mark. It relies on no other primitive having been allocated in between.
    auto drop = [&] {
        primitives->ReleaseLast();
        pool->Rewind();
    };

    bool anyOutside = false, allOutside = true;
    for (int32_t i = 0; i < n; ++i) {
        PexaScreenVertex& s = v[i];
        if (s.x < -s.w || s.x > s.w || s.y < -s.w || s.y > s.w || s.z < -s.w || s.z > s.w) {
            s.flags |= kPexaVertexOutside;
            anyOutside = true;
        } else {
            allOutside = false;
        }
    }

    // Points are not clipped. Those outside stay in the array with kPexaVertexOutside set, for the
    // rasterizer to tell apart, and the primitive is dropped only when all of them are outside.
    if (mBuildClass == kClassPoints) {
        if (allOutside) {
            drop();
            return;
        }
        primitive->flags |= kPexaRasterPoints;
    } else if (anyOutside) {
        bool kept;
        try {
            kept = ClipPrimitive(primitive);
        } catch (...) {
            // A polygon too large to clip leaves nothing queued.
            drop();
            throw;
        }
        if (!kept) {
            drop();
            return;
        }
    }

    PexaScreenVertex* out = primitive->vertices;
    const int32_t count = primitive->count;
    // Divides by w and keeps its reciprocal: x = 2 with w = 4 becomes 0.5 with oneOverW 0.25. This
    // has to follow the clipping, whose tests compare with w.
    for (int32_t i = 0; i < count; ++i) {
        PexaScreenVertex& s = out[i];
        if (s.w == 1.0f) {
            s.oneOverW = 1.0f;
        } else {
            const float f = 1.0f / s.w;
            s.x *= f;
            s.y *= f;
            s.z *= f;
            s.oneOverW = f;
        }
    }

    // Culls what the early test above did not cover. After clipping, the first three corners left
    // decide.
    if (cull && !(lit && gouraud) && count >= 3 &&
        IsBackFacing(out[0].x, out[0].y, out[1].x, out[1].y, out[2].x, out[2].y)) {
        drop();
        return;
    }

    // Only the first remaining vertex receives the flat colour, whichever corner it is after
    // clipping.
    if (lit && !gouraud)
        LightVertex(out[0], flatEye[0], flatEye[1], flatEye[2], flatNormal);

    // Depths are recorded after clipping and division, so the range covers just the visible part.
    if (mPickMode) {
        RecordPick(out, count);
        drop();
    }
}

// ---- drawing -----------------------------------------------------------------------------

void PexaPipeline::DrawVertices(const std::vector<PexaPipelineVertex>* vertices, int32_t kind)
{
    if (!vertices)
        return;
    const std::vector<PexaPipelineVertex>& v = *vertices;
    const int32_t n = static_cast<int32_t>(std::min<size_t>(v.size(), INT32_MAX));
    auto one = [&](int32_t primitiveClass, std::initializer_list<int32_t> indices) {
        BeginPrimitive(primitiveClass, static_cast<int32_t>(indices.size()));
        for (int32_t i : indices)
            AddVertex(v[static_cast<size_t>(i)]);
        EndPrimitive();
    };
    auto all = [&](int32_t primitiveClass) {
        if (n == 0)
            return;
        // Kinds drawn as a single primitive need all their vertices in one allocation, so a longer
        // list is refused before anything is reserved.
        if (n > PexaVertexPool::kBlockSize)
            PEXA_THROW(kPexaErrPointBufferFull);
        BeginPrimitive(primitiveClass, n);
        for (int32_t i = 0; i < n; ++i)
            AddVertex(v[static_cast<size_t>(i)]);
        EndPrimitive();
    };
    switch (kind) {
    case kPexaPrimitivePoints:
        all(kClassPoints);
        break;
    case kPexaPrimitiveLines:
        for (int32_t i = 0; i + 1 < n; i += 2)
            one(kClassWireframe, {i, i + 1});
        break;
    case kPexaPrimitiveLineStrip:
        for (int32_t i = 0; i + 1 < n; ++i)
            one(kClassWireframe, {i, i + 1});
        break;
    case kPexaPrimitiveLineLoop:
        all(kClassWireframe);
        break;
    case kPexaPrimitiveTriangles:
        for (int32_t i = 0; i + 2 < n; i += 3)
            one(kClassSolid, {i, i + 1, i + 2});
        break;
    case kPexaPrimitiveTriangleStrip:
        // Every second triangle of a strip winds the other way, so its last two corners are
        // swapped to keep the same facing for culling. Vertices 0 to 3 give {0, 1, 2} and {1, 3,
        // 2}.
        for (int32_t i = 0; i + 2 < n; ++i) {
            if ((i & 1) == 0)
                one(kClassSolid, {i, i + 1, i + 2});
            else
                one(kClassSolid, {i, i + 2, i + 1});
        }
        break;
    case kPexaPrimitiveTriangleFan:
    case kPexaPrimitivePolygon:
        all(kClassSolid);
        break;
    default:
        break;
    }
}

// Tries to queue the canvas as an upright rectangle given by two corners. It returns false, with
// nothing queued, when the fill mode, a tint, a rotation, perspective or mirroring rules that out,
// and DrawCanvas then uses quads. Alpha may differ from 1, as the blit carries it.
bool PexaPipeline::DrawCanvasBlit(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                                  const PexaFloatColor& colour)
{
    if (mFillMode != kPexaFillSolid)
        return false;
    if (colour.red != 1.0f || colour.green != 1.0f || colour.blue != 1.0f)
        return false;
    Point4 b[4] = {{x, y, z, 1.0f}, {x + width, y, z, 1.0f}, {x, y + height, z, 1.0f},
                   {x + width, y + height, z, 1.0f}};
    for (Point4& p : b) {
        mModel.Transform(p.x, p.y, p.z, p.w);
        mProjection.Transform(p.x, p.y, p.z, p.w);
    }
    // Exact equality is intended: the rectangle qualifies only if both matrices leave its sides
    // parallel to the axes and those corners at one depth. The negated form also turns away
    // coordinates that are not numbers, since comparisons with them are false.
    if (!(b[0].y == b[1].y && b[0].z == b[1].z && b[0].x == b[2].x && b[0].z == b[2].z && b[1].x == b[3].x &&
          b[2].y == b[3].y))
        return false;
    // A rectangle wholly beside, above or below the view is left to the quads, whose clipping
    // discards it. One that is partly visible goes on with its corners unclipped.
    if (!(b[0].x <= b[0].w && b[3].x >= -b[3].w && b[0].y <= b[0].w && b[3].y >= -b[3].w))
        return false;
    const Point4 d0 = Divided(b[0]), d3 = Divided(b[3]);
    if (!(d0.x <= d3.x && d0.y <= d3.y))
        return false;

    PexaVertexPool* pool = PexaGetVertexPool();
    pool->SetMark();
    // Only the positions, the flags and the first corner's alpha are written. The other words keep
    // whatever the pool held, so code drawing a blit must not read them.
    PexaScreenVertex* v = pool->Allocate(2);
    v[0].x = d0.x;
    v[0].y = d0.y;
    v[0].z = d0.z;
    v[0].w = d0.w;
    v[0].alpha = colour.alpha;
    v[0].flags = 0;
    v[1].x = d3.x;
    v[1].y = d3.y;
    v[1].z = d3.z;
    v[1].w = d3.w;
    v[1].flags = 0;
    if (mPickMode) {
        RecordPick(v, 2);
        pool->Rewind();
        return true;
    }
    PexaRasterPrimitive* primitive = PexaGetPrimitivePool()->Allocate();
    primitive->vertices = v;
    primitive->count = 2;
    // The texture is the canvas itself here, whereas EndPrimitive stores a tile;
    // kPexaRasterCanvasBlit is what tells the two apart.
    primitive->texture = canvas;
    primitive->flags = kPexaRasterCanvasBlit;
    FillZState(primitive);
    return true;
}

// Draws the canvas as textured quads through the normal path, one for an untiled texture,
// otherwise one for each tile. The current lighting, culling, shade and texture modes apply to
// them.
void PexaPipeline::DrawCanvasQuads(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                                   const PexaFloatColor& colour)
{
    if (mFillMode != kPexaFillPoints && mFillMode != kPexaFillWireframe && mFillMode != kPexaFillSolid)
        return;
    PexaPipelineTexture* texture = PexaPipelineTexture::Obtain(mRasterizer->GetRenderTarget(), canvas,
                                                               kPexaTextureTiledMask, kPexaTextureTiledFlags);
    const float normal[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    const float rgba[4] = {colour.red, colour.green, colour.blue, colour.alpha};
    // The fill mode serves directly as the primitive class, here and in DrawShape, so the
    // kPexaFill and kClass values must stay equal.
    const int32_t primitiveClass = mFillMode;
    struct Corner {
        float x, y, u, v;
    };
    auto quad = [&](PexaPipelineTile* tile, const Corner (&c)[4]) {
        mTexture = tile;
        BeginPrimitive(primitiveClass, 4);
        for (const Corner& k : c)
            AddVertex(k.x, k.y, z, normal, rgba, k.u, k.v);
        EndPrimitive();
    };
    try {
        if (texture->GetMode() != kPexaTextureTiled) {
            // The canvas's top row has v = 0 and lies at y + height, as y points up. The far edge
            // stops at 0.9999 to stay inside the last texel: on a side of 64 texels that is 63.99,
            // where 1 would already be 64.
            quad(texture->GetTile(0), {{x, y, 0.0f, 0.9999f},
                                       {x + width, y, 0.9999f, 0.9999f},
                                       {x + width, y + height, 0.9999f, 0.0f},
                                       {x, y + height, 0.0f, 0.0f}});
        } else {
            // The size of one full tile as drawn. A canvas 300 wide drawn 600 wide with tiles of
            // 256 gives 600 / 300 * 256 = 512, so the first column spans 0 to 512 and the second
            // is cut by the min to 512 to 600, showing only its used fraction of the tile.
            const float sx = width / static_cast<float>(canvas->GetWidth()) * texture->GetTileWidth();
            const float sy = height / static_cast<float>(canvas->GetHeight()) * texture->GetTileHeight();
            const int32_t columns = texture->GetColumns(), rows = texture->GetRows();
            float b = 0.0f;
            for (int32_t r = 0; r < rows; ++r) {
                const float top = y + height - b;
                const float bottom = y + height - std::min(b + sy, height);
                const float vExtent = r == rows - 1 ? texture->GetLastRowFraction() : 0.9999f;
                float a = 0.0f;
                for (int32_t c = 0; c < columns; ++c) {
                    const float left = x + a;
                    const float right = x + std::min(a + sx, width);
                    const float uExtent = c == columns - 1 ? texture->GetLastColumnFraction() : 0.9999f;
                    quad(texture->GetTile(r * columns + c), {{left, top, 0.0f, 0.0f},
                                                             {left, bottom, 0.0f, vExtent},
                                                             {right, bottom, uExtent, vExtent},
                                                             {right, top, uExtent, 0.0f}});
                    a += sx;
                }
                b += sy;
            }
        }
    } catch (...) {
        // The tile belongs to this canvas's texture and must not stay current for later
        // primitives, not even after an exception. A texture the caller had set before is
        // therefore gone too and has to be set again.
        mTexture = nullptr;
        throw;
    }
    mTexture = nullptr;
}

void PexaPipeline::DrawCanvas(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                              const PexaFloatColor* colour)
{
    if (!canvas || !colour)
        return;
    if (DrawCanvasBlit(canvas, x, y, z, width, height, *colour))
        return;
    // A canvas without pixels has no texels to draw.
    if (canvas->GetWidth() <= 0 || canvas->GetHeight() <= 0)
        return;
    DrawCanvasQuads(canvas, x, y, z, width, height, *colour);
}

// Draws the shape's polygons in passes. With *passFlag 0 it draws the opaque materials and sets
// the flag to 1 if it left out transparent ones; called again with 1 it draws only those and sets
// it back to 0. Without a flag, transparent polygons are left out and the caller is not told.
// Material state and culling set here remain in force afterwards.
void PexaPipeline::DrawShape(Pexa3DShape* shape, uint8_t* passFlag, const std::vector<PexaVector4>* const* replacements)
{
    if (!shape)
        return;
    // Holds a read lock on the shape until the function is left, by an exception too. The
    // destructor is marked noexcept(false) because destructors are noexcept by default, and an
    // exception from Unlock would otherwise end the program.
    struct ShapeReadLock {
        explicit ShapeReadLock(Pexa3DShape* s) : shape(s) { shape->PexaEngineImplementationMaster::Lock(kPexaLockRead); }
        ~ShapeReadLock() noexcept(false) { shape->PexaEngineImplementationMaster::Unlock(); }
        Pexa3DShape* shape;
    } lock(shape);

    // replacements, if given, has three entries, for positions, normals and colours in that order;
    // a null entry falls back on the shape's own list.
    auto list = [&](int i, const std::vector<PexaVector4>& own) -> const std::vector<PexaVector4>& {
        return (replacements && replacements[i]) ? *replacements[i] : own;
    };
    const std::vector<PexaVector4>& positions = list(0, shape->positions);
    const std::vector<PexaVector4>& normals = list(1, shape->normals);
    const std::vector<PexaVector4>& colours = list(2, shape->colours);
    const bool transparentPass = passFlag && *passFlag != 0;
    bool skippedTransparent = false;
    const Pexa3DMaterial* previous = nullptr;
    bool drawMaterial = false;

    for (size_t index = 0; index < shape->polygons.size(); ++index) {
        const Pexa3DPolygon& polygon = shape->polygons[index];
        // The polygon's index is its pick id, so a recorded pick leads back to the polygon.
        if (mPickMode)
            SetPickId(static_cast<int32_t>(index));
        Pexa3DMaterial* material = polygon.GetMaterial();
        if (!material || (polygon.flags & kPexaPolygonHidden) != 0)
            continue;
        // State is set only when the material changes, and drawMaterial keeps the decision for the
        // polygons that follow with the same one. Shapes with their polygons grouped by material
        // cause the fewest changes.
        if (material != previous) {
            previous = material;
            const bool transparent = (material->flags & kPexa3DMaterialTransparent) != 0;
            if (!transparentPass && transparent) {
                skippedTransparent = true;
                drawMaterial = false;
            } else if (transparentPass && !transparent) {
                drawMaterial = false;
            } else {
                drawMaterial = true;
                SetTexture(material->GetTexture());
                SetTextureModulate(material->textureMode);
                if (material->srcBlend == 1 && material->dstBlend == 0) {
                    EnableBlending(0);
                } else {
                    EnableBlending(1);
                    SetBlendFactors(material->srcBlend, material->dstBlend);
                }
                if (material->colourMode == kPexaColourLit) {
                    EnableLighting();
                    SetMaterial(&material->emissive, &material->diffuse, &material->specular, &material->ambient,
                                material->power);
                } else {
                    DisableLighting();
                }
                if (!mFillModeLocked)
                    SetFillMode(material->fillMode);
                SetShadeMode(material->shadeMode);
            }
        }
        if (!drawMaterial)
            continue;
        if ((polygon.flags & kPexaPolygonTwoSided) != 0)
            DisableCulling();
        else
            EnableCulling();
        if (mFillMode != kPexaFillPoints && mFillMode != kPexaFillWireframe && mFillMode != kPexaFillSolid)
            continue;
        const int32_t colourMode = material->colourMode;
        if (colourMode != kPexaColourDiffuse && colourMode != kPexaColourList && colourMode != kPexaColourLit)
            continue;
        // Read after the material has set the shade mode. Flat polygons use their own normal, so
        // their corners' normal indices are neither checked nor followed.
        const bool faceNormal = mShadeMode == kPexaShadeFlat;

        // Every index the corners use must lie inside its list.
        bool valid = true;
        for (const Pexa3DPolygonVertex& corner : polygon.corners) {
            if (corner.position >= positions.size() ||
                (colourMode == kPexaColourList && corner.colour >= colours.size()) ||
                (colourMode == kPexaColourLit && !faceNormal && corner.normal >= normals.size())) {
                valid = false;
                break;
            }
        }
        if (!valid || polygon.corners.empty())
            continue;

        const int32_t n = static_cast<int32_t>(std::min<size_t>(polygon.corners.size(), INT32_MAX));
        BeginPrimitive(mFillMode, n);
        const PexaFloatColor& d = material->diffuse;
        const float diffuse[4] = {d.red, d.green, d.blue, d.alpha};
        const PexaVector4& f = polygon.faceNormal;
        const float face[4] = {f.x, f.y, f.z, f.w};
        for (const Pexa3DPolygonVertex& corner : polygon.corners) {
            const PexaVector4& p = positions[corner.position];
            if (colourMode == kPexaColourDiffuse) {
                AddVertex(p.x, p.y, p.z, nullptr, diffuse, corner.u, corner.v);
            } else if (colourMode == kPexaColourList) {
                const PexaVector4& c = colours[corner.colour];
                const float rgba[4] = {c.x, c.y, c.z, c.w};
                AddVertex(p.x, p.y, p.z, nullptr, rgba, corner.u, corner.v);
            } else if (faceNormal) {
                // Lit corners pass no colour: LightVertex works it out from the material and the
                // lights.
                AddVertex(p.x, p.y, p.z, face, nullptr, corner.u, corner.v);
            } else {
                const PexaVector4& m = normals[corner.normal];
                const float normal[4] = {m.x, m.y, m.z, m.w};
                AddVertex(p.x, p.y, p.z, normal, nullptr, corner.u, corner.v);
            }
        }
        EndPrimitive();
    }
    // Not reached when drawing throws, so the flag then keeps the value the caller passed in.
    if (passFlag)
        *passFlag = skippedTransparent ? 1 : 0;
}
