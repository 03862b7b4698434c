// Triangle set-up: rows, spans and fixed-point interpolants against a plain reference walk, and
// the spans filled into a buffer.
#include "engine/Graphics/Pipeline/PexaTriangleSetup.h"
#include "engine/Graphics/Renderers/PexaSpanConventions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace {

PexaScreenVertex V(float x, float y, float z = 0.0f)
{
    PexaScreenVertex v;
    std::memset(&v, 0, sizeof v);
    v.x = x;
    v.y = y;
    v.z = z;
    v.oneOverW = 1.0f;
    v.alpha = v.red = v.green = v.blue = 1.0f;
    return v;
}

struct Recorder : PexaTriangleSetup::RowSink {
    std::vector<PexaSpanRow> rows;
    void Row(const PexaRasterContext&, const PexaSpanRow& row) override { rows.push_back(row); }
};

// ---- Reference: the walk restated plainly, one value array per edge and row. ----

int32_t RefInt(double v)
{
    if (!(v >= -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t RefChannel(double product)
{
    const uint16_t c = static_cast<uint16_t>(RefInt(product));
    return c > 255 ? 255 : c;
}

struct RefValues {
    int64_t v[11];  // A R G B SR SG SB (16.16), z, u/w, v/w, 1/w
};

RefValues RefValuesOf(const PexaRasterContext& ctx, const PexaScreenVertex& p)
{
    RefValues r{};
    if (ctx.gouraud) {
        r.v[0] = int64_t{RefChannel(p.alpha * 255.0f)} << 16;
        if (ctx.textured) {
            r.v[1] = int64_t{RefChannel(p.red * 255.0f)} << 16;
            r.v[2] = int64_t{RefChannel(p.green * 255.0f)} << 16;
            r.v[3] = int64_t{RefChannel(p.blue * 255.0f)} << 16;
            r.v[4] = int64_t{RefChannel(p.specRed * 255.0f)} << 16;
            r.v[5] = int64_t{RefChannel(p.specGreen * 255.0f)} << 16;
            r.v[6] = int64_t{RefChannel(p.specBlue * 255.0f)} << 16;
        } else {
            r.v[1] = int64_t{RefChannel(p.red * 255.0f + p.specRed * 255.0f)} << 16;
            r.v[2] = int64_t{RefChannel(p.green * 255.0f + p.specGreen * 255.0f)} << 16;
            r.v[3] = int64_t{RefChannel(p.blue * 255.0f + p.specBlue * 255.0f)} << 16;
        }
    }
    r.v[7] = static_cast<uint32_t>(RefInt(p.z * 2147483648.0));
    r.v[8] = RefInt(p.u * 8388608.0);
    r.v[9] = RefInt(p.v * 8388608.0);
    r.v[10] = RefInt(p.oneOverW * 1073741824.0);
    return r;
}

struct RefEdge {
    int first;
    std::vector<float> x;          // per row from first
    std::vector<RefValues> values;  // per row from first
};

// Values along an edge from p to q for `rows` rows starting at p's row, continued past its end.
RefEdge RefEdgeOf(const PexaRasterContext& ctx, const PexaScreenVertex& p, const PexaScreenVertex& q, int rowsWanted)
{
    RefEdge e;
    e.first = static_cast<int16_t>(RefInt(p.y));
    const int rows = static_cast<int16_t>(RefInt(q.y)) - e.first;
    const RefValues pv = RefValuesOf(ctx, p), qv = RefValuesOf(ctx, q);
    float dx = 0.0f;
    int64_t d[11] = {};
    if (rows != 0) {
        dx = (q.x - p.x) / static_cast<float>(rows);
        for (int i = 0; i < 7; ++i) d[i] = static_cast<int32_t>((qv.v[i] - pv.v[i]) / rows);
        d[7] = static_cast<int64_t>(static_cast<double>(q.z - p.z) * 2147483648.0) / rows;
        d[8] = RefInt(static_cast<double>(q.u - p.u) * 8388608.0) / rows;
        d[9] = RefInt(static_cast<double>(q.v - p.v) * 8388608.0) / rows;
        d[10] = RefInt(static_cast<double>(q.oneOverW - p.oneOverW) * 1073741824.0) / rows;
    }
    float x = p.x;
    RefValues cur = pv;
    for (int k = 0; k < rowsWanted; ++k) {
        e.x.push_back(x);
        e.values.push_back(cur);
        x += dx;
        for (int i = 0; i < 11; ++i) cur.v[i] += d[i];
        cur.v[7] = static_cast<uint32_t>(cur.v[7]);  // depth wraps as a 32-bit word
        for (int i : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10}) cur.v[i] = static_cast<int32_t>(cur.v[i]);
    }
    return e;
}

struct RefRow {
    int row, xl, xr;
    int64_t left[11], right[11];
};

std::vector<RefRow> Reference(const PexaRasterContext& ctx, PexaScreenVertex a, PexaScreenVertex b, PexaScreenVertex c)
{
    if (b.y < a.y) std::swap(a, b);
    if (c.y < a.y) std::swap(a, c);
    if (!(c.y >= b.y)) std::swap(b, c);
    const int top = static_cast<int16_t>(RefInt(a.y));
    const int mid = static_cast<int16_t>(RefInt(b.y));
    const int bot = static_cast<int16_t>(RefInt(c.y));
    const int total = std::max(0, bot - top) + 1;
    const RefEdge longEdge = RefEdgeOf(ctx, a, c, total);
    const RefEdge upper = RefEdgeOf(ctx, a, b, total);
    const RefEdge lower = RefEdgeOf(ctx, b, c, total);
    float longDx = bot != top ? (c.x - a.x) / static_cast<float>(bot - top) : 0.0f;
    float side = static_cast<int16_t>(RefInt(a.x + 0.5f)) == static_cast<int16_t>(RefInt(b.x + 0.5f))
                     ? c.x
                     : a.x + (b.y - a.y) * longDx;
    const bool longRight = side >= b.x;
    std::vector<RefRow> out;
    for (int row = top; row < bot; ++row) {
        const int k = row - top;
        float sx;
        const RefValues* sv;
        if (row < mid) {
            sx = upper.x[k];
            sv = &upper.values[k];
        } else {
            sx = lower.x[row - mid];
            sv = &lower.values[row - mid];
        }
        const float lx = longRight ? sx : longEdge.x[k];
        const float rx = longRight ? longEdge.x[k] : sx;
        const RefValues& lv = longRight ? *sv : longEdge.values[k];
        const RefValues& rv = longRight ? longEdge.values[k] : *sv;
        if (!(rx > lx)) continue;
        RefRow r{row, RefInt(lx), RefInt(rx), {}, {}};
        std::memcpy(r.left, lv.v, sizeof r.left);
        std::memcpy(r.right, rv.v, sizeof r.right);
        out.push_back(r);
    }
    return out;
}

void ExpectMatchesReference(const PexaRasterContext& ctx, const PexaScreenVertex& a, const PexaScreenVertex& b,
                            const PexaScreenVertex& c, uint64_t* hash = nullptr)
{
    Recorder rec;
    PexaTriangleSetup::Walk(ctx, a, b, c, rec);
    const std::vector<RefRow> ref = Reference(ctx, a, b, c);
    ASSERT_EQ(rec.rows.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        const PexaSpanRow& g = rec.rows[i];
        const RefRow& r = ref[i];
        SCOPED_TRACE(testing::Message() << "row " << r.row);
        ASSERT_EQ(g.row, r.row);
        ASSERT_EQ(g.xl, r.xl);
        ASSERT_EQ(g.xr, r.xr);
        const int64_t count = r.xr - r.xl;
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(g.c[k], r.left[k]);
            EXPECT_EQ(g.dc[k], count ? (r.right[k] - r.left[k]) / count : 0);
        }
        EXPECT_EQ(g.z, static_cast<uint32_t>(r.left[7]));
        EXPECT_EQ(g.dz, count ? static_cast<int32_t>((r.right[7] - r.left[7]) / count) : 0);
        EXPECT_EQ(g.uw, r.left[8]);
        EXPECT_EQ(g.vw, r.left[9]);
        EXPECT_EQ(g.ww, r.left[10]);
        EXPECT_EQ(g.uwRight, r.right[8]);
        EXPECT_EQ(g.vwRight, r.right[9]);
        EXPECT_EQ(g.wwRight, r.right[10]);
        if (hash) {
            const int64_t fields[] = {g.row, g.xl, g.xr, g.c[0], g.c[1], g.c[2], g.c[3], g.c[4], g.dc[0], g.dc[1],
                                      g.dc[2], g.dc[3], g.dc[4], g.z, g.dz, g.uw, g.vw, g.ww, g.uwRight, g.vwRight,
                                      g.wwRight};
            for (int64_t f : fields) {
                *hash ^= static_cast<uint64_t>(f);
                *hash *= 0x100000001B3ull;  // FNV-1a step
            }
        }
    }
}

// ---- Tests ----

TEST(PexaTriangleSetup, SeededTrianglesMatchTheReferenceWalk)
{
    // Gouraud untextured, gouraud textured and flat families, random triangles inside a
    // 640 x 480 buffer with random colours, specular, depth and texture values.
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<float> px(0.0f, 640.0f), py(0.0f, 480.0f), unit(0.0f, 1.0f),
        tex(0.0f, 255.9f), wide(-0.2f, 1.3f);
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int t = 0; t < 300; ++t) {
        PexaRasterContext ctx;
        ctx.gouraud = t % 3 != 2;
        ctx.textured = t % 3 == 1;
        PexaScreenVertex v[3];
        for (PexaScreenVertex& p : v) {
            p = V(px(rng), py(rng), unit(rng));
            p.alpha = wide(rng);
            p.red = wide(rng);
            p.green = unit(rng);
            p.blue = unit(rng);
            p.specRed = unit(rng) * 0.5f;
            p.specGreen = unit(rng) * 0.5f;
            p.specBlue = 0.0f;
            p.oneOverW = 0.25f + 0.75f * unit(rng);
            p.u = tex(rng) * p.oneOverW;
            p.v = tex(rng) * p.oneOverW;
        }
        if (t % 10 == 0) v[1].y = v[0].y;  // flat tops
        if (t % 10 == 5) v[2].y = v[1].y;  // flat bottoms
        SCOPED_TRACE(t);
        ExpectMatchesReference(ctx, v[0], v[1], v[2], &hash);
        ExpectMatchesReference(ctx, v[2], v[0], v[1]);  // any vertex order walks the same rows
    }
    EXPECT_EQ(hash, 0x9B6D654B42684323ull) << std::hex << hash;
}

