/*
 * Draws a port's picture into an off-screen buffer (16-bit pixels in format 0, 32-bit in format 1)
 * and copies it to the window. RenderFrame sizes the buffer, broadcasts the draw message and ends
 * in EndFrame. While a frame is recorded, clears, frame copies and plain canvas blits go into
 * mFrame instead of the buffer; EndFrame compares that list with mLast and redraws the tiles that
 * differ, or everything when the comparison cannot be relied on. Primitives that cannot be
 * recorded make StopRecording draw the list so far, and the rest of the frame is then drawn
 * directly. The z-buffer is one block shared by the ports, and one port at a time may record.
 */
#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"

#include "engine/Core/PexaError.h"
#include "engine/Core/PexaMessages.h"
#include "engine/Engines/PexaEngineImplementation.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Graphics/Pipeline/PexaPipeline.h"
#include "engine/Graphics/Pipeline/PexaPipelineTexture.h"
#include "engine/Graphics/Pipeline/PexaTriangleSetup.h"
#include "engine/Graphics/Renderers/PexaCanvasBlit.h"
#include "engine/Graphics/Renderers/PexaLine.h"
#include "engine/Graphics/Renderers/PexaPXTRenderTarget.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaSpanConventions.h"
#include "engine/Graphics/Renderers/PexaSpanFlat.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Live ports; the destructor that brings it to 0 frees the shared z-buffer.
int32_t gPortCount = 0;
// One block for all ports: it grows to the largest buffer asked for and does not shrink while a
// port lives. A port lays its own rows over its start with mZPitch, so depths do not carry over
// from one port's drawing to another's.
uint16_t* gZBuffer = nullptr;
int32_t gZBufferSize = 0;  // words

// -1..1, a value that is not a number taken as -1.
float ClampUnit(float v)
{
    return v > 1.0f ? 1.0f : (v >= -1.0f ? v : -1.0f);
}

// Limits v to 0..high. Both comparisons are false for a value that is not a number, which
// therefore gives 0 and still makes a valid pixel position.
float ClampTo(float v, float high)
{
    return v > high ? high : (v >= 0.0f ? v : 0.0f);
}

// A texture coordinate moved 0.0001 toward 0.
float Inward(float t)
{
    // Keeps a coordinate at the far edge of a tile inside it: with a tile 256 wide, 1.0 would give
    // texel 256, one past the last, while 0.9999 gives 255.97, still in column 255.
    if (t > 0.0f) return t - 0.0001f;
    if (t < 0.0f) return t + 0.0001f;
    return t;
}

// Saturates at 255, so that a sum of diffuse and specular light cannot spill into the next channel
// of the packed word: 1.2 * 255 = 306 gives 255. A negative result gives 255 as well, not 0.
int32_t PackChannel(double product)
{
    const int32_t c = PexaTriangleSetup::Truncate(product);
    return c < 0 || c > 255 ? 255 : c;
}

// Ties the lock to a scope, so that the early returns of the drawing methods unlock too. The
// buffer may not be null. The pixel pointer got from GetPixels is to be used within that scope
// only.
struct BufferLock {
    explicit BufferLock(PexaOffscreenBuffer* b) : buffer(b) { buffer->Lock(); }
    ~BufferLock() { buffer->Unlock(); }
    PexaOffscreenBuffer* buffer;
};

// The mode matters beyond access: the end of a write lock gives the canvas a new version, so code
// that merely reads texels has to ask for kPexaLockRead, or each drawing would make the canvas
// look changed to the next frame.
struct CanvasLock {
    CanvasLock(PexaCanvas* c, uint16_t mode) : canvas(c) { canvas->Lock(mode); }
    ~CanvasLock() { canvas->Unlock(); }
    PexaCanvas* canvas;
};

// DrawFrame32 also takes numbers from here for its copies of frames. The counter is raised before
// use, so the first version is 1 and 0 can stand for "no version yet".
uint64_t gVersions = 0;  // the last version handed out by any change watcher

bool Intersects(const PexaRect& a, const PexaRect& b)
{
    return !a.IsEmpty() && !b.IsEmpty() && !Intersection(a, b).IsEmpty();
}

