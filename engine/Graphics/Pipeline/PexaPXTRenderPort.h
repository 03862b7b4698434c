// The software renderer's render port: it owns a software pipeline, an offscreen buffer of the
// video engine sized to its viewport and a share of the z-buffer all software ports use. Once a
// frame its listeners draw through the pipeline (-606); then it draws the queued raster
// primitives into the buffer (canvas blits, points, lines, triangles through the triangle
// set-up) and copies the buffer into the engine window. Towards its pipeline it is the
// rasterizer; it listens to its buffer, whose deletion (-351) it forgets.
//
// Device coordinates (x, y, z in -1..1, y up) map to pixels as X = cx + cx * x, Y = cy - cy * y,
// Z = (z + 1) / 2, cx and cy being half the buffer size.
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Graphics/Pipeline/PexaRasterPrimitive.h"
#include "engine/Graphics/Pipeline/PexaRasterizer.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"

#include <cstdint>
#include <vector>

class PexaOffscreenBuffer;
class PexaPipeline;
struct PexaRasterContext;

class PexaPXTRenderPort : public PexaRenderPort, public PexaRasterizer, public PexaListener {
public:
    // Counts the port and makes its pipeline; no buffer, rectangles and z state 0.
    explicit PexaPXTRenderPort(PexaRenderTarget* target);
    // Uncounts the port and deletes its buffer and pipeline; the last software port frees the
    // shared z-buffer. Then the port base tells of the deletion (-702).
    ~PexaPXTRenderPort() override;

    // Stores the requested rectangle; the buffer follows at the next BeginFrame.
    void SetViewportRect(const PexaRect& rect) override;
    // BeginFrame, -606 with the pipeline, EndFrame, then (unless a pick pass runs) the buffer
    // is copied into the window at the buffer rectangle's top-left.
    void RenderFrame() override;
    // The buffer's pixels into the canvas, resized to the buffer's size (bytes R, G, B, A).
    void CopyToCanvas(PexaCanvas* canvas) override;
    // ResizeBuffers; false without a buffer, else the pipeline is reset.
    virtual bool BeginFrame();
    // Draws the queued primitives; the next BeginFrame resets the pipeline.
    virtual void EndFrame();
    // Makes, remakes or drops the buffer (and grows the z-buffer) as the window, the display and
    // the requested rectangle say.
    virtual void ResizeBuffers();

    // Rasterizer.
    void RenderQueued() override;
    PexaRect* GetViewportRect(PexaRect* out) override;
    using PexaRenderPort::GetViewportRect;
    void ClearColour(const PexaFloatColor* colour, const PexaRect* rect) override;
    void ClearZBuffer(const PexaRect* rect) override;
    void SetZWrite(int32_t flag) override { mZWrite = flag; }
    void SetZTest(int32_t flag) override { mZTest = flag; }
    void SetZFunc(int32_t zfunc) override { mZFunc = zfunc; }
    PexaRenderTarget* GetRenderTarget() override { return GetTarget(); }
    void GetZState(int32_t* zTest, int32_t* zWrite, int32_t* zFunc) override;

    // -351: the buffer is gone.
    void ListenToMessage(PexaMessageID id, void* data) override;

    PexaPipeline* GetPipeline() const { return mPipeline; }
    PexaOffscreenBuffer* GetOffscreenBuffer() const { return mBuffer; }
    const PexaRect& GetRequestedRect() const { return mRequestedRect; }
    const PexaRect& GetBufferRect() const { return mBufferRect; }

    // A vertex's colour plus specular as 0xAARRGGBB; a value outside 0..255 becomes 255.
    static uint32_t PackColour(const PexaScreenVertex& v);

    // The process-wide share of every software port.
    static int32_t CountPorts();
    static uint16_t* GetZBuffer();
    static int32_t GetZBufferSize();  // in words

private:
    // Whether this port draws with the shared z-buffer: its renderer asked for one and the
    // buffer holds a word for every pixel.
    bool HasZBuffer() const;
    bool IsPicking() const;
    void DeleteBuffer();
    void DrawQueued();
    void DrawPrimitive(PexaRasterPrimitive& primitive, uint8_t* pixels, int32_t pitch, int32_t format, bool zbuffer);
    void DrawBlit(PexaRasterPrimitive& primitive, uint8_t* pixels, int32_t pitch, int32_t format, bool zbuffer);
    void DrawPoints(PexaRasterPrimitive& primitive, uint8_t* pixels, int32_t pitch, int32_t format, bool zbuffer);
    void DrawWireframe(PexaRasterPrimitive& primitive, uint8_t* pixels, int32_t pitch, int32_t format, bool zbuffer);
    void DrawTriangles(PexaRasterPrimitive& primitive, uint8_t* pixels, int32_t pitch, int32_t format, bool zbuffer);
    // x, y clamped to -1..1 (a value that is not a number taken as -1), then mapped.
    void MapClamped(const PexaScreenVertex& in, PexaScreenVertex& out) const;

    PexaRect mRequestedRect{0, 0, 0, 0};
    PexaRect mBufferRect{0, 0, 0, 0};
    PexaPipeline* mPipeline = nullptr;
    uint8_t* mPixels = nullptr;
    int32_t mPitch = 0;
    int32_t mZPitch = 0;
    int32_t mZWrite = 0;
    int32_t mZTest = 0;
    int32_t mZFunc = 0;
    PexaOffscreenBuffer* mBuffer = nullptr;
    float mWidth = 0.0f;
    float mHeight = 0.0f;
    float mHalfWidth = 0.0f;
    float mHalfHeight = 0.0f;
    std::vector<PexaScreenVertex> mMapped;  // mapped vertices of the primitive being drawn
};