TEST(PexaTriangleSetup, RowsAndColumnsCoveredByTheEdgeCases)
{
    PexaRasterContext ctx;
    Recorder rec;
    // Three vertices on one pixel row: nothing.
    PexaTriangleSetup::Walk(ctx, V(10, 5.1f), V(90, 5.9f), V(50, 5.5f), rec);
    EXPECT_TRUE(rec.rows.empty());

    // (0, 0), (640, 0), (0, 480): rows 0-479, never column 640.
    PexaTriangleSetup::Walk(ctx, V(0, 0), V(640, 0), V(0, 480), rec);
    ASSERT_EQ(rec.rows.size(), 480u);
    for (size_t i = 0; i < rec.rows.size(); ++i) {
        EXPECT_EQ(rec.rows[i].row, static_cast<int32_t>(i));
        EXPECT_EQ(rec.rows[i].xl, 0);
        EXPECT_LE(rec.rows[i].xr, 640);
    }
    EXPECT_EQ(rec.rows.front().xr, 640 - 0);  // the top row reaches x = 640 exclusive
    EXPECT_EQ(rec.rows.back().xr, 1);

    // A sliver whose sides truncate to one column: rows of count 0 are still handed on where
    // the right x is larger, and none where it is not.
    rec.rows.clear();
    PexaTriangleSetup::Walk(ctx, V(10.2f, 0), V(10.6f, 0), V(10.2f, 4), rec);
    ASSERT_EQ(rec.rows.size(), 4u);
    for (const PexaSpanRow& r : rec.rows) {
        EXPECT_EQ(r.xl, 10);
        EXPECT_EQ(r.xr, 10);
        EXPECT_EQ(r.dc[1], 0);  // count 0: steps 0
    }
}

