// A windowed engine window with the DirectDraw video engine and a linked renderer (software or
// Direct3D), one render port over the whole client area, and a listener that draws whatever a
// test asks into the port's pipeline at every frame.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Core/PexaListener.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaSupervisor.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Pipeline/PexaRenderPipeline.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaRenderer.h"
#include "engine/Os/MSWindows/Core/PexaWinSingleWindow.h"
#include "engine/Os/MSWindows/DirectX/PexaDXVideoEngine.h"
#include "engine/Stream/PexaMemoryStream.h"

struct PipelineDrawer : PexaListener {
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgRenderPortDraw && draw)
            draw(static_cast<PexaRenderPipeline*>(data));
    }
    std::function<void(PexaRenderPipeline*)> draw;
};

class DXRig {
public:
    // kind: kPexaRendererSoftware or kPexaRendererDirect3D; flag: the link flag (z-buffer).
    DXRig(int32_t kind, int32_t flag, int16_t width, int16_t height, int16_t x = 16, int16_t y = 16)
    {
        window = new PexaWinSingleWindow(&top, true);
        window->SetPosition(x, y);
        window->SetSize(width, height);
        engine = std::make_unique<PexaDXVideoEngine>(window);
        window->AddDevice(engine.get());
        engine->LinkVideoCard(engine->GetVideoCards().front().get());
        for (const PexaRendererDef& d : engine->GetRendererDefs())
            if (d.kind == kind) {
                engine->LinkRenderer(&d, flag);
                break;
            }
        renderer = engine->GetLinkedRenderer();
        if (!renderer || window->GetDevices().empty() || !window->GetDevices().front().target)
            return;
        target = window->GetDevices().front().target;
        port = target->CreatePort();
        port->SetViewportRect(PexaRect{0, 0, width, height});
        port->AddListener(&drawer);
    }
    ~DXRig()
    {
        engine.reset();
        delete window;
    }
    bool Ready() const { return port != nullptr; }

    // One frame (ports, then presentation).
    void Frame(std::function<void(PexaRenderPipeline*)> draw)
    {
        drawer.draw = std::move(draw);
        target->Refresh();
        drawer.draw = nullptr;
    }

    PexaSupervisor top;
    PexaWinSingleWindow* window = nullptr;
    std::unique_ptr<PexaDXVideoEngine> engine;
    PexaRenderer* renderer = nullptr;
    PexaRenderTarget* target = nullptr;
    PexaRenderPort* port = nullptr;
    PipelineDrawer drawer;
};

// Writes the canvas as a PNG file (for a failed comparison to be looked at).
inline void WritePNG(PexaCanvas& canvas, const std::string& path)
{
    PexaMemoryStream stream;
    canvas.ExportPNG(stream);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    stream.Seek(0, kPexaSeekStart);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Pixel (x, y) of a canvas, bytes red, green, blue, alpha.
inline const uint8_t* CanvasPixel(PexaCanvas& canvas, int32_t x, int32_t y)
{
    return canvas.GetPixels() + (static_cast<size_t>(y) * canvas.GetWidth() + x) * 4;
}