bool Inside(const PexaRect& inner, const PexaRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Compares with the canvas size noted at recording. The sides are taken in 64 bits because a
// blit's rectangle is not clipped to the buffer, and the difference of two far apart edges may not
// fit 32.
bool Unscaled(const PexaPXTRenderPort::Operation& op)
{
    return int64_t{op.rect.right} - op.rect.left == op.canvasWidth &&
           int64_t{op.rect.bottom} - op.rect.top == op.canvasHeight;
}

// Where a stretched blit of a cw x ch canvas into d takes its texels, as PexaStretchCanvas16
// and 32 step: the destination clipped to the width x height buffer, a 16.16 step across and
// down and the skips of a destination that starts before the buffer's top-left, set up in
// extended precision (the step down through a float).
struct StretchSteps {
    // The clipped destination, right and bottom exclusive. Column and Row expect pixels within it.
    int32_t dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
    int32_t cw = 0, ch = 0;
    // x and y are the canvas position of pixel (dx0, dy0) in 16.16 fixed point; the steps are what
    // one buffer pixel adds. 64 bits leave room for the product of a step and a pixel distance.
    int64_t x = 0, y = 0, xstep = 0, ystep = 0;

    // false: nothing of the canvas lands on the buffer.
    bool Plan(const PexaRect& d, int32_t canvasWidth, int32_t canvasHeight, int32_t width, int32_t height)
    {
        cw = canvasWidth;
        ch = canvasHeight;
        dx0 = std::max(d.left, 0);
        dy0 = std::max(d.top, 0);
        dx1 = std::min(d.right, width);
        dy1 = std::min(d.bottom, height);
        // Has to come before the divisions: a clipped range that is not empty lies within d, so d
        // is then at least one pixel wide and high and neither divisor is 0.
        if (cw <= 0 || ch <= 0 || dx0 >= dx1 || dy0 >= dy1)
            return false;
        // A canvas 100 wide drawn over -10..40 has xs = 2, so xstep is 131072 and x is 20 * 65536:
        // pixel 0 shows column 20, just as if the ten pixels left of the buffer had been stepped
        // through.
        const long double xs = static_cast<long double>(cw) / static_cast<long double>(int64_t{d.right} - d.left);
        // The detour through a float loses digits, and it must stay: the rows chosen here have to
        // be the very rows the stretch routines choose, or a tile redrawn alone would not match
        // its neighbours from a whole redraw.
        const float ys =
            static_cast<float>(static_cast<long double>(ch) / static_cast<long double>(int64_t{d.bottom} - d.top));
        const long double xskip = d.left < 0 ? -static_cast<long double>(d.left) * xs : 0.0L;
        const long double yskip = d.top < 0 ? -static_cast<long double>(d.top) * static_cast<long double>(ys) : 0.0L;
        x = static_cast<int64_t>(xskip * 65536.0L);
        y = static_cast<int64_t>(yskip * 65536.0L);
        // The fraction beyond 16 bits is cut off, not rounded. A step of 1/3 becomes 21845, so
        // pixel 3 is at 65535 and still shows column 0; column 1 starts at pixel 4.
        xstep = static_cast<int64_t>(xs * 65536.0L);
        ystep = static_cast<int64_t>(static_cast<long double>(ys) * 65536.0L);
        return true;
    }
    // The canvas column and row that buffer pixel (px, py), within the destination, shows.
    int64_t Column(int32_t px) const { return std::min<int64_t>((x + int64_t{px - dx0} * xstep) >> 16, cw - 1); }
    // The cap holds the last pixels on the last canvas row whatever the rounding did to the step.
    // Since the steps are not negative, Row and Column never decrease from one pixel to the next,
    // which the searches in PixelsOf need.
    int64_t Row(int32_t py) const { return std::min<int64_t>((y + int64_t{py - dy0} * ystep) >> 16, ch - 1); }
    // The buffer pixels that show canvas columns x0..x1 - 1 of row cy (both steps never go back).
    PexaRect PixelsOf(int32_t cy, int32_t x0, int32_t x1) const
    {
        // Binary search for the first value in lo..hi - 1 where below is false, or hi when it is
        // true throughout. It is right only for a test that goes from true to false once.
        auto first = [](int32_t lo, int32_t hi, auto&& below) {
            while (lo < hi) {
                const int32_t mid = lo + (hi - lo) / 2;
                if (below(mid))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            return lo;
        };
        // A canvas 2 wide over 8 pixels has a step of a quarter: column 1 gives left = 4 and,
        // since no column reaches 2, right = 8. When shrinking, a column that no pixel shows gives
        // left == right, so callers must expect an empty rectangle.
        return PexaRect{first(dx0, dx1, [&](int32_t px) { return Column(px) < x0; }),
                        first(dy0, dy1, [&](int32_t py) { return Row(py) < cy; }),
                        first(dx0, dx1, [&](int32_t px) { return Column(px) < x1; }),
                        first(dy0, dy1, [&](int32_t py) { return Row(py) < cy + 1; })};
    }
};

// A blit's pixel edges. An edge takes the pixel whose own edge lies at most 0.49 before it,
// counted downwards, so that an edge left of or above the buffer is not pulled one pixel in.
int32_t BlitEdge(double at)
{
    // 10.4 gives 10 and 10.5 gives 11. The floor matters below 0: -0.6 + 0.51 is -0.09, which goes
    // to -1, where cutting off the fraction alone would give 0.
    return PexaTriangleSetup::Truncate(std::floor(at + 0.51));
}

// The far edge: a rectangle as wide (high) as a whole number of pixels, to within the rounding
// of the transforms, keeps exactly that many from its near edge, wherever it lies; a canvas at
// its own size is then copied unscaled at any position.
int32_t BlitFarEdge(int32_t nearEdge, double from, double to)
{
    // How far an extent may be from a whole number and still count as one. From 10.491 to 110.4885
    // the near edge is 11 and the extent 99.9975, so the far edge becomes 111; rounded by itself
    // it would be 110, and a canvas 100 wide would be squeezed into 99 pixels.
    constexpr double kWholeSlack = 1.0 / 256.0;
    const double extent = to - from;
    const double whole = std::nearbyint(extent);
    const int64_t farEdge = int64_t(nearEdge) + int64_t(whole);
    // The sum was made in 64 bits so that it can be tested before it is cast back; an edge too far
    // out goes through BlitEdge like one of a stretched blit.
    if (nearEdge != INT32_MIN && std::fabs(extent - whole) < kWholeSlack && farEdge < INT32_MAX)
        return int32_t(farEdge);
    return BlitEdge(to);
}

}  // namespace

// Tells the port which canvases changed: one for each drawn canvas (made by the video engine's
// list, so that it goes with the canvas or with the engine). Every write lock's end gives it a
// new version; versions are unique in the process, so an equal version is the same canvas
// with the same pixels. Losing it (the canvas resized, its format changed or deleted) while a
// frame is being recorded draws that frame whole at once, while its canvases still have their
// pixels.
class PexaCanvasWatcher : public PexaEngineImplementation {
public:
    // Of looks the watcher up by this code and casts what it finds without a further check, so no
    // other kind of implementation may carry the same code.
    static constexpr uint32_t kKind = PexaFourCC("Cwat");

    PexaCanvasWatcher(PexaEngine* engine, PexaCanvas* canvas) : PexaEngineImplementation(engine, canvas)
    {
        mKind = kKind;
        // Even a fresh watcher takes a new number. A canvas created at the address of a deleted
        // one then cannot pass for it when the recorded operations of two frames are compared.
        mVersion = ++gVersions;
    }
    // Whichever port is recording is stopped, without asking whether its frame uses this canvas.
    // Recorded operations hold plain pointers to canvas and watcher, so they have to be drawn and
    // dropped before either goes. The entries of mLast may keep stale pointers, because those are
    // compared but not followed.
    ~PexaCanvasWatcher() override
    {
        if (PexaPXTRenderPort* port = PexaPXTRenderPort::sRecording)
            port->StopRecording();
    }
    // Only the number changes here; the runs are measured again when GetRuns is next asked, so a
    // canvas written many times between frames costs nothing extra.
    void MasterChanged() override { mVersion = ++gVersions; }
    uint64_t GetVersion() const { return mVersion; }
    // Its pixels that are not opaque, as runs along its rows (canvas coordinates), each either
    // transparent or neither opaque nor transparent; worked out once a version.
    struct Run {
        // The run covers x0 to x1 - 1 of row y; clear means that its alpha is 0 throughout.
        int32_t y, x0, x1;
        bool clear;
    };
    // The reference stays good until a call after the next change of the canvas, which rebuilds
    // the list in place.
    const std::vector<Run>& GetRuns()
    {
        Measure();
        return mRuns;
    }

    // Finding before making keeps one watcher per canvas and engine, so that several blits of a
    // canvas in one frame read the same version.
    static PexaCanvasWatcher* Of(PexaEngine* engine, PexaCanvas* canvas)
    {
        if (auto* found = static_cast<PexaCanvasWatcher*>(canvas->FindImplementation(engine, kKind, 0, false)))
            return found;
        return new PexaCanvasWatcher(engine, canvas);
    }

private:
    void Measure()
    {
        if (mMeasured == mVersion)
            return;
        // Noted before the pixels are looked at: a canvas without pixels keeps an empty list and
        // is not tried again until its version changes.
        mMeasured = mVersion;
        mRuns.clear();
        auto* canvas = static_cast<PexaCanvas*>(GetMaster());
        CanvasLock lock(canvas, kPexaLockRead);
        const uint8_t* p = canvas->GetPixels();
        const int32_t w = canvas->GetWidth(), h = canvas->GetHeight();
        if (!p)
            return;
        for (int32_t y = 0; y < h; ++y) {
            // The + 3 points at the alpha byte of the row's first pixel, so that stepping by 4
            // bytes visits the alphas alone.
            const uint8_t* row = p + size_t(y) * size_t(w) * 4 + 3;
            for (int32_t x = 0; x < w;) {
                const uint8_t a = row[size_t(x) * 4];
                if (a == 255) {
                    ++x;
                    continue;
                }
                const bool clear = a == 0;
                const int32_t x0 = x;
                // A run ends at an opaque pixel or where the pixels change between transparent and
                // partly transparent. Alphas 255, 0, 0, 128, 255 give two runs: 1..3 clear and
                // 3..4 not clear.
                while (x < w && row[size_t(x) * 4] != 255 && (row[size_t(x) * 4] == 0) == clear)
                    ++x;
                mRuns.push_back(Run{y, x0, x, clear});
            }
        }
    }

    uint64_t mVersion = 0;
    // The version mRuns belongs to; 0 is before any version, so the first call measures.
    uint64_t mMeasured = 0;
    std::vector<Run> mRuns;
};

// The port whose frame is being recorded, null when there is none. RenderFrame lets a port record
// only while this is null, and a dying canvas watcher finds the port to stop through it.
PexaPXTRenderPort* PexaPXTRenderPort::sRecording = nullptr;

// Decides which drawing a frame may skip, so whatever changes the pixels of an operation must be
// compared here, or ChangedTiles leaves old pixels standing. bounds is left out because it follows
// from rect and the buffer's size, and a new buffer rules out the comparison altogether.
bool PexaPXTRenderPort::Operation::operator==(const Operation& o) const
{
    if (blit != o.blit || frame != o.frame || rect != o.rect)
        return false;
    // The copied pixels need no look: DrawFrame32 has already compared them and kept the version
    // only where they were equal.
    if (frame)
        return version == o.version && canvasWidth == o.canvasWidth && canvasHeight == o.canvasHeight;
    if (!blit)
        return colour == o.colour;
    return canvas == o.canvas && version == o.version && canvasWidth == o.canvasWidth &&
           canvasHeight == o.canvasHeight && alpha == o.alpha && srcFactor == o.srcFactor &&
           dstFactor == o.dstFactor && flags == o.flags && zfunc == o.zfunc;
}

// Whoever asks may draw into the buffer, so what was recorded has to be in it first, and the last
// frame's list can no longer tell what the buffer holds. Either way the next recorded frame is
// drawn whole. Use GetBufferSize where the size is enough: it leaves the recording going.
PexaOffscreenBuffer* PexaPXTRenderPort::GetOffscreenBuffer()
{
    if (mRecording)
        StopRecording();
    else
        mLastValid = false;
    return mBuffer;
}

bool PexaPXTRenderPort::GetBufferSize(int32_t& width, int32_t& height) const
{
    width = mBuffer ? mBuffer->GetWidth() : 0;
    height = mBuffer ? mBuffer->GetHeight() : 0;
    return mBuffer != nullptr;
}

// The frame's rows are packed without gaps, while the buffer's lie pitch bytes apart. The edges
// are worked out in 64 bits because x + frameWidth may pass the 32-bit range. Null pointers, empty
// sizes and other formats copy nothing.
void PexaPXTRenderPort::CopyFrame32(const uint8_t* frame, int32_t frameWidth, int32_t frameHeight, uint8_t* bits,
                                    int32_t pitch, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
                                    const PexaRect* clip)
{
    if (!frame || !bits || frameWidth <= 0 || frameHeight <= 0 || (format != 0 && format != 1))
        return;
    int64_t left = std::max<int64_t>(0, x), top = std::max<int64_t>(0, y);
    int64_t right = std::min<int64_t>(width, int64_t{x} + frameWidth);
    int64_t bottom = std::min<int64_t>(height, int64_t{y} + frameHeight);
    if (clip) {
        left = std::max<int64_t>(left, clip->left);
        top = std::max<int64_t>(top, clip->top);
        right = std::min<int64_t>(right, clip->right);
        bottom = std::min<int64_t>(bottom, clip->bottom);
    }
    if (left >= right || top >= bottom)
        return;
    const int64_t count = right - left;
    for (int64_t row = top; row < bottom; ++row) {
        // The source starts where the clipping left off: a frame at x = -10 has left = 0, so its
        // row is read from pixel 10.
        const uint8_t* src = frame + ((row - y) * frameWidth + (left - x)) * 4;
        uint8_t* dst = bits + row * pitch;
        if (format == 0) {
            uint8_t* d = dst + left * 2;
            for (int64_t i = 0; i < count; ++i) {
                uint32_t p;
                std::memcpy(&p, src + i * 4, 4);
                // Keeps the upper five bits of each channel and leaves bit 15 clear: 0x00FF8040
                // becomes 0x7C00 | 0x0200 | 0x0008 = 0x7E08. The words are moved with memcpy, so
                // neither side needs to be aligned.
                const auto w = static_cast<uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F));
                std::memcpy(d + i * 2, &w, 2);
            }
        } else {
            std::memcpy(dst + left * 4, src, static_cast<size_t>(count) * 4);
        }
    }
}

