/*
 * Resamples pictures held as four separate byte planes. The constructor splits a canvas's pixels
 * into planes, Zoom filters them in two passes, and ToCanvas interleaves the result back into the
 * same canvas. BuildContributions works out once per pass which source pixels feed each output
 * position and with what weight, so the pixel loops only multiply and add. Each pass rounds and
 * clamps to bytes through ToByte, the intermediate image included.
 */
#include "LxToolsII/Sources/CPlanarImage.h"

#include "engine/Core/PexaError.h"
#include "engine/Graphics/Canvas/PexaCanvas.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

constexpr int kPlaneCount = 4;

struct Contributor {
    int32_t index;
    double weight;
};

// The source pixels of one output column or row, in rising source order.
struct ContributionList {
    int32_t count = 0;
    Contributor* contributors = nullptr;
};

// Lists for every output position, their contributors in one block.
struct Contributions {
    std::unique_ptr<ContributionList[]> lists;
    std::unique_ptr<Contributor[]> block;
};

// Clamps as well as rounds, since a filter with negative weights can leave the byte range: with
// CubicFilter, pixels 0, 255, 255, 0 around a centre midway give 318.75, stored as 255. The test
// is written as a negation so that a NaN also ends as 0. 127.5 becomes 128.
uint8_t ToByte(double value)
{
    if (!(value >= 0.0))  // negative or not a number
        return 0;
    if (value > 255.0)
        return 255;
    return uint8_t(value + 0.5);
}

// Source index of window position j, mirrored at the edges. A source narrower than the window
// can mirror past its far edge; such a position reads the nearest edge pixel.
int32_t SourceIndex(int64_t j, int32_t size)
{
    // The two edges mirror differently: the low side turns around pixel 0 without repeating it,
    // the high side repeats the last pixel. For size 10, -1 reads 1 and -2 reads 2, while 10 reads
    // 9 and 11 reads 8. For size 2, -3 mirrors to 3 and is then held at 1.
    int64_t index = j;
    if (j < 0)
        index = -j;
    else if (j >= size)
        index = 2 * int64_t(size) - j - 1;
    if (index < 0)
        index = 0;
    else if (index >= size)
        index = size - 1;
    return int32_t(index);
}

// The lists of `outSize` output positions over `inSize` source pixels. False when memory
// runs out (or the window is too wide to be held).
bool BuildContributions(LxFilterFunction filter, double support, int32_t outSize, int32_t inSize,
                        Contributions& out)
{
    // Nothing is allocated for an empty output; the callers' loops over output positions then do
    // not run, so the null lists are not read.
    if (outSize == 0)
        return true;
    const double scale = double(outSize) / double(inSize);
    const bool shrinking = scale < 1.0;
    // When shrinking, the window grows by the reduction so that it spans more source pixels. From
    // 100 to 50 pixels with support 2, scale is 0.5, window 4 and capacity 9.
    const double window = shrinking ? support / scale : support;
    const double capacityValue = std::trunc(2.0 * window + 1.0);
    int64_t capacity = 0;
    if (capacityValue > 0.0) {
        // Written as a negation so that a NaN would be refused along with a value too large for
        // int32_t.
        if (!(capacityValue <= double(std::numeric_limits<int32_t>::max())))
            return false;
        capacity = int64_t(capacityValue);
    }
    // An empty source has nothing to contribute.
    if (inSize <= 0)
        capacity = 0;
    // Checked by division, because the product of positions, capacity and contributor size could
    // itself overflow.
    if (capacity > 0 && outSize > std::numeric_limits<int64_t>::max() / int64_t(sizeof(Contributor)) / capacity)
        return false;

    out.lists.reset(new (std::nothrow) ContributionList[size_t(outSize)]);
    if (!out.lists)
        return false;
    const size_t total = size_t(outSize) * size_t(capacity);
    out.block.reset(new (std::nothrow) Contributor[total ? total : 1]);
    if (!out.block)
        return false;

    for (int32_t i = 0; i < outSize; ++i) {
        ContributionList& list = out.lists[size_t(i)];
        // Each position owns a fixed slice of the shared block, capacity entries long, so the
        // lists need no allocation of their own and live exactly as long as the block.
        list.contributors = out.block.get() + size_t(i) * size_t(capacity);
        list.count = 0;
        if (capacity == 0)
            continue;
        // Position i mapped back to the source, half a pixel further when shrinking. From 100 to
        // 50, i = 10 gives centre 20.5 and source pixels 17 to 24; from 4 to 8, i = 3 gives centre
        // 1.5 and pixels 0 to 3.
        const double centre = shrinking ? double(i) / scale + 0.5 : double(i) / scale;
        const double first = std::ceil(centre - window);
        const double last = std::floor(centre + window);
        // The capacity test keeps the list inside its slice even if rounding of the bounds were to
        // yield one position more.
        for (double jf = first; jf <= last && list.count < capacity; jf += 1.0) {
            const int64_t j = int64_t(jf);
            list.contributors[list.count].index = SourceIndex(j, inSize);
            // The weight uses the position before mirroring, so a mirrored pixel counts by its
            // place in the window. Weights are not divided by their sum: those of CubicFilter at
            // whole-pixel steps add up to 1, for example -0.125, 0.625, 0.625 and -0.125 around a
            // centre midway.
            list.contributors[list.count].weight = filter(centre - jf);
            ++list.count;
        }
    }
    return true;
}

}  // namespace

