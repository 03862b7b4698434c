// The software renderer's render port: it owns a software pipeline, an offscreen buffer of the
// video engine sized to its viewport and a share of the z-buffer all software ports use. Once a
// frame its listeners draw through the pipeline (-606); then it draws the queued raster
// primitives into the buffer (canvas blits, points, lines, triangles through the triangle
// set-up) and copies the buffer into the engine window. Towards its pipeline it is the
// rasterizer; it listens to its buffer, whose deletion (-351) it forgets.
//
// Device coordinates (x, y, z in -1..1, y up) map to pixels as X = cx + cx * x, Y = cy - cy * y,
// Z = (z + 1) / 2, cx and cy being half the buffer size.
//
// Changed regions. A frame's drawing is a list of operations on the buffer: colour clears,
// canvas blits and movie frames (DrawFrame32). While a frame holds nothing else, the port only
// records them and draws at EndFrame: it compares the list with the last frame's and redraws
// only the 16 x 16 tiles under what differs (an operation added, removed, moved, of another
// canvas or alpha or blend, a canvas whose pixels changed since: every drawn canvas carries a
// change watcher, an engine implementation told of each write lock's end; or a movie frame
// whose pixels are not those the last frame showed from the same frame memory), clipped to
// them; the rest of the buffer keeps the last frame's pixels, which are what a full redraw
// would give them. A frame where nothing differs draws nothing. A frame's pixels do not depend
// on the frame before where the last operation over the whole buffer that sets pixels (its
// base) sets them; where it blends or leaves the pixel to the operations over it, a whole
// redraw might change the pixel at every frame, so those tiles are redrawn until a redraw
// leaves them as they were. (An operation sets every pixel it covers, whatever was there, when
// it is a clear, a movie frame, a copy (blend 1, 0), or an alpha blend (6, 7) at full alpha of
// a canvas whose pixels are all opaque; the watcher knows that of each version of its canvas.)
// A stretched blit redrawn within tiles gives each pixel the texel its whole drawing gives it.
// Whatever the port cannot vouch for draws the whole frame, as every frame was drawn before: a
// frame without an operation that sets every pixel (a whole clear or an opaque copy over the
// whole buffer), triangles, lines or points, blits tested against the z-buffer, a canvas
// locked for writing or with its pixels let go of while drawn, a watched canvas resized or
// deleted during the frame, the buffer made again, written from outside the frame or handed
// out (GetOffscreenBuffer: a caller may write into it; inside a frame what was recorded is
// drawn at once, whole, and the rest of the frame is drawn as it comes), and every frame after
// SetChangedRegions(false).
#pragma once

#include "engine/Core/PexaListener.h"
#include "engine/Graphics/Pipeline/PexaRasterPrimitive.h"
#include "engine/Graphics/Pipeline/PexaRasterizer.h"
#include "engine/Graphics/Core/PexaColor.h"
#include "engine/Graphics/Core/PexaRect.h"
#include "engine/Graphics/Renderers/PexaRenderPort.h"

#include <cstdint>
#include <memory>
#include <vector>

