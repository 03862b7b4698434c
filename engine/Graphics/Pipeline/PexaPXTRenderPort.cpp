#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Graphics/Pipeline/PexaPipeline.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "engine/Graphics/Pipeline/PexaTriangleSetup.h"
#include "engine/Graphics/Renderers/PexaCanvasBlit.h"
#include "engine/Graphics/Renderers/PexaLine.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaSpanConventions.h"
#include "engine/Graphics/Renderers/PexaSpanFlat.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

int32_t gPortCount = 0;
uint16_t* gZBuffer = nullptr;
int32_t gZBufferSize = 0;  // words

// -1..1, a value that is not a number taken as -1.
float ClampUnit(float v)
{
    return v > 1.0f ? 1.0f : (v >= -1.0f ? v : -1.0f);
}

float ClampTo(float v, float high)
{
    return v > high ? high : (v >= 0.0f ? v : 0.0f);
}

// A texture coordinate moved 0.0001 toward 0.
float Inward(float t)
{
    if (t > 0.0f) return t - 0.0001f;
    if (t < 0.0f) return t + 0.0001f;
    return t;
}

int32_t PackChannel(double product)
{
    const int32_t c = PexaTriangleSetup::Truncate(product);
    return c < 0 || c > 255 ? 255 : c;
}

struct BufferLock {
    explicit BufferLock(PexaOffscreenBuffer* b) : buffer(b) { buffer->Lock(); }
    ~BufferLock() { buffer->Unlock(); }
    PexaOffscreenBuffer* buffer;
};

struct CanvasLock {
    CanvasLock(PexaCanvas* c, uint16_t mode) : canvas(c) { canvas->Lock(mode); }
    ~CanvasLock() { canvas->Unlock(); }
    PexaCanvas* canvas;
};

}  // namespace

PexaPXTRenderPort::PexaPXTRenderPort(PexaRenderTarget* target) : PexaRenderPort(target)
{
    ++gPortCount;
    mPipeline = new PexaPipeline(this);
}

PexaPXTRenderPort::~PexaPXTRenderPort()
{
    --gPortCount;
    DeleteBuffer();
    delete mPipeline;
    mPipeline = nullptr;
    if (gPortCount <= 0) {
        delete[] gZBuffer;
        gZBuffer = nullptr;
        gZBufferSize = 0;
    }
}

int32_t PexaPXTRenderPort::CountPorts() { return gPortCount; }
uint16_t* PexaPXTRenderPort::GetZBuffer() { return gZBuffer; }
int32_t PexaPXTRenderPort::GetZBufferSize() { return gZBufferSize; }

void PexaPXTRenderPort::SetViewportRect(const PexaRect& rect)
{
    mRequestedRect = rect;
    PexaRenderPort::SetViewportRect(rect);
}

bool PexaPXTRenderPort::IsPicking() const
{
    PexaRenderTarget* target = GetTarget();
    PexaRenderer* renderer = target ? target->GetRenderer() : nullptr;
    return renderer && renderer->GetPickRequest();
}

bool PexaPXTRenderPort::HasZBuffer() const
{
    PexaRenderTarget* target = GetTarget();
    auto* renderer = target ? dynamic_cast<PexaPXTRenderer*>(target->GetRenderer()) : nullptr;
    if (!renderer || !renderer->HasZBuffer() || !gZBuffer || !mBuffer)
        return false;
    const int32_t width = mBuffer->GetWidth();
    return mZPitch >= 2 * width && static_cast<int64_t>(gZBufferSize) >= int64_t{width} * mBuffer->GetHeight();
}

void PexaPXTRenderPort::DeleteBuffer()
{
    PexaOffscreenBuffer* buffer = mBuffer;
    mBuffer = nullptr;
    delete buffer;
}

void PexaPXTRenderPort::ListenToMessage(PexaMessageID id, void*)
{
    if (id == PexaMsgOffscreenBufferGone)
        mBuffer = nullptr;
}