TEST(PexaTriangleSetup, AQuadAsAFanCoversEveryPixelOnce)
{
    // The sprites' road: an upright rectangle drawn as (v0, v1, v2), (v0, v2, v3).
    struct Case {
        float x0, y0, x1, y1;
    } cases[] = {{0, 0, 640, 480}, {10.51f, 20.51f, 74.51f, 52.51f}, {-0.0f, 3.7f, 5.2f, 300.1f}, {100, 100, 101, 101}};
    PexaRasterContext ctx;
    for (const Case& c : cases) {
        const PexaScreenVertex q[4] = {V(c.x0, c.y1), V(c.x1, c.y1), V(c.x1, c.y0), V(c.x0, c.y0)};
        Recorder rec;
        PexaTriangleSetup::Walk(ctx, q[0], q[1], q[2], rec);
        PexaTriangleSetup::Walk(ctx, q[0], q[2], q[3], rec);
        std::vector<int> hits(640 * 480, 0);
        for (const PexaSpanRow& r : rec.rows)
            for (int x = r.xl; x < r.xr; ++x) ++hits[static_cast<size_t>(r.row * 640 + x)];
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                const bool inside = x >= int(c.x0) && x < int(c.x1) && y >= int(c.y0) && y < int(c.y1);
                ASSERT_EQ(hits[static_cast<size_t>(y * 640 + x)], inside ? 1 : 0) << x << "," << y;
            }
    }
}

