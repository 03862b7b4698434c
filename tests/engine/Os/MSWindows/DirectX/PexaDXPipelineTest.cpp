// The Direct3D pipeline's operations on the stand-in device: states, wire-frame primitives,
// picking, shapes through polygon batches (both passes), the batches themselves and the
// texture canvases (exact, stretched, tiled, mip-mapped, their formats and refills).
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Core/PexaError.h"
#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/3d/PexaPolygonBatch.h"
#include "engine/Os/MSWindows/DirectX/PexaDXCanvas.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderPort.h"
#include "engine/Os/MSWindows/DirectX/PexaDXRenderTarget.h"
#include "platform/directx/D3D_test.h"
#include "platform/directx/DDraw_test.h"
#include "platform/win32/User32_test.h"
#include "tests/engine/Os/MSWindows/DirectX/DXFixture.h"
#include "tests/engine/Os/MSWindows/DirectX/DXRig.h"

namespace {

class DXPipeline : public DXFixture {
protected:
    // A rig with a device (one frame drawn).
    std::unique_ptr<DXRig> Rig(int32_t flag, int16_t w = 64, int16_t h = 64)
    {
        auto rig = std::make_unique<DXRig>(kPexaRendererDirect3D, flag, w, h);
        EXPECT_TRUE(rig->Ready());
        // The device is made by drawing a frame, not by linking. The empty frame lets tests use
        // the device and the port as soon as this returns, even outside a frame.
        rig->Frame([](PexaRenderPipeline*) {});
        return rig;
    }
    // Both casts give null when the rig holds another kind of port or target. The helpers below
    // use the result unchecked, so they need a rig linked to Direct3D.
    static PexaDXRenderPort* Port(DXRig& rig) { return dynamic_cast<PexaDXRenderPort*>(rig.port); }
    static PexaDXRenderTarget* Target(DXRig& rig) { return dynamic_cast<PexaDXRenderTarget*>(rig.target); }
    // Asks the device itself, so a test sees the value that got through and not one the port may
    // remember.
    static DWORD State(DXRig& rig, D3DRENDERSTATETYPE s)
    {
        DWORD v = 0;
        Port(rig)->GetDevice()->GetRenderState(s, &v);
        return v;
    }
    // An opaque white vertex. Where a test sets no matrices, x and y run from -1 to 1 across the
    // port with y upwards, so in a 64-pixel port x = -0.5 falls on column 16.
    static PexaPipelineVertex Vertex(float x, float y, float z)
    {
        PexaPipelineVertex v;
        v.x = x;
        v.y = y;
        v.z = z;
        v.red = v.green = v.blue = v.alpha = 1.0f;
        return v;
    }
    // Reads one pixel of the finished frame as 0xRRGGBB. The whole port is copied at each call,
    // and the value is put together before Unlock because the pixel pointer belongs to the lock.
    static uint32_t Shown(DXRig& rig, int x, int y)
    {
        PexaCanvas out;
        rig.port->CopyToCanvas(&out);
        out.Lock(kPexaLockRead);
        const uint8_t* p = CanvasPixel(out, x, y);
        const uint32_t v = static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        out.Unlock();
        return v;
    }
};

TEST_F(DXPipeline, StatesFollowTheOperations)
{
    // Flag 0 links without a z-buffer and 2 with one. Without one the device must keep LESSEQUAL
    // whatever function is asked for.
    for (int32_t flag : {0, 2}) {
        SCOPED_TRACE(flag);
        auto rig = Rig(flag);
        rig->Frame([&](PexaRenderPipeline* p) {
            p->SetZFunc(6);
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_ZFUNC), flag != 0 ? DWORD{D3DCMP_GREATER} : DWORD{D3DCMP_LESSEQUAL});
            p->SetZFunc(9);  // beyond the table: unchanged
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_ZFUNC), flag != 0 ? DWORD{D3DCMP_GREATER} : DWORD{D3DCMP_LESSEQUAL});
            p->EnableBlending(2);
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
            p->SetBlendFactors(6, 7);
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_SRCBLEND), DWORD{D3DBLEND_SRCALPHA});
            p->EnableBlending(0);
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
            // Switching blending off must also leave the destination factor at ZERO, whatever
            // SetBlendFactors put there.
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_DESTBLEND), DWORD{D3DBLEND_ZERO});
            const PexaFloatColor black{0, 0, 0, 1}, white{1, 1, 1, 1};
            // The two SetMaterial calls differ only in the third colour. Black there switches
            // specular off and sends power 0 although 12 was given; white switches it on and lets
            // the 12 through.
            p->SetMaterial(&black, &white, &black, &white, 12.0f);
            D3DMATERIAL7 m{};
            Port(*rig)->GetDevice()->GetMaterial(&m);
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_SPECULARENABLE), 0u);
            EXPECT_EQ(m.dvPower, 0.0f);
            p->SetMaterial(&black, &white, &white, &white, 12.0f);
            Port(*rig)->GetDevice()->GetMaterial(&m);
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_SPECULARENABLE), 1u);
            EXPECT_EQ(m.dvPower, 12.0f);
            const PexaFloatColor ambient{0.5f, 0.25f, 1.0f, 1.0f};
            p->SetAmbientLight(&ambient);
            // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F, 0.25
            // gives 63.75 and so 0x3F. Alpha comes first in the word.
            EXPECT_EQ(State(*rig, D3DRENDERSTATE_AMBIENT), 0xFF7F3FFFu);
            EXPECT_EQ(p->GetMaxLights(), 8);
            p->SetLightAttenuation(2, 4.0f, 1.0f, 2.0f, 8.0f);
            p->SetLightSpotAngle(2, 90.0f);
            p->SetLightType(2, kPexaLightSpot);
            // The light is set up in three calls and read back only after the commit, so nothing
            // is demanded of the device before that point.
            p->CommitLights();
            D3DLIGHT7 l{};
            Port(*rig)->GetDevice()->GetLight(2, &l);
            EXPECT_EQ(l.dltType, D3DLIGHT_SPOT);
            // The expected factors equal the last two arguments divided by the first float: 2 / 4
            // = 0.5 and 8 / 4 = 2.
            EXPECT_FLOAT_EQ(l.dvAttenuation1, 0.5f);
            EXPECT_FLOAT_EQ(l.dvAttenuation2, 2.0f);
            // The angle is given in degrees for the full cone and reaches the device in radians:
            // 90 degrees is half of pi.
            EXPECT_NEAR(l.dvPhi, 1.5707964f, 1e-5f);
        });
    }
}

