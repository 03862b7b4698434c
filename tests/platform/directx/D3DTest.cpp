// The Direct3D stand-in reached through DirectDraw: its devices and formats, drawing into
// DirectDraw surfaces (read back with Lock and shown with Flip), z-buffers, vertex buffers,
// lights, materials, textures and fog, lost surfaces, and the machine without OpenGL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/directx/D3D7.h"
#include "platform/directx/D3D_test.h"
#include "platform/directx/DDraw.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/User32.h"
#include "platform/win32/User32_test.h"

namespace {

// Draw calls read these bytes straight through kFVF, so the members must keep this order without
// padding: six floats, one DWORD and two floats make 36 bytes a vertex.
struct V {  // position, normal, diffuse, one texture pair: format 0x152
    float x, y, z, nx, ny, nz;
    DWORD colour;
    float u, v;
};
// 0x002 + 0x010 + 0x040 + 0x100 gives 0x152; a flag added or dropped here needs the same change in
// V.
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);

// Gives each test a fresh DirectDraw object at the normal cooperative level and the Direct3D
// interface queried from it. Tests call MakeDevice when they want the usual 64 x 64 setup, draw
// between BeginScene and EndScene, and read the result back with Pixel.
class D3D : public ::testing::Test {
protected:
    void SetUp() override {
        User32Test::UseHeadlessVideo();
        User32Test::Reset();
        DDrawTest::Reset();
        D3DTest::Reset();
        void* out = nullptr;
        ASSERT_EQ(DirectDrawCreateEx(nullptr, &out, IID_IDirectDraw7, nullptr), DD_OK);
        dd = static_cast<IDirectDraw7*>(out);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirect3D7, &out), DD_OK);
        d3d = static_cast<IDirect3D7*>(out);
    }
    // Releases the device before the surfaces it was made on, and those before the two interfaces.
    // Whatever else a test creates, such as a vertex buffer or texture, it must release itself, or
    // the counts below fail.
    void TearDown() override {
        if (device != nullptr) device->Release();
        if (z != nullptr) z->Release();
        if (target != nullptr) target->Release();
        d3d->Release();
        dd->Release();
        // Read after the last Release and before the resets, so that a reference leaked by the
        // test body shows up as a failure of that test.
        EXPECT_EQ(D3DTest::LiveDevices(), 0);
        EXPECT_EQ(D3DTest::LiveVertexBuffers(), 0);
        EXPECT_EQ(DDrawTest::LiveSurfaces(), 0);
        EXPECT_EQ(DDrawTest::LiveObjects(), 0);
        D3DTest::Reset();
        DDrawTest::Reset();
    }

    // Creates a surface and passes its one reference to the caller. A null pf leaves
    // DDSD_PIXELFORMAT out, so DirectDraw chooses the format. The check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    IDirectDrawSurface7* Surface(DWORD caps, DWORD w, DWORD h, const DDPIXELFORMAT* pf) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (pf != nullptr ? DDSD_PIXELFORMAT : 0);
        d.dwWidth = w;
        d.dwHeight = h;
        d.ddsCaps.dwCaps = caps;
        if (pf != nullptr) d.ddpfPixelFormat = *pf;
        IDirectDrawSurface7* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    // A 64 x 64 target (32 bits, or 1-5-5-5), a z-buffer of zbits (0: none) and a device.
    void MakeDevice(int zbits, bool sixteen = false, const GUID& guid = IID_IDirect3DHALDevice) {
        DDPIXELFORMAT pf{};
        pf.dwSize = sizeof pf;
        // Five bits a channel: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4. Used only
        // when sixteen is set.
        pf.dwFlags = DDPF_RGB;
        pf.dwRGBBitCount = 16;
        pf.dwRBitMask = 0x7C00;
        pf.dwGBitMask = 0x3E0;
        pf.dwBBitMask = 0x1F;
        target = Surface(DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN, 64, 64, sixteen ? &pf : nullptr);
        ASSERT_NE(target, nullptr);
        if (zbits > 0) {
            DDPIXELFORMAT zf{};
            zf.dwSize = sizeof zf;
            zf.dwFlags = DDPF_ZBUFFER;
            zf.dwZBufferBitDepth = static_cast<DWORD>(zbits);
            // The same size as the target. The fixture keeps its own reference besides the
            // attachment, and TearDown gives it back.
            z = Surface(DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY, 64, 64, &zf);
            ASSERT_NE(z, nullptr);
            // Attached before CreateDevice, so the device is made on a target that already has its
            // depth buffer.
            ASSERT_EQ(target->AddAttachedSurface(z), DD_OK);
        }
        ASSERT_EQ(d3d->CreateDevice(guid, target, &device), D3D_OK);
        // Covers the whole target with depth 0 to 1. The tests set no transforms, so vertex
        // positions from -1 to 1 span exactly these 64 x 64 pixels.
        D3DVIEWPORT7 vp{0, 0, 64, 64, 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
        // Without lighting the vertex colours reach the pixels as given, and without culling the
        // winding of a shape does not matter. Tests that want lights turn them on again.
        device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
        device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    }

    // Reads one pixel in the surface's own format, so callers compare with 0x7C00 on a 1-5-5-5
    // target but with 0xFF0000 on a 32-bit one. The surface must not be locked already.
    uint32_t Pixel(IDirectDrawSurface7* s, int x, int y) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        // Starts at zero because a 16-bit pixel fills only the low two bytes on a little-endian
        // machine.
        uint32_t v = 0;
        // Rows are lPitch bytes apart, which may be more than the width times the pixel size.
        const auto* row = static_cast<const uint8_t*>(d.lpSurface) + static_cast<size_t>(y) * d.lPitch;
        std::memcpy(&v, row + x * (d.ddpfPixelFormat.dwRGBBitCount / 8), d.ddpfPixelFormat.dwRGBBitCount / 8);
        s->Unlock(nullptr);
        return v;
    }

    // A quad over clip-space x0..x1, y0..y1 at depth z, one colour, texture 0..1.
    static std::vector<V> Quad(float x0, float y0, float x1, float y1, float z, DWORD colour) {
        // The corners run bottom left, top left, top right, bottom right, so the fan makes
        // triangles 0-1-2 and 0-2-3. Texture v grows downwards while y grows upwards, hence v = 0
        // at y1. The normal points at the viewer, which the lighting test needs.
        return {{x0, y0, z, 0, 0, -1, colour, 0, 1}, {x0, y1, z, 0, 0, -1, colour, 0, 0},
                {x1, y1, z, 0, 0, -1, colour, 1, 0}, {x1, y0, z, 0, 0, -1, colour, 1, 1}};
    }
    // Works only between BeginScene and EndScene. A failed ASSERT leaves just this helper; the
    // calling test runs on.
    void DrawQuad(std::vector<V> q) {
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, kFVF, q.data(), 4, 0), D3D_OK);
    }

    IDirectDraw7* dd = nullptr;
    IDirect3D7* d3d = nullptr;
    // These three stay null until a test makes them, and TearDown skips null ones. A test that
    // releases one early must set it back to null, or it would be released twice.
    IDirectDrawSurface7* target = nullptr;
    IDirectDrawSurface7* z = nullptr;
    IDirect3DDevice7* device = nullptr;
};

