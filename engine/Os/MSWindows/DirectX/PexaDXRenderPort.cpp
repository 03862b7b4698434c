/*
 * Draws the engine's 3D content through Direct3D 7 and answers pick queries with the same drawing
 * calls. BeginFrame fetches the device and sets known render states, the state setters then skip
 * changes their cached copies show to be redundant, and EndFrame closes the scene. Drawing fills a
 * vertex array shared by all ports and hands it to Emit, which either draws it or, between
 * BeginPick and EndPick, clips it on the CPU and records its depth range. Batched shapes bypass
 * that array and draw from vertex buffers. Light changes wait in mLights until CommitLights sends
 * them.
 */
#include "engine/Os/MSWindows/DirectX/PexaDXRenderPort.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/3d/PexaPolygonBatch.h"
#include "engine/Graphics/3d/PexaTextureLayer.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "engine/Os/MSWindows/Core/PexaWinEventSource.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXCanvas.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderTarget.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderer.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "engine/Os/MSWindows/Graphics/Core/PexaWinOffscreenBuffer.h"
#include "platform/win32/Gdi32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Shared by every Direct3D port: the vertex array handed to Direct3D, the points of a pick
// pass and a scratch array for clipping.
int32_t gPortCount = 0;
// Keeps its largest size between draws, so entries past the current vertex count are left over
// from earlier ones. The count must always be passed along; size() says nothing about the current
// primitive.
std::vector<PexaDXVertex> gVertices;
std::vector<std::array<float, 4>> gPoints;
std::vector<std::array<float, 4>> gScratch;

// Indexed by the engine's function number, whose order differs from Direct3D's: 1 is "always"
// here. SetZFunc rejects numbers outside 0 to 7.
constexpr DWORD kZFunc[8] = {D3DCMP_NEVER, D3DCMP_ALWAYS, D3DCMP_LESS, D3DCMP_LESSEQUAL,
                             D3DCMP_EQUAL, D3DCMP_GREATEREQUAL, D3DCMP_GREATER, D3DCMP_NOTEQUAL};
// Indexed by the engine's blend factor, 0 to 10. Source 1 with destination 0 means ONE and ZERO,
// which replaces the target and therefore counts as no blending in ApplyMaterial.
constexpr DWORD kBlend[11] = {D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR,
                              D3DBLEND_INVDESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                              D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT};
// Indexed by the engine's primitive kind. Direct3D 7 has neither a line loop nor a general polygon
// type, so some kinds share a strip or a fan.
constexpr D3DPRIMITIVETYPE kPrimitive[8] = {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_LINESTRIP,
                                            D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN, D3DPT_TRIANGLEFAN};

// Builds Direct3D's 0xAARRGGBB order from the upper byte of each channel: a channel of 0x8000
// contributes 0x80.
uint32_t Pack(const PexaFloatColor& c)
{
    const PexaRGBColor rgb = c.ToRGB();
    return static_cast<uint32_t>(rgb.alpha >> 8) << 24 | static_cast<uint32_t>(rgb.red >> 8) << 16 |
           static_cast<uint32_t>(rgb.green >> 8) << 8 | static_cast<uint32_t>(rgb.blue >> 8);
}

uint32_t Pack(float red, float green, float blue, float alpha)
{
    return Pack(PexaFloatColor{red, green, blue, alpha});
}

D3DCOLORVALUE ColourValue(const PexaFloatColor& c)
{
    return D3DCOLORVALUE{c.red, c.green, c.blue, c.alpha};
}

// Grows the array by at least 64 entries at a time: index 0 of an empty array makes 64, and index
// 200 of those 64 makes 201. Growing can move the array, so a reference is good only until the
// next call.
PexaDXVertex& VertexAt(size_t i)
{
    if (gVertices.size() <= i)
        gVertices.resize(std::max(i + 1, gVertices.size() + 64));
    return gVertices[i];
}

// A plain byte copy, so PexaMatrix has to hold its values in the order of D3DMATRIX.
D3DMATRIX ToD3D(const PexaMatrix& m)
{
    D3DMATRIX out;
    std::memcpy(&out, m.m, sizeof out);
    return out;
}

// Treats the point as a row vector, as Direct3D does, so translation sits in the fourth row. An
// identity matrix with _41 = 5 moves (1, 2, 3, 1) to x = 6.
std::array<float, 4> Times(const std::array<float, 4>& p, const D3DMATRIX& m)
{
    const float* a = &m._11;
    std::array<float, 4> r{};
    for (int j = 0; j < 4; ++j)
        r[j] = p[0] * a[j] + p[1] * a[4 + j] + p[2] * a[8 + j] + p[3] * a[12 + j];
    return r;
}

// Signed distance of a homogeneous point from one of the six clip planes (inside >= 0).
float Distance(const std::array<float, 4>& p, int plane)
{
    // plane / 2 picks the coordinate and the low bit picks the side. For x = 3 and w = 2, plane 0
    // gives 5 (inside) and plane 1 gives -1 (outside).
    const float c = p[plane / 2];
    return (plane & 1) ? p[3] - c : p[3] + c;
}

// Clips a chain of points (closed: a polygon) against the six planes, keeping the points
// inside and adding a point wherever an edge crosses a plane.
void Clip(std::vector<std::array<float, 4>>& points, bool closed)
{
    // Each plane works on what the previous one left over, and the loop ends early once nothing
    // remains.
    for (int plane = 0; plane < 6 && !points.empty(); ++plane) {
        gScratch.clear();
        const size_t n = points.size();
        auto crossing = [&](const std::array<float, 4>& a, const std::array<float, 4>& b) {
            const float da = Distance(a, plane), db = Distance(b, plane);
            // Called only for points on opposite sides, so the divisor is never 0. Distances of 1
            // and -3 give t = 0.25, a quarter of the way from a to b. All four coordinates are
            // interpolated, w included, so the division by w can wait until after clipping.
            const float t = da / (da - db);
            std::array<float, 4> p{};
            for (int k = 0; k < 4; ++k)
                p[k] = t * (b[k] - a[k]) + a[k];
            gScratch.push_back(p);
        };
        if (closed) {
            for (size_t i = 0; i < n; ++i) {
                // For the first point the predecessor is the last one, which brings in the closing
                // edge.
                const auto& prev = points[(i + n - 1) % n];
                const auto& cur = points[i];
                const bool pin = Distance(prev, plane) >= 0.0f, cin = Distance(cur, plane) >= 0.0f;
                if (cin) {
                    // On the way in, the crossing must come before the point itself to keep the
                    // outline in order.
                    if (!pin)
                        crossing(prev, cur);
                    gScratch.push_back(cur);
                } else if (pin) {
                    crossing(prev, cur);
                }
            }
        } else {
            for (size_t i = 0; i < n; ++i) {
                const bool cin = Distance(points[i], plane) >= 0.0f;
                // The first point of an open chain has no edge leading to it, so it is only
                // tested, never clipped against a predecessor.
                if (i > 0) {
                    const bool pin = Distance(points[i - 1], plane) >= 0.0f;
                    if (pin != cin)
                        crossing(points[i - 1], points[i]);
                }
                if (cin)
                    gScratch.push_back(points[i]);
            }
        }
        // The result becomes the input for the next plane, and the old points become scratch
        // space, so nothing is copied. The vector passed in must not be gScratch itself.
        points.swap(gScratch);
    }
}