TEST_F(DXPipeline, WireFrameTrianglesAreClosedOutlines)
{
    auto rig = Rig(0);
    rig->Frame([&](PexaRenderPipeline* p) {
        const PexaFloatColor black{0, 0, 0, 1};
        p->Clear(&black);
        // Without this the winding of the triangle could decide whether it shows, and the test is
        // about its outline alone.
        p->DisableCulling();
        p->SetFillMode(kPexaFillWireframe);
        // The closing edge runs along the left side, x = -0.5, from y = 0.5 down to y = -0.5.
        std::vector<PexaPipelineVertex> tri{Vertex(-0.5f, -0.5f, 0.5f), Vertex(0.5f, -0.5f, 0.5f), Vertex(-0.5f, 0.5f, 0.5f)};
        p->DrawVertices(&tri, kPexaPrimitiveTriangles);
        p->SetFillMode(kPexaFillSolid);
    });
    // Column 16 is x = -0.5 and row 32 is y = 0, halfway along the edge from the third vertex back
    // to the first. A line strip that did not return to its start would leave this pixel black.
    EXPECT_EQ(Shown(*rig, 16, 32), 0xFFFFFFu);  // on the closing edge
    // This pixel is at x = -0.25, y = -0.25, within the three edges, so a solid fill would have
    // made it white.
    EXPECT_EQ(Shown(*rig, 24, 40), 0u);         // inside, not filled
}