double CubicFilter(double x)
{
    const double t = std::fabs(x);
    if (t < 1.0)
        return t * t * t - 2.0 * t * t + 1.0;
    if (t < 2.0)
        return -t * t * t + 5.0 * t * t - 8.0 * t + 4.0;
    return 0.0;
}

// Sets the size only after all four planes exist. An image with no pixels still gets one byte per
// plane, so the plane pointers are not null.
void CPlanarImage::Allocate(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        PEXA_THROW(kPexaErrInvalidParameter);
    const size_t bytes = size_t(width) * size_t(height);
    for (auto& plane : fPlanes) {
        plane.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
        if (!plane)
            PEXA_THROW(kPexaErrOutOfMemory);
    }
    fWidth = width;
    fHeight = height;
}

CPlanarImage::CPlanarImage(PexaCanvas* canvas) : fCanvas(canvas)
{
    const int32_t width = canvas->GetWidth();
    const int32_t height = canvas->GetHeight();
    Allocate(width, height);
    const size_t count = size_t(width) * size_t(height);
    if (count == 0)
        return;
    // Pixels are read as one unbroken run of 4 bytes each, with no gap between rows. The lock
    // brackets every access to the pixel pointer.
    canvas->Lock(kPexaLockRead);
    const uint8_t* pixel = canvas->GetPixels();
    uint8_t* red = fPlanes[0].get();
    uint8_t* green = fPlanes[1].get();
    uint8_t* blue = fPlanes[2].get();
    uint8_t* alpha = fPlanes[3].get();
    for (size_t p = 0; p < count; ++p, pixel += 4) {
        red[p] = pixel[0];
        green[p] = pixel[1];
        blue[p] = pixel[2];
        alpha[p] = pixel[3];
    }
    canvas->Unlock();
}

// Zoom uses this for its intermediate and result images and then writes over every pixel, so the
// fill values do not show in its output.
CPlanarImage::CPlanarImage(int32_t width, int32_t height)
{
    Allocate(width, height);
    const size_t count = size_t(width) * size_t(height);
    std::memset(fPlanes[0].get(), 50, count);
    std::memset(fPlanes[1].get(), 50, count);
    std::memset(fPlanes[2].get(), 50, count);
    std::memset(fPlanes[3].get(), 0, count);
}

CPlanarImage::~CPlanarImage() = default;

PexaCanvas* CPlanarImage::ToCanvas(PexaCanvas* canvas)
{
    // The size must be set before the pixel pointer is fetched, because the loop writes width x
    // height x 4 bytes through it.
    canvas->SetSize(fWidth, fHeight, nullptr);
    const size_t count = size_t(fWidth) * size_t(fHeight);
    if (count == 0)
        return canvas;
    canvas->Lock(kPexaLockWrite);
    uint8_t* pixel = canvas->GetPixels();
    const uint8_t* red = fPlanes[0].get();
    const uint8_t* green = fPlanes[1].get();
    const uint8_t* blue = fPlanes[2].get();
    const uint8_t* alpha = fPlanes[3].get();
    for (size_t p = 0; p < count; ++p, pixel += 4) {
        pixel[0] = red[p];
        pixel[1] = green[p];
        pixel[2] = blue[p];
        pixel[3] = alpha[p];
    }
    canvas->Unlock();
    return canvas;
}