bool Inside(const std::array<float, 4>& p)
{
    // A point that Clip places on a plane can land slightly outside through rounding. The slack
    // grows with w, because the distances do too.
    constexpr float kSlack = 1e-5f;
    for (int plane = 0; plane < 6; ++plane)
        if (Distance(p, plane) < -kSlack * std::fabs(p[3]))
            return false;
    return true;
}

// Unlocks on every way out of the scope, which CopyToCanvas relies on for its many early returns.
struct CanvasLock {
    CanvasLock(PexaCanvas* c, uint16_t mode) : canvas(c) { canvas->Lock(mode); }
    ~CanvasLock() { canvas->Unlock(); }
    PexaCanvas* canvas;
};

// Holds the read lock for the whole of DrawShape, including when drawing throws. The qualified
// calls run that base's own Lock and Unlock, whatever a derived class overrides.
struct ShapeLock {
    explicit ShapeLock(Pexa3DShape* s) : shape(s) { shape->PexaEngineImplementationMaster::Lock(kPexaLockRead); }
    ~ShapeLock() { shape->PexaEngineImplementationMaster::Unlock(); }
    Pexa3DShape* shape;
};

}  // namespace

PexaDXRenderPort::PexaDXRenderPort(PexaRenderTarget* target) : PexaRenderPort(target)
{
    if (gPortCount++ == 0)
        gScratch.reserve(32);
}

PexaDXRenderPort::~PexaDXRenderPort()
{
    // The arrays belong to all ports together, so only the last one to go frees them. They have no
    // lock, which means ports must not draw on several threads at once.
    if (--gPortCount <= 0) {
        gVertices.clear();
        gVertices.shrink_to_fit();
        gScratch.clear();
        gScratch.shrink_to_fit();
        gPoints.clear();
        gPoints.shrink_to_fit();
    }
}

int32_t PexaDXRenderPort::CountPorts()
{
    return gPortCount;
}

PexaDXRenderTarget* PexaDXRenderPort::GetDXTarget() const
{
    return dynamic_cast<PexaDXRenderTarget*>(GetTarget());
}

// Without a device the call does nothing, so the simple setters need no check of their own.
void PexaDXRenderPort::SetState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (mDevice)
        mDevice->SetRenderState(state, value);
}

void PexaDXRenderPort::SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value)
{
    if (mDevice)
        mDevice->SetTextureStageState(stage, state, value);
}

// ---- frames ----

void PexaDXRenderPort::RenderFrame()
{
    // When BeginFrame answers false no scene was begun, so EndFrame must not follow.
    if (!BeginFrame())
        return;
    try {
        BroadcastMessage(PexaMsgRenderPortDraw, static_cast<PexaRenderPipeline*>(this));
    } catch (...) {
        // A begun scene has to be ended even when a listener throws, or the next BeginScene on
        // this device would fail.
        EndFrame();
        throw;
    }
    EndFrame();
}

bool PexaDXRenderPort::BeginFrame()
{
    PexaDXRenderTarget* target = GetDXTarget();
    // Fetched anew for every frame, because the target decides which device is current. The calls
    // below use whatever was fetched last.
    mDevice = target ? target->GetDevice() : nullptr;
    if (!mDevice || !target->WindowOnScreen())
        return false;
    // The viewport stays inside the target's surface (a larger one is cut at its edges).
    const PexaRect& r = GetViewportRect();
    // Direct3D rejects a viewport that reaches beyond the surface. On a target 800 wide, a
    // viewport from 600 to 900 is cut to 600..800, a width of 200; one that lies wholly outside
    // skips the frame.
    const int32_t left = std::max(r.left, 0), top = std::max(r.top, 0);
    const int32_t right = std::min<int32_t>(r.right, target->GetWidth());
    const int32_t bottom = std::min<int32_t>(r.bottom, target->GetHeight());
    if (right <= left || bottom <= top)
        return false;
    D3DVIEWPORT7 viewport{static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(right - left),
                          static_cast<DWORD>(bottom - top), 0.0f, 1.0f};
    HRESULT hr = mDevice->SetViewport(&viewport);
    if (FAILED(hr))
        throw PexaError(kPexaErrOSError, static_cast<int32_t>(hr), "Os\\MSWindows\\DirectX\\PexaDXRenderer", 199, "");

    // The lights are made at the first frame that has a device, since their number comes from its
    // capabilities. Before that LightAt finds nothing and the light setters have no effect.
    if (mLights.empty()) {
        D3DDEVICEDESC7 caps{};
        mDevice->GetCaps(&caps);
        mMaxLights = static_cast<int32_t>(caps.dwMaxActiveLights);
        // A count too large for a signed 32-bit number turns negative in the conversion; 8 lights
        // are used then.
        if (mMaxLights < 0)
            mMaxLights = 8;
        mLights.resize(static_cast<size_t>(mMaxLights));
        for (Light& l : mLights) {
            l.light = D3DLIGHT7{};
            l.light.dltType = D3DLIGHT_DIRECTIONAL;
            l.light.dcvDiffuse = {1, 1, 1, 1};
            l.light.dcvSpecular = {1, 1, 1, 1};
            l.light.dcvAmbient = {0, 0, 0, 1};
            l.light.dvDirection = {0, 0, 1};
            // The largest range Direct3D accepts, so that its square still fits in a float.
            l.light.dvRange = std::sqrt(std::numeric_limits<float>::max());
            l.light.dvFalloff = 1.0f;
            l.light.dvAttenuation0 = 1.0f;
            l.light.dvTheta = 0.0f;
            // The outer cone angle in radians, a quarter turn (90 degrees).
            l.light.dvPhi = 1.5707964f;
            l.changed = true;
        }
        CommitLights();
    }
    // The setters skip a value equal to the cached one, so the cached values and the device must
    // agree here: 1 stands for wrapping and for modulating, just as the stage states below say.
    // Anyone changing one of these states must change its cached partner too.
    mTextureWrap = 1;
    mTextureMode = 1;
    SetState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
    SetState(D3DRENDERSTATE_LOCALVIEWER, 1);
    SetState(D3DRENDERSTATE_LIGHTING, 0);
    SetStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    SetStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    // Stage s reads texture coordinate set s, the layout DrawVertices and DrawShape fill in for
    // the extra layers.
    for (int32_t s = 0; s < target->GetTextureStages(); ++s)
        SetStageState(static_cast<DWORD>(s), D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(s));
    mLighting = false;
    mCulling = true;
    mZBufferPresent = target->GetZBufferSurface() != nullptr;
    // The device's textures are unknown at this point, so forgetting them makes the first material
    // and the first layer list of the frame send theirs.
    mCurrentTexture = nullptr;
    mCurrentLayers = nullptr;
    mDevice->SetTexture(0, nullptr);
    return SUCCEEDED(mDevice->BeginScene());
}

