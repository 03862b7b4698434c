// The software render port: its buffer follows the viewport, the window and the display; a
// frame draws the queued primitives (canvas blits, points, textured quads) into a 16-bit buffer
// and copies it into the window; the buffer's deletion by its engine is heard and survived.
#include "engine/Core/PexaMessages.h"
#include "engine/Core/PexaRenderClock.h"
#include "engine/Engines/PexaEngineOwner.h"
#include "engine/Engines/PexaVideoEngine.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"
#include "engine/Graphics/Core/PexaBlend.h"
#include "engine/Graphics/Core/PexaOffscreenBuffer.h"
#include "engine/Graphics/Pipeline/PexaPXTRenderPort.h"
#include "engine/Graphics/Pipeline/PexaPipeline.h"
#include "engine/Graphics/Renderers/PexaPXTRenderer.h"
#include "engine/Graphics/Renderers/PexaRenderTarget.h"
#include "engine/Graphics/Renderers/PexaSpanConventions.h"
#include "engine/Os/MSWindows/Core/PexaWinWindow.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its own header is not shipped with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Allocations made on this thread while counting is on. The sanitizer's allocator tells its hook
// of every one; without the sanitizer, this program's own operator new counts them.
namespace AllocationCount {
thread_local bool tCounting = false;
std::atomic<long> gCount{0};
inline void Note()
{
    if (tCounting)
        gCount.fetch_add(1, std::memory_order_relaxed);
}
#if defined(__SANITIZE_ADDRESS__)
void MallocHook(const volatile void*, size_t) { Note(); }
void FreeHook(const volatile void*) {}
#endif
// Allocations made while f runs.
template <typename F>
long During(F&& f)
{
#if defined(__SANITIZE_ADDRESS__)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook) != 0;
    if (!installed)
        return -1;
#endif
    const long before = gCount.load();
    tCounting = true;
    f();
    tCounting = false;
    return gCount.load() - before;
}
}  // namespace AllocationCount

#if !defined(__SANITIZE_ADDRESS__)
// Kept out of line: inlined, the compiler would take the free below for a mismatch with new.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    AllocationCount::Note();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

// Pixel memory with a record of where it was shown.
class MemoryBuffer : public PexaOffscreenBuffer {
public:
    MemoryBuffer(PexaVideoEngine* engine, int32_t width, int32_t height, int32_t format)
        : PexaOffscreenBuffer(engine, width, height, format),
          bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * (format == 0 ? 2 : 4), 0)
    {
    }
    void Lock() override { ++locks; }
    void Unlock() override { --locks; }
    void GetPixels(uint8_t*& bits, int32_t& pitch) override
    {
        bits = locks > 0 ? bytes.data() : nullptr;
        pitch = locks > 0 ? GetWidth() * GetBytesPerPixel() : 0;
    }
    void DrawTo(HWND, int32_t x, int32_t y) override { shownAt.push_back({x, y}); }
    uint16_t Pixel16(int32_t x, int32_t y) const
    {
        uint16_t p;
        std::memcpy(&p, bytes.data() + (static_cast<size_t>(y) * GetWidth() + x) * 2, 2);
        return p;
    }
    void SetPixel16(int32_t x, int32_t y, uint16_t p) { std::memcpy(bytes.data() + (static_cast<size_t>(y) * GetWidth() + x) * 2, &p, 2); }

    std::vector<uint8_t> bytes;
    int32_t locks = 0;
    std::vector<std::pair<int32_t, int32_t>> shownAt;
};

class TestVideoEngine : public PexaVideoEngine {
public:
    explicit TestVideoEngine(PexaEngineOwner* owner) : PexaVideoEngine(kPexaEngineDirectX, owner)
    {
        mode.width = 640;
        mode.height = 480;
        mode.depth = 16;
        mode.card = &card;
    }
    ~TestVideoEngine() override { UnlinkRenderer(); }
    const PexaVideoMode* GetCurrentVideoMode() override { return &mode; }
    void LinkRenderer(const PexaRendererDef* definition, int32_t flag) override
    {
        UnlinkRenderer();
        mRenderer = new PexaPXTRenderer(this, definition, flag);
    }
    void UnlinkRenderer() override
    {
        delete mRenderer;
        mRenderer = nullptr;
    }
    PexaOffscreenBuffer* CreateOffscreenBuffer(int32_t width, int32_t height, int32_t format) override
    {
        return new MemoryBuffer(this, width, height, format);
    }
    void Flip() override { ++flips; }

    PexaVideoCard card;
    PexaVideoMode mode;
    int32_t flips = 0;
};

class TestWindow : public PexaWinWindow {
public:
    TestWindow() : PexaWinWindow(nullptr) {}
    void SetClient(int16_t x, int16_t y, int16_t w, int16_t h)
    {
        mClientX = x;
        mClientY = y;
        mClientWidth = w;
        mClientHeight = h;
    }
};

// Draws into the port's pipeline on -606 with whatever the test asks.
class Drawer : public PexaListener {
public:
    void ListenToMessage(PexaMessageID id, void* data) override
    {
        if (id == PexaMsgRenderPortDraw && draw) draw(static_cast<PexaPipeline*>(static_cast<PexaRenderPipeline*>(data)));
    }
    std::function<void(PexaPipeline*)> draw;
};

// A canvas whose pixel (x, y) is (8x + 7, 16y + 3, x ^ y, alpha).
void Paint(PexaCanvas& canvas, int32_t w, int32_t h, uint8_t alpha = 255)
{
    canvas.SetSize(w, h, nullptr);
    canvas.Lock(kPexaLockWrite);
    uint8_t* p = canvas.GetPixels();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x, p += 4) {
            p[0] = static_cast<uint8_t>(8 * x + 7);
            p[1] = static_cast<uint8_t>(16 * y + 3);
            p[2] = static_cast<uint8_t>((x ^ y) * 8);
            p[3] = alpha;
        }
    canvas.Unlock();
}