void PexaPXTRenderPort::DrawFrame32(const uint8_t* frame, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y)
{
    if (!frame || frameWidth <= 0 || frameHeight <= 0 || !mBuffer || IsPicking())
        return;
    const int32_t format = mBuffer->GetFormat();
    if (format != 0 && format != 1)
        return;
    if (mRecording && int64_t{x} + frameWidth <= INT32_MAX && int64_t{y} + frameHeight <= INT32_MAX) {
        // The pixels have to be copied, since the drawing happens at the end of the frame and the
        // caller may reuse its memory before then. source is kept only to recognise the same
        // memory in the next frame.
        const size_t bytes = size_t(frameWidth) * size_t(frameHeight) * 4;
        Operation op;
        op.frame = true;
        op.rect = PexaRect{x, y, x + frameWidth, y + frameHeight};
        op.bounds = Intersection(op.rect, PexaRect{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()});
        op.source = frame;
        op.canvasWidth = frameWidth;
        op.canvasHeight = frameHeight;
        // The last frame's copy from the same memory: the same pixels keep its version; other
        // pixels take its storage, when nothing else holds it, and a new version.
        Operation* last = nullptr;
        for (Operation& o : mLast)
            if (o.frame && o.source == frame && o.canvasWidth == frameWidth && o.canvasHeight == frameHeight &&
                o.pixels && o.pixels->size() == bytes) {
                last = &o;
                break;
            }
        // An unchanged frame costs this comparison but no drawing: with the old version the
        // operation equals that of the last frame. Both then share the one block of pixels.
        if (last && std::memcmp(last->pixels->data(), frame, bytes) == 0) {
            op.pixels = last->pixels;
            op.version = last->version;
        } else {
            // A count of 1 means that only the last frame's entry holds the block, so it can be
            // overwritten. If this frame has already shared it, a new block is needed, or the
            // earlier operation would change its pixels. The move leaves the old entry without
            // pixels, which the search above passes over, but with the version and bounds that
            // ChangedTiles still compares.
            if (last && last->pixels.use_count() == 1)
                op.pixels = std::move(last->pixels);
            else
                op.pixels = std::make_shared<std::vector<uint8_t>>(bytes);
            std::memcpy(op.pixels->data(), frame, bytes);
            op.version = ++gVersions;
        }
        mFrame.push_back(std::move(op));
        return;
    }
    // Pixels that come in outside the list make mLast a wrong account of the buffer.
    mLastValid = false;
    BufferLock lock(mBuffer);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    mBuffer->GetPixels(bits, pitch);
    CopyFrame32(frame, frameWidth, frameHeight, bits, pitch, mBuffer->GetWidth(), mBuffer->GetHeight(), format, x, y);
}

PexaPXTRenderPort::PexaPXTRenderPort(PexaRenderTarget* target) : PexaRenderPort(target)
{
    ++gPortCount;
    mPipeline = new PexaPipeline(this);
}

// The recording pointer goes first, so that a canvas deleted later does not call a dead port; what
// was recorded is dropped undrawn.
PexaPXTRenderPort::~PexaPXTRenderPort()
{
    if (sRecording == this)
        sRecording = nullptr;
    --gPortCount;
    DeleteBuffer();
    delete mPipeline;
    mPipeline = nullptr;
    // The depths belong to no single port, so they stay until the last one goes; the size is reset
    // with the pointer so that a later port allocates anew.
    if (gPortCount <= 0) {
        delete[] gZBuffer;
        gZBuffer = nullptr;
        gZBufferSize = 0;
    }
}

int32_t PexaPXTRenderPort::CountPorts() { return gPortCount; }
uint16_t* PexaPXTRenderPort::GetZBuffer() { return gZBuffer; }
int32_t PexaPXTRenderPort::GetZBufferSize() { return gZBufferSize; }

// The rectangle is kept as asked, before any cutting. ResizeBuffers cuts it to the window at the
// next frame, so a window that shrinks and grows again gets its full view back.
void PexaPXTRenderPort::SetViewportRect(const PexaRect& rect)
{
    mRequestedRect = rect;
    PexaRenderPort::SetViewportRect(rect);
}

// True while the renderer holds a pick request. The frame then still runs its broadcast, but
// DrawQueued and DrawFrame32 leave the buffer as it is.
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
    // That the shared block exists is not enough: it may have been made by a port with a smaller
    // buffer, and mZPitch is set only where this port's buffer was made with a z-buffer in use.
    // The pitch is in bytes, two to a depth, and the size in words.
    return mZPitch >= 2 * width && static_cast<int64_t>(gZBufferSize) >= int64_t{width} * mBuffer->GetHeight();
}