// Works on separate images and touches the canvas only in the last step, so earlier failures leave
// it alone. The size limit is computed in 64 bits: 16384 x 32768 is 536870912 pixels, one more
// than allowed, and is refused. Since the planes stay as they were, a second Zoom starts again
// from the original pixels, not from the previous result.
PexaCanvas* CPlanarImage::Zoom(LxFilterFunction filter, double support, int32_t width, int32_t height)
{
    if (!fCanvas || width < 0 || height < 0)
        return nullptr;
    // The result must fit in a canvas.
    if (int64_t(width) * int64_t(height) > std::numeric_limits<int32_t>::max() / 4)
        return nullptr;

    std::unique_ptr<CPlanarImage> between;
    std::unique_ptr<CPlanarImage> result;
    try {
        between = std::make_unique<CPlanarImage>(width, fHeight);
        result = std::make_unique<CPlanarImage>(width, height);
    } catch (const PexaError&) {
        // Plane memory fails as a PexaError from Allocate; the image objects themselves fail as
        // std::bad_alloc, hence two handlers.
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }

    // Horizontal pass: every source row into the intermediate image.
    {
        // The lists depend only on the column, so one set serves every row and all four planes.
        Contributions columns;
        if (!BuildContributions(filter, support, width, fWidth, columns))
            return nullptr;
        for (int32_t y = 0; y < fHeight; ++y) {
            const size_t inRow = size_t(y) * size_t(fWidth);
            const size_t outRow = size_t(y) * size_t(width);
            const uint8_t* red = fPlanes[0].get() + inRow;
            const uint8_t* green = fPlanes[1].get() + inRow;
            const uint8_t* blue = fPlanes[2].get() + inRow;
            for (int32_t i = 0; i < width; ++i) {
                const ContributionList& list = columns.lists[size_t(i)];
                double r = 0.0, g = 0.0, b = 0.0;
                for (int32_t c = 0; c < list.count; ++c) {
                    const Contributor& k = list.contributors[c];
                    r += k.weight * red[k.index];
                    g += k.weight * green[k.index];
                    b += k.weight * blue[k.index];
                }
                between->fPlanes[0][outRow + size_t(i)] = ToByte(r);
                between->fPlanes[1][outRow + size_t(i)] = ToByte(g);
                between->fPlanes[2][outRow + size_t(i)] = ToByte(b);
            }
            const uint8_t* alpha = fPlanes[3].get() + inRow;
            for (int32_t i = 0; i < width; ++i) {
                const ContributionList& list = columns.lists[size_t(i)];
                double a = 0.0;
                for (int32_t c = 0; c < list.count; ++c)
                    a += list.contributors[c].weight * alpha[list.contributors[c].index];
                between->fPlanes[3][outRow + size_t(i)] = ToByte(a);
            }
        }
    }

    // Vertical pass: every intermediate column into the result.
    {
        Contributions rows;
        if (!BuildContributions(filter, support, height, fHeight, rows))
            return nullptr;
        // Row by row, so that the intermediate image is read along its rows; every output
        // pixel still takes the sum over its row's contributors.
        for (int32_t k = 0; k < height; ++k) {
            // A contributor's index is a row here: it is multiplied by the new width, because the
            // intermediate image already has its final width but still the old height.
            const ContributionList& list = rows.lists[size_t(k)];
            const size_t outRow = size_t(k) * size_t(width);
            for (int plane = 0; plane < kPlaneCount; ++plane) {
                const uint8_t* source = between->fPlanes[plane].get();
                uint8_t* target = result->fPlanes[plane].get() + outRow;
                for (int32_t x = 0; x < width; ++x) {
                    double sum = 0.0;
                    for (int32_t c = 0; c < list.count; ++c) {
                        const Contributor& r = list.contributors[c];
                        sum += r.weight * source[size_t(r.index) * size_t(width) + size_t(x)];
                    }
                    target[x] = ToByte(sum);
                }
            }
        }
    }
    // Freed before the canvas is resized, so the two are not held in memory together.
    between.reset();

    try {
        result->ToCanvas(fCanvas);
    } catch (const PexaError&) {
        return nullptr;
    }
    return fCanvas;
}