TEST(PexaTriangleSetup, FixedPointGradients)
{
    PexaRasterContext ctx;
    ctx.gouraud = true;
    // Red 0 at the left, 1 at the right, over a 256-pixel wide right triangle: 16.16 channel
    // steps of exactly one per pixel; depth from 0 to 0.5 down 100 rows.
    PexaScreenVertex a = V(0, 0, 0.0f), b = V(256, 0, 0.0f), c = V(0, 100, 0.5f);
    a.red = c.red = 0.0f;
    b.red = 1.0f;
    Recorder rec;
    PexaTriangleSetup::Walk(ctx, a, b, c, rec);
    ASSERT_EQ(rec.rows.size(), 100u);
    EXPECT_EQ(rec.rows[0].c[1], 0);
    EXPECT_EQ(rec.rows[0].dc[1], (255 << 16) / 256);
    const int32_t dzRow = static_cast<int32_t>(0.5 * 2147483648.0) / 100;
    EXPECT_EQ(rec.rows[10].z, static_cast<uint32_t>(10 * dzRow));
    // Colour plus specular above 1 saturates at 255 at each vertex: a span from 255 to 255
    // steps by 0.
    for (PexaScreenVertex* p : {&a, &b, &c}) {
        p->red = 0.9f;
        p->specRed = 0.5f;
    }
    rec.rows.clear();
    PexaTriangleSetup::Walk(ctx, a, b, c, rec);
    EXPECT_EQ(rec.rows[5].c[1], 255 << 16);
    EXPECT_EQ(rec.rows[5].dc[1], 0);

    // A full unit of depth (0 to 1) steps down the rows to the right depth rather than
    // overflowing the conversion.
    rec.rows.clear();
    PexaTriangleSetup::Walk(ctx, V(0, 0, 0.0f), V(64, 0, 0.0f), V(0, 4, 1.0f), rec);
    ASSERT_EQ(rec.rows.size(), 4u);
    EXPECT_EQ(rec.rows[2].z, 0x40000000u);
    EXPECT_EQ(rec.rows[3].z, 0x60000000u);
}

TEST(PexaTriangleSetup, ChannelConversions)
{
    EXPECT_EQ(PexaTriangleSetup::Channel(1.0f), 255);
    EXPECT_EQ(PexaTriangleSetup::Channel(0.5f), 127);
    EXPECT_EQ(PexaTriangleSetup::Channel(1.5f), 255);
    EXPECT_EQ(PexaTriangleSetup::Channel(-0.5f), 255);  // negative values saturate high
    EXPECT_EQ(PexaTriangleSetup::ChannelWithSpecular(0.5f, 0.25f), 191);
    EXPECT_EQ(PexaTriangleSetup::FillPattern(0x80FF0000u), 0xFC00FC00u);
    EXPECT_EQ(PexaTriangleSetup::FillPattern(0x7F00FF08u), 0x03E103E1u);
    EXPECT_EQ(PexaTriangleSetup::Truncate(-1.9), -1);
    EXPECT_EQ(PexaTriangleSetup::Truncate(2147483648.0), INT32_MIN);
    EXPECT_EQ(PexaTriangleSetup::Truncate(std::nan("")), INT32_MIN);

    // Opaque runs longer than the memory fill takes in one call (a 32-bit row of 10000 pixels)
    // are filled whole, and not one byte beyond.
    std::vector<uint32_t> row(10001, 0);
    PexaTriangleSetup::FillBytes(reinterpret_cast<uint8_t*>(row.data()), 0x11223344u, 10000 * 4);
    EXPECT_EQ(std::count(row.begin(), row.end(), 0x11223344u), 10000);
    EXPECT_EQ(row.back(), 0u);
}