// The pointer is cleared before the delete, so that code the delete may call back finds no dying
// buffer. The new serial tells ChangedTiles that mLast describes another buffer.
void PexaPXTRenderPort::DeleteBuffer()
{
    PexaOffscreenBuffer* buffer = mBuffer;
    mBuffer = nullptr;
    ++mBufferSerial;
    delete buffer;
}

void PexaPXTRenderPort::ListenToMessage(PexaMessageID id, void*)
{
    // The buffer was deleted elsewhere: it is forgotten, not deleted a second time, and methods
    // that run later in the frame find mBuffer null.
    if (id == PexaMsgOffscreenBufferGone) {
        mBuffer = nullptr;
        ++mBufferSerial;
    }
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
    // A window wholly off the display of the current video mode gets no buffer, so BeginFrame
    // fails and nothing is drawn for it. Touching edges count as off.
    if (wx + ww <= display.left || wx >= display.right || wy + wh <= display.top || wy >= display.bottom) {
        DeleteBuffer();
        return;
    }

    // Only right and bottom are cut to the client area: 800 x 600 asked for in a window of 640 x
    // 480 gives a buffer of 640 x 480. Left and top stay as asked and later place the copy in the
    // window.
    PexaRect rect = mRequestedRect;
    rect.right = std::min(rect.right, ww);
    rect.bottom = std::min(rect.bottom, wh);
    // A rectangle whose sides do not fit 32 bits makes no buffer.
    const bool empty = rect.left >= rect.right || rect.top >= rect.bottom ||
                       int64_t{rect.right} - rect.left > INT32_MAX || int64_t{rect.bottom} - rect.top > INT32_MAX;
    // Keeping the buffer also keeps its serial and pixels, which is what lets one frame build on
    // the last.
    if (rect == mBufferRect && !empty && mBuffer)
        return;

    // Stored even when it is empty, so that GetViewportRect gives the current state and the next
    // call compares with it.
    mBufferRect = rect;
    DeleteBuffer();
    if (empty)
        return;
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    // Display depths above 16 bits take the 32-bit format; lower ones, or no known mode, take the
    // 16-bit one.
    mBuffer = engine->CreateOffscreenBuffer(width, height, mode && mode->depth > 16 ? 1 : 0);
    ++mBufferSerial;
    if (!mBuffer)
        return;
    mBuffer->AddListener(this);
    // The halves turn coordinates of -1..1 into pixels in BlitRect and MapClamped, so they must
    // change together with the buffer.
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
            // When this fails the port keeps its new buffer, but gZBufferSize is too small for it,
            // so HasZBuffer answers false and nothing writes past the old block.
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

// False means that there is no buffer and the pipeline was not reset; RenderFrame then leaves out
// the broadcast and EndFrame.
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
    // Has to run while mRecording still stands, so that the last queued primitives join the list;
    // it may also end the recording itself, and the test below then finds nothing left to do.
    DrawQueued();
    if (!mRecording)
        return;
    // Cleared before the drawing, so that a StopRecording reached from within it returns at once
    // and does not draw the list a second time.
    mRecording = false;
    if (sRecording == this)
        sRecording = nullptr;
    if (!mBuffer) {
        KeepFrame(false);
        return;
    }
    // Without a usable comparison everything is drawn. mStable is then wiped, because a tile
    // counts as settled only after DrawTiles has seen a redraw leave it unchanged.
    if (!ChangedTiles()) {
        DrawRecorded(nullptr);
        mDrawnRect = PexaRect{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()};
        mDrawnWhole = true;
        std::fill(mStable.begin(), mStable.end(), 0);
    } else {
        DrawTiles();
        mDrawnWhole = false;
    }
    KeepFrame(true);
}

// The swap turns this frame's list into the next one's reference and reuses the old storage. The
// list is kept even when it is not valid for comparing, since DrawFrame32 can still take pixel
// blocks from it.
void PexaPXTRenderPort::KeepFrame(bool valid)
{
    mLast.swap(mFrame);
    mFrame.clear();
    mLastValid = valid;
    mLastBufferSerial = mBufferSerial;
}

// Draws what was recorded so far, in order, and lets the rest of the frame go straight to the
// buffer. The list is dropped without going to mLast: it would cover only part of the picture, so
// the next recorded frame starts with a whole redraw. Calling it while nothing is recorded does
// nothing.
void PexaPXTRenderPort::StopRecording()
{
    if (!mRecording)
        return;
    mRecording = false;
    if (sRecording == this)
        sRecording = nullptr;
    DrawRecorded(nullptr);
    mFrame.clear();
    mLastValid = false;
    mDrawnWhole = true;
    if (mBuffer)
        mDrawnRect = PexaRect{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()};
}

// Vertex 0 is the left bottom corner and vertex 1 the right top one, in -1..1 with y upwards. In a
// buffer of 640 x 480, (-1, -1) and (0, 1) give x from 0 to 320 and y from 0 to 480. The result
// may reach beyond the buffer. Recording and direct drawing share this method, so a blit covers
// the same pixels either way.
PexaRect PexaPXTRenderPort::BlitRect(const PexaRasterPrimitive& p) const
{
    const PexaScreenVertex& a = p.vertices[0];
    const PexaScreenVertex& b = p.vertices[1];
    const double halfWidth = mHalfWidth, halfHeight = mHalfHeight;
    const double left = halfWidth + halfWidth * a.x, bottom = halfHeight - halfHeight * a.y;
    const double right = halfWidth + halfWidth * b.x, top = halfHeight - halfHeight * b.y;
    const int32_t x0 = BlitEdge(left), y0 = BlitEdge(top);
    return PexaRect{x0, y0, BlitFarEdge(x0, left, right), BlitFarEdge(y0, top, bottom)};
}

// Records the whole queue or none of it. The first pass only checks, so that after a false
// DrawQueued can draw the earlier list and then the queue without drawing a primitive twice or out
// of order.
bool PexaPXTRenderPort::RecordQueued()
{
    PexaPrimitivePool* pool = PexaGetPrimitivePool();
    PexaRenderTarget* target = GetTarget();
    PexaRenderer* renderer = target ? target->GetRenderer() : nullptr;
    PexaVideoEngine* engine = renderer ? renderer->GetVideoEngine() : nullptr;
    if (!engine)
        return false;
    const bool zbuffer = HasZBuffer();
    bool vouched = true;
    pool->ForEach([&](PexaRasterPrimitive& p) {
        if (!vouched || !p.vertices || p.count <= 0)
            return;
        // Triangles, points and lines have no version that could show them unchanged, so one of
        // them sends the whole queue to direct drawing.
        if (!(p.flags & kPexaRasterCanvasBlit)) {
            vouched = false;
            return;
        }
        auto* canvas = static_cast<PexaCanvas*>(p.texture);
        if (!canvas || p.count < 2)
            return;
        // A blit that uses depth also depends on the z-buffer, which the list does not describe. A
        // canvas locked for writing may change without a new version until the lock ends, so its
        // present version vouches for nothing.
        if ((zbuffer && (p.flags & (kPexaRasterZWrite | kPexaRasterZTest))) || canvas->ArePixelsReleased() ||
            (canvas->GetLockCount() > 0 && (canvas->GetLockModes() & kPexaLockWrite))) {
            vouched = false;
        }
    });
    if (!vouched)
        return false;
    const PexaRect whole{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()};
    pool->ForEach([&](PexaRasterPrimitive& p) {
        auto* canvas = static_cast<PexaCanvas*>(p.texture);
        // Passes over the blits that DrawBlit would ignore too.
        if (!p.vertices || p.count < 2 || !canvas)
            return;
        Operation op;
        op.blit = true;
        op.rect = BlitRect(p);
        op.bounds = Intersection(op.rect, whole);
        op.canvas = canvas;
        op.watcher = PexaCanvasWatcher::Of(engine, canvas);
        op.version = op.watcher->GetVersion();
        op.canvasWidth = canvas->GetWidth();
        op.canvasHeight = canvas->GetHeight();
        op.alpha = PexaTriangleSetup::Truncate(p.vertices[0].alpha * 255.0f);
        op.srcFactor = p.srcFactor;
        op.dstFactor = p.dstFactor;
        op.flags = p.flags;
        op.zfunc = p.zfunc;
        mFrame.push_back(op);
    });
    return true;
}