void PexaDXRenderPort::EndFrame()
{
    if (mDevice)
        mDevice->EndScene();
}

// Copies the viewport from the surface to a GDI buffer of the same size through device contexts,
// then converts the pixels into the canvas. Any failure on the way returns quietly and leaves the
// canvas at the viewport's size without a picture, or untouched if it happens before SetSize.
void PexaDXRenderPort::CopyToCanvas(PexaCanvas* canvas)
{
    PexaDXRenderTarget* target = GetDXTarget();
    if (!target || !canvas)
        return;
    target->PrepareWindow(dynamic_cast<PexaWinWindow*>(target->GetWindow()));
    if (!target->GetDevice())
        return;
    PexaDXRenderer* renderer = target->GetDXRenderer();
    PexaDXVideoEngine* engine = renderer ? renderer->GetDXVideoEngine() : nullptr;
    if (!engine)
        return;
    const PexaRect& r = GetViewportRect();
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return;
    std::unique_ptr<PexaOffscreenBuffer> buffer(engine->CreateOffscreenBuffer(width, height, kPexaOffscreen32));
    // The canvas starts cleared: a window off the screen or a lost surface leaves it so.
    canvas->SetSize(width, height, nullptr);
    CanvasLock lock(canvas, kPexaLockWrite);
    if (!target->WindowOnScreen())
        return;
    // When flipping, the picture is on the video engine's back surface; otherwise the target has
    // one of its own.
    IDirectDrawSurface7* surface = target->IsFlipping() ? engine->GetBackSurface() : target->GetBackSurface();
    auto* gdi = dynamic_cast<PexaWinOffscreenBuffer*>(buffer.get());
    if (!surface || !gdi)
        return;
    HDC dc = nullptr;
    HRESULT hr = surface->GetDC(&dc);
    for (int i = 0; hr == DDERR_WASSTILLDRAWING && i < PexaDXVideoEngine::kStillDrawingRetries; ++i)
        hr = surface->GetDC(&dc);
    // Restoring brings back a surface's memory but not its contents, so there is nothing to copy
    // this time. The primary is restored before the surface that may depend on it.
    if (hr == DDERR_SURFACELOST) {
        if (IDirectDrawSurface7* primary = target->GetPrimarySurface())
            primary->Restore();
        surface->Restore();
        return;
    }
    if (FAILED(hr))
        return;
    const BOOL copied = BitBlt(gdi->GetDC(), 0, 0, width, height, dc, r.left, r.top, SRCCOPY);
    surface->ReleaseDC(dc);
    if (!copied)
        return;
    buffer->Lock();
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    buffer->GetPixels(bits, pitch);
    uint8_t* out = canvas->GetPixels();
    if (bits && out)
        for (int32_t y = 0; y < height; ++y) {
            // The pitch is signed because a bottom-up bitmap steps backwards through memory; the
            // product must therefore be signed as well.
            const uint8_t* row = bits + static_cast<ptrdiff_t>(pitch) * y;
            uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
            for (int32_t x = 0; x < width; ++x, o += 4) {
                // The bitmap stores blue, green, red, alpha and the canvas takes red, green, blue,
                // alpha: the bytes 10 20 30 255 become 30 20 10 255.
                o[0] = row[x * 4 + 2];
                o[1] = row[x * 4 + 1];
                o[2] = row[x * 4 + 0];
                o[3] = row[x * 4 + 3];
            }
        }
    buffer->Unlock();
}

// ---- state ----

int32_t PexaDXRenderPort::GetKind()
{
    return kPexaPipelineDirect3D;
}

PexaRect* PexaDXRenderPort::GetViewportRect(PexaRect* out)
{
    if (out)
        *out = GetViewportRect();
    return out;
}

void PexaDXRenderPort::ClearWith(DWORD flags, const PexaFloatColor* colour, const PexaRect* rect)
{
    if (!mDevice)
        return;
    const PexaRect& port = GetViewportRect();
    PexaRect r = port;
    if (rect) {
        // The caller's rectangle is relative to the viewport, while Direct3D wants target
        // coordinates. With a viewport from 100 to 300, a rectangle from 150 to 250 moves to
        // 250..350 and is then cut to 250..300.
        r = PexaRect{rect->left + port.left, rect->top + port.top, rect->right + port.left, rect->bottom + port.top};
        r.left = std::max(r.left, port.left);
        r.top = std::max(r.top, port.top);
        r.right = std::min(r.right, port.right);
        r.bottom = std::min(r.bottom, port.bottom);
    }
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    // Direct3D fails the whole Clear, colour included, when a depth clear is asked for without a
    // depth buffer.
    if (!mZBufferPresent)
        flags &= ~D3DCLEAR_ZBUFFER;
    if (flags == 0)
        return;
    D3DRECT d{r.left, r.top, r.right, r.bottom};
    // A missing colour clears to 0, black with zero alpha. Depth is cleared to 1, the far end of
    // the range BeginFrame gives the viewport.
    mDevice->Clear(1, &d, flags, colour ? Pack(*colour) : 0, 1.0f, 0);
}

void PexaDXRenderPort::Clear(const PexaFloatColor* colour)
{
    ClearWith(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, nullptr);
}

void PexaDXRenderPort::ClearColour(const PexaFloatColor* colour, const PexaRect* rect)
{
    ClearWith(D3DCLEAR_TARGET, colour, rect);
}

void PexaDXRenderPort::ClearZBuffer(const PexaRect* rect)
{
    ClearWith(D3DCLEAR_ZBUFFER, nullptr, rect);
}

void PexaDXRenderPort::SetZWrite(int32_t flag)
{
    // Only 1 turns writing on; every other value turns it off.
    if (mZBufferPresent)
        SetState(D3DRENDERSTATE_ZWRITEENABLE, flag == 1 ? 1 : 0);
}

void PexaDXRenderPort::SetZTest(int32_t flag)
{
    if (mZBufferPresent)
        SetState(D3DRENDERSTATE_ZENABLE, flag == 1 ? 1 : 0);
}

void PexaDXRenderPort::SetZFunc(int32_t func)
{
    if (mZBufferPresent && func >= 0 && func <= 7)
        SetState(D3DRENDERSTATE_ZFUNC, kZFunc[func]);
}

