// The scene both renderers draw for the comparison and the benchmark: two canvases (one opaque,
// one blended over it at half alpha), a gouraud-shaded triangle strip and a lit, textured cube
// behind a z-buffer, all through the render pipeline's operations.
#pragma once

#include <vector>

#include "engine/Graphics/3d/Pexa3DMaterial.h"
#include "engine/Graphics/3d/Pexa3DShape.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaMatrix.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"

class DXScene {
public:
    DXScene()
    {
        Fill(checker, 64, 48, 255, [](int x, int y) { return ((x / 16 + y / 16) & 1) != 0; });
        Fill(glass, 48, 32, 128, [](int x, int) { return x < 24; });
        Fill(cubeTexture, 32, 32, 255, [](int x, int y) { return ((x / 8 + y / 8) & 1) != 0; });
        material.colourMode = kPexaColourLit;
        material.shadeMode = 1;
        material.ambient = {0.0f, 0.0f, 0.0f, 1.0f};
        material.diffuse = {1.0f, 0.9f, 0.7f, 1.0f};
        material.SetTexture(&cubeTexture);
        cube.BuildCube(1.0f, false);
        cube.SetMaterialAll(&material);
        cube.shapeFlags |= kPexaShapeBatched;
    }
    ~DXScene() { cube.Clear(); }

    // Draws the scene into a port of width x height pixels.
    void Draw(PexaRenderPipeline* p, int width, int height)
    {
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        // Pixel (x, y) from the top-left to device coordinates.
        auto dx = [&](float x) { return -1.0f + 2.0f * x / w; };
        auto dy = [&](float y) { return 1.0f - 2.0f * y / h; };
        const PexaFloatColor background{0.1f, 0.2f, 0.3f, 1.0f};
        const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
        p->Clear(&background);
        PexaMatrix identity;
        p->SetModelMatrix(&identity);
        p->SetProjectionMatrix(&identity);
        p->SetZTest(0);
        p->SetZWrite(0);
        p->DisableLighting();
        p->DisableCulling();
        p->SetFillMode(kPexaFillSolid);
        p->SetShadeMode(kPexaShadeGouraud);
        p->EnableBlending(0);
        // The canvases, one texel per pixel; the glass half over the checker.
        p->DrawCanvas(&checker, dx(8), dy(8 + 48), 0.5f, 2.0f * 64 / w, 2.0f * 48 / h, &white);
        p->EnableBlending(1);
        p->SetBlendFactors(6, 7);
        p->DrawCanvas(&glass, dx(40), dy(32 + 32), 0.5f, 2.0f * 48 / w, 2.0f * 32 / h, &white);
        p->EnableBlending(0);
        // A gouraud strip along the bottom.
        p->SetTexture(nullptr);
        std::vector<PexaPipelineVertex> strip(4);
        const float corners[4][2] = {{8, h - 8}, {8, h - 40}, {w * 0.5f, h - 8}, {w * 0.5f, h - 40}};
        const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
        for (int i = 0; i < 4; ++i) {
            strip[i].x = dx(corners[i][0]);
            strip[i].y = dy(corners[i][1]);
            strip[i].z = 0.5f;
            strip[i].red = colours[i][0];
            strip[i].green = colours[i][1];
            strip[i].blue = colours[i][2];
            strip[i].alpha = 1.0f;
        }
        p->DrawVertices(&strip, kPexaPrimitiveTriangleStrip);
        // The cube, lit by one white directional light, behind the z-buffer.
        PexaMatrix projection;
        projection.SetPerspectiveFov01(2731, h / w, 1.0f, 10.0f);
        PexaMatrix model;
        model.SetTranslation(0.9f, 0.25f, 4.0f);
        model.RotateAboutAxis(0, 1365);
        model.RotateAboutAxis(1, 1820);
        p->SetProjectionMatrix(&projection);
        p->SetModelMatrix(&model);
        p->SetZTest(1);
        p->SetZWrite(1);
        p->SetZFunc(3);
        p->EnableCulling();
        const PexaFloatColor black{0.0f, 0.0f, 0.0f, 1.0f};
        p->SetAmbientLight(&black);
        p->EnableLighting();
        const PexaVector4 direction{0.3f, -0.4f, 0.866f, 0.0f};
        p->SetLightType(0, kPexaLightDirectional);
        p->SetLightDirection(0, &direction);
        p->SetLightDiffuse(0, &white);
        p->EnableLight(0);
        p->CommitLights();
        uint8_t pass = 0;
        p->DrawShape(&cube, &pass, nullptr);
        if (pass != 0)
            p->DrawShape(&cube, &pass, nullptr);
        p->DisableLight(0);
        p->DisableLighting();
        p->SetZTest(0);
        p->SetZWrite(0);
    }

    PexaCanvas checker, glass, cubeTexture;
    Pexa3DMaterial material;
    Pexa3DShape cube;

private:
    template <typename F>
    static void Fill(PexaCanvas& canvas, int w, int h, uint8_t alpha, F dark)
    {
        canvas.SetSize(w, h, nullptr);
        canvas.Lock(kPexaLockWrite);
        uint8_t* p = canvas.GetPixels();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x, p += 4) {
                const bool d = dark(x, y);
                p[0] = d ? 200 : 40;
                p[1] = d ? 60 : 220;
                p[2] = static_cast<uint8_t>(d ? 30 : 90);
                p[3] = alpha;
            }
        canvas.Unlock();
    }
};