// Expects a rectangle within the buffer, as the clipped bounds are. The - 1 is there because right
// and bottom are exclusive: with tiles of 64, a rectangle ending at 128 touches column 1 but not
// column 2. The bit is added to what the tile already has.
void PexaPXTRenderPort::MarkTiles(std::vector<uint8_t>& tiles, const PexaRect& r, uint8_t bit) const
{
    if (r.IsEmpty())
        return;
    const int32_t x0 = std::max(r.left, 0) / kTile, y0 = std::max(r.top, 0) / kTile;
    const int32_t x1 = std::min((r.right - 1) / kTile, mTilesX - 1), y1 = std::min((r.bottom - 1) / kTile, mTilesY - 1);
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            tiles[size_t(y) * size_t(mTilesX) + size_t(x)] |= bit;
}

// Fills mTiles with what has to be redrawn; false asks for a whole redraw. Before anything is
// compared, the last list must be valid and belong to this same buffer.
bool PexaPXTRenderPort::ChangedTiles()
{
    if (!mLastValid || mLastBufferSerial != mBufferSerial || !mBuffer)
        return false;
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();
    const PexaRect whole{0, 0, width, height};
    // Rounded up, so that a partly filled last column or row has its tiles: 100 pixels make 2
    // tiles of 64.
    mTilesX = (width + kTile - 1) / kTile;
    mTilesY = (height + kTile - 1) / kTile;
    const size_t count = size_t(mTilesX) * size_t(mTilesY);
    mTiles.assign(count, 0);
    // Kept from frame to frame, unlike mTiles, since it remembers which blended tiles have
    // settled.
    if (mStable.size() != count)
        mStable.assign(count, 0);

    // The last operation over the whole buffer that sets its pixels whatever was there (a clear,
    // a copy, an alpha blend at full alpha unscaled): without one, what a frame leaves depends on
    // the frame before, and only a whole redraw gives it.
    const Operation* base = nullptr;
    for (auto it = mFrame.rbegin(); it != mFrame.rend() && !base; ++it) {
        const Operation& op = *it;
        if (op.bounds == whole &&
            (!op.blit || (op.canvasWidth > 0 && op.canvasHeight > 0 &&
                          ((op.srcFactor == 1 && op.dstFactor == 0) ||
                           (op.srcFactor == 6 && op.dstFactor == 7 && op.alpha >= 255)))))
            base = &op;
    }
    if (!base)
        return false;

    // The operations that differ: those outside the common beginning and end, less those of the
    // middle matched in order (each new one looked for a little way ahead in the old ones).
    const size_t n = mFrame.size(), m = mLast.size();
    // With A B C D before and A X C D now, head is 1 and tail 2, which leaves B against X: the
    // areas of both are marked, B to be cleared away and X to be drawn.
    size_t head = 0;
    while (head < n && head < m && mFrame[head] == mLast[head])
        ++head;
    size_t tail = 0;
    // The limits keep the tail from counting what the head has taken. With A A before and a single
    // A now, head is 1 and tail 0, so the second old A is left over and marked.
    while (tail < n - head && tail < m - head && mFrame[n - 1 - tail] == mLast[m - 1 - tail])
        ++tail;
    constexpr size_t kLookAhead = 32;
    size_t j = head;
    for (size_t i = head; i < n - tail; ++i) {
        size_t found = j;
        // Limits the search to 32 comparisons for each new operation. A match further ahead is
        // missed, which costs needless redrawing but no wrong pixels, as both areas get marked.
        const size_t end = std::min(m - tail, j + kLookAhead);
        while (found < end && !(mFrame[i] == mLast[found]))
            ++found;
        if (found < end) {
            for (size_t k = j; k < found; ++k)
                MarkTiles(mTiles, mLast[k].bounds, kTileChanged);
            // Going on behind the match keeps the order, on which the picture depends where
            // operations overlap. With B C before and C E now, C matches the second entry, so B is
            // marked as gone, and E finds nothing and is marked as new.
            j = found + 1;
        } else {
            MarkTiles(mTiles, mFrame[i].bounds, kTileChanged);
        }
    }
    // Old operations left unmatched are gone from the picture; what they covered must be drawn
    // again without them.
    for (size_t k = j; k < m - tail; ++k)
        MarkTiles(mTiles, mLast[k].bounds, kTileChanged);

    // Where the base blends (its canvas neither opaque nor transparent there), a whole redraw
    // may change the pixel again at every frame, though nothing changed; where it is
    // transparent, the same holds under any other operation. Those tiles are redrawn until a
    // redraw leaves them as they were (then the next whole redraw would too, and the one after),
    // and again once something in them changed.
    // (A stretched base's runs lie where its stepping shows their texels.)
    if (base->blit && !(base->srcFactor == 1 && base->dstFactor == 0)) {
        StretchSteps steps;
        const bool stretched = !Unscaled(*base);
        if (stretched && !steps.Plan(base->rect, base->canvasWidth, base->canvasHeight, width, height))
            return false;  // cannot be: the base covers the buffer
        for (const PexaCanvasWatcher::Run& run : base->watcher->GetRuns()) {
            const PexaRect r =
                stretched ? steps.PixelsOf(run.y, run.x0, run.x1)
                          : Intersection(PexaRect{base->rect.left + run.x0, base->rect.top + run.y,
                                                  base->rect.left + run.x1, base->rect.top + run.y + 1},
                                         whole);
            if (r.IsEmpty())
                continue;
            // A half transparent base pulls a pixel about halfway to its own colour at each
            // redraw: for a source of 255, 0 becomes about 128 and then about 191. Such tiles
            // therefore need more redraws even though the lists are equal.
            if (!run.clear) {
                MarkTiles(mTiles, r, kTileUnsettled);
                continue;
            }
            // A transparent base leaves the old pixel there, so whatever else is drawn over it may
            // pile up; only the part where both meet is marked.
            for (const Operation& op : mFrame)
                if (&op != base && Intersects(op.bounds, r))
                    MarkTiles(mTiles, Intersection(op.bounds, r), kTileUnsettled);
        }
    }
    for (size_t t = 0; t < count; ++t) {
        const bool changed = mTiles[t] & kTileChanged;
        // A tile that a former redraw left unchanged is skipped until something in it changes.
        const bool unsettled = (mTiles[t] & kTileUnsettled) && !mStable[t];
        if (changed || unsettled)
            mTiles[t] |= kTileDrawn;
    }

    return true;
}