TEST_F(DXPipeline, PickingMeasuresInsteadOfDrawing)
{
    auto rig = Rig(0);
    PexaRenderPipeline* p = Port(*rig);
    std::vector<PexaPipelineVertex> front{Vertex(-0.5f, -0.5f, 0.2f), Vertex(0.5f, -0.5f, 0.4f), Vertex(0.0f, 0.5f, 0.6f)};
    // The same triangle with its last two vertices swapped, which turns its winding round and
    // makes it a back face.
    std::vector<PexaPipelineVertex> back{front[0], front[2], front[1]};
    p->BeginPick(0);
    p->SetPickId(1);
    p->DrawVertices(&back, kPexaPrimitiveTriangles);  // culled
    // Culling applies to picking as it does to drawing: a face that would not be seen leaves no
    // record.
    EXPECT_TRUE(p->EndPick()->empty());
    p->BeginPick(0);
    p->DisableCulling();
    p->SetPickId(2);
    p->DrawVertices(&back, kPexaPrimitiveTriangles);
    // The list is copied out of the pointer EndPick returns, so the checks do not depend on what a
    // later pass does with it.
    std::vector<PexaPipelinePick> picks = *p->EndPick();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].id, 2);
    // The range is the least and the greatest z of the vertices, 0.2, 0.4 and 0.6, to within
    // rounding.
    EXPECT_NEAR(picks[0].zMin, 0.2f, 1e-5f);
    EXPECT_NEAR(picks[0].zMax, 0.6f, 1e-5f);
    // Two primitives under one id: one record with the second one's range; then a new id.
    p->BeginPick(0);
    p->SetPickId(3);
    p->DrawVertices(&front, kPexaPrimitiveTriangles);
    std::vector<PexaPipelineVertex> far{Vertex(-0.5f, -0.5f, 0.8f), Vertex(0.5f, -0.5f, 0.9f), Vertex(0.0f, 0.5f, 0.85f)};
    p->DrawVertices(&far, kPexaPrimitiveTriangles);
    p->SetPickId(4);
    // Its x and y start at 3, beyond the visible limit of 1, so nothing is left after clipping and
    // id 4 must not add a second record.
    std::vector<PexaPipelineVertex> outside{Vertex(3, 3, 0.5f), Vertex(4, 3, 0.5f), Vertex(3, 4, 0.5f)};
    p->DrawVertices(&outside, kPexaPrimitiveTriangles);  // clipped away entirely
    picks = *p->EndPick();
    ASSERT_EQ(picks.size(), 1u);
    // The first triangle under id 3 reached from 0.2 to 0.6. A merged range would start at 0.2, so
    // 0.8 shows that the later primitive replaced it.
    EXPECT_NEAR(picks[0].zMin, 0.8f, 1e-5f);
    EXPECT_NEAR(picks[0].zMax, 0.9f, 1e-5f);
    // Culling was switched off for the second pass and stayed off through the third; this puts it
    // back.
    p->EnableCulling();
}

// A cube with one material of its own.
struct Cube {
    explicit Cube(bool transparent)
    {
        material.colourMode = kPexaColourDiffuse;
        // Alpha is 1 even for the transparent cube, so it is the material's flag and not its
        // colour that moves the cube to the second pass.
        material.diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
        if (transparent)
            material.flags |= kPexa3DMaterialTransparent;
        shape.BuildCube(1.0f, false);
        // The shape is given the address of the material. The material is declared first and so
        // destroyed last, after the shape that refers to it.
        shape.SetMaterialAll(&material);
        shape.shapeFlags |= kPexaShapeBatched;
    }
    ~Cube() { shape.Clear(); }
    Pexa3DMaterial material;
    Pexa3DShape shape;
};

TEST_F(DXPipeline, ShapesDrawThroughTheirBatchesInTwoPasses)
{
    auto rig = Rig(2);
    Cube glass(true);
    PexaMatrix projection, model;
    projection.SetPerspectiveFov01(4096, 1.0f, 1.0f, 10.0f);
    // A distance of 3 lies between the near and far planes at 1 and 10 and puts the cube over the
    // middle of the port, pixel (32, 32).
    model.SetTranslation(0.0f, 0.0f, 3.0f);
    auto draw = [&](uint8_t pass) {
        // The value goes both ways: the pass number goes in, and DrawShape can change it to tell
        // the caller that a transparent pass is still to come.
        uint8_t flag = pass;
        rig->Frame([&](PexaRenderPipeline* p) {
            const PexaFloatColor black{0, 0, 0, 1};
            p->Clear(&black);
            p->SetProjectionMatrix(&projection);
            p->SetModelMatrix(&model);
            p->DrawShape(&glass.shape, &flag, nullptr);
        });
        return flag;
    };
    EXPECT_EQ(draw(0), 1);  // left for the transparent pass
    // Each draw clears to black first, so black here means that pass 0 drew nothing of the cube,
    // and the green below can only come from pass 1.
    EXPECT_EQ(Shown(*rig, 32, 32), 0u);
    draw(1);
    EXPECT_EQ(Shown(*rig, 32, 32), 0x00FF00u);
    auto* batch = dynamic_cast<PexaPolygonBatch*>(glass.shape.FindImplementation(rig->target, 0, 0, false));
    ASSERT_NE(batch, nullptr);
    // The batches are kept by pass: list 0 holds the opaque ones and list 1 the transparent ones.
    // The cube has a single material, so it fills one batch in one list.
    EXPECT_TRUE(batch->GetBatches(0).empty());
    EXPECT_EQ(batch->GetBatches(1).size(), 1u);
    EXPECT_TRUE(batch->HasTransparent());
    // The target's device going away takes the batch with it.
    rig->engine->UnlinkRenderer();
    // The batch pointer found above is dead from here on, so the check asks the shape, which must
    // have dropped its entry as well.
    EXPECT_EQ(glass.shape.CountImplementations(), 0);
}