// Sets the world transform. Pick reads this matrix and the projection back from the device, so
// both must be set before drawing for a pick just as for the screen.
void PexaDXRenderPort::SetModelMatrix(const PexaMatrix* matrix)
{
    if (!mDevice || !matrix)
        return;
    D3DMATRIX m = ToD3D(*matrix);
    mDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
}

void PexaDXRenderPort::SetProjectionMatrix(const PexaMatrix* matrix)
{
    if (!mDevice || !matrix)
        return;
    D3DMATRIX m = ToD3D(*matrix);
    mDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
}

// The state is sent only when it changes. This works because BeginFrame starts every frame with
// lighting off on both sides.
void PexaDXRenderPort::EnableLighting()
{
    if (!mLighting) {
        SetState(D3DRENDERSTATE_LIGHTING, 1);
        mLighting = true;
    }
}

void PexaDXRenderPort::DisableLighting()
{
    if (mLighting) {
        SetState(D3DRENDERSTATE_LIGHTING, 0);
        mLighting = false;
    }
}

int32_t PexaDXRenderPort::GetMaxLights()
{
    return mMaxLights;
}

void PexaDXRenderPort::ReservedNoOp() {}

// Gives null for an index outside the light list, so a setter called with a bad index, or before
// the first frame, does nothing.
PexaDXRenderPort::Light* PexaDXRenderPort::LightAt(int32_t index)
{
    if (index < 0 || index >= mMaxLights || static_cast<size_t>(index) >= mLights.size())
        return nullptr;
    return &mLights[static_cast<size_t>(index)];
}

const D3DLIGHT7* PexaDXRenderPort::GetLight(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mLights.size())
        return nullptr;
    return &mLights[static_cast<size_t>(index)].light;
}

// Sends the lights marked as changed and clears their marks. Setters only edit mLights, so an edit
// has no effect on the picture until this runs.
void PexaDXRenderPort::CommitLights()
{
    if (!mDevice)
        return;
    bool viewReplaced = false;
    D3DMATRIX view{};
    for (int32_t i = 0; i < mMaxLights && static_cast<size_t>(i) < mLights.size(); ++i) {
        Light& l = mLights[static_cast<size_t>(i)];
        if (!l.changed)
            continue;
        // The first changed directional light swaps the view matrix for the identity, once. Lights
        // sent after it in the same loop, of whatever type, are also set under the identity; the
        // saved matrix goes back at the end.
        if (l.light.dltType == D3DLIGHT_DIRECTIONAL && !viewReplaced) {
            mDevice->GetTransform(D3DTRANSFORMSTATE_VIEW, &view);
            D3DMATRIX identity{};
            identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
            mDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &identity);
            viewReplaced = true;
        }
        mDevice->SetLight(static_cast<DWORD>(i), &l.light);
        l.changed = false;
    }
    if (viewReplaced)
        mDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
}

void PexaDXRenderPort::EnableLight(int32_t index)
{
    if (mDevice && index >= 0)
        mDevice->LightEnable(static_cast<DWORD>(index), TRUE);
}

void PexaDXRenderPort::DisableLight(int32_t index)
{
    if (mDevice && index >= 0)
        mDevice->LightEnable(static_cast<DWORD>(index), FALSE);
    // Specular highlights go off for the whole device, not just this light. The next SetMaterial
    // decides about them again.
    SetState(D3DRENDERSTATE_SPECULARENABLE, 0);
}