void PexaPXTRenderPort::ResizeBuffers()
{
    PexaRenderTarget* target = GetTarget();
    auto* window = target ? dynamic_cast<PexaWinWindow*>(target->GetWindow()) : nullptr;
    PexaRenderer* renderer = target ? target->GetRenderer() : nullptr;
    PexaVideoEngine* engine = renderer ? renderer->GetVideoEngine() : nullptr;
    if (!window || !engine) {
        DeleteBuffer();
        return;
    }
    const int32_t wx = window->GetClientX(), wy = window->GetClientY();
    const int32_t ww = window->GetClientWidth(), wh = window->GetClientHeight();
    const PexaVideoMode* mode = engine->GetCurrentVideoMode();
    PexaRect display{0, 0, 0, 0};
    if (mode) {
        display.left = mode->card ? mode->card->left : 0;
        display.top = mode->card ? mode->card->top : 0;
        display.right = display.left + mode->width;
        display.bottom = display.top + mode->height;
    }
    if (wx + ww <= display.left || wx >= display.right || wy + wh <= display.top || wy >= display.bottom) {
        DeleteBuffer();
        return;
    }

    PexaRect rect = mRequestedRect;
    rect.right = std::min(rect.right, ww);
    rect.bottom = std::min(rect.bottom, wh);
    // A rectangle whose sides do not fit 32 bits makes no buffer.
    const bool empty = rect.left >= rect.right || rect.top >= rect.bottom ||
                       int64_t{rect.right} - rect.left > INT32_MAX || int64_t{rect.bottom} - rect.top > INT32_MAX;
    if (rect == mBufferRect && !empty && mBuffer)
        return;

    mBufferRect = rect;
    DeleteBuffer();
    if (empty)
        return;
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    mBuffer = engine->CreateOffscreenBuffer(width, height, mode && mode->depth > 16 ? 1 : 0);
    if (!mBuffer)
        return;
    mBuffer->AddListener(this);
    mWidth = static_cast<float>(width);
    mHeight = static_cast<float>(height);
    mHalfWidth = mWidth * 0.5f;
    mHalfHeight = mHeight * 0.5f;

    auto* software = dynamic_cast<PexaPXTRenderer*>(renderer);
    if (software && software->HasZBuffer()) {
        mZPitch = 2 * width;
        const int64_t words = int64_t{width} * height;
        if (words > gZBufferSize) {
            // The new block is taken before the old one goes, so that a failure leaves the
            // shared z-buffer whole at its old size.
            uint16_t* grown = new (std::nothrow) uint16_t[static_cast<size_t>(words)];
            if (!grown || words > INT32_MAX) {
                delete[] grown;
                PEXA_THROW(kPexaErrOutOfMemory);
            }
            delete[] gZBuffer;
            gZBuffer = grown;
            gZBufferSize = static_cast<int32_t>(words);
        }
    }
}

bool PexaPXTRenderPort::BeginFrame()
{
    ResizeBuffers();
    if (!mBuffer)
        return false;
    mPipeline->Reset(0);
    return true;
}

void PexaPXTRenderPort::EndFrame()
{
    mPipeline->ExtraNoOp();
    DrawQueued();
}

void PexaPXTRenderPort::RenderFrame()
{
    if (!BeginFrame())
        return;
    BroadcastMessage(PexaMsgRenderPortDraw, static_cast<PexaRenderPipeline*>(mPipeline));
    EndFrame();
    if (IsPicking() || !mBuffer)
        return;
    PexaRenderTarget* target = GetTarget();
    auto* window = target ? dynamic_cast<PexaWinWindow*>(target->GetWindow()) : nullptr;
    mBuffer->DrawTo(window ? window->GetHandle() : nullptr, mBufferRect.left, mBufferRect.top);
}

void PexaPXTRenderPort::RenderQueued()
{
    if (IsPicking())
        return;
    mPipeline->ExtraNoOp();
    DrawQueued();
    mPipeline->Reset(0);
}

PexaRect* PexaPXTRenderPort::GetViewportRect(PexaRect* out)
{
    *out = mBufferRect;
    return out;
}

void PexaPXTRenderPort::GetZState(int32_t* zTest, int32_t* zWrite, int32_t* zFunc)
{
    if (zTest) *zTest = mZTest;
    if (zWrite) *zWrite = mZWrite;
    if (zFunc) *zFunc = mZFunc;
}