TEST_F(DXPipeline, PolygonBatchesGroupUniqueVertices)
{
    auto rig = Rig(0);
    PexaDXRenderTarget* target = Target(*rig);
    Pexa3DMaterial lit;
    lit.colourMode = kPexaColourLit;
    lit.shadeMode = 1;
    Pexa3DShape cube;
    cube.BuildCube(1.0f, false);
    {
        PexaPolygonBatch none(target, &cube, target->GetDirect3D(), target->GetDevice());
        none.Build();
        EXPECT_TRUE(none.GetBatches(0).empty());  // no material, no batch
        EXPECT_TRUE(none.GetBatches(1).empty());
    }
    cube.SetMaterialAll(&lit);
    // Held by a bare pointer and deleted below while the cube still exists, because the batch was
    // built on the cube's address.
    auto* batch = new PexaPolygonBatch(target, &cube, target->GetDirect3D(), target->GetDevice());
    batch->Build();
    ASSERT_EQ(batch->GetBatches(0).size(), 1u);
    // Six faces of two triangles give 36 indices. The two triangles of a face share its corners,
    // but faces do not share with one another, so 6 x 4 = 24 vertices remain.
    EXPECT_EQ(batch->GetBatches(0)[0].indices.size(), 36u);
    EXPECT_EQ(batch->GetBatches(0)[0].vertexCount, 24);
    EXPECT_FALSE(batch->HasTransparent());
    EXPECT_FALSE(batch->IsDirty());

    // A change of the shape: dirty, and the next build sees the hidden and two-sided faces.
    cube.polygons[0].flags |= kPexaPolygonHidden;
    // Writing the flags straight into the polygons is followed by a move of zero, which changes no
    // position but reports a change to the shape. The check for a dirty batch relies on that
    // report.
    cube.polygons[1].flags |= kPexaPolygonTwoSided;
    cube.Translate(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(batch->IsDirty());
    batch->Build();
    ASSERT_EQ(batch->GetBatches(0).size(), 2u);
    EXPECT_FALSE(batch->GetBatches(0)[0].twoSided);  // one-sided first
    // Of six faces one is hidden and one two-sided. The four others give 4 x 6 = 24 indices, and
    // the two-sided one gives 6 in a batch of its own.
    EXPECT_EQ(batch->GetBatches(0)[0].indices.size(), 24u);
    EXPECT_TRUE(batch->GetBatches(0)[1].twoSided);
    EXPECT_EQ(batch->GetBatches(0)[1].indices.size(), 6u);

    // A vertex buffer that cannot be written is left out, never written through.
    cube.Translate(0.0f, 0.0f, 0.0f);
    // The build needs two vertex buffers, as before, and one lock is made to fail, so one batch
    // must be missing while the other is still built.
    D3DTest::FailVertexBufferLocks(1);
    batch->Build();
    EXPECT_EQ(batch->GetBatches(0).size(), 1u);
    // A single live buffer means that the one that failed was released too, along with the two
    // from the build before.
    EXPECT_EQ(D3DTest::LiveVertexBuffers(), 1);
    delete batch;
    EXPECT_EQ(D3DTest::LiveVertexBuffers(), 0);
    cube.Clear();
}

TEST_F(DXPipeline, TextureCanvasesExactStretchedAndTiled)
{
    // The limit is set before the rig is made, so it is in force when the first frame creates the
    // device.
    D3DTest::SetMaxTextureSize(128, 128);
    auto rig = Rig(0, 128, 128);
    PexaDXRenderTarget* target = Target(*rig);
    PexaCanvas square, wide;
    square.SetSize(64, 64, nullptr);
    wide.SetSize(100, 60, nullptr);
    auto* exact = PexaDXCanvas::Obtain(target, &square, kPexaTextureSingleMask, kPexaTextureSingleFlags);
    EXPECT_EQ(exact->GetMode(), kPexaTextureExact);
    // A canvas whose size already fits is served by one texture for both kinds of request; asking
    // for tiles must return the existing texture, not make another.
    EXPECT_EQ(PexaDXCanvas::Obtain(target, &square, kPexaTextureTiledMask, kPexaTextureTiledFlags), exact);
    auto* stretched = PexaDXCanvas::Obtain(target, &wide, kPexaTextureSingleMask, kPexaTextureSingleFlags);
    EXPECT_EQ(stretched->GetMode(), kPexaTextureStretched);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    stretched->GetSurface()->GetSurfaceDesc(&d);
    // Each side is rounded up to a power of two on its own: 100 becomes 128 and 60 becomes 64.
    EXPECT_EQ(d.dwWidth, 128u);
    EXPECT_EQ(d.dwHeight, 64u);
    // The textures obtained so far belong to this rig's target. Once it is gone, the pointers to
    // them must not be used; the canvases themselves live on and are used again below.
    rig.reset();

    // A device limited to 64 x 64: the 100 x 60 canvas drawn is cut into 2 x 2 tiles of 64 x 32.
    D3DTest::SetMaxTextureSize(64, 64);
    rig = Rig(0, 128, 128);
    target = Target(*rig);
    // Left half red, right half blue, so that the tiles can be told apart on the screen.
    wide.Lock(kPexaLockWrite);
    for (int i = 0; i < 100 * 60; ++i) {
        // Canvas pixels are four bytes in the order red, green, blue, alpha, and i % 100 is the
        // column because a row is 100 pixels wide.
        uint8_t* px = wide.GetPixels() + i * 4;
        px[0] = (i % 100) < 50 ? 255 : 0;
        px[1] = 0;
        px[2] = (i % 100) < 50 ? 0 : 255;
        px[3] = 255;
    }
    wide.Unlock();
    rig->Frame([&](PexaRenderPipeline* p) {
        const PexaFloatColor white{1, 1, 1, 1};
        // From (-1, -1) with a size of 2 by 2 the canvas covers the whole port, so its 100 columns
        // are spread over 128 pixels.
        p->DrawCanvas(&wide, -1.0f, -1.0f, 0.5f, 2.0f, 2.0f, &white);
    });
    auto* tiled = PexaDXCanvas::Obtain(target, &wide, kPexaTextureTiledMask, kPexaTextureTiledFlags);
    EXPECT_EQ(tiled->GetMode(), kPexaTextureTiled);
    EXPECT_EQ(tiled->GetColumns(), 2);
    EXPECT_EQ(tiled->GetRows(), 2);
    EXPECT_FLOAT_EQ(tiled->GetTileWidth(), 64.0f);
    EXPECT_FLOAT_EQ(tiled->GetTileHeight(), 32.0f);
    // The last tiles are only partly filled: 100 - 64 leaves 36 of 64 columns, 0.5625, and 60 - 32
    // leaves 28 of 32 rows, 0.875. Drawing needs these fractions to stop at the canvas's edge.
    EXPECT_FLOAT_EQ(tiled->GetLastColumnFraction(), 0.5625f);
    EXPECT_FLOAT_EQ(tiled->GetLastRowFraction(), 0.875f);
    // Index 3 is the last of the four tiles. It has the full tile size although the canvas fills
    // only part of it.
    tiled->GetTile(3)->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwWidth, 64u);
    EXPECT_EQ(d.dwHeight, 32u);
    // The first column's tiles reach 64 / 100 of the way across, past the colours' border at
    // the canvas's middle.
    EXPECT_EQ(Shown(*rig, 20, 20), 0xFF0000u);
    EXPECT_EQ(Shown(*rig, 60, 100), 0xFF0000u);
    // Pixel 70 is canvas column 54, past the colour border but still inside the first tile, which
    // reaches to pixel 81. Pixel 100 falls in the second column, and the rows 20 and 100 lie on
    // either side of the tile border near row 68.
    EXPECT_EQ(Shown(*rig, 70, 20), 0x0000FFu);
    EXPECT_EQ(Shown(*rig, 100, 100), 0x0000FFu);
}