TEST(PexaTriangleSetup, FilledSpansLandOnTheCoveredPixels)
{
    // Flat opaque on a 16-bit target without z: the memory fill with bit 15 from alpha 128.
    constexpr int W = 32, H = 24;
    std::vector<uint16_t> pixels(W * H, 0);
    PexaRasterContext ctx;
    ctx.format = 0;
    ctx.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    ctx.pitch = W * 2;
    ctx.flatColour = 0x80FF0000u;
    ctx.fillPattern = PexaTriangleSetup::FillPattern(ctx.flatColour);
    const PexaScreenVertex a = V(2.5f, 1.2f), b = V(30.0f, 3.7f), c = V(9.1f, 22.9f);
    PexaTriangleSetup::Draw(ctx, a, b, c);
    Recorder rec;
    PexaTriangleSetup::Walk(ctx, a, b, c, rec);
    std::vector<int> covered(W * H, 0);
    for (const PexaSpanRow& r : rec.rows)
        for (int x = r.xl; x < r.xr; ++x) covered[static_cast<size_t>(r.row * W + x)] = 1;
    int drawn = 0;
    for (int i = 0; i < W * H; ++i) {
        ASSERT_EQ(pixels[static_cast<size_t>(i)], covered[static_cast<size_t>(i)] ? 0xFC00 : 0) << i;
        drawn += covered[static_cast<size_t>(i)];
    }
    EXPECT_GT(drawn, 200);

    // With the z-buffer and "less": of two overlapping triangles the nearer one shows, in
    // either drawing order; the z row follows the pixel row.
    for (int order = 0; order < 2; ++order) {
        std::vector<uint32_t> target(W * H, 0);
        std::vector<uint16_t> zbuffer(W * H, 0xFFFF);
        PexaRasterContext z;
        z.format = 1;
        z.pixels = reinterpret_cast<uint8_t*>(target.data());
        z.pitch = W * 4;
        z.zUsed = true;
        z.zbuffer = reinterpret_cast<uint8_t*>(zbuffer.data());
        z.zpitch = W * 2;
        z.zfunc = 2;
        z.ztest = 1;
        z.zwrite = 1;
        const PexaScreenVertex nearTri[3] = {V(0, 0, 0.25f), V(32, 0, 0.25f), V(0, 24, 0.25f)};
        const PexaScreenVertex farTri[3] = {V(4, 0, 0.5f), V(32, 0, 0.5f), V(32, 24, 0.5f)};
        for (int k = 0; k < 2; ++k) {
            const bool drawNear = (k == 0) == (order == 0);
            z.flatColour = drawNear ? 0x00112233u : 0x00AABBCCu;
            const PexaScreenVertex* t = drawNear ? nearTri : farTri;
            PexaTriangleSetup::Draw(z, t[0], t[1], t[2]);
        }
        // Row 0 column 0 only the near triangle covers; the bottom-right only the far one;
        // where both cover, the near one wins.
        EXPECT_EQ(target[0], 0x00112233u);
        EXPECT_EQ(target[static_cast<size_t>(23 * W + 31)], 0x00AABBCCu);
        EXPECT_EQ(target[static_cast<size_t>(5 * W + 20)], 0x00112233u) << order;
        EXPECT_EQ(zbuffer[static_cast<size_t>(5 * W + 20)], static_cast<uint16_t>(PexaDepthFromFloat(0.25f) >> 16));
    }
}

}  // namespace