void PexaPXTRenderPort::DrawTiles()
{
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();
    // The drawn tiles as rectangles: runs along each row of tiles, each made taller by the run
    // of the same columns in the row below (all tiles drawn: one rectangle).
    mRects.clear();
    // mOpen holds the rectangles that reach down to the row above, ordered by left edge; mRects
    // takes those that are finished. They must not overlap: a pixel drawn through two of them
    // would be blended twice.
    mOpen.clear();
    PexaRect bounds{0, 0, 0, 0};
    for (int32_t y = 0; y < mTilesY; ++y) {
        mRow.clear();
        size_t open = 0;
        for (int32_t x = 0; x < mTilesX;) {
            if (!(mTiles[size_t(y) * size_t(mTilesX) + size_t(x)] & kTileDrawn)) {
                ++x;
                continue;
            }
            const int32_t x0 = x;
            while (x < mTilesX && (mTiles[size_t(y) * size_t(mTilesX) + size_t(x)] & kTileDrawn))
                ++x;
            PexaRect r{x0 * kTile, y * kTile, std::min(x * kTile, width), std::min((y + 1) * kTile, height)};
            Unite(bounds, r);
            while (open < mOpen.size() && mOpen[open].left < r.left)
                mRects.push_back(mOpen[open++]);  // ends above this row
            // Only a run of exactly the same columns goes on with the rectangle above, by taking
            // over its top. Tiles 0-2 drawn in two rows make one rectangle; 0-2 above 0-1 make
            // two.
            if (open < mOpen.size() && mOpen[open].left == r.left && mOpen[open].right == r.right)
                r.top = mOpen[open++].top;
            mRow.push_back(r);
        }
        mRects.insert(mRects.end(), mOpen.begin() + std::ptrdiff_t(open), mOpen.end());
        mOpen.swap(mRow);
    }
    mRects.insert(mRects.end(), mOpen.begin(), mOpen.end());
    // Set before the return below, so that a frame with no drawn tile reports an empty change
    // instead of the last one's.
    mDrawnRect = bounds;
    if (mRects.empty())
        return;

    BufferLock lock(mBuffer);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    mBuffer->GetPixels(bits, pitch);
    const int32_t format = mBuffer->GetFormat();
    if (!bits || (format != 0 && format != 1))
        return;
    const int32_t bpp = format == 1 ? 4 : 2;
    // The unsettled tiles drawn only to see whether they settle: kept as they were, to compare.
    const size_t tileBytes = size_t(kTile) * size_t(kTile) * size_t(bpp);
    // One slot of a full tile's size for each tile to be compared. Tiles cut by the buffer's edge
    // leave part of theirs unused, so that offsets are the same for all.
    mBefore.clear();
    // Calls f for each pixel row of tile t with the row's address, its length in bytes and its
    // number within the tile. Both the saving and the comparing go through it, so they see the
    // same bytes.
    auto forTile = [&](size_t t, auto&& f) {
        const int32_t tx = int32_t(t % size_t(mTilesX)), ty = int32_t(t / size_t(mTilesX));
        const int32_t x0 = tx * kTile, y0 = ty * kTile;
        const int32_t w = std::min(kTile, width - x0), h = std::min(kTile, height - y0);
        for (int32_t row = 0; row < h; ++row)
            f(bits + ptrdiff_t(pitch) * (y0 + row) + ptrdiff_t(x0) * bpp, size_t(w) * size_t(bpp), size_t(row));
    };
    const size_t count = mTiles.size();
    for (size_t t = 0; t < count; ++t)
        if ((mTiles[t] & kTileDrawn) && (mTiles[t] & kTileUnsettled) && !(mTiles[t] & kTileChanged)) {
            const size_t at = mBefore.size();
            mBefore.resize(at + tileBytes);
            forTile(t, [&](const uint8_t* p, size_t bytes, size_t row) {
                std::memcpy(mBefore.data() + at + row * size_t(kTile) * size_t(bpp), p, bytes);
            });
        }

    // The rectangles get unchanged operations too, in recorded order, because a blend or an alpha
    // copy needs everything below it drawn again.
    for (const Operation& op : mFrame)
        for (const PexaRect& r : mRects)
            DrawOperation(op, &r, bits, pitch, format);

    size_t at = 0;
    for (size_t t = 0; t < count; ++t) {
        const uint8_t f = mTiles[t];
        // The same test and the same tile order as in the saving loop above; otherwise at would
        // point to another tile's slot.
        if ((f & kTileDrawn) && (f & kTileUnsettled) && !(f & kTileChanged)) {
            bool same = true;
            forTile(t, [&](const uint8_t* p, size_t bytes, size_t row) {
                same = same && std::memcmp(mBefore.data() + at + row * size_t(kTile) * size_t(bpp), p, bytes) == 0;
            });
            at += tileBytes;
            // Equal bytes mean that drawing the same list again changes nothing, so the tile can
            // be left alone from now on.
            mStable[t] = same ? 1 : 0;
        } else if (!(f & kTileUnsettled) || (f & kTileChanged)) {
            // The case that falls through both branches is an unsettled, unchanged tile that was
            // not drawn: it had settled before, and its mark stays.
            mStable[t] = 0;
        }
    }
}

// Draws the list in order, cut to clip when one is given. The list itself is left for the caller
// to keep or clear.
void PexaPXTRenderPort::DrawRecorded(const PexaRect* clip)
{
    if (!mBuffer || mFrame.empty())
        return;
    const int32_t format = mBuffer->GetFormat();
    if (format != 0 && format != 1)
        return;
    BufferLock lock(mBuffer);
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    mBuffer->GetPixels(bits, pitch);
    if (!bits)
        return;
    for (const Operation& op : mFrame)
        DrawOperation(op, clip, bits, pitch, format);
}

void PexaPXTRenderPort::DrawOperation(const Operation& op, const PexaRect* clip, uint8_t* pixels, int32_t pitch,
                                      int32_t format)
{
    if (clip && !Intersects(op.bounds, *clip))
        return;
    if (op.frame) {
        if (op.pixels)
            CopyFrame32(op.pixels->data(), op.canvasWidth, op.canvasHeight, pixels, pitch, mBuffer->GetWidth(),
                        mBuffer->GetHeight(), format, op.rect.left, op.rect.top, clip);
        return;
    }
    if (!op.blit) {
        const PexaRect r = clip ? Intersection(op.bounds, *clip) : op.bounds;
        if (!r.IsEmpty())
            mBuffer->Fill(op.colour, &r);
        return;
    }
    // The canvas pointer still holds here, since losing a watcher during recording draws and
    // empties the list first.
    CanvasLock lock(op.canvas, kPexaLockRead);
    const uint8_t* texels = op.canvas->GetPixels();
    const int32_t cw = op.canvas->GetWidth(), ch = op.canvas->GetHeight();
    if (!texels || cw <= 0 || ch <= 0)
        return;
    PexaRect src{0, 0, cw, ch};
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();
    if (!Unscaled(op)) {
        // A stretched blit must not be handed a smaller target: its steps would start from another
        // place and pick other texels at the seams between tiles.
        DrawStretchedWithin(op, texels, cw, ch, clip ? *clip : op.bounds, pixels, pitch, format);
        return;
    }
    // A blit that does not leave the clip can be drawn with the whole buffer as its target; parts
    // outside the buffer are cut off there.
    if (!clip || Inside(op.bounds, *clip)) {
        if (format == 1)
            PexaStretchCanvas32(texels, cw, ch, pixels, width, height, pitch, &src, &op.rect, op.srcFactor,
                                op.dstFactor, op.alpha);
        else
            PexaStretchCanvas16(texels, cw, ch, pixels, width, height, pitch, &src, &op.rect, op.srcFactor,
                                op.dstFactor, op.alpha);
        return;
    }
    // Unscaled and cut by the clip: drawn into the clip as a target of its own.
    const PexaRect c = Intersection(*clip, PexaRect{0, 0, width, height});
    if (c.IsEmpty())
        return;
    // The clip's top-left pixel becomes the origin, its size the limit, and the pitch stays the
    // buffer's. A blit at x = 10 with a clip from 64 goes to x = -54, so canvas column 54 lands on
    // the clip's first pixel.
    uint8_t* base = pixels + static_cast<ptrdiff_t>(pitch) * c.top + static_cast<ptrdiff_t>(c.left) * (format == 1 ? 4 : 2);
    if (format == 1)
        PexaBlitCanvas32(texels, cw, ch, base, c.Width(), c.Height(), pitch, &src, op.rect.left - c.left,
                         op.rect.top - c.top, op.srcFactor, op.dstFactor, op.alpha);
    else
        PexaBlitCanvas16(texels, cw, ch, base, c.Width(), c.Height(), pitch, &src, op.rect.left - c.left,
                         op.rect.top - c.top, op.srcFactor, op.dstFactor, op.alpha);
}