TEST_F(DXPipeline, MipMapLevelsAverageTheLevelAbove)
{
    auto rig = Rig(0);
    PexaCanvas canvas;
    canvas.SetSize(4, 4, nullptr);
    // The filter mode is set before the texture is obtained, since the levels are made along with
    // the texture.
    canvas.SetTextureFilterMode(2);
    canvas.Lock(kPexaLockWrite);
    for (int i = 0; i < 16; ++i) {
        uint8_t* px = canvas.GetPixels() + i * 4;
        // The three channels follow different patterns, so a mixed-up channel or a wrong neighbour
        // shows in the averages.
        px[0] = static_cast<uint8_t>(i * 16);
        px[1] = static_cast<uint8_t>(255 - i);
        px[2] = static_cast<uint8_t>(i % 4 * 60);
        px[3] = 255;
    }
    canvas.Unlock();
    auto* texture = PexaDXCanvas::Obtain(Target(*rig), &canvas, kPexaTextureSingleMask, kPexaTextureSingleFlags);
    std::vector<std::vector<uint32_t>> levels;
    IDirectDrawSurface7* level = texture->GetSurface();
    // The loop releases each level it has read, the first one included. The extra reference makes
    // up for that and leaves the texture its own.
    level->AddRef();
    while (level) {
        DDSURFACEDESC2 d{};
        d.dwSize = sizeof d;
        ASSERT_EQ(level->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
        std::vector<uint32_t> texels(d.dwWidth * d.dwHeight);
        // Rows are copied one at a time because the pitch of a surface may be larger than the
        // width of its texels.
        for (DWORD y = 0; y < d.dwHeight; ++y)
            std::memcpy(&texels[y * d.dwWidth], static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch, d.dwWidth * 4);
        level->Unlock(nullptr);
        levels.push_back(texels);
        DDSCAPS2 caps{DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, 0, 0, 0};
        // Stays null when there is no smaller level, which ends the loop.
        IDirectDrawSurface7* next = nullptr;
        level->GetAttachedSurface(&caps, &next);
        level->Release();
        level = next;
    }
    ASSERT_EQ(levels.size(), 3u);  // 4 x 4, 2 x 2, 1 x 1
    ASSERT_EQ(levels[1].size(), 4u);
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 2; ++bx)
            for (int shift : {0, 8, 16}) {
                auto c = [&](int x, int y) { return (levels[0][y * 4 + x] >> shift) & 0xFF; };
                const int x = bx * 2, y = by * 2;
                // Across first, then down, each rounded down.
                const uint32_t want = ((c(x, y) + c(x + 1, y)) / 2 + (c(x, y + 1) + c(x + 1, y + 1)) / 2) / 2;
                // For green in the first block the texels are 255, 254, 251 and 250: 509 / 2 gives
                // 254, 501 / 2 gives 250, and those two average to 252.
                EXPECT_EQ((levels[1][by * 2 + bx] >> shift) & 0xFF, want);
            }
}