TEST_F(D3D, ListsTheHardwareDeviceThenTheSoftwareOneWithTheirFormats) {
    // The callbacks are plain function pointers, so their lambdas can capture nothing; results
    // travel through the context pointer instead.
    struct Found {
        std::vector<GUID> guids;
        std::vector<D3DDEVICEDESC7> descs;
    } found;
    ASSERT_EQ(d3d->EnumDevices(
                  [](LPSTR, LPSTR, D3DDEVICEDESC7* d, LPVOID c) -> HRESULT {
                      static_cast<Found*>(c)->guids.push_back(d->deviceGUID);
                      // The description is copied, so the checks below do not depend on the
                      // enumerator's memory lasting beyond the call.
                      static_cast<Found*>(c)->descs.push_back(*d);
                      return DDENUMRET_OK;
                  },
                  &found),
              D3D_OK);
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(found.guids.size(), 2u);
    EXPECT_TRUE(found.guids[0] == IID_IDirect3DHALDevice);
    EXPECT_TRUE(found.guids[1] == IID_IDirect3DRGBDevice);
    EXPECT_NE(found.descs[0].dwDevCaps & D3DDEVCAPS_HWRASTERIZATION, 0u);
    // The two bits are tested together: the software device may report neither hardware
    // rasterization nor hardware transform and lighting.
    EXPECT_EQ(found.descs[1].dwDevCaps & (D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_HWTRANSFORMANDLIGHT), 0u);
    for (const auto& d : found.descs) {
        EXPECT_EQ(d.dwDeviceRenderBitDepth, DDBD_16 | DDBD_32);
        EXPECT_EQ(d.dwDeviceZBufferBitDepth, DDBD_16 | DDBD_24 | DDBD_32);
        EXPECT_EQ(d.dwMaxTextureWidth, 2048u);
        EXPECT_EQ(d.dwMaxActiveLights, 8u);
        EXPECT_NE(d.dpcTriCaps.dwShadeCaps & D3DPSHADECAPS_FOGGOURAUD, 0u);
    }

    std::vector<DWORD> zdepths;
    ASSERT_EQ(d3d->EnumZBufferFormats(IID_IDirect3DRGBDevice,
                                      [](DDPIXELFORMAT* pf, LPVOID c) -> HRESULT {
                                          EXPECT_EQ(pf->dwFlags, DDPF_ZBUFFER);
                                          static_cast<std::vector<DWORD>*>(c)->push_back(pf->dwZBufferBitDepth);
                                          return DDENUMRET_OK;
                                      },
                                      &zdepths),
              D3D_OK);
    EXPECT_EQ(zdepths, (std::vector<DWORD>{16, 24, 32}));

    // Texture formats are asked of a device, unlike the z-buffer formats above, which needed only
    // the interface and a GUID.
    MakeDevice(16);
    std::vector<DDPIXELFORMAT> formats;
    ASSERT_EQ(device->EnumTextureFormats(
                  [](DDPIXELFORMAT* pf, LPVOID c) -> HRESULT {
                      static_cast<std::vector<DDPIXELFORMAT>*>(c)->push_back(*pf);
                      return DDENUMRET_OK;
                  },
                  &formats),
              D3D_OK);
    ASSERT_EQ(formats.size(), 6u);
    EXPECT_EQ(formats[0].dwRGBAlphaBitMask, 0xFF000000u);  // A8R8G8B8 first
    EXPECT_EQ(formats[5].dwRGBAlphaBitMask, 0xF000u);      // A4R4G4B4 last

    // 0x11 has two bits set, and two of the six formats are expected to remain. Both settings are
    // changed after the device was made, so the enumeration and GetCaps must look at them afresh.
    D3DTest::SetTextureFormats(0x11);
    D3DTest::SetMaxTextureSize(64, 64);
    formats.clear();
    device->EnumTextureFormats([](DDPIXELFORMAT* pf, LPVOID c) -> HRESULT {
        static_cast<std::vector<DDPIXELFORMAT>*>(c)->push_back(*pf);
        return DDENUMRET_OK;
    }, &formats);
    EXPECT_EQ(formats.size(), 2u);
    D3DDEVICEDESC7 caps{};
    ASSERT_EQ(device->GetCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.dwMaxTextureWidth, 64u);
}