void PexaDXRenderPort::SetLightType(int32_t index, int32_t type)
{
    Light* l = LightAt(index);
    if (!l)
        return;
    // An unknown type leaves the light as it was. An unchanged type does not mark it, which saves
    // a SetLight.
    D3DLIGHTTYPE t = D3DLIGHT_DIRECTIONAL;
    if (type == kPexaLightPoint)
        t = D3DLIGHT_POINT;
    else if (type == kPexaLightSpot)
        t = D3DLIGHT_SPOT;
    else if (type != kPexaLightDirectional)
        return;
    if (l->light.dltType != t) {
        l->light.dltType = t;
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightPosition(int32_t index, const PexaVector4* position)
{
    if (Light* l = LightAt(index); l && position) {
        l->light.dvPosition = {position->x, position->y, position->z};
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightDirection(int32_t index, const PexaVector4* direction)
{
    if (Light* l = LightAt(index); l && direction) {
        l->light.dvDirection = {direction->x, direction->y, direction->z};
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightAmbient(int32_t index, const PexaFloatColor* colour)
{
    if (Light* l = LightAt(index); l && colour) {
        l->light.dcvAmbient = ColourValue(*colour);
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightDiffuse(int32_t index, const PexaFloatColor* colour)
{
    if (Light* l = LightAt(index); l && colour) {
        l->light.dcvDiffuse = ColourValue(*colour);
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightSpecular(int32_t index, const PexaFloatColor* colour)
{
    if (Light* l = LightAt(index); l && colour) {
        l->light.dcvSpecular = ColourValue(*colour);
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightAttenuation(int32_t index, float range, float constant, float linear, float quadratic)
{
    if (Light* l = LightAt(index)) {
        l->light.dvAttenuation0 = constant;
        l->light.dvAttenuation1 = linear / range;
        l->light.dvAttenuation2 = quadratic / range;
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightSpotAngle(int32_t index, float angle)
{
    if (Light* l = LightAt(index)) {
        // Converts degrees to radians: 90 becomes about 1.5708.
        l->light.dvPhi = angle * 0.017453294f;
        l->changed = true;
    }
}

void PexaDXRenderPort::SetLightSpotFalloff(int32_t index, float falloff)
{
    if (Light* l = LightAt(index)) {
        l->light.dvFalloff = falloff;
        l->changed = true;
    }
}

void PexaDXRenderPort::SetAmbientLight(const PexaFloatColor* colour)
{
    if (!colour)
        return;
    // Expects components from 0 to 1: 0.5 gives 127 and 1 gives 255. The fraction is cut off, not
    // rounded.
    auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu; };
    SetState(D3DRENDERSTATE_AMBIENT,
             byte(colour->alpha) << 24 | byte(colour->red) << 16 | byte(colour->green) << 8 | byte(colour->blue));
}

void PexaDXRenderPort::SetMaterial(const PexaFloatColor* emissive, const PexaFloatColor* diffuse,
                                   const PexaFloatColor* specular, const PexaFloatColor* ambient, float power)
{
    if (!mDevice)
        return;
    // Starts zeroed, so a colour passed as null counts as black with zero alpha.
    D3DMATERIAL7 m{};
    if (diffuse) m.dcvDiffuse = ColourValue(*diffuse);
    if (ambient) m.dcvAmbient = ColourValue(*ambient);
    if (specular) m.dcvSpecular = ColourValue(*specular);
    if (emissive) m.dcvEmissive = ColourValue(*emissive);
    // A black specular colour cannot add any light, so the specular step is switched off and the
    // power set to 0.
    const bool black = !specular || (specular->red == 0.0f && specular->green == 0.0f && specular->blue == 0.0f);
    m.dvPower = black ? 0.0f : power;
    SetState(D3DRENDERSTATE_SPECULARENABLE, black ? 0 : 1);
    mDevice->SetMaterial(&m);
}

void PexaDXRenderPort::EnableBlending(int32_t flag)
{
    // Switching off also puts the factors back to ONE and ZERO, so factors have to be set again
    // after blending is next enabled.
    if (flag != 0) {
        if (!mBlending) {
            SetState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            mBlending = true;
        }
    } else if (mBlending) {
        SetState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
        mBlending = false;
    }
}

void PexaDXRenderPort::SetBlendFactors(int32_t srcFactor, int32_t dstFactor)
{
    if (srcFactor >= 0 && srcFactor <= 10)
        SetState(D3DRENDERSTATE_SRCBLEND, kBlend[srcFactor]);
    if (dstFactor >= 0 && dstFactor <= 10)
        SetState(D3DRENDERSTATE_DESTBLEND, kBlend[dstFactor]);
}

// While locked, neither SetFillMode nor a material can change the fill mode. This lets a caller
// force wireframe or points on everything drawn.
void PexaDXRenderPort::LockFillMode(int32_t flag)
{
    mFillModeLocked = flag != 0;
}

// The mode is never sent to the device. The drawing methods read it and choose a primitive type to
// match.
void PexaDXRenderPort::SetFillMode(int32_t mode)
{
    if (!mFillModeLocked)
        mFillMode = mode;
}

void PexaDXRenderPort::SetShadeMode(int32_t mode)
{
    mShadeMode = mode;
    SetState(D3DRENDERSTATE_SHADEMODE, mode != 0 ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
}

void PexaDXRenderPort::EnableCulling()
{
    if (!mCulling) {
        SetState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
        mCulling = true;
    }
}

void PexaDXRenderPort::DisableCulling()
{
    if (mCulling) {
        SetState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
        mCulling = false;
    }
}

// A two-sided surface must be seen from behind as well, so it is drawn without culling.
void PexaDXRenderPort::SetCullingFor(bool twoSided)
{
    if (twoSided)
        DisableCulling();
    else
        EnableCulling();
}

void PexaDXRenderPort::SetFilters(DWORD stage, PexaCanvas* canvas)
{
    const int32_t mag = canvas->GetMagnificationFilter();
    if (mag == 0)
        SetStageState(stage, D3DTSS_MAGFILTER, D3DTFG_POINT);
    else if (mag == 1)
        SetStageState(stage, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    // Both tables are indexed by the canvas's filter mode. Modes 0 and 1 use no mipmaps; mode 3
    // takes the nearest texel and blends between levels, and mode 5 is linear in both. A mode
    // outside 0 to 5 keeps the stage's previous filters.
    static const DWORD kMin[6] = {D3DTFN_POINT, D3DTFN_LINEAR, D3DTFN_POINT, D3DTFN_POINT, D3DTFN_LINEAR, D3DTFN_LINEAR};
    static const DWORD kMip[6] = {D3DTFP_NONE, D3DTFP_NONE, D3DTFP_POINT, D3DTFP_LINEAR, D3DTFP_POINT, D3DTFP_LINEAR};
    const int32_t mode = canvas->GetTextureFilterMode();
    if (mode >= 0 && mode <= 5) {
        SetStageState(stage, D3DTSS_MINFILTER, kMin[mode]);
        SetStageState(stage, D3DTSS_MIPFILTER, kMip[mode]);
    }
}

// Remembers the canvas, not the surface, because ApplyMaterial compares canvases to decide whether
// to call this at all.
void PexaDXRenderPort::SetTexture(PexaCanvas* canvas)
{
    if (!mDevice)
        return;
    if (!canvas) {
        mDevice->SetTexture(0, nullptr);
        mCurrentTexture = nullptr;
        return;
    }
    PexaDXCanvas* texture = PexaDXCanvas::Obtain(GetDXTarget(), canvas, kPexaTextureSingleMask, kPexaTextureSingleFlags);
    mDevice->SetTexture(0, texture->GetSurface());
    SetFilters(0, canvas);
    mCurrentTexture = canvas;
}

void PexaDXRenderPort::SetExtraTextures(const std::vector<PexaTextureLayer>* layers)
{
    if (!mDevice)
        return;
    if (!layers) {
        // Direct3D stops at the first disabled stage, so switching off stage 1 silences the ones
        // after it too.
        SetStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        mCurrentLayers = nullptr;
        return;
    }
    // Lists are compared by address. BeginFrame and DrawCanvas forget the current one, after which
    // the same list is sent again.
    if (layers == mCurrentLayers)
        return;
    PexaDXRenderTarget* target = GetDXTarget();
    const int32_t stages = target ? target->GetTextureStages() : 0;
    // Stage 0 belongs to the material's own texture. With four stages and two layers, stages 1 and
    // 2 are set up and stage 3 is disabled below; layers beyond the device's stages are dropped.
    int32_t s = 1;
    for (size_t i = 0; s < stages && i < layers->size(); ++i, ++s) {
        const PexaTextureLayer& layer = (*layers)[i];
        PexaCanvas* canvas = layer.GetCanvas();
        // A layer without a canvas ends the list, and the layers after it are ignored as well.
        if (!canvas)
            break;
        PexaDXCanvas* texture = PexaDXCanvas::Obtain(target, canvas, kPexaTextureSingleMask, kPexaTextureSingleFlags);
        const DWORD stage = static_cast<DWORD>(s);
        mDevice->SetTexture(stage, texture->GetSurface());
        SetFilters(stage, canvas);
        SetStageState(stage, D3DTSS_ADDRESS, layer.wrap != 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
        // Modulating multiplies the layer with the result of the stage before it. Otherwise the
        // layer replaces that result entirely.
        if (layer.modulate == 1) {
            SetStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            SetStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            SetStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            SetStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
            SetStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            SetStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        } else {
            SetStageState(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            SetStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            SetStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            SetStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        }
    }
    // Ends the chain after the last layer, so stages left over from a longer list do not show
    // through.
    if (s < stages) {
        SetStageState(static_cast<DWORD>(s), D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetStageState(static_cast<DWORD>(s), D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    mCurrentLayers = layers;
}

int32_t PexaDXRenderPort::ReservedQuery()
{
    return 0;
}

void PexaDXRenderPort::SetTextureWrap(int32_t mode)
{
    if (mode == mTextureWrap)
        return;
    mTextureWrap = mode;
    SetStageState(0, D3DTSS_ADDRESS, mode == 1 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
}

void PexaDXRenderPort::SetTextureModulate(int32_t mode)
{
    if (mode == mTextureMode)
        return;
    mTextureMode = mode;
    // Without modulation the texture is taken alone: argument 1 is the texture, as BeginFrame set
    // it, and the vertex colour is ignored.
    const DWORD op = mode == 1 ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
    SetStageState(0, D3DTSS_COLOROP, op);
    SetStageState(0, D3DTSS_ALPHAOP, op);
}

// ---- drawing ----

void PexaDXRenderPort::Emit(D3DPRIMITIVETYPE type, DWORD count)
{
    if (count == 0)
        return;
    // Every primitive built in the shared array passes through here, which is what lets one
    // drawing path serve both the screen and picking. The count is in vertices, not primitives, as
    // DrawPrimitive of Direct3D 7 expects.
    if (mPicking) {
        Pick(type, gVertices.data(), count);
        return;
    }
    if (mDevice)
        mDevice->DrawPrimitive(type, kPexaDXVertexFormat, gVertices.data(), count, 0);
}

void PexaDXRenderPort::DrawVertices(const std::vector<PexaPipelineVertex>* vertices, int32_t kind)
{
    if (!vertices || vertices->empty() || kind < 0 || kind > 7)
        return;
    // The fill mode overrides the caller's kind. In wireframe, all kinds above 3 become a single
    // outline through the vertices in order, so a triangle list is not drawn triangle by triangle;
    // points and lines stay as they are.
    int32_t effective = kind;
    if (mFillMode == kPexaFillPoints)
        effective = kPexaPrimitivePoints;
    else if (mFillMode == kPexaFillWireframe && kind > 3)
        effective = kPexaPrimitiveLineLoop;
    const size_t n = vertices->size();
    for (size_t i = 0; i < n; ++i) {
        const PexaPipelineVertex& in = (*vertices)[i];
        PexaDXVertex& v = VertexAt(i);
        v = PexaDXVertex{};
        v.x = in.x;
        v.y = in.y;
        v.z = in.z;
        v.nx = in.nx;
        v.ny = in.ny;
        v.nz = in.nz;
        v.colour = Pack(in.red, in.green, in.blue, in.alpha);
        v.t[0] = in.u;
        v.t[1] = in.v;
        // Up to two extra coordinate pairs follow the base pair: k = 0 fills t[2] and t[3], k = 1
        // fills t[4] and t[5]. Pairs that are missing stay 0.
        if (mCurrentLayers)
            for (size_t k = 0; k < 2 && k < in.extraUV.size(); ++k) {
                v.t[2 + 2 * k] = in.extraUV[k].first;
                v.t[3 + 2 * k] = in.extraUV[k].second;
            }
    }
    size_t count = n;
    if (effective == kPexaPrimitiveLineLoop)
        VertexAt(count++) = gVertices[0];
    Emit(kPrimitive[effective], static_cast<DWORD>(count));
}

// Draws a canvas as an upright rectangle with its lower left corner at (x, y) and y pointing up. A
// canvas too large for one texture comes back from Obtain as tiles, each drawn as a quad of its
// own. The fill mode applies here as well, so wireframe shows the tile outlines.
void PexaDXRenderPort::DrawCanvas(PexaCanvas* canvas, float x, float y, float z, float width, float height,
                                  const PexaFloatColor* colour)
{
    if (!canvas || !mDevice)
        return;
    const D3DPRIMITIVETYPE type =
        mFillMode == kPexaFillPoints ? D3DPT_POINTLIST : mFillMode == kPexaFillWireframe ? D3DPT_LINESTRIP : D3DPT_TRIANGLEFAN;
    PexaDXCanvas* texture = PexaDXCanvas::Obtain(GetDXTarget(), canvas, kPexaTextureTiledMask, kPexaTextureTiledFlags);
    // Clamping keeps the opposite edge from bleeding in at the borders. Modulating lets the colour
    // tint the picture, and the default of opaque white leaves it unchanged.
    SetTextureWrap(0);
    SetTextureModulate(1);
    SetExtraTextures(nullptr);
    SetFilters(0, canvas);
    const uint32_t packed = colour ? Pack(*colour) : 0xFFFFFFFFu;
    auto corner = [&](size_t i, float cx, float cy, float u, float v) {
        PexaDXVertex& d = VertexAt(i);
        d = PexaDXVertex{};
        d.x = cx;
        d.y = cy;
        d.z = z;
        d.nz = -1.0f;
        d.colour = packed;
        d.t[0] = u;
        d.t[1] = v;
    };
    auto quad = [&](IDirectDrawSurface7* surface) {
        mDevice->SetTexture(0, surface);
        DWORD count = 4;
        if (type == D3DPT_LINESTRIP)
            VertexAt(count++) = gVertices[0];
        Emit(type, count);
    };
    if (texture->GetMode() != kPexaTextureTiled) {
        // Texture rows run downwards while y runs up, so the lower corners take the large v. The
        // corners go anticlockwise, like those of the tiles below, because the port culls
        // clockwise faces.
        corner(0, x, y, 0.0f, 0.9999f);
        corner(1, x + width, y, 0.9999f, 0.9999f);
        corner(2, x + width, y + height, 0.9999f, 0.0f);
        corner(3, x, y + height, 0.0f, 0.0f);
        quad(texture->GetSurface());
    } else {
        // Scales a tile from canvas pixels to drawn units: a 256-pixel tile of a 512-pixel canvas
        // drawn 100 wide covers 50.
        const float tileW = width * texture->GetTileWidth() / static_cast<float>(canvas->GetWidth());
        const float tileH = height * texture->GetTileHeight() / static_cast<float>(canvas->GetHeight());
        const int32_t columns = texture->GetColumns(), rows = texture->GetRows();
        for (int32_t row = 0; row < rows; ++row) {
            const bool lastRow = row == rows - 1;
            const float top = y + height - static_cast<float>(row) * tileH;
            // The last row and column end exactly on the rectangle's edge instead of at a multiple
            // of the tile size, since the canvas may fill only part of those tiles. The fractions
            // cut the texture coordinates to the filled part.
            const float bottom = lastRow ? y : top - tileH;
            const float tv = lastRow ? texture->GetLastRowFraction() : 0.9999f;
            for (int32_t column = 0; column < columns; ++column) {
                const bool lastColumn = column == columns - 1;
                const float left = x + static_cast<float>(column) * tileW;
                const float right = lastColumn ? x + width : left + tileW;
                const float tu = lastColumn ? texture->GetLastColumnFraction() : 0.9999f;
                corner(0, left, top, 0.0f, 0.0f);
                corner(1, left, bottom, 0.0f, tv);
                corner(2, right, bottom, tu, tv);
                corner(3, right, top, tu, 0.0f);
                // Tiles are stored row by row from the top: in a canvas three columns wide, row 1,
                // column 2 is tile 5.
                quad(texture->GetTile(row * columns + column));
            }
        }
    }
    // The caches are cleared along with the device's texture, so the next material sends its own
    // again rather than taking it for current.
    mDevice->SetTexture(0, nullptr);
    mCurrentTexture = nullptr;
    mCurrentLayers = nullptr;
}

// Brings the device in line with a material, changing only what differs from the cached state
// where a cache exists. It uses mDevice without a check, so callers must make sure there is one.
void PexaDXRenderPort::ApplyMaterial(Pexa3DMaterial* material)
{
    PexaCanvas* texture = material->GetTexture();
    if (texture && texture != mCurrentTexture) {
        SetTexture(texture);
    } else if (!texture && mCurrentTexture) {
        mDevice->SetTexture(0, nullptr);
        mCurrentTexture = nullptr;
    }
    SetTextureWrap(material->textureWrap);
    SetTextureModulate(material->textureMode);
    // Factors 1 and 0 mean the source simply replaces the target, so such a material is drawn with
    // blending off.
    if (material->srcBlend != 1 || material->dstBlend != 0) {
        if (!mBlending) {
            SetState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
            mBlending = true;
        }
        SetBlendFactors(material->srcBlend, material->dstBlend);
    } else if (mBlending) {
        SetState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
        SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
        mBlending = false;
    }
    if (material->colourMode == kPexaColourLit) {
        EnableLighting();
        SetMaterial(&material->emissive, &material->diffuse, &material->specular, &material->ambient, material->power);
    } else {
        DisableLighting();
    }
    // A locked fill mode outranks the material's own.
    if (!mFillModeLocked)
        mFillMode = material->fillMode;
    if (material->shadeMode != mShadeMode)
        SetShadeMode(material->shadeMode);
}

// Draws one pass of a shape. On entry *passFlag is 0 for the opaque pass and anything else for the
// transparent one. After the opaque pass it is 1 if transparent parts remain to be drawn, so a
// caller can draw all opaque shapes first and come back for the rest with the flag set.
void PexaDXRenderPort::DrawShape(Pexa3DShape* shape, uint8_t* passFlag, const std::vector<PexaVector4>* const* replacements)
{
    if (!shape || !passFlag || !mDevice)
        return;
    ShapeLock lock(shape);
    const bool transparentPass = *passFlag != 0;
    // replacements is null or an array of three entries, in the order positions, normals, colours.
    // A null entry falls back to the shape's own list.
    const std::vector<PexaVector4>* positions = replacements && replacements[0] ? replacements[0] : &shape->positions;
    const std::vector<PexaVector4>* normals = replacements && replacements[1] ? replacements[1] : &shape->normals;
    const std::vector<PexaVector4>* colours = replacements && replacements[2] ? replacements[2] : &shape->colours;
    const bool replaced = replacements && (replacements[0] || replacements[1] || replacements[2]);
    PexaDXRenderTarget* target = GetDXTarget();

    // Batches draw from vertex buffers made for the shape, so they cannot show replacement lists.
    // They also bypass Emit, so picking has to take the slower path below.
    if (!replaced && !mPicking && !GetPickMode() && !PexaWinEventSource::IsInMoveRefresh() &&
        (shape->shapeFlags & kPexaShapeBatched) != 0) {
        auto* batch = dynamic_cast<PexaPolygonBatch*>(shape->FindImplementation(target, 0, 0, false));
        if (!batch)
            batch = new PexaPolygonBatch(target, shape, target->GetDirect3D(), mDevice);
        batch->Build();
        if (!transparentPass)
            *passFlag = batch->HasTransparent() ? 1 : 0;
        const Pexa3DMaterial* previous = nullptr;
        for (const PexaPolygonBatch::Batch& b : batch->GetBatches(transparentPass ? 1 : 0)) {
            // Batches that follow each other with the same material apply it once.
            if (b.material != previous) {
                ApplyMaterial(b.material);
                previous = b.material;
            }
            if (b.layers != mCurrentLayers)
                SetExtraTextures(b.layers);
            SetCullingFor(b.twoSided);
            auto* indices = const_cast<WORD*>(b.indices.data());
            const DWORD count = static_cast<DWORD>(b.vertexCount);
            switch (mFillMode) {
            case kPexaFillPoints:
                mDevice->DrawPrimitiveVB(D3DPT_POINTLIST, b.buffer, 0, count, 0);
                break;
            case kPexaFillWireframe:
                for (size_t t = 0; t + 2 < b.indices.size(); t += 3) {
                    mDevice->DrawIndexedPrimitiveVB(D3DPT_LINESTRIP, b.buffer, 0, count, indices + t, 3, 0);
                    WORD closing[2] = {b.indices[t + 2], b.indices[t]};
                    mDevice->DrawIndexedPrimitiveVB(D3DPT_LINESTRIP, b.buffer, 0, count, closing, 2, 0);
                }
                break;
            case kPexaFillSolid:
                mDevice->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, b.buffer, 0, count, indices,
                                                static_cast<DWORD>(b.indices.size()), 0);
                break;
            default:
                break;
            }
        }
        return;
    }

    const Pexa3DMaterial* applied = nullptr;
    bool skippedTransparent = false;
    for (size_t index = 0; index < shape->polygons.size(); ++index) {
        const Pexa3DPolygon& polygon = shape->polygons[index];
        // While picking, a polygon is identified by its index in the shape. This replaces any id
        // set by the caller beforehand.
        if (mPicking)
            SetPickId(static_cast<int32_t>(index));
        Pexa3DMaterial* material = polygon.GetMaterial();
        if (!material || (polygon.flags & kPexaPolygonHidden) != 0)
            continue;
        // Only a material that fits this pass is ever remembered, so polygons sharing it skip the
        // test. Those with an unfitting material are tested, and skipped, one by one.
        if (material != applied) {
            const bool transparent = (material->flags & kPexa3DMaterialTransparent) != 0;
            if (!transparentPass && transparent) {
                skippedTransparent = true;
                continue;
            }
            if (transparentPass && !transparent)
                continue;
            ApplyMaterial(material);
            applied = material;
        }
        // A list number that is negative or out of range means no extra layers.
        const std::vector<PexaTextureLayer>* layers =
            polygon.layerList >= 0 && static_cast<size_t>(polygon.layerList) < shape->layerLists.size()
                ? &shape->layerLists[static_cast<size_t>(polygon.layerList)]
                : nullptr;
        if (layers != mCurrentLayers)
            SetExtraTextures(layers);
        SetCullingFor((polygon.flags & kPexaPolygonTwoSided) != 0);
        D3DPRIMITIVETYPE type;
        switch (mFillMode) {
        case kPexaFillPoints: type = D3DPT_POINTLIST; break;
        case kPexaFillWireframe: type = D3DPT_LINESTRIP; break;
        case kPexaFillSolid: type = D3DPT_TRIANGLEFAN; break;
        default: continue;
        }
        const PexaFloatColor& d = material->diffuse;
        size_t count = 0;
        for (const Pexa3DPolygonVertex& c : polygon.corners) {
            PexaDXVertex& v = VertexAt(count++);
            v = PexaDXVertex{};
            // A corner with an invalid position index stays at the origin instead of reading past
            // the list.
            if (c.position < positions->size()) {
                const PexaVector4& p = (*positions)[c.position];
                v.x = p.x;
                v.y = p.y;
                v.z = p.z;
            }
            v.t[0] = c.u;
            v.t[1] = c.v;
            if (mCurrentLayers)
                for (size_t k = 0; k < 2 && k < c.extra.size(); ++k) {
                    v.t[2 + 2 * k] = c.extra[k].u;
                    v.t[3 + 2 * k] = c.extra[k].v;
                }
            // The face normal serves unless the material is lit, shading is smooth and the
            // corner's own normal index is valid.
            const PexaVector4* n = &polygon.faceNormal;
            // Corner colours count only in the list mode and with a valid index; in all other
            // cases the material's diffuse colour is used.
            if (material->colourMode == kPexaColourList && c.colour < colours->size()) {
                const PexaVector4& col = (*colours)[c.colour];
                v.colour = Pack(col.x, col.y, col.z, col.w);
            } else {
                v.colour = Pack(d);
            }
            if (material->colourMode == kPexaColourLit && !normals->empty() && mShadeMode != 0 && c.normal < normals->size())
                n = &(*normals)[c.normal];
            v.nx = n->x;
            v.ny = n->y;
            v.nz = n->z;
        }
        if (count == 0)
            continue;
        if (type == D3DPT_LINESTRIP)
            VertexAt(count++) = gVertices[0];
        Emit(type, static_cast<DWORD>(count));
    }
    *passFlag = !transparentPass && skippedTransparent ? 1 : 0;
}

// ---- picking ----

void PexaDXRenderPort::BeginPick(int32_t)
{
    // From here on Emit sends primitives to Pick instead of the screen, until EndPick.
    mPicking = true;
    mPicks.clear();
}

std::vector<PexaPipelinePick>* PexaDXRenderPort::EndPick()
{
    mPicking = false;
    // The caller gets the port's own list, which the next BeginPick empties.
    return &mPicks;
}

void PexaDXRenderPort::SetPickId(int32_t id)
{
    mPickId = id;
}

// Reports a pick request pending at the renderer, which is separate from mPicking. DrawShape
// avoids the batches for either one.
PexaPickRecord* PexaDXRenderPort::GetPickMode()
{
    PexaRenderTarget* target = GetTarget();
    PexaRenderer* renderer = target ? target->GetRenderer() : nullptr;
    return renderer ? renderer->GetPickRequest() : nullptr;
}

void PexaDXRenderPort::Flush() {}

// Tests one primitive against the view volume. The points are transformed as the device would do
// it, a face turned away is dropped when culling is on, and the rest is clipped. If anything
// remains, its depth range is recorded under the current pick id.
void PexaDXRenderPort::Pick(D3DPRIMITIVETYPE type, const PexaDXVertex* vertices, DWORD count)
{
    // Without a device both matrices stay the identity, so the vertices are taken as already
    // transformed.
    D3DMATRIX world{}, projection{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    projection = world;
    if (mDevice) {
        mDevice->GetTransform(D3DTRANSFORMSTATE_WORLD, &world);
        mDevice->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
    }
    gPoints.resize(count);
    for (DWORD i = 0; i < count; ++i)
        gPoints[i] = Times(Times({vertices[i].x, vertices[i].y, vertices[i].z, 1.0f}, world), projection);
    if (mCulling && count > 2) {
        const auto& p0 = gPoints[0];
        const auto& p1 = gPoints[1];
        const auto& p2 = gPoints[2];
        const float x0 = p0[0] / p0[3], y0 = p0[1] / p0[3];
        const float d1x = p1[0] / p1[3] - x0, d1y = p1[1] / p1[3] - y0;
        const float d2x = p2[0] / p2[3] - x0, d2y = p2[1] / p2[3] - y0;
        // The sign tells the winding of the first three points on the screen. (0,0), (1,0), (0,1)
        // run anticlockwise and give -1, so they are kept; the reverse order gives 1 and is
        // dropped, as is a degenerate triangle at 0. The first triangle decides for the whole
        // primitive.
        if (d1y * d2x - d2y * d1x >= 0.0f)
            return;
    }
    bool any = false;
    // Reversed extremes, so that the first measured point sets both ends.
    float zMin = std::numeric_limits<float>::max(), zMax = -std::numeric_limits<float>::max();
    auto measure = [&](const std::vector<std::array<float, 4>>& points, bool insideOnly) {
        for (const auto& p : points) {
            if (insideOnly && !Inside(p))
                continue;
            // Depth after the division by w, the form in which it compares between primitives.
            const float zw = p[2] / p[3];
            zMin = std::min(zMin, zw);
            zMax = std::max(zMax, zw);
            any = true;
        }
    };
    std::vector<std::array<float, 4>> part;
    switch (type) {
    case D3DPT_POINTLIST:
        measure(gPoints, false);
        break;
    case D3DPT_LINELIST:
        for (DWORD i = 0; i + 1 < count; i += 2) {
            part.assign(gPoints.begin() + i, gPoints.begin() + i + 2);
            Clip(part, false);
            measure(part, true);
        }
        break;
    case D3DPT_LINESTRIP:
        // Clipping works on a copy because Clip swaps its vector with the scratch array.
        part = gPoints;
        Clip(part, false);
        measure(part, false);
        break;
    case D3DPT_TRIANGLELIST:
        for (DWORD i = 0; i + 2 < count; i += 3) {
            part.assign(gPoints.begin() + i, gPoints.begin() + i + 3);
            Clip(part, true);
            measure(part, false);
        }
        break;
    case D3DPT_TRIANGLESTRIP:
        // Each triangle shares two points with the one before, so five points make three
        // triangles. Their alternating winding does not matter for clipping.
        for (DWORD i = 0; i + 2 < count; ++i) {
            part.assign(gPoints.begin() + i, gPoints.begin() + i + 3);
            Clip(part, true);
            measure(part, false);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        // The points of a fan are the outline of a polygon, so it is clipped whole rather than
        // triangle by triangle.
        part = gPoints;
        Clip(part, true);
        measure(part, false);
        break;
    }
    // Nothing inside the view volume means no record, so a missing id in the result stands for a
    // miss.
    if (!any)
        return;
    // Consecutive primitives with the same id share one record. An id that returns after another
    // one gets a second record.
    if (mPicks.empty() || mPicks.back().id != mPickId)
        mPicks.push_back(PexaPipelinePick{mPickId, 0.0f, 0.0f});
    mPicks.back().zMin = zMin;
    mPicks.back().zMax = zMax;
}