TEST_F(DXPipeline, TextureFormatsAreChosenFromWhatTheDeviceOffers)
{
    auto rig = Rig(0);
    struct Case {
        uint32_t word;      // the canvas's texture format word
        // One bit for each format, with the same numbering as the small format words: 0x11 is
        // X1R5G5B5 and A8R8G8B8, 0x24 is A1R5G5B5 and A4R4G4B4.
        uint32_t offered;   // the device's formats
        uint32_t alpha, red;  // masks of the chosen format; red 0: no format
    } cases[] = {
        {0xEFFFFFFFu, 0x3F, 0, 0xFF0000},           // X8R8G8B8 on a 32-bit display, offered
        {0xEFFFFFFFu, 0x11, 0xFF000000, 0xFF0000},  // else A8R8G8B8
        {0x2, 0x11, 0, 0x7C00},                     // R5G6B5 wanted: X1R5G5B5 taken
        {0x20, 0x0C, 0, 0xFF0000},                  // A4R4G4B4 wanted: X8R8G8B8 kept
        {0x10, 0x24, 0x8000, 0x7C00},               // A8R8G8B8 wanted: the first kept of pass 2 (A1R5G5B5)
        {0x10, 0x00, 0, 0},                         // nothing offered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        D3DTest::SetTextureFormats(c.offered);
        // The device stays the same from row to row, so each row needs a new canvas: one used
        // before could answer with the texture it already has.
        PexaCanvas canvas;
        canvas.SetSize(8, 8, nullptr);
        canvas.SetTextureFormat(c.word);
        if (c.red == 0) {
            try {
                PexaDXCanvas::Obtain(Target(*rig), &canvas, kPexaTextureSingleMask, kPexaTextureSingleFlags);
                // Reached only when nothing was thrown. It records the failure without leaving the
                // test, so later rows still run.
                ADD_FAILURE() << "no error";
            } catch (const PexaError& e) {
                EXPECT_EQ(e.code, 53);
            }
            continue;
        }
        auto* texture = PexaDXCanvas::Obtain(Target(*rig), &canvas, kPexaTextureSingleMask, kPexaTextureSingleFlags);
        EXPECT_EQ(texture->GetPixelFormat().dwRGBAlphaBitMask, c.alpha);
        EXPECT_EQ(texture->GetPixelFormat().dwRBitMask, c.red);
    }
    // These words name a kind of format and leave its size to the display: 0xDFFFFFFF means
    // A4R4G4B4 at 16 bits and A8R8G8B8 at 32.
    EXPECT_EQ(PexaDXCanvas::WantedFormats(0xEFFFFFFFu, 16), 2u);
    EXPECT_EQ(PexaDXCanvas::WantedFormats(0xCFFFFFFFu, 16), 4u);
    EXPECT_EQ(PexaDXCanvas::WantedFormats(0xDFFFFFFFu, 16), 0x20u);
    EXPECT_EQ(PexaDXCanvas::WantedFormats(0xDFFFFFFFu, 32), 0x10u);
}