// Both enumerations still run but never reach their callbacks, and CreateDevice has to fail with
// the device pointer left null, so that TearDown has nothing to release for it.
TEST_F(D3D, WithoutOpenGLThereIsNoDevice) {
    D3DTest::HideOpenGL(true);
    int devices = 0, zformats = 0;
    d3d->EnumDevices([](LPSTR, LPSTR, D3DDEVICEDESC7*, LPVOID c) -> HRESULT { ++*static_cast<int*>(c); return DDENUMRET_OK; }, &devices);
    d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, [](DDPIXELFORMAT*, LPVOID c) -> HRESULT { ++*static_cast<int*>(c); return DDENUMRET_OK; }, &zformats);
    EXPECT_EQ(devices, 0);
    EXPECT_EQ(zformats, 0);
    // The DirectDraw surface can still be made; only the device on top of it is refused.
    target = Surface(DDSCAPS_3DDEVICE | DDSCAPS_OFFSCREENPLAIN, 16, 16, nullptr);
    EXPECT_NE(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &device), D3D_OK);
    EXPECT_EQ(device, nullptr);
}

TEST_F(D3D, ASceneLandsInTheSurfaceWithDepthTestAndViewport) {
    MakeDevice(16);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A count of 0 with no rectangles clears the whole viewport. Depth 1.0 is the far end, so both
    // quads below start out in front of it.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0), D3D_OK);
    // Drawn before the farther green quad on purpose: without a working depth test the later green
    // would cover the red.
    DrawQuad(Quad(-1, -1, 0, 1, 0.5f, 0xFFFF0000));  // red, left half, near
    DrawQuad(Quad(-1, -1, 1, 1, 0.8f, 0xFF00FF00));  // green, everywhere, behind the red
    // A second viewport over the top-right quarter cleared to white, colour only.
    D3DVIEWPORT7 vp{32, 0, 32, 32, 0.0f, 1.0f};
    // Columns 32 to 63 and rows 0 to 31. The clear below must stay inside them, so (50, 10) turns
    // white while (50, 50) keeps its green.
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    // The top byte is masked off because only red, green and blue are compared.
    EXPECT_EQ(Pixel(target, 10, 40) & 0xFFFFFF, 0xFF0000u);  // red wins the depth test
    EXPECT_EQ(Pixel(target, 50, 50) & 0xFFFFFF, 0x00FF00u);  // green where no red was
    EXPECT_EQ(Pixel(target, 50, 10) & 0xFFFFFF, 0xFFFFFFu);  // the viewport's clear
    EXPECT_EQ(Pixel(target, 10, 10) & 0xFFFFFF, 0xFF0000u);  // row 0 is the top (y = 1)

    // Without a scene nothing is drawn; a scene cannot open twice.
    std::vector<V> q = Quad(-1, -1, 1, 1, 0.1f, 0xFF000000);
    // The draw is refused with an error code rather than ignored, so a caller can tell that its
    // scene was not open.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, kFVF, q.data(), 4, 0), D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_SCENE_IN_SCENE);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
}