class PexaCanvas;
class PexaCanvasWatcher;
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
    // BeginFrame, -606 with the pipeline, EndFrame. The copy into the window is the target's
    // (CopyToScreen), once it knows whether any of its ports changed.
    void RenderFrame() override;
    // The buffer into the window at the buffer rectangle's top-left: all of it, or only what
    // lies inside `part` (window coordinates) when the buffer's pages hold its last copies.
    void CopyToScreen(const PexaRect* part = nullptr);
    // What the last frame changed, on the window (the buffer rectangle when it was drawn whole;
    // empty when it drew nothing), and what the frame of the last copy changed.
    PexaRect GetChangedOnWindow() const;
    const PexaRect& GetLastCopiedChange() const { return mLastCopiedChange; }
    // A copy may carry only what changed: the buffer's pages hold its last copies.
    bool CanCopyPart() const;
    // The last frame drew nothing: it was recorded and matched the one before.
    bool DrewNothing() const { return mBuffer && !mDrawnWhole && mDrawnRect.IsEmpty(); }
    // It drew nothing, and the screen still shows this port's last copy: nothing needs copying
    // or showing again.
    bool ScreenIsCurrent() const;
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
    // The buffer, for a caller that may write into it: the next frame is drawn whole (inside a
    // frame, what was recorded is drawn at once and the rest of the frame as it comes).
    PexaOffscreenBuffer* GetOffscreenBuffer();
    // The buffer's size, without handing the buffer out; false (0 x 0) without one.
    bool GetBufferSize(int32_t& width, int32_t& height) const;
    // A movie's frame, frameWidth x frameHeight 32-bit words 0x00RRGGBB top row first, over what
    // the port drew or recorded before it, with its top-left at (x, y) of the buffer, clipped to
    // it (as CopyFrame32). The caller flushes its pipeline first, so that what it queued lies
    // under the frame. While a frame is recorded the port copies the pixels into an operation of
    // its own; the same pixels at the same place as the last frame's operation from the same
    // frame memory are no change. Otherwise it is drawn at once; a pick pass draws nothing.
    void DrawFrame32(const uint8_t* frame, int32_t frameWidth, int32_t frameHeight, int32_t x, int32_t y);
    // The copy itself: a frame as above into a buffer of width x height (pitch bytes a row) as
    // 1-5-5-5 words with bit 15 clear (format 0) or 32-bit pixels as they are (format 1), with its
    // top-left at (x, y), within clip (buffer coordinates; the whole buffer when null).
    static void CopyFrame32(const uint8_t* frame, int32_t frameWidth, int32_t frameHeight, uint8_t* bits,
                            int32_t pitch, int32_t width, int32_t height, int32_t format, int32_t x, int32_t y,
                            const PexaRect* clip = nullptr);
    // What the last frame drew: the changed rectangle (buffer coordinates; empty when nothing
    // changed), whether it was drawn whole, and how many frames were.
    const PexaRect& GetDrawnRect() const { return mDrawnRect; }
    bool WasDrawnWhole() const { return mDrawnWhole; }
    // false draws every frame whole.
    void SetChangedRegions(bool on) { mChangedRegions = on; }
    bool GetChangedRegions() const { return mChangedRegions; }
    const PexaRect& GetRequestedRect() const { return mRequestedRect; }
    const PexaRect& GetBufferRect() const { return mBufferRect; }

    // A vertex's colour plus specular as 0xAARRGGBB; a value outside 0..255 becomes 255.
    static uint32_t PackColour(const PexaScreenVertex& v);

    // The process-wide share of every software port.
    static int32_t CountPorts();
    static uint16_t* GetZBuffer();
    static int32_t GetZBufferSize();  // in words

    // A recorded operation of a frame: a clear, a blit or a movie frame.
    struct Operation {
        bool blit = false;
        bool frame = false;  // a movie frame: rect is where it lies, pixels its copy
        PexaRect rect;    // a blit's or frame's destination, a clear's rectangle (clipped to the buffer)
        PexaRect bounds;  // what it may change: rect clipped to the buffer
        PexaRGBColor colour;
        PexaCanvas* canvas = nullptr;  // compared only, never followed, once the frame is over
        PexaCanvasWatcher* watcher = nullptr;  // the same
        uint64_t version = 0;          // the canvas's change watcher's
        int32_t canvasWidth = 0, canvasHeight = 0;
        int32_t alpha = 0;
        int32_t srcFactor = 0, dstFactor = 0;
        uint16_t flags = 0;
        int32_t zfunc = 0;
        const uint8_t* source = nullptr;  // a frame's memory: compared only, never followed
        std::shared_ptr<std::vector<uint8_t>> pixels;  // a frame's copy, canvasWidth x canvasHeight words
        bool operator==(const Operation& o) const;
    };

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
    PexaRect BlitRect(const PexaRasterPrimitive& primitive) const;
    // Records the queued primitives while they are all blits the port can vouch for; false
    // (nothing recorded) otherwise.
    bool RecordQueued();
    // Draws what was recorded, whole, and draws the rest of the frame as it comes.
    void StopRecording();
    // The frame's recorded operations drawn: within clip, or whole without one.
    void DrawRecorded(const PexaRect* clip);
    void DrawOperation(const Operation& op, const PexaRect* clip, uint8_t* pixels, int32_t pitch, int32_t format);
    // A stretched blit's pixels within clip, each from the texel the whole blit gives it (the
    // port draws every stretched blit it recorded so).
    void DrawStretchedWithin(const Operation& op, const uint8_t* texels, int32_t cw, int32_t ch, const PexaRect& clip,
                             uint8_t* pixels, int32_t pitch, int32_t format);
    // What the recorded frame must redraw against the last one, as tiles of kTile pixels
    // (mTiles); false: all of it.
    bool ChangedTiles();
    void MarkTiles(std::vector<uint8_t>& tiles, const PexaRect& r, uint8_t bit) const;
    // The recorded operations drawn within the drawn tiles; the unsettled tiles that a redraw
    // left as they were become settled.
    void DrawTiles();
    // The frame is over: what was recorded becomes the last frame (or nothing is kept).
    void KeepFrame(bool valid);

    friend class PexaCanvasWatcher;
    static PexaPXTRenderPort* sRecording;  // the port whose frame is being recorded, if any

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

    bool mChangedRegions = true;
    bool mRecording = false;
    std::vector<Operation> mFrame;  // this frame's operations while recording
    std::vector<Operation> mLast;   // the last frame's, when mLastValid
    bool mLastValid = false;
    uint64_t mBufferSerial = 0;     // a new one for every buffer made or lost
    uint64_t mLastBufferSerial = 0;
    PexaRect mDrawnRect{0, 0, 0, 0};
    bool mDrawnWhole = true;
    PexaRect mLastCopiedChange{0, 0, 0, 0};

    static constexpr int32_t kTile = 16;
    enum : uint8_t { kTileChanged = 1, kTileUnsettled = 2, kTileDrawn = 4 };
    int32_t mTilesX = 0, mTilesY = 0;
    std::vector<uint8_t> mTiles;   // this frame's, kTile* bits
    std::vector<uint8_t> mStable;  // 1: an unsettled tile a redraw left as it was, unchanged since
    std::vector<PexaRect> mRects;  // the drawn tiles as rectangles
    std::vector<PexaRect> mOpen, mRow;  // while they are found: those reaching the row above, this row's
    std::vector<uint8_t> mBefore;  // pixels of the unsettled tiles before their redraw
    std::vector<uint32_t> mGathered;  // a stretched blit's texels within a clip, a strip of rows
    struct ColumnRun {
        int32_t at;     // the first of count pixels across the clip
        int64_t from;   // that show canvas columns from, from + 1...
        int32_t count;
    };
    std::vector<ColumnRun> mColumnRuns;
    std::vector<int64_t> mColumns;  // each pixel's canvas column, in bytes
};