uint16_t As555(int32_t x, int32_t y)
{
    return static_cast<uint16_t>((((8 * x + 7) >> 3) << 10) | (((16 * y + 3) & 0xFF) >> 3) << 5 | (((x ^ y) * 8) >> 3));
}

class SoftRenderPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.SetClient(0, 0, 640, 480);
        Link(0);
    }
    void Link(int32_t flag)
    {
        engine.LinkRenderer(&definition, flag);
        target = engine.GetLinkedRenderer()->CreateTarget();
        target->SetWindow(&window);
        port = dynamic_cast<PexaPXTRenderPort*>(target->CreatePort());
        ASSERT_NE(port, nullptr) << "the software target makes software ports";
        port->AddListener(&drawer);
    }
    MemoryBuffer* Buffer() const { return static_cast<MemoryBuffer*>(port->GetOffscreenBuffer()); }

    // Device coordinates of pixel edges on a w x h buffer.
    static float DX(float px, float w) { return px / (w * 0.5f) - 1.0f; }
    static float DY(float py, float h) { return 1.0f - py / (h * 0.5f); }

    PexaRendererDef definition = PexaPXTRenderer::GetDefinition();
    TestWindow window;
    // A second port on the target that draws every frame whole: what a port drawing only what
    // changed must match byte for byte.
    PexaPXTRenderPort* WholeReference(int32_t width, int32_t height)
    {
        auto* whole = dynamic_cast<PexaPXTRenderPort*>(target->CreatePort());
        if (whole) {
            whole->SetChangedRegions(false);
            whole->AddListener(&drawer);
            whole->SetViewportRect(PexaRect{0, 0, width, height});
        }
        return whole;
    }

    TestVideoEngine engine{&window};
    PexaRenderTarget* target = nullptr;
    PexaPXTRenderPort* port = nullptr;
    Drawer drawer;
};

TEST_F(SoftRenderPort, BufferFollowsViewportWindowAndDisplay)
{
    PexaRect r;
    EXPECT_FALSE(port->BeginFrame()) << "no viewport yet: no buffer";
    EXPECT_EQ(*port->GetViewportRect(&r), (PexaRect{0, 0, 0, 0}));

    struct Case {
        PexaRect requested;
        int16_t wx, wy, ww, wh;
        PexaRect expected;  // {0,0,0,0}: no buffer
    } cases[] = {
        {{0, 0, 800, 600}, 0, 0, 640, 480, {0, 0, 640, 480}},
        {{-10, 0, 100, 100}, 0, 0, 640, 480, {-10, 0, 100, 100}},
        {{0, 0, 64, 48}, 700, 0, 640, 480, {0, 0, 0, 0}},   // window right of the display
        {{0, 0, 64, 48}, -640, 0, 640, 480, {0, 0, 0, 0}},  // window ends where the display starts
        {{0, 0, 64, 48}, 640, 0, 640, 480, {0, 0, 0, 0}},   // starts where the display ends
        {{0, 0, 64, 48}, 0, -480, 640, 480, {0, 0, 0, 0}},  // ends at the display's top
        {{0, 0, 64, 48}, 0, 480, 640, 480, {0, 0, 0, 0}},   // starts at its bottom
        {{0, 0, 64, 48}, 0, -479, 640, 480, {0, 0, 64, 48}},  // one row on the display is enough
        {{50, 50, 50, 90}, 0, 0, 640, 480, {0, 0, 0, 0}},   // empty
        {{0, 0, 64, 48}, 10, 10, 32, 16, {0, 0, 32, 16}},   // cut to the window
        {{INT32_MIN, 0, 64, 48}, 0, 0, 640, 480, {0, 0, 0, 0}},  // wider than 32 bits hold
    };
    for (const Case& c : cases) {
        window.SetClient(c.wx, c.wy, c.ww, c.wh);
        port->SetViewportRect(c.requested);
        port->ResizeBuffers();
        const bool none = c.expected == PexaRect{0, 0, 0, 0};
        ASSERT_EQ(port->GetOffscreenBuffer() == nullptr, none) << c.requested.left << "," << c.requested.right;
        if (!none) {
            EXPECT_EQ(*port->GetViewportRect(&r), c.expected);
            EXPECT_EQ(Buffer()->GetWidth(), c.expected.right - c.expected.left);
            EXPECT_EQ(Buffer()->GetHeight(), c.expected.bottom - c.expected.top);
            EXPECT_EQ(Buffer()->GetFormat(), 0);
        }
    }
    // The same rectangle keeps the same buffer.
    window.SetClient(0, 0, 640, 480);
    port->SetViewportRect(PexaRect{0, 0, 64, 48});
    port->ResizeBuffers();
    PexaOffscreenBuffer* kept = port->GetOffscreenBuffer();
    port->ResizeBuffers();
    EXPECT_EQ(port->GetOffscreenBuffer(), kept);
    EXPECT_EQ(engine.CountOffscreenBuffers(), 1);
    engine.mode.depth = 32;
    port->SetViewportRect(PexaRect{0, 0, 64, 40});
    port->ResizeBuffers();
    EXPECT_EQ(Buffer()->GetFormat(), 1);
    EXPECT_EQ(engine.CountOffscreenBuffers(), 1) << "the old buffer went";
}