void PexaPXTRenderPort::DrawStretchedWithin(const Operation& op, const uint8_t* texels, int32_t cw, int32_t ch,
                                            const PexaRect& clip, uint8_t* pixels, int32_t pitch, int32_t format)
{
    StretchSteps steps;
    // Planned from the whole rectangle and not from the clip, so that each pixel shows the same
    // texel however the drawing is divided.
    if (!steps.Plan(op.rect, cw, ch, mBuffer->GetWidth(), mBuffer->GetHeight()))
        return;
    const PexaRect c = Intersection(clip, PexaRect{steps.dx0, steps.dy0, steps.dx1, steps.dy1});
    if (c.IsEmpty())
        return;
    // The texels the whole blit takes for the pixels within the clip, gathered a strip of rows
    // at a time and drawn there unscaled. Across, the columns come as runs of consecutive canvas
    // columns (a scale near 1 makes long ones); down, a row that shows the same canvas row as
    // the one above is that row again.
    // Short runs (a scale away from 1) are gathered texel by texel instead.
    const int32_t w = c.Width();
    mColumnRuns.clear();
    mColumns.resize(size_t(w));
    // A run grows while the canvas column goes up by exactly 1. Columns 0, 0, 1, 1 make three
    // runs: column 0 at pixel 0, columns 0 and 1 from pixel 1, and column 1 at pixel 3. mColumns
    // holds the same choice as byte offsets, for the texel by texel way.
    for (int32_t i = 0; i < w; ++i) {
        const int64_t column = steps.Column(c.left + i);
        mColumns[size_t(i)] = column * 4;
        if (!mColumnRuns.empty() && mColumnRuns.back().from + mColumnRuns.back().count == column)
            ++mColumnRuns.back().count;
        else
            mColumnRuns.push_back(ColumnRun{i, column, 1});
    }
    // Copying by runs is used when they average at least 8 pixels, such as 80 runs or fewer over
    // 640.
    const bool byRuns = mColumnRuns.size() * 8 <= size_t(w);
    constexpr int32_t kStrip = 32;
    mGathered.resize(size_t(w) * size_t(std::min(kStrip, c.Height())));
    const auto* gathered = reinterpret_cast<const uint8_t*>(mGathered.data());
    const size_t rowBytes = size_t(w) * 4;
    for (int32_t top = c.top; top < c.bottom; top += kStrip) {
        const int32_t rows = std::min(kStrip, c.bottom - top);
        // No canvas row is -1, so the first row of each strip is gathered from the canvas, and the
        // copy from the row above cannot reach before the strip's start.
        int64_t last = -1;
        for (int32_t j = 0; j < rows; ++j) {
            const int64_t row = steps.Row(top + j);
            uint32_t* g = mGathered.data() + size_t(j) * size_t(w);
            if (row == last) {
                std::memcpy(g, g - w, rowBytes);
                continue;
            }
            last = row;
            const uint8_t* t = texels + row * cw * 4;
            if (byRuns) {
                for (const ColumnRun& run : mColumnRuns)
                    std::memcpy(g + run.at, t + run.from * 4, size_t(run.count) * 4);
            } else {
                for (int32_t i = 0; i < w; ++i)
                    std::memcpy(g + i, t + mColumns[size_t(i)], 4);
            }
        }
        // The strip is already scaled and cut, so it is blitted one to one into a target of its
        // own size, which applies the blend factors and the alpha once to each pixel.
        PexaRect src{0, 0, w, rows};
        uint8_t* base = pixels + static_cast<ptrdiff_t>(pitch) * top + static_cast<ptrdiff_t>(c.left) * (format == 1 ? 4 : 2);
        if (format == 1)
            PexaBlitCanvas32(gathered, w, rows, base, w, rows, pitch, &src, 0, 0, op.srcFactor, op.dstFactor, op.alpha);
        else
            PexaBlitCanvas16(gathered, w, rows, base, w, rows, pitch, &src, 0, 0, op.srcFactor, op.dstFactor, op.alpha);
    }
}

void PexaPXTRenderPort::RenderFrame()
{
    const bool picking = IsPicking();
    if (!picking)
        PexaPXTRenderTarget::Probe(kPexaFrameDrawing);
    if (!BeginFrame())
        return;
    // Another port may be recording already, for instance when this frame is drawn from within its
    // broadcast; this one then draws directly, as sRecording has room for a single port.
    if (!picking && mChangedRegions && !sRecording && (mBuffer->GetFormat() == 0 || mBuffer->GetFormat() == 1)) {
        mRecording = true;
        sRecording = this;
        mFrame.clear();
    } else if (!picking) {
        // Direct drawing keeps no account of what changed, so the whole buffer counts as drawn.
        mDrawnWhole = true;
        mDrawnRect = PexaRect{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()};
    }
    // The listeners do the drawing, through the pipeline and methods such as ClearColour and
    // DrawFrame32. They may also lose the buffer, hence the second test of mBuffer after EndFrame.
    BroadcastMessage(PexaMsgRenderPortDraw, static_cast<PexaRenderPipeline*>(mPipeline));
    EndFrame();
    if (picking || !mBuffer)
        return;
    PexaPXTRenderTarget::Probe(kPexaFramePresenting);
}

// part is in window coordinates and is moved by mBufferRect to those of the buffer. Where a part
// will not do, the whole buffer is copied.
void PexaPXTRenderPort::CopyToScreen(const PexaRect* part)
{
    if (!mBuffer)
        return;
    PexaRenderTarget* target = GetTarget();
    auto* window = target ? dynamic_cast<PexaWinWindow*>(target->GetWindow()) : nullptr;
    HWND handle = window ? window->GetHandle() : nullptr;
    if (part && CanCopyPart()) {
        const PexaRect inBuffer{part->left - mBufferRect.left, part->top - mBufferRect.top,
                                part->right - mBufferRect.left, part->bottom - mBufferRect.top};
        mBuffer->DrawPartTo(handle, mBufferRect.left, mBufferRect.top, inBuffer);
    } else {
        mBuffer->DrawTo(handle, mBufferRect.left, mBufferRect.top);
    }
    mLastCopiedChange = GetChangedOnWindow();
}

// The area the last frame drew, in window coordinates: with the buffer placed at x = 100, drawn
// columns 64..128 become 164..228. An empty area comes back as all zeros, without the shift.
PexaRect PexaPXTRenderPort::GetChangedOnWindow() const
{
    if (!mBuffer)
        return PexaRect{0, 0, 0, 0};
    const PexaRect whole{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()};
    const PexaRect& r = mDrawnWhole ? whole : mDrawnRect;
    if (r.IsEmpty())
        return PexaRect{0, 0, 0, 0};
    return PexaRect{r.left + mBufferRect.left, r.top + mBufferRect.top, r.right + mBufferRect.left,
                    r.bottom + mBufferRect.top};
}

// Copying a part leaves the remaining pixels to earlier copies, so it is allowed only while the
// buffer still vouches for those.
bool PexaPXTRenderPort::CanCopyPart() const
{
    return mBuffer && mBuffer->PagesHoldLastCopies();
}

bool PexaPXTRenderPort::ScreenIsCurrent() const
{
    return DrewNothing() && mBuffer->ScreenShowsLastCopy();
}

// Gets the queue drawn in the middle of a frame, so that drawing outside the pipeline can follow
// it in order. While recording, the primitives only join the list.
void PexaPXTRenderPort::RenderQueued()
{
    if (IsPicking())
        return;
    mPipeline->ExtraNoOp();
    DrawQueued();
    mPipeline->Reset(0);
}