void PexaPXTRenderPort::ClearColour(const PexaFloatColor* colour, const PexaRect* rect)
{
    if (!mBuffer || !colour)
        return;
    PexaRGBColor c;
    c.red = static_cast<uint16_t>(PexaTriangleSetup::Truncate(colour->red * 65535.0f));
    c.green = static_cast<uint16_t>(PexaTriangleSetup::Truncate(colour->green * 65535.0f));
    c.blue = static_cast<uint16_t>(PexaTriangleSetup::Truncate(colour->blue * 65535.0f));
    mBuffer->Fill(c, rect);
}

void PexaPXTRenderPort::ClearZBuffer(const PexaRect* rect)
{
    if (!HasZBuffer())
        return;
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();
    PexaRect r = rect ? *rect : PexaRect{0, 0, width, height};
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, width);
    r.bottom = std::min(r.bottom, height);
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    uint8_t* base = reinterpret_cast<uint8_t*>(gZBuffer);
    for (int32_t y = r.top; y < r.bottom; ++y)
        PexaTriangleSetup::FillBytes(base + static_cast<ptrdiff_t>(mZPitch) * y + r.left * 2, 0xFFFFFFFFu,
                                     (r.right - r.left) * 2);
}

void PexaPXTRenderPort::CopyToCanvas(PexaCanvas* canvas)
{
    ResizeBuffers();
    if (!mBuffer || !canvas)
        return;
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();
    const int32_t format = mBuffer->GetFormat();
    canvas->SetSize(width, height, nullptr);
    CanvasLock canvasLock(canvas, kPexaLockWrite);
    BufferLock bufferLock(mBuffer);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    mBuffer->GetPixels(bits, pitch);
    uint8_t* out = canvas->GetPixels();
    if (!bits || !out || (format != 0 && format != 1))
        return;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<ptrdiff_t>(pitch) * y;
        uint8_t* o = out + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int32_t x = 0; x < width; ++x, o += 4) {
            if (format == 1) {
                uint32_t w;
                std::memcpy(&w, row + x * 4, 4);
                o[0] = static_cast<uint8_t>(w >> 16);
                o[1] = static_cast<uint8_t>(w >> 8);
                o[2] = static_cast<uint8_t>(w);
                o[3] = static_cast<uint8_t>(w >> 24);
            } else {
                uint16_t p;
                std::memcpy(&p, row + x * 2, 2);
                o[0] = static_cast<uint8_t>(((p >> 10) & 0x1F) * 255 / 31);
                o[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) * 255 / 31);
                o[2] = static_cast<uint8_t>((p & 0x1F) * 255 / 31);
                o[3] = (p & 0x8000) ? 255 : 0;
            }
        }
    }
}