TEST_F(SoftRenderPort, FrameDrawsCanvasBlitsWhereExpectedAndShowsTheBuffer)
{
    constexpr int W = 64, H = 48;
    window.SetClient(0, 0, 640, 480);
    port->SetViewportRect(PexaRect{5, 7, 5 + W, 7 + H});
    PexaCanvas sprite, big;
    Paint(sprite, 8, 4);
    Paint(big, 4, 2);
    const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
    const PexaFloatColor clear{0.0f, 0.0f, 1.0f, 0.0f};
    drawer.draw = [&](PexaPipeline* p) {
        p->ClearColour(&clear, nullptr);
        // 8 x 4 at its own size with its top-left at pixel (10, 6).
        p->DrawCanvas(&sprite, DX(10, W), DY(10, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);
        // 4 x 2 stretched twice over at (40, 30).
        p->DrawCanvas(&big, DX(40, W), DY(34, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);
    };
    target->Refresh();
    MemoryBuffer* b = Buffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->locks, 0) << "the buffer is unlocked after the frame";
    ASSERT_EQ(b->shownAt.size(), 1u);
    EXPECT_EQ(b->shownAt[0], (std::pair<int32_t, int32_t>{5, 7})) << "copied at the buffer's top-left";
    EXPECT_EQ(engine.flips, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint16_t expected = 0x1F;  // the clear colour, blue
            if (x >= 10 && x < 18 && y >= 6 && y < 10)
                expected = As555(x - 10, y - 6);
            else if (x >= 40 && x < 48 && y >= 30 && y < 34)
                expected = As555((x - 40) / 2, (y - 30) / 2);
            ASSERT_EQ(b->Pixel16(x, y), expected) << x << "," << y;
        }

    // -351: the engine deletes the buffer; the port forgets it and makes a new one next frame.
    engine.DeleteOffscreenBuffers();
    EXPECT_EQ(port->GetOffscreenBuffer(), nullptr);
    port->RenderQueued();  // no buffer: nothing drawn, nothing touched
    target->Refresh();
    ASSERT_NE(port->GetOffscreenBuffer(), nullptr);
    EXPECT_EQ(Buffer()->Pixel16(10, 6), As555(0, 0));
    EXPECT_EQ(engine.flips, 2);
}

// A canvas drawn at its own size is copied unscaled wherever it lies: at whole or fractional
// pixel positions, over the port's top-left edges or within it, every one of its columns and
// rows that falls on the port shows once, at the whole position it was put at or, for a
// fractional one, at one of the two whole positions either side.
TEST_F(SoftRenderPort, CanvasAtItsOwnSizeIsCopiedUnscaledAtAnyPosition)
{
    // A port wider and higher than the scene, so that a column or row lost at its far edges
    // shows.
    constexpr int W = 1280, H = 800;
    engine.mode.width = W;
    engine.mode.height = H;
    window.SetClient(0, 0, W, H);
    port->SetViewportRect(PexaRect{0, 0, W, H});
    PexaCanvas scene, sprite;
    Paint(scene, 1120, 750);
    Paint(sprite, 40, 24);
    struct Case {
        PexaCanvas* canvas;
        float left, top;  // pixels
    } cases[] = {
        {&scene, -240.0f, -135.0f},  // a scrolling scene, centred
        {&scene, -479.0f, -1.0f},
        {&scene, -17.25f, -200.5f},
        {&scene, -300.49f, -99.51f},
        {&scene, -0.7f, -0.3f},
        // Edges 0.49 after a whole pixel, where the transforms' rounding can move one edge and
        // not the other.
        {&scene, -8.51f, -398.51f},
        {&scene, 3.49f, -382.51f},
        {&scene, -78.51f, -373.51f},
        {&scene, 0.0f, 0.0f},
        {&sprite, 10.0f, 6.0f},
        {&sprite, 3.49f, 2.51f},
        {&sprite, 100.5f, 300.75f},
        {&sprite, -12.6f, -3.4f},
    };
    const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
    for (const Case& c : cases) {
        const int cw = c.canvas->GetWidth(), ch = c.canvas->GetHeight();
        SCOPED_TRACE(testing::Message() << cw << " x " << ch << " at " << c.left << ", " << c.top);
        drawer.draw = [&](PexaPipeline* p) {
            const PexaFloatColor clear{0.0f, 0.0f, 1.0f, 0.0f};
            p->ClearColour(&clear, nullptr);
            p->DrawCanvas(c.canvas, DX(c.left, W), DY(c.top + float(ch), H), 0.0f, float(cw) * 2.0f / W,
                          float(ch) * 2.0f / H, &white);
        };
        target->Refresh();
        MemoryBuffer* b = Buffer();
        ASSERT_NE(b, nullptr);
        c.canvas->Lock(kPexaLockRead);
        const uint8_t* texels = c.canvas->GetPixels();
        auto texel = [&](int x, int y) {
            const uint8_t* t = texels + (size_t(y) * size_t(cw) + size_t(x)) * 4;
            return uint16_t((t[0] >> 3) << 10 | (t[1] >> 3) << 5 | t[2] >> 3);
        };
        // The canvas's top-left pixel: where it was put, or one of the two whole positions on
        // either side of a fractional one.
        const int x0 = int(std::floor(c.left)), y0 = int(std::floor(c.top));
        bool matched = false;
        for (int dx : {x0, x0 + 1})
            for (int dy : {y0, y0 + 1}) {
                if (matched || (dx > x0 && float(x0) == c.left) || (dy > y0 && float(y0) == c.top))
                    continue;
                bool all = true;
                for (int y = 0; y < H && all; ++y)
                    for (int x = 0; x < W && all; ++x) {
                        const bool inside = x >= dx && x < dx + cw && y >= dy && y < dy + ch;
                        all = b->Pixel16(x, y) == (inside ? texel(x - dx, y - dy) : uint16_t(0x1F));
                    }
                matched = all;
            }
        c.canvas->Unlock();
        EXPECT_TRUE(matched) << "not the canvas copied unscaled at a whole position next to where it was put";
    }
    drawer.draw = nullptr;
}

TEST_F(SoftRenderPort, PointsTintedQuadsAndCopyToCanvas)
{
    constexpr int W = 32, H = 16;
    port->SetViewportRect(PexaRect{0, 0, W, H});
    ASSERT_TRUE(port->BeginFrame());
    // A point at x = 1, y = -1 (device) lands in column W - 1 of row H - 1; an outside one is
    // skipped.
    PexaScreenVertex* v = PexaGetVertexPool()->Allocate(2);
    std::memset(v, 0, 2 * sizeof *v);
    v[0].x = 1.0f;
    v[0].y = -1.0f;
    v[0].alpha = v[0].red = 1.0f;
    v[1] = v[0];
    v[1].x = -1.0f;
    v[1].flags = kPexaVertexOutside;
    PexaRasterPrimitive* prim = PexaGetPrimitivePool()->Allocate();
    *prim = PexaRasterPrimitive{v, 2, nullptr, kPexaRasterPoints, 0, 1, 0};
    // A mirrored canvas is no blit: it is drawn as a textured quad in white (texels copied).
    PexaCanvas sprite;
    Paint(sprite, 8, 4);
    sprite.SetTextureFormat(1);  // 1-5-5-5 texels
    PexaMatrix mirror;
    mirror.m[0] = -1.0f;
    mirror.kind = 0;
    port->GetPipeline()->SetModelMatrix(&mirror);
    port->GetPipeline()->DisableCulling();  // the mirror turns the quad clockwise
    const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
    port->GetPipeline()->DrawCanvas(&sprite, -DX(16, W), DY(12, H), 0.0f, 1.0f / 2, 1.0f, &white);
    port->EndFrame();
    MemoryBuffer* b = Buffer();
    EXPECT_EQ(b->Pixel16(W - 1, H - 1), 0x7C00);
    EXPECT_EQ(b->Pixel16(0, H - 1), 0);
    // The quad covers pixels 8..15 x 4..11, mirrored: its left column shows the canvas's right
    // column. The white quad takes the decal filler, which keeps the texels' bit 15.
    auto isTexel = [](uint16_t p) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                if ((p & 0x7FFF) == As555(c, r)) return true;
        return false;
    };
    for (int y = 0; y < H - 1; ++y)
        for (int x = 0; x < W; ++x) {
            const uint16_t p = b->Pixel16(x, y);
            if (x >= 8 && x < 16 && y >= 4 && y < 12) {
                EXPECT_TRUE(isTexel(p) && (p & 0x8000)) << x << "," << y << ": " << p;
            } else {
                EXPECT_EQ(p, 0) << x << "," << y;
            }
        }
    EXPECT_EQ(b->Pixel16(8, 4), 0x8000 | As555(7, 0));
    EXPECT_EQ(b->Pixel16(8, 11), 0x8000 | As555(7, 3));
    EXPECT_LE((b->Pixel16(15, 4) >> 10) & 0x1F, 1) << "the right column shows the canvas's left texels";

    // Drawn again with an alpha of 0.99 the quad takes the flat filler: texel times colour,
    // stored without bit 15.
    ASSERT_TRUE(port->BeginFrame());
    port->GetPipeline()->SetModelMatrix(&mirror);
    port->GetPipeline()->DisableCulling();
    const PexaFloatColor tinted{1.0f, 1.0f, 1.0f, 0.99f};
    port->GetPipeline()->DrawCanvas(&sprite, -DX(16, W), DY(12, H), 0.0f, 1.0f / 2, 1.0f, &tinted);
    port->EndFrame();
    for (int y = 4; y < 12; ++y)
        for (int x = 8; x < 16; ++x)
            EXPECT_EQ(b->Pixel16(x, y) & 0x8000, 0) << x << "," << y;
    auto modulated = [](uint16_t t) {  // each 5-bit channel c as ((c << 3) * 255 >> 8) >> 3
        auto ch = [](int c5) { return ((c5 << 3) * 255 >> 8) >> 3; };
        return static_cast<uint16_t>(ch((t >> 10) & 0x1F) << 10 | ch((t >> 5) & 0x1F) << 5 | ch(t & 0x1F));
    };
    EXPECT_EQ(b->Pixel16(8, 4), modulated(As555(7, 0)));
    EXPECT_EQ(b->Pixel16(8, 11), modulated(As555(7, 3)));

    b->SetPixel16(0, 0, 0x7FFF);
    b->SetPixel16(1, 0, 0x8000);
    PexaCanvas copy;
    port->CopyToCanvas(&copy);
    ASSERT_EQ(copy.GetWidth(), W);
    copy.Lock(kPexaLockRead);
    const uint8_t* c = copy.GetPixels();
    EXPECT_EQ(std::vector<uint8_t>(c, c + 8), (std::vector<uint8_t>{255, 255, 255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(c + (W * (H - 1) + W - 1) * 4, c + (W * H) * 4),
              (std::vector<uint8_t>{255, 0, 0, 0}));
    copy.Unlock();
}

TEST_F(SoftRenderPort, ZBufferOnlyWithTheRendererFlag)
{
    port->SetViewportRect(PexaRect{0, 0, 16, 8});
    ASSERT_TRUE(port->BeginFrame());
    EXPECT_EQ(PexaPXTRenderPort::GetZBuffer(), nullptr) << "linked with flag 0: no z-buffer";
    port->ClearZBuffer(nullptr);  // nothing to clear

    Link(1);
    port->SetViewportRect(PexaRect{0, 0, 16, 8});
    ASSERT_TRUE(port->BeginFrame());
    ASSERT_NE(PexaPXTRenderPort::GetZBuffer(), nullptr);
    EXPECT_EQ(PexaPXTRenderPort::GetZBufferSize(), 16 * 8);
    const PexaRect part{-4, 2, 4, 3};
    port->ClearZBuffer(nullptr);
    std::memset(PexaPXTRenderPort::GetZBuffer(), 0, 16 * 8 * 2);
    port->ClearZBuffer(&part);
    const uint16_t* z = PexaPXTRenderPort::GetZBuffer();
    for (int i = 0; i < 16 * 8; ++i)
        ASSERT_EQ(z[i], (i / 16 == 2 && i % 16 < 4) ? 0xFFFF : 0) << i;
    // A nearer blit passes "less" and writes its depth; a farther one is hidden.
    port->SetZTest(1);
    port->SetZWrite(1);
    port->SetZFunc(2);
    int32_t zt = 0, zw = 0, zf = 0;
    port->GetZState(&zt, &zw, &zf);
    EXPECT_EQ(zt * 100 + zw * 10 + zf, 112);
    port->ClearZBuffer(nullptr);
    PexaCanvas red, green;
    red.SetSize(1, 1, nullptr);
    green.SetSize(1, 1, nullptr);
    red.Lock(kPexaLockWrite);
    red.GetPixels()[0] = 255;
    red.Unlock();
    green.Lock(kPexaLockWrite);
    green.GetPixels()[1] = 255;
    green.Unlock();
    const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
    port->GetPipeline()->DrawCanvas(&red, -1.0f, -1.0f, -0.5f, 2.0f, 2.0f, &white);
    port->GetPipeline()->DrawCanvas(&green, -1.0f, -1.0f, 0.5f, 2.0f, 2.0f, &white);
    port->EndFrame();
    EXPECT_EQ(Buffer()->Pixel16(3, 3), 0x7C00);
    EXPECT_EQ(z[3 * 16 + 3], static_cast<uint16_t>(PexaDepthFromFloat(0.25f) >> 16));
}

TEST_F(SoftRenderPort, WireframeLoopsAndPickPasses)
{
    constexpr int W = 32, H = 16;
    port->SetViewportRect(PexaRect{0, 0, W, H});
    ASSERT_TRUE(port->BeginFrame());
    // A wireframe triangle (2, 2), (12, 2), (2, 8) in pixels: three lines, the last closing it.
    PexaScreenVertex* v = PexaGetVertexPool()->Allocate(3);
    std::memset(v, 0, 3 * sizeof *v);
    const float corners[3][2] = {{2, 2}, {12, 2}, {2, 8}};
    for (int i = 0; i < 3; ++i) {
        v[i].x = DX(corners[i][0], W);
        v[i].y = DY(corners[i][1], H);
        v[i].alpha = v[i].green = 1.0f;
    }
    *PexaGetPrimitivePool()->Allocate() = PexaRasterPrimitive{v, 3, nullptr, kPexaRasterWireframe, 0, 1, 0};
    port->EndFrame();
    MemoryBuffer* b = Buffer();
    EXPECT_EQ(b->Pixel16(7, 2), 0x03E0);
    EXPECT_EQ(b->Pixel16(2, 5), 0x03E0) << "the loop is closed";
    EXPECT_EQ(b->Pixel16(7, 5), 0x03E0);
    EXPECT_EQ(b->Pixel16(7, 7), 0);
    EXPECT_EQ(b->Pixel16(5, 4), 0);

    // A pick pass draws nothing, shows nothing and flips nothing.
    std::memset(b->bytes.data(), 0, b->bytes.size());
    PexaCanvas sprite;
    Paint(sprite, 4, 4);
    const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
    int drawn = 0;
    drawer.draw = [&](PexaPipeline* p) {
        ++drawn;
        p->DrawCanvas(&sprite, -1.0f, -1.0f, 0.0f, 2.0f, 2.0f, &white);
    };
    PexaRenderClock* clock = PexaRenderClock::Get();
    ASSERT_NE(clock, nullptr);
    int pick = 0;
    PexaRenderClock::SetPickPass(reinterpret_cast<PexaPickRecord*>(&pick));
    clock->DoPeriodical();
    PexaRenderClock::SetPickPass(nullptr);
    EXPECT_EQ(drawn, 1) << "the layers still draw into the pipeline";
    EXPECT_EQ(std::count(b->bytes.begin(), b->bytes.end(), 0), static_cast<long>(b->bytes.size()));
    EXPECT_TRUE(b->shownAt.empty());
    EXPECT_EQ(engine.flips, 0);
    clock->DoPeriodical();
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(b->Pixel16(31, 15), As555(3, 3)) << "an ordinary frame draws again";
    EXPECT_EQ(engine.flips, 1);
}

}  // namespace

// Changed regions: a port that redraws only what changed against one that draws every frame
// whole, frame after frame of a scene that moves, changes a canvas in place, adds, removes and
// fades sprites, and stands still; their buffers must stay byte for byte the same.
TEST_F(SoftRenderPort, ChangedRegionsMatchWholeFramesAndDrawOnlyWhatChanged)
{
    constexpr int W = 64, H = 48;
    port->SetViewportRect(PexaRect{0, 0, W, H});
    auto* whole = WholeReference(W, H);
    ASSERT_NE(whole, nullptr);

    PexaCanvas background, sprite, soft, stretched;
    Paint(background, W, H);
    Paint(sprite, 8, 4);
    Paint(soft, 6, 6, 128);
    Paint(stretched, 4, 2);
    struct Scene {
        bool clear = false;       // a whole clear first instead of the opaque background
        bool covers = true;       // the background over the whole buffer, else over its left half
        float spriteX = 10;       // pixel position (left, bottom) of the opaque sprite
        float spriteY = 10;
        bool soft = true;         // the half-transparent one at (30, 20)
        float softAlpha = 1.0f;
        bool stretched = true;    // 4 x 2 drawn 8 x 4 at (44, 36)
    } scene;
    const PexaFloatColor blue{0.0f, 0.0f, 1.0f, 0.0f};
    drawer.draw = [&](PexaPipeline* p) {
        const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
        if (scene.clear)
            p->ClearColour(&blue, nullptr);
        else
            p->DrawCanvas(&background, -1.0f, -1.0f, 0.0f, scene.covers ? 2.0f : 1.0f, 2.0f, &white);
        p->DrawCanvas(&sprite, DX(scene.spriteX, W), DY(scene.spriteY, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);
        if (scene.stretched)
            p->DrawCanvas(&stretched, DX(44, W), DY(40, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);
        if (scene.soft) {
            p->EnableBlending(1);
            p->SetBlendFactors(kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
            const PexaFloatColor faded{1.0f, 1.0f, 1.0f, scene.softAlpha};
            p->DrawCanvas(&soft, DX(30, W), DY(26, H), 0.0f, 6.0f / 32, 6.0f / 24, &faded);
            p->EnableBlending(0);
        }
    };

    target->Refresh();
    auto* ours = static_cast<MemoryBuffer*>(port->GetOffscreenBuffer());  // handed out: next frame whole
    auto* reference = static_cast<MemoryBuffer*>(whole->GetOffscreenBuffer());
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(ours->bytes, reference->bytes);

    struct Step {
        const char* what;
        std::function<void()> change;
        PexaRect drawn;  // the bounds of the 16 x 16 tiles drawn; {0,0,0,0}: nothing
    } steps[] = {
        {"drawn whole after the buffer was handed out", [] {}, {0, 0, W, H}},
        {"nothing changed", [] {}, {0, 0, 0, 0}},
        {"the sprite moved", [&] { scene.spriteX = 14; }, {0, 0, 32, 16}},
        {"a canvas changed in place",
         [&] {
             sprite.Lock(kPexaLockWrite);
             sprite.GetPixels()[0] ^= 0xFF;
             sprite.Unlock();
         },
         {0, 0, 32, 16}},
        {"faded", [&] { scene.softAlpha = 0.5f; }, {16, 16, 48, 32}},
        {"removed", [&] { scene.soft = false; }, {16, 16, 48, 32}},
        {"added again", [&] { scene.soft = true; }, {16, 16, 48, 32}},
        {"a stretched blit touched is redrawn within the tiles drawn",
         [&] {
             scene.spriteX = 40;
             scene.spriteY = 38;
         },
         {0, 0, 48, H}},  // the tiles of both places; the stretched blit's right tile is not drawn
        {"nothing changed again", [] {}, {0, 0, 0, 0}},
        {"a whole clear instead of the background", [&] { scene.clear = true; }, {0, 0, W, H}},
        {"the sprite moved over the clear", [&] { scene.spriteX = 2; }, {0, 32, 48, H}},  // not the stretched blit's right tile
    };
    for (const Step& step : steps) {
        step.change();
        target->Refresh();
        EXPECT_EQ(ours->bytes, reference->bytes) << step.what;
        const PexaRect drawn = port->GetDrawnRect();
        EXPECT_EQ(drawn, step.drawn) << step.what << ": " << drawn.left << "," << drawn.top << "," << drawn.right
                                     << "," << drawn.bottom;
    }

    // Nothing changed: nothing is drawn, a pixel written behind the port's back stays.
    ours->SetPixel16(0, 0, 0x7C00);
    target->Refresh();
    EXPECT_EQ(ours->Pixel16(0, 0), 0x7C00);
    EXPECT_FALSE(port->WasDrawnWhole());
    EXPECT_EQ(port->GetDrawnRect(), (PexaRect{0, 0, 0, 0}));
    // A frame without an operation that sets every pixel is drawn whole every time.
    scene.clear = false;
    scene.covers = false;
    for (int i = 0; i < 2; ++i) {
        target->Refresh();
        EXPECT_TRUE(port->WasDrawnWhole());
        EXPECT_EQ(ours->bytes, reference->bytes);
    }
    delete whole;
}

// A background that blends where its canvas is not opaque: there a whole redraw changes the
// pixels again at every frame until they settle; the port redraws those tiles until a redraw
// leaves them as they were, and matches the whole redraws at every frame.
TEST_F(SoftRenderPort, ChangedRegionsRedrawWhatAWholeRedrawWouldStillChange)
{
    constexpr int W = 64, H = 48;
    port->SetViewportRect(PexaRect{0, 0, W, H});
    auto* whole = WholeReference(W, H);
    ASSERT_NE(whole, nullptr);

    PexaCanvas background, sprite;
    Paint(background, W, H);
    background.Lock(kPexaLockWrite);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = background.GetPixels() + (size_t(y) * W + x) * 4;
            if (x >= 50 && x < 60 && y >= 30 && y < 46)
                p[3] = 128;  // blends
            else if (x < 8 && y >= 40)
                p[3] = 0;  // leaves the pixel to what is under or over it
        }
    background.Unlock();
    Paint(sprite, 8, 4, 200);
    float spriteX = 2;
    drawer.draw = [&](PexaPipeline* p) {
        const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
        p->EnableBlending(1);
        p->SetBlendFactors(kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
        p->DrawCanvas(&background, -1.0f, -1.0f, 0.0f, 2.0f, 2.0f, &white);
        p->DrawCanvas(&sprite, DX(spriteX, W), DY(46, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);
        p->EnableBlending(0);
    };
    target->Refresh();
    auto* ours = static_cast<MemoryBuffer*>(port->GetOffscreenBuffer());
    auto* reference = static_cast<MemoryBuffer*>(whole->GetOffscreenBuffer());
    bool settled = false;
    for (int frame = 0; frame < 40; ++frame) {
        if (frame == 20)
            spriteX = 20;  // off the transparent corner: it unsettles the tiles it leaves
        target->Refresh();
        ASSERT_EQ(ours->bytes, reference->bytes) << "frame " << frame;
        EXPECT_FALSE(frame > 0 && port->WasDrawnWhole()) << "frame " << frame;
        if (frame == 19 || frame == 39)
            settled = settled || port->GetDrawnRect().IsEmpty();
    }
    EXPECT_TRUE(settled) << "the blending tiles settle and are no longer drawn";
    EXPECT_TRUE(port->GetDrawnRect().IsEmpty());
    delete whole;
}

// Movie frames among the recorded operations: a port that redraws only what changed against one
// that draws every frame whole, at 16 and 32 bits, as a movie plays under a sprite, stands on a
// frame, moves, runs off the buffer's edge and stops; the buffers must stay byte for byte the
// same, and a pass without a new movie frame draws nothing.
TEST_F(SoftRenderPort, MovieFramesRedrawOnlyTheirTilesWhenTheyChange)
{
    constexpr int W = 64, H = 48, MW = 20, MH = 12;
    for (const int depth : {16, 32}) {
        SCOPED_TRACE(depth);
        engine.mode.depth = depth;
        port->SetViewportRect(PexaRect{0, 0, 1, 1});
        port->ResizeBuffers();  // a buffer of the new depth next
        port->SetViewportRect(PexaRect{0, 0, W, H});
        auto* whole = WholeReference(W, H);
        ASSERT_NE(whole, nullptr);

        PexaCanvas background, sprite;
        Paint(background, W, H);
        Paint(sprite, 8, 4, 160);  // blends over the movie
        std::vector<uint32_t> movie(size_t(MW) * MH);
        auto decode = [&](uint32_t n) {  // frame n of the movie
            for (size_t i = 0; i < movie.size(); ++i)
                movie[i] = (n * 0x00234567u + uint32_t(i) * 0x00010305u) & 0x00FFFFFFu;
        };
        decode(0);
        int movieX = 4, movieY = 20;
        bool playing = true;
        drawer.draw = [&](PexaPipeline* p) {
            const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
            p->DrawCanvas(&background, -1.0f, -1.0f, 0.0f, 2.0f, 2.0f, &white);
            if (playing) {
                p->Flush();  // as the movie sprite does: the background lies under the frame
                auto* drawing = dynamic_cast<PexaPXTRenderPort*>(p->GetRasterizer());
                ASSERT_NE(drawing, nullptr);
                drawing->DrawFrame32(reinterpret_cast<const uint8_t*>(movie.data()), MW, MH, movieX, movieY);
            }
            p->EnableBlending(1);
            p->SetBlendFactors(kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
            p->DrawCanvas(&sprite, DX(10, W), DY(26, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);  // over the movie
            p->EnableBlending(0);
        };
        target->Refresh();
        auto* ours = static_cast<MemoryBuffer*>(port->GetOffscreenBuffer());  // handed out: next frame whole
        auto* reference = static_cast<MemoryBuffer*>(whole->GetOffscreenBuffer());
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(reference, nullptr);
        ASSERT_EQ(ours->GetFormat(), depth == 32 ? 1 : 0);
        // The frame's first pixel, converted: 1-5-5-5 with bit 15 clear, or the word as it is.
        uint32_t first = 0;
        std::memcpy(&first, ours->bytes.data() + (size_t(movieY) * W + movieX) * (depth / 8), depth / 8);
        EXPECT_EQ(first, depth == 32 ? movie[0]
                                     : ((movie[0] >> 9) & 0x7C00) | ((movie[0] >> 6) & 0x03E0) | ((movie[0] >> 3) & 0x1F));

        struct Step {
            const char* what;
            std::function<void()> change;
            PexaRect drawn;  // the bounds of the 16 x 16 tiles drawn; {0,0,0,0}: nothing
        } steps[] = {
            {"drawn whole after the buffer was handed out", [] {}, {0, 0, W, H}},
            {"no new movie frame", [] {}, {0, 0, 0, 0}},
            {"a new movie frame", [&] { decode(1); }, {0, 16, 32, 32}},
            {"the same frame decoded again into the same memory", [&] { decode(1); }, {0, 0, 0, 0}},
            {"the movie moved", [&] { movieX = 36; }, {0, 16, W, 32}},
            {"partly off the buffer's right and bottom", [&] {
                 movieX = 56;
                 movieY = 40;
                 decode(2);
             },
             {32, 16, W, H}},
            {"partly off its left and top", [&] {
                 movieX = -6;
                 movieY = -4;
             },
             {0, 0, W, H}},
            {"stopped: no frame drawn", [&] { playing = false; }, {0, 0, 16, 16}},
            {"nothing changed", [] {}, {0, 0, 0, 0}},
        };
        for (const Step& step : steps) {
            step.change();
            target->Refresh();
            EXPECT_EQ(ours->bytes, reference->bytes) << step.what;
            EXPECT_EQ(port->WasDrawnWhole(), &step == &steps[0]) << step.what;
            const PexaRect drawn = port->GetDrawnRect();
            EXPECT_EQ(drawn, step.drawn) << step.what << ": " << drawn.left << "," << drawn.top << "," << drawn.right
                                         << "," << drawn.bottom;
        }
        delete whole;
        drawer.draw = nullptr;
    }
}

// A stretched background over the whole buffer (a canvas a little larger or smaller than the
// buffer, starting before its top-left edge, as a scrolled scene lands), with an opaque sprite
// moving over it: only the sprite's tiles are redrawn, each pixel from the texel the whole
// stretched drawing gives it, at 16 and 32 bits, by copy and by alpha blend. Where the
// background is transparent or blends, a whole redraw may still change pixels: those tiles are
// redrawn until they settle, and the buffers stay the same throughout.
TEST_F(SoftRenderPort, ChangedRegionsRedrawAStretchedBackgroundWithinTiles)
{
    constexpr int W = 64, H = 48;
    struct Case {
        const char* what;
        int32_t canvasW, canvasH;
        float left, top, width, height;  // pixels
        bool blend;
        bool opaque;
    } cases[] = {
        {"shrunk by a pixel, scrolled", W + 20, H + 10, -13.6f, -6.3f, W + 19, H + 9, true, true},
        {"shrunk by a pixel, copied", W + 20, H + 10, -13.6f, -6.3f, W + 19, H + 9, false, true},
        {"grown from a small canvas", W / 3, H / 5, -2.7f, -1.2f, W + 5, H + 3, true, true},
        {"transparent under the sprite's way, blending elsewhere", W + 20, H + 10, -13.6f, -6.3f, W + 19, H + 9, true,
         false},
    };
    for (const int depth : {16, 32})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (depth == 32 ? ", 32 bits" : ", 16 bits"));
            engine.mode.depth = depth;
            port->SetViewportRect(PexaRect{0, 0, 1, 1});
            port->ResizeBuffers();
            port->SetViewportRect(PexaRect{0, 0, W, H});
            auto* whole = WholeReference(W, H);
            ASSERT_NE(whole, nullptr);

            PexaCanvas background, sprite;
            Paint(background, c.canvasW, c.canvasH);
            if (!c.opaque) {
                background.Lock(kPexaLockWrite);
                for (int y = 0; y < c.canvasH; ++y)
                    for (int x = 0; x < c.canvasW; ++x) {
                        uint8_t* p = background.GetPixels() + (size_t(y) * c.canvasW + x) * 4;
                        if (x >= 44 && x < 56 && y >= 12 && y < 16)
                            p[3] = 0;
                        else if (x >= 60 && x < 66 && y >= 40 && y < 44)
                            p[3] = 128;
                    }
                background.Unlock();
            }
            Paint(sprite, 8, 4);
            float spriteX = 10;
            drawer.draw = [&](PexaPipeline* p) {
                const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
                if (c.blend) {
                    p->EnableBlending(1);
                    p->SetBlendFactors(kPexaBlendSourceAlpha, kPexaBlendInvSourceAlpha);
                }
                p->DrawCanvas(&background, DX(c.left, W), DY(c.top + c.height, H), 0.0f, c.width * 2.0f / W,
                              c.height * 2.0f / H, &white);
                p->EnableBlending(0);
                p->DrawCanvas(&sprite, DX(spriteX, W), DY(10, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);
            };
            target->Refresh();
            auto* ours = static_cast<MemoryBuffer*>(port->GetOffscreenBuffer());
            auto* reference = static_cast<MemoryBuffer*>(whole->GetOffscreenBuffer());
            ASSERT_NE(ours, nullptr);
            ASSERT_NE(reference, nullptr);
            ASSERT_EQ(ours->GetFormat(), depth == 32 ? 1 : 0);
            // Still, then moving right over the background (and back), then still until settled.
            constexpr int kFrames = 30;
            for (int frame = 0; frame < kFrames; ++frame) {
                spriteX = frame < 2 || frame >= 8 ? 10.0f : 10.0f + 9.0f * float(frame - 1);
                target->Refresh();
                ASSERT_EQ(ours->bytes, reference->bytes) << "frame " << frame;
                EXPECT_EQ(port->WasDrawnWhole(), frame == 0) << "frame " << frame;
                const PexaRect drawn = port->GetDrawnRect();
                if (c.opaque && frame == 1) {
                    EXPECT_TRUE(drawn.IsEmpty()) << "nothing changed";
                } else if (c.opaque && frame >= 2 && frame <= 8) {
                    EXPECT_EQ(drawn.bottom, 16) << "frame " << frame << ": only the sprite's row of tiles";
                }
            }
            EXPECT_TRUE(port->GetDrawnRect().IsEmpty()) << "settled";
            delete whole;
            drawer.draw = nullptr;
        }
}

// Once the buffers and the frame's lists exist, the render clock's frames allocate nothing:
// frames drawn, copied and flipped on two ports (one drawing only what changed, one drawing
// whole frames), and the pick passes between them.
TEST_F(SoftRenderPort, FramesAllocateNothingOnceMade)
{
    constexpr int W = 64, H = 48;
    port->SetViewportRect(PexaRect{0, 0, W, H});
    auto* whole = WholeReference(W, H);
    ASSERT_NE(whole, nullptr);
    PexaRenderClock* clock = PexaRenderClock::Get();
    ASSERT_NE(clock, nullptr);
    PexaCanvas sprite;
    Paint(sprite, 8, 4);
    float x = 10;
    drawer.draw = [&](PexaPipeline* p) {
        const PexaFloatColor blue{0.0f, 0.0f, 1.0f, 0.0f};
        const PexaFloatColor white{1.0f, 1.0f, 1.0f, 1.0f};
        p->ClearColour(&blue, nullptr);
        p->DrawCanvas(&sprite, DX(x, W), DY(10, H), 0.0f, 8.0f / 32, 4.0f / 24, &white);
    };
    clock->DoPeriodical();
    for (PexaPXTRenderPort* p : {port, whole})  // handing a buffer out makes the next frame whole
        static_cast<MemoryBuffer*>(p->GetOffscreenBuffer())->shownAt.reserve(64);
    int pick = 0;
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            x = (i % 2) ? 30.0f : 10.0f;  // the sprite goes back and forth: every frame changes
            if (i % 2 == 0) {  // a pick pass before every other frame
                PexaRenderClock::SetPickPass(reinterpret_cast<PexaPickRecord*>(&pick));
                clock->DoPeriodical();
                PexaRenderClock::SetPickPass(nullptr);
            }
            clock->DoPeriodical();
        }
    };
    frames(8);  // every list grows to its room
    const int32_t flips = engine.flips;
    const long allocations = AllocationCount::During([&] { frames(10); });
    EXPECT_EQ(engine.flips, flips + 10) << "every frame was shown";
    EXPECT_FALSE(port->WasDrawnWhole()) << "the changed-tiles road was taken";
    ASSERT_GE(allocations, 0) << "the allocator's hook could not be set";
    EXPECT_EQ(allocations, 0);
    delete whole;
}