TEST_F(D3D, AScenePicksUpWhatDirectDrawDrewAndASixteenBitTarget) {
    MakeDevice(0, true);
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = 0x001F;  // blue in 1-5-5-5
    // Filled outside any scene, so the scene has to begin with the surface's present contents;
    // starting from an empty picture would lose the blue in the right half.
    ASSERT_EQ(target->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    DrawQuad(Quad(-1, -1, 0, 1, 0.5f, 0xFFFF0000));
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // Full red, 0xFF, becomes 31 in five bits, and 31 << 10 is 0x7C00.
    EXPECT_EQ(Pixel(target, 10, 10), 0x7C00u);  // red drawn
    EXPECT_EQ(Pixel(target, 50, 10), 0x001Fu);  // the blit's blue kept
    // Without a z-buffer there is nothing to clear in it.
    EXPECT_NE(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
}

TEST_F(D3D, VertexBuffersLockDrawAndRefuse) {
    MakeDevice(0);
    // Room for four vertices of V, which is one quad.
    D3DVERTEXBUFFERDESC desc{sizeof desc, D3DVBCAPS_WRITEONLY, kFVF, 4};
    IDirect3DVertexBuffer7* vb = nullptr;
    ASSERT_EQ(d3d->CreateVertexBuffer(&desc, &vb, 0), D3D_OK);
    D3DVERTEXBUFFERDESC bad{sizeof bad, 0, 0x4 /* pre-transformed positions */, 4};
    IDirect3DVertexBuffer7* none = nullptr;
    EXPECT_EQ(d3d->CreateVertexBuffer(&bad, &none, 0), D3DERR_INVALIDVERTEXFORMAT);

    // Makes just the next lock fail; the one after it has to succeed.
    D3DTest::FailVertexBufferLocks(1);
    // A non-null start value, so the check below proves that the failed lock itself wrote null.
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(vb->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_DISCARDCONTENTS, &data, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(data, nullptr);
    DWORD size = 0;
    ASSERT_EQ(vb->Lock(DDLOCK_WAIT | DDLOCK_WRITEONLY | DDLOCK_DISCARDCONTENTS, &data, &size), D3D_OK);
    // Four vertices of 36 bytes, 144 in all; the memcpy below relies on this size.
    EXPECT_EQ(size, 4 * sizeof(V));
    void* again = nullptr;
    // A buffer can be locked only once at a time, and the refusal also clears the caller's
    // pointer.
    EXPECT_EQ(vb->Lock(0, &again, nullptr), D3DERR_VERTEXBUFFERLOCKED);
    EXPECT_EQ(again, nullptr);
    const std::vector<V> q = Quad(-1, -1, 1, 1, 0.5f, 0xFF00FF00);
    std::memcpy(data, q.data(), size);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The scene is open, so the lock that is still held is the only reason for this refusal.
    EXPECT_EQ(device->DrawPrimitiveVB(D3DPT_TRIANGLEFAN, vb, 0, 4, 0), D3DERR_VERTEXBUFFERLOCKED);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(vb->Optimize(device, 0), D3D_OK);
    EXPECT_NE(vb->Lock(0, &data, nullptr), D3D_OK);  // optimised buffers stay as they are

    // Points land on the quad's corners, away from both pixels sampled below, so they cannot stand
    // for the triangle.
    ASSERT_EQ(device->DrawPrimitiveVB(D3DPT_POINTLIST, vb, 0, 4, 0), D3D_OK);
    // Vertices 0, 1 and 2 are bottom left, top left and top right, which covers the pixels where x
    // + y is below 64: (5, 20) adds up to 25 and is green, (58, 40) to 98 and stays untouched.
    WORD left[] = {0, 1, 2};  // the upper-left triangle of the quad
    ASSERT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 4, left, 3, 0), D3D_OK);
    // Index 7 lies beyond the four vertices named in the call, so the whole draw must be rejected.
    WORD outOfRange[] = {0, 1, 7};
    EXPECT_EQ(device->DrawIndexedPrimitiveVB(D3DPT_TRIANGLELIST, vb, 0, 4, outOfRange, 3, 0), DDERR_INVALIDPARAMS);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(target, 5, 20) & 0xFFFFFF, 0x00FF00u);
    // No Clear has run, so this also expects a new target to start out black.
    EXPECT_EQ(Pixel(target, 58, 40) & 0xFFFFFF, 0u);
    // The fixture does not know this buffer, and TearDown expects none to be alive.
    vb->Release();
}