TEST_F(DXPipeline, AWrittenCanvasIsRefilledInPlaceAndAFailedUploadIsReported)
{
    auto rig = Rig(0);
    PexaCanvas canvas;
    canvas.SetSize(16, 16, nullptr);
    // Setting the canvas as a texture during a frame creates its texture and fills it, which gives
    // the later comparison its starting point.
    rig->Frame([&](PexaRenderPipeline* p) { p->SetTexture(&canvas); });
    auto* texture = PexaDXCanvas::Obtain(Target(*rig), &canvas, kPexaTextureSingleMask, kPexaTextureSingleFlags);
    IDirectDrawSurface7* surface = texture->GetSurface();
    const int surfaces = DDrawTest::LiveSurfaces();
    const PexaRGBColor red{65535, 0, 0, 65535};
    canvas.FillRect(red, nullptr, 1, 0, 0xFFFFFFFFu);
    // Writing to the canvas only marks the texture as out of date; the upload waits until the
    // texture is next asked for.
    EXPECT_TRUE(texture->IsChanged());
    rig->Frame([&](PexaRenderPipeline* p) { p->SetTexture(&canvas); });
    EXPECT_FALSE(texture->IsChanged());
    EXPECT_EQ(texture->GetSurface(), surface);
    // The same surface pointer and the same number of live surfaces together show that the texture
    // was rewritten in place and not replaced.
    EXPECT_EQ(DDrawTest::LiveSurfaces(), surfaces);
    DDSURFACEDESC2 d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t texel;
    std::memcpy(&texel, d.lpSurface, 4);
    surface->Unlock(nullptr);
    // The top byte is masked off because a format without alpha gives it no meaning.
    EXPECT_EQ(texel & 0xFFFFFF, 0xFF0000u);

    // The texture's surface lost: the refill fails, and says so.
    canvas.FillRect(red, nullptr, 1, 0, 0xFFFFFFFFu);
    // The canvas is written before the surfaces are lost, so that Obtain has something to upload;
    // an unchanged canvas would give it no reason to touch the surface.
    DDrawTest::LoseSurfaces();
    try {
        PexaDXCanvas::Obtain(Target(*rig), &canvas, kPexaTextureSingleMask, kPexaTextureSingleFlags);
        ADD_FAILURE() << "no error";
    } catch (const PexaError& e) {
        EXPECT_EQ(e.code, kPexaErrOSError);
        EXPECT_EQ(e.osError, static_cast<int32_t>(DDERR_SURFACELOST));
    }
}

}  // namespace