uint32_t PexaPXTRenderPort::PackColour(const PexaScreenVertex& v)
{
    const uint32_t a = static_cast<uint32_t>(PackChannel(v.alpha * 255.0f));
    const uint32_t r = static_cast<uint32_t>(PackChannel(v.red * 255.0f + v.specRed * 255.0f));
    const uint32_t g = static_cast<uint32_t>(PackChannel(v.green * 255.0f + v.specGreen * 255.0f));
    const uint32_t b = static_cast<uint32_t>(PackChannel(v.blue * 255.0f + v.specBlue * 255.0f));
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void PexaPXTRenderPort::MapClamped(const PexaScreenVertex& in, PexaScreenVertex& out) const
{
    out = in;
    out.x = mHalfWidth + mHalfWidth * ClampUnit(in.x);
    out.y = mHalfHeight - mHalfHeight * ClampUnit(in.y);
    out.z = (in.z + 1.0f) * 0.5f;
}

void PexaPXTRenderPort::DrawQueued()
{
    PexaPrimitivePool* pool = PexaGetPrimitivePool();
    if (IsPicking() || !mBuffer || !pool)
        return;
    const int32_t format = mBuffer->GetFormat();
    if (format != 0 && format != 1)
        return;
    const bool zbuffer = HasZBuffer();
    BufferLock lock(mBuffer);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    mBuffer->GetPixels(bits, pitch);
    if (!bits)
        return;
    mPixels = bits;
    mPitch = pitch;
    pool->ForEach([&](PexaRasterPrimitive& p) { DrawPrimitive(p, bits, pitch, format, zbuffer); });
    mPixels = nullptr;
}

void PexaPXTRenderPort::DrawPrimitive(PexaRasterPrimitive& p, uint8_t* pixels, int32_t pitch, int32_t format,
                                      bool zbuffer)
{
    if (!p.vertices || p.count <= 0)
        return;
    if (p.flags & kPexaRasterCanvasBlit)
        DrawBlit(p, pixels, pitch, format, zbuffer);
    else if (p.flags & kPexaRasterPoints)
        DrawPoints(p, pixels, pitch, format, zbuffer);
    else if (p.flags & kPexaRasterWireframe)
        DrawWireframe(p, pixels, pitch, format, zbuffer);
    else
        DrawTriangles(p, pixels, pitch, format, zbuffer);
}

void PexaPXTRenderPort::DrawBlit(PexaRasterPrimitive& p, uint8_t* pixels, int32_t pitch, int32_t format, bool zbuffer)
{
    auto* canvas = static_cast<PexaCanvas*>(p.texture);
    if (!canvas || p.count < 2)
        return;
    const PexaScreenVertex& a = p.vertices[0];
    const PexaScreenVertex& b = p.vertices[1];
    const float x0 = mHalfWidth + mHalfWidth * a.x + 0.51f, y0 = mHalfHeight - mHalfHeight * a.y + 0.51f;
    const float x1 = mHalfWidth + mHalfWidth * b.x + 0.51f, y1 = mHalfHeight - mHalfHeight * b.y + 0.51f;
    const float z0 = (a.z + 1.0f) * 0.5f;
    PexaRect dst{PexaTriangleSetup::Truncate(x0), PexaTriangleSetup::Truncate(y1), PexaTriangleSetup::Truncate(x1),
                 PexaTriangleSetup::Truncate(y0)};
    const int32_t alpha = PexaTriangleSetup::Truncate(a.alpha * 255.0f);
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();

    CanvasLock lock(canvas, kPexaLockRead);
    const uint8_t* texels = canvas->GetPixels();
    const int32_t cw = canvas->GetWidth(), ch = canvas->GetHeight();
    if (!texels || cw <= 0 || ch <= 0)
        return;
    PexaRect src{0, 0, cw, ch};
    const bool z = zbuffer && (p.flags & (kPexaRasterZWrite | kPexaRasterZTest));
    const int32_t ztest = (p.flags & kPexaRasterZTest) ? 1 : 0, zwrite = (p.flags & kPexaRasterZWrite) ? 1 : 0;
    if (format == 1) {
        if (z)
            PexaStretchCanvasZ32(texels, cw, ch, pixels, width, height, pitch, &src, &dst, p.srcFactor, p.dstFactor,
                                 alpha, z0, gZBuffer, mZPitch, p.zfunc, ztest, zwrite);
        else
            PexaStretchCanvas32(texels, cw, ch, pixels, width, height, pitch, &src, &dst, p.srcFactor, p.dstFactor,
                                alpha);
    } else {
        if (z)
            PexaStretchCanvasZ16(texels, cw, ch, pixels, width, height, pitch, &src, &dst, p.srcFactor, p.dstFactor,
                                 alpha, z0, gZBuffer, mZPitch, p.zfunc, ztest, zwrite);
        else
            PexaStretchCanvas16(texels, cw, ch, pixels, width, height, pitch, &src, &dst, p.srcFactor, p.dstFactor,
                                alpha);
    }
}

void PexaPXTRenderPort::DrawPoints(PexaRasterPrimitive& p, uint8_t* pixels, int32_t pitch, int32_t format,
                                   bool zbuffer)
{
    const bool z = zbuffer && (p.flags & (kPexaRasterZWrite | kPexaRasterZTest));
    const int32_t ztest = (p.flags & kPexaRasterZTest) ? 1 : 0, zwrite = (p.flags & kPexaRasterZWrite) ? 1 : 0;
    const bool opaque = p.srcFactor == 1 && p.dstFactor == 0;
    const uint32_t first = PackColour(p.vertices[0]);
    const int32_t bpp = format == 1 ? 4 : 2;
    for (int32_t i = 0; i < p.count; ++i) {
        const PexaScreenVertex& in = p.vertices[i];
        if (in.flags & kPexaVertexOutside)
            continue;
        PexaScreenVertex v;
        MapClamped(in, v);
        const int32_t x = PexaTriangleSetup::Truncate(ClampTo(v.x, mWidth - 1.0f));
        const int32_t y = PexaTriangleSetup::Truncate(ClampTo(v.y, mHeight - 1.0f));
        const uint32_t colour = (p.flags & kPexaRasterGouraud) ? PackColour(in) : first;
        uint8_t* dst = pixels + static_cast<ptrdiff_t>(pitch) * y + x * bpp;
        uint8_t* zrow = z ? reinterpret_cast<uint8_t*>(gZBuffer) + static_cast<ptrdiff_t>(mZPitch) * y + x * 2 : nullptr;
        const uint32_t depth = PexaDepthFromFloat(v.z);
        if (format == 1) {
            if (z && opaque)
                PexaSpanFlatZ32(dst, colour, zrow, depth, 0, 1, p.zfunc, ztest, zwrite);
            else if (z)
                PexaSpanFlatZBlend32(dst, colour, zrow, depth, 0, 1, p.zfunc, ztest, zwrite, p.srcFactor, p.dstFactor);
            else if (opaque)
                std::memcpy(dst, &colour, 4);
            else
                PexaSpanFlatBlend32(dst, colour, 1, p.srcFactor, p.dstFactor);
        } else {
            if (z && opaque) {
                PexaSpanFlatZ16(dst, colour, zrow, depth, 0, 1, p.zfunc, ztest, zwrite);
            } else if (z) {
                PexaSpanFlatZBlend16(dst, colour, zrow, depth, 0, 1, p.zfunc, ztest, zwrite, p.srcFactor, p.dstFactor);
            } else if (opaque) {
                const uint16_t word = PexaPackedTo555(colour);
                std::memcpy(dst, &word, 2);
            } else {
                PexaSpanFlatBlend16(dst, colour, 1, p.srcFactor, p.dstFactor);
            }
        }
    }
}

void PexaPXTRenderPort::DrawWireframe(PexaRasterPrimitive& p, uint8_t* pixels, int32_t pitch, int32_t format,
                                      bool zbuffer)
{
    const int32_t n = p.count;
    if (n < 2)
        return;
    if (mMapped.size() < static_cast<size_t>(n))
        mMapped.resize(static_cast<size_t>(n));
    int32_t xs[2], ys[2];
    for (int32_t i = 0; i < n; ++i) {
        MapClamped(p.vertices[i], mMapped[static_cast<size_t>(i)]);
        PexaScreenVertex& v = mMapped[static_cast<size_t>(i)];
        v.x = ClampTo(v.x, mWidth - 1.0f);
        v.y = ClampTo(v.y, mHeight - 1.0f);
    }
    const bool z = zbuffer && (p.flags & (kPexaRasterZWrite | kPexaRasterZTest));
    const int32_t ztest = (p.flags & kPexaRasterZTest) ? 1 : 0, zwrite = (p.flags & kPexaRasterZWrite) ? 1 : 0;
    const uint32_t colour = PackColour(p.vertices[0]);
    const int32_t lines = n == 2 ? 1 : n;
    for (int32_t i = 0; i < lines; ++i) {
        const PexaScreenVertex& a = mMapped[static_cast<size_t>(i)];
        const PexaScreenVertex& b = mMapped[static_cast<size_t>((i + 1) % n)];
        xs[0] = PexaTriangleSetup::Truncate(a.x);
        ys[0] = PexaTriangleSetup::Truncate(a.y);
        xs[1] = PexaTriangleSetup::Truncate(b.x);
        ys[1] = PexaTriangleSetup::Truncate(b.y);
        if (format == 1) {
            if (z)
                PexaDrawLineZ32(pixels, pitch, xs[0], ys[0], a.z, xs[1], ys[1], b.z, colour, p.srcFactor, p.dstFactor,
                                gZBuffer, mZPitch, p.zfunc, ztest, zwrite);
            else
                PexaDrawLine32(pixels, pitch, xs[0], ys[0], xs[1], ys[1], colour, p.srcFactor, p.dstFactor);
        } else {
            if (z)
                PexaDrawLineZ16(pixels, pitch, xs[0], ys[0], a.z, xs[1], ys[1], b.z, colour, p.srcFactor, p.dstFactor,
                                gZBuffer, mZPitch, p.zfunc, ztest, zwrite);
            else
                PexaDrawLine16(pixels, pitch, xs[0], ys[0], xs[1], ys[1], colour, p.srcFactor, p.dstFactor);
        }
    }
}

void PexaPXTRenderPort::DrawTriangles(PexaRasterPrimitive& p, uint8_t* pixels, int32_t pitch, int32_t format,
                                      bool zbuffer)
{
    const int32_t n = p.count;
    if (n < 3)
        return;
    if (mMapped.size() < static_cast<size_t>(n))
        mMapped.resize(static_cast<size_t>(n));
    const auto* tile = static_cast<const PexaPipelineTile*>(p.texture);
    for (int32_t i = 0; i < n; ++i) {
        PexaScreenVertex& v = mMapped[static_cast<size_t>(i)];
        MapClamped(p.vertices[i], v);
        if (tile) {
            v.u = Inward(v.u) * tile->width * v.oneOverW;
            v.v = Inward(v.v) * tile->height * v.oneOverW;
        }
    }

    PexaRasterContext ctx;
    ctx.format = format;
    ctx.pixels = pixels;
    ctx.pitch = pitch;
    ctx.srcFactor = p.srcFactor;
    ctx.dstFactor = p.dstFactor;
    ctx.zUsed = zbuffer && (p.flags & (kPexaRasterZWrite | kPexaRasterZTest));
    ctx.zbuffer = reinterpret_cast<uint8_t*>(gZBuffer);
    ctx.zpitch = mZPitch;
    ctx.zfunc = p.zfunc;
    ctx.ztest = (p.flags & kPexaRasterZTest) ? 1 : 0;
    ctx.zwrite = (p.flags & kPexaRasterZWrite) ? 1 : 0;
    ctx.gouraud = (p.flags & kPexaRasterGouraud) != 0;
    const PexaScreenVertex& first = p.vertices[0];
    ctx.flatColour = PackColour(first);
    ctx.fillPattern = PexaTriangleSetup::FillPattern(ctx.flatColour);
    if (tile) {
        ctx.textured = true;
        ctx.texels = tile->texels.get();
        ctx.umask = tile->uMask;
        ctx.vmask = tile->vMask;
        ctx.pitchShift = tile->pitchShift;
        ctx.texels1555 = tile->is1555 != 0;
        ctx.flatA = PexaTriangleSetup::Truncate(first.alpha * 255.0f);
        ctx.flatR = PexaTriangleSetup::Truncate(first.red * 255.0f);
        ctx.flatG = PexaTriangleSetup::Truncate(first.green * 255.0f);
        ctx.flatB = PexaTriangleSetup::Truncate(first.blue * 255.0f);
        ctx.flatSR = PexaTriangleSetup::Truncate(first.specRed * 255.0f);
        ctx.flatSG = PexaTriangleSetup::Truncate(first.specGreen * 255.0f);
        ctx.flatSB = PexaTriangleSetup::Truncate(first.specBlue * 255.0f);
        ctx.white = ctx.flatA == 255 && ctx.flatR == 255 && ctx.flatG == 255 && ctx.flatB == 255 && ctx.flatSR == 0 &&
                    ctx.flatSG == 0 && ctx.flatSB == 0;
        if (!ctx.texels)
            return;
    }
    for (int32_t i = 1; i + 1 < n; ++i)
        PexaTriangleSetup::Draw(ctx, mMapped[0], mMapped[static_cast<size_t>(i)], mMapped[static_cast<size_t>(i + 1)]);
}