TEST_F(D3D, LightsMaterialsAndFog) {
    MakeDevice(16);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    // Takes the diffuse colour from the material instead of the vertices; otherwise the white
    // vertices of the quad would hide the material's values.
    device->SetRenderState(D3DRENDERSTATE_COLORVERTEX, 0);
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.dvDirection = {0.0f, 0.0f, 1.0f};  // travelling away from the viewer, onto the quad's face
    ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
    ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
    D3DMATERIAL7 m{};
    m.dcvDiffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    ASSERT_EQ(device->SetMaterial(&m), D3D_OK);
    // The material's ambient colour is left at zero, so this light must add nothing to the result.
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF202020);

    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The lit quad takes the left half and the fogged one the right, so one scene serves both
    // checks.
    DrawQuad(Quad(-1, -1, 0, 1, 0.5f, 0xFFFFFFFF));
    // Linear fog over eye depth 0..1 at depth 0.5 mixes half of the fog colour in.
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0xFFFFFFFF);
    float start = 0.0f, end = 1.0f;
    DWORD bits;
    // SetRenderState takes a DWORD, so the float's bit pattern is passed, not its rounded value:
    // 1.0f goes in as 0x3F800000.
    std::memcpy(&bits, &start, 4);
    device->SetRenderState(D3DRENDERSTATE_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    device->SetRenderState(D3DRENDERSTATE_FOGEND, bits);
    // A black quad, so its brightness comes from the fog alone: (1 - 0.5) / (1 - 0) leaves half of
    // the black, and the other half is white, about 128.
    DrawQuad(Quad(0, -1, 1, 1, 0.5f, 0xFF000000));
    ASSERT_EQ(device->EndScene(), D3D_OK);

    const uint32_t lit = Pixel(target, 10, 32);
    // Diffuse (0.5, 0.25, 1) under a white light facing the face, plus no material ambient.
    EXPECT_NEAR(static_cast<int>((lit >> 16) & 0xFF), 128, 3);
    // 0.25 x 255 is 63.75; the tolerance allows for rounding on the way to the pixel.
    EXPECT_NEAR(static_cast<int>((lit >> 8) & 0xFF), 64, 3);
    EXPECT_NEAR(static_cast<int>(lit & 0xFF), 255, 1);
    const uint32_t fogged = Pixel(target, 50, 32);
    EXPECT_NEAR(static_cast<int>((fogged >> 8) & 0xFF), 128, 4);

    // The light turned off leaves the material's emissive colour only.
    device->LightEnable(0, FALSE);
    device->SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, 0);
    device->SetRenderState(D3DRENDERSTATE_AMBIENT, 0);
    m.dcvEmissive = {0.0f, 0.0f, 0.5f, 1.0f};
    device->SetMaterial(&m);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Depth 0.2 is nearer than the 0.5 drawn earlier. The depth buffer is not cleared between the
    // scenes, so a quad farther away would be hidden by the old one.
    DrawQuad(Quad(-1, -1, 0, 1, 0.2f, 0xFFFFFFFF));
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // 0.5 x 255 is about 0x80 in blue. Comparing all 24 bits with a tolerance of 1 also proves red
    // and green to be zero, since one step of green alone would add 0x100.
    EXPECT_NEAR(static_cast<int>(Pixel(target, 10, 32) & 0xFFFFFF), 0x80, 1);
}