// Gives the rectangle as ResizeBuffers last cut it to the window, not the one set by
// SetViewportRect. out may not be null.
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
    if (mRecording) {
        Operation op;
        // A rectangle wholly outside the buffer is recorded as an empty one, which draws nothing
        // and marks no tiles.
        op.rect = Intersection(rect ? *rect : PexaRect{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()},
                               PexaRect{0, 0, mBuffer->GetWidth(), mBuffer->GetHeight()});
        op.bounds = op.rect;
        op.colour = c;
        mFrame.push_back(op);
        return;
    }
    mLastValid = false;
    mBuffer->Fill(c, rect);
}

// Works at once even during a recording: recorded blits do not use depth, as RecordQueued refuses
// those that do. Each depth in the rectangle becomes 0xFFFF; r.left * 2 is a byte offset, two
// bytes to a depth.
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
    // May replace the buffer when the window has changed, and the canvas then receives the new
    // buffer as it is, before any frame was drawn into it.
    ResizeBuffers();
    if (!mBuffer || !canvas)
        return;
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();
    const int32_t format = mBuffer->GetFormat();
    canvas->SetSize(width, height, nullptr);
    // SetSize comes before the lock, so the pointer taken below belongs to pixels of the buffer's
    // size. The write lock's end marks the canvas as changed for its watcher.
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
                // The buffer's word has red in bits 16-23 and blue in 0-7, while the canvas wants
                // the bytes red, green, blue, alpha, so the channels are taken one by one.
                o[0] = static_cast<uint8_t>(w >> 16);
                o[1] = static_cast<uint8_t>(w >> 8);
                o[2] = static_cast<uint8_t>(w);
                o[3] = static_cast<uint8_t>(w >> 24);
            } else {
                uint16_t p;
                std::memcpy(&p, row + x * 2, 2);
                // Spreads 0..31 over 0..255: 31 gives 255 and 16 gives 131. Bit 15 is the whole
                // alpha, either 0 or 255.
                o[0] = static_cast<uint8_t>(((p >> 10) & 0x1F) * 255 / 31);
                o[1] = static_cast<uint8_t>(((p >> 5) & 0x1F) * 255 / 31);
                o[2] = static_cast<uint8_t>((p & 0x1F) * 255 / 31);
                o[3] = (p & 0x8000) ? 255 : 0;
            }
        }
    }
}

// Specular light is added before the cut to 0..255: red 0.8 with specular 0.4 gives 306 and so
// 255. The word has alpha on top, then red, green and blue, as in the 32-bit buffer.
uint32_t PexaPXTRenderPort::PackColour(const PexaScreenVertex& v)
{
    const uint32_t a = static_cast<uint32_t>(PackChannel(v.alpha * 255.0f));
    const uint32_t r = static_cast<uint32_t>(PackChannel(v.red * 255.0f + v.specRed * 255.0f));
    const uint32_t g = static_cast<uint32_t>(PackChannel(v.green * 255.0f + v.specGreen * 255.0f));
    const uint32_t b = static_cast<uint32_t>(PackChannel(v.blue * 255.0f + v.specBlue * 255.0f));
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Turns -1..1 with y upwards into pixels with y downwards, and depth into 0..1; the other fields
// are copied. In a width of 640, x = 0 gives 320 and x = 1 gives 640, one past the last column, so
// points and lines limit the result once more.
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
    if (mRecording) {
        // After a false nothing of the queue was recorded, so StopRecording draws what came
        // earlier and the queue then goes on top. It runs before the lock below is taken, as it
        // takes its own.
        if (RecordQueued())
            return;
        StopRecording();
    }
    bool any = false;
    pool->ForEach([&](PexaRasterPrimitive&) { any = true; });
    // An empty queue changes no pixel and leaves the last frame's list valid.
    if (any)
        mLastValid = false;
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
    // The address holds only while the buffer is locked, so it is not left behind for later calls.
    mPixels = nullptr;
}

void PexaPXTRenderPort::DrawPrimitive(PexaRasterPrimitive& p, uint8_t* pixels, int32_t pitch, int32_t format,
                                      bool zbuffer)
{
    if (!p.vertices || p.count <= 0)
        return;
    // The order decides when several flags are set: a blit comes before points, and points before
    // wireframe. It also settles what texture points to, a canvas for blits and a pipeline tile
    // for triangles.
    if (p.flags & kPexaRasterCanvasBlit)
        DrawBlit(p, pixels, pitch, format, zbuffer);
    else if (p.flags & kPexaRasterPoints)
        DrawPoints(p, pixels, pitch, format, zbuffer);
    else if (p.flags & kPexaRasterWireframe)
        DrawWireframe(p, pixels, pitch, format, zbuffer);
    else
        DrawTriangles(p, pixels, pitch, format, zbuffer);
}

// Draws directly what RecordQueued would have put in the list, and in addition blits with depth.
// The whole blit has one depth, that of vertex 0 brought from -1..1 to 0..1.
void PexaPXTRenderPort::DrawBlit(PexaRasterPrimitive& p, uint8_t* pixels, int32_t pitch, int32_t format, bool zbuffer)
{
    auto* canvas = static_cast<PexaCanvas*>(p.texture);
    if (!canvas || p.count < 2)
        return;
    const PexaScreenVertex& a = p.vertices[0];
    const float z0 = (a.z + 1.0f) * 0.5f;
    PexaRect dst = BlitRect(p);
    const int32_t alpha = PexaTriangleSetup::Truncate(a.alpha * 255.0f);
    const int32_t width = mBuffer->GetWidth(), height = mBuffer->GetHeight();

    CanvasLock lock(canvas, kPexaLockRead);
    const uint8_t* texels = canvas->GetPixels();
    const int32_t cw = canvas->GetWidth(), ch = canvas->GetHeight();
    if (!texels || cw <= 0 || ch <= 0)
        return;
    PexaRect src{0, 0, cw, ch};
    // Without a test or a write the depth cannot matter, so the plain routines are used even when
    // there is a z-buffer.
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
    // The colour of all points unless the primitive is Gouraud shaded; then each point packs its
    // own.
    const uint32_t first = PackColour(p.vertices[0]);
    const int32_t bpp = format == 1 ? 4 : 2;
    for (int32_t i = 0; i < p.count; ++i) {
        const PexaScreenVertex& in = p.vertices[i];
        if (in.flags & kPexaVertexOutside)
            continue;
        PexaScreenVertex v;
        MapClamped(in, v);
        // A point at the right or bottom edge maps to mWidth or mHeight, outside the buffer; the
        // limit moves it to the last column or row.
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
    // Scratch space shared with DrawTriangles: it only grows, so entries from n on may be left
    // from an earlier primitive and are not to be read.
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
    // Two points make one line. Closing the outline as for n = 3 (0-1, 1-2, 2-0) would draw that
    // line twice and, with a blend, show it too strong.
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
            // Scaled to texels and multiplied by 1/w, because that product, unlike the coordinate
            // itself, runs evenly across the screen; dividing by the interpolated 1/w gives the
            // texel back.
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
    // Taken from vertex 0, which alone colours a primitive that is not Gouraud shaded.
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
        // Full colour and alpha with no specular part, so that lighting by vertex 0 would leave
        // the texels as they are.
        ctx.white = ctx.flatA == 255 && ctx.flatR == 255 && ctx.flatG == 255 && ctx.flatB == 255 && ctx.flatSR == 0 &&
                    ctx.flatSG == 0 && ctx.flatSB == 0;
        if (!ctx.texels)
            return;
    }
    // A fan around vertex 0: five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4). This covers
    // the polygon exactly if it is convex.
    for (int32_t i = 1; i + 1 < n; ++i)
        PexaTriangleSetup::Draw(ctx, mMapped[0], mMapped[static_cast<size_t>(i)], mMapped[static_cast<size_t>(i + 1)]);
}