TEST_F(D3D, TexturesOfEveryFormatWithMipLevels) {
    MakeDevice(0);
    // A 2 x 2 texture: red, green / blue, white, in A8R8G8B8 and in A4R4G4B4.
    DDPIXELFORMAT argb{sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_ALPHAPIXELS, 0, {32}, {0xFF0000}, 0xFF00, 0xFF, 0xFF000000};
    DDPIXELFORMAT a4{sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_ALPHAPIXELS, 0, {16}, {0xF00}, 0xF0, 0xF, 0xF000};
    // The same four colours in each format's own bits: green is 0xFF00FF00 with eight bits a
    // channel and 0xF0F0 with four. Both cases must therefore give the same pixels.
    struct Case {
        const DDPIXELFORMAT* pf;
        uint32_t texels[4];
    } cases[] = {{&argb, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}}, {&a4, {0xFF00, 0xF0F0, 0xF00F, 0xFFFF}}};
    for (const Case& c : cases) {
        IDirectDrawSurface7* tex = Surface(DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY, 2, 2, c.pf);
        ASSERT_NE(tex, nullptr);
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(tex->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
        // 4 or 2 bytes; on a little-endian machine the low bytes of each 32-bit entry hold the
        // short texel.
        const DWORD bytes = c.pf->dwRGBBitCount / 8;
        for (int i = 0; i < 4; ++i)
            std::memcpy(static_cast<uint8_t*>(d.lpSurface) + (i / 2) * d.lPitch + (i % 2) * bytes, &c.texels[i], bytes);
        tex->Unlock(nullptr);
        ASSERT_EQ(device->SetTexture(0, tex), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // White vertices leave the texel colours unchanged when the two are multiplied. Each texel
        // covers a 32 x 32 quarter of the target, and the checks sample well inside the quarters.
        DrawQuad(Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFF));
        ASSERT_EQ(device->EndScene(), D3D_OK);
        EXPECT_EQ(Pixel(target, 10, 10) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(Pixel(target, 50, 10) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(Pixel(target, 10, 50) & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(Pixel(target, 50, 50) & 0xFFFFFF, 0xFFFFFFu);
        // Unbound before the release, so the device is not left with a texture the test has given
        // up.
        device->SetTexture(0, nullptr);
        tex->Release();
    }

    // A mip-mapped texture: 4 x 4, 2 x 2 and 1 x 1 levels; drawn on an 8 x 8 pixel square with
    // the point mip filter the 4 x 4 level is below the square's size, the 1 x 1 level on a
    // single pixel.
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    // No mip count is given, so the whole chain down to 1 x 1 is expected; the level count after
    // the loop checks it.
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.dwWidth = d.dwHeight = 4;
    d.ddpfPixelFormat = argb;
    d.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    IDirectDrawSurface7* mip = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &mip, nullptr), DD_OK);
    IDirectDrawSurface7* level = mip;
    // The loop releases every level it visits. This extra reference covers the first one, so mip
    // itself stays valid until the end of the test.
    level->AddRef();
    const uint32_t colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    int levels = 0;
    for (; level != nullptr; ++levels) {
        DDSURFACEDESC2 ld{};
        ld.dwSize = sizeof ld;
        ASSERT_EQ(level->Lock(nullptr, &ld, DDLOCK_WAIT, nullptr), DD_OK);
        // Each level halves the one before: 4, 2, 1.
        EXPECT_EQ(ld.dwWidth, 4u >> levels);
        for (DWORD y = 0; y < ld.dwHeight; ++y)
            for (DWORD x = 0; x < ld.dwWidth; ++x)
                std::memcpy(static_cast<uint8_t*>(ld.lpSurface) + y * ld.lPitch + x * 4, &colours[levels], 4);
        level->Unlock(nullptr);
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
        // Stays null after the last level, where no smaller surface is attached, and that ends the
        // loop.
        IDirectDrawSurface7* next = nullptr;
        level->GetAttachedSurface(&caps, &next);
        // Released only after the next level has been fetched from it.
        level->Release();
        level = next;
    }
    EXPECT_EQ(levels, 3);
    device->SetTexture(0, mip);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_POINT);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    // n x n pixels from column x, row y (pixel centres on integer screen coordinates).
    auto pixels = [](int x, int y, int n) {
        // One pixel is 2 / 64 = 0.03125 clip units. Edges sit half a pixel outside the centres:
        // for x = 8 and n = 4 they lie at 7.5 and 11.5, so exactly columns 8 to 11 are covered.
        const float px = 2.0f / 64;
        return Quad(-1 + (x - 0.5f) * px, 1 - (y + n - 0.5f) * px, -1 + (x + n - 0.5f) * px, 1 - (y - 0.5f) * px, 0.5f,
                    0xFFFFFFFF);
    };
    // The level follows from texels per pixel across the 4-texel texture: 4 / 1 is two halvings, 4
    // / 4 none and 4 / 2 one. Each level has a colour of its own, so the pixel tells which was
    // used.
    DrawQuad(pixels(0, 63, 1));  // one pixel: the 1 x 1 level
    DrawQuad(pixels(8, 40, 4));  // four pixels: the 4 x 4 level
    DrawQuad(pixels(20, 40, 2));  // two pixels: the 2 x 2 level
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(target, 0, 63) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Pixel(target, 9, 41) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(target, 20, 40) & 0xFFFFFF, 0x00FF00u);
    // Column 12 is the first one right of the 8 to 11 square and must keep the cleared black.
    EXPECT_EQ(Pixel(target, 12, 41) & 0xFFFFFF, 0u);
    device->SetTexture(0, nullptr);
    mip->Release();
}

TEST_F(D3D, LostSurfacesStopScenesUntilRestored) {
    MakeDevice(16);
    DDrawTest::LoseSurfaces();
    EXPECT_EQ(device->BeginScene(), DDERR_SURFACELOST);
    // Only the target is restored by hand, and the scene must open after that alone.
    ASSERT_EQ(target->Restore(), DD_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(target, 3, 3) & 0xFFFFFF, 0x123456u);
}

// Draws on the back buffer of a full-screen chain instead of an off-screen target, so MakeDevice
// is not used and the test cleans up its surfaces itself.
TEST_F(D3D, TheBackBufferOfAFlippingChainIsDrawnAndShown) {
    User32Test::Reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return DefWindowProcA(h, m, w, l); };
    wc.lpszClassName = "D3DScreen";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST, "D3DScreen", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    // The exclusive level has to come first, as both the mode change and the flipping chain depend
    // on it.
    ASSERT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    ASSERT_EQ(dd->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.dwBackBufferCount = 1;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    IDirectDrawSurface7* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    ASSERT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, back, &device), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device->EndScene(), D3D_OK);
    ASSERT_EQ(primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    // After the flip the primary surface holds what was drawn on the back buffer, and full red
    // reads as 0x7C00 in 16 bits.
    EXPECT_EQ(Pixel(primary, 320, 240), 0x7C00u);
    device->Release();
    // Keeps TearDown from releasing the device again. It goes here, ahead of the back buffer it
    // draws on, because back and primary are locals of this test.
    device = nullptr;
    back->Release();
    primary->Release();
    // Leaves the exclusive level while the window still exists.
    dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL);
    DestroyWindow(hwnd);
}

}  // namespace
