/*
 * Recolours packed 32-bit DIBs in place. Each of the three picture functions first has OpenPicture
 * check the header and the block size, and returns without touching a pixel if that fails.
 * FillSkinColor paints the neck and the area beside the face with soft edges, SetAlpha derives
 * transparency from a background colour, and ChangeBodyColor tints by relative brightness. Only
 * SetAlpha writes the alpha byte.
 */
#include "plugin/TonwellPixels.h"

#include "plugin/host/HostGlobalMemory.h"

#include <cmath>
#include <cstring>

namespace tonwell {

namespace {

// Rows follow each other without padding, since 4 bytes a pixel already meet the DIB's row
// alignment. Memory row 0 is the bottom row of the picture, as the height is positive.
struct Picture {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  uint8_t* Row(int32_t memoryRow) const { return pixels + static_cast<size_t>(memoryRow) * width * 4; }
};

constexpr size_t kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;

bool OpenPicture(void* block, size_t blockSize, Picture& pic) {
  if (block == nullptr || blockSize < sizeof(hostmem::BITMAPINFOHEADER)) return false;
  hostmem::BITMAPINFOHEADER h;
  std::memcpy(&h, block, sizeof h);
  if (h.biSize != sizeof h || h.biBitCount != 32 || h.biCompression != hostmem::BI_RGB || h.biClrUsed != 0)
    return false;
  if (h.biWidth <= 0 || h.biHeight <= 0) return false;
  // The 64-bit product cannot overflow, as both sides are below 2^31. The subtraction in the next
  // test cannot wrap either, because the block was found to hold at least a header.
  const uint64_t bytes = 4ull * static_cast<uint64_t>(h.biWidth) * static_cast<uint64_t>(h.biHeight);
  if (bytes > blockSize - sizeof h) return false;
  pic.pixels = static_cast<uint8_t*>(block) + sizeof h;
  pic.width = h.biWidth;
  pic.height = h.biHeight;
  return true;
}

// Keeps the low 8 bits and does not clamp: 300 becomes 44. ScaledChannel is the clamping form.
inline uint8_t Channel(float v) { return static_cast<uint8_t>(TruncToInt(v)); }

// k is the share of the new colour: with r = 200, an old red of 100 and k = 0.25 the result is 50
// + 75 = 125.
inline void Blend(uint8_t* px, float r, float g, float b, float k) {
  px[kRed] = Channel(r * k + static_cast<float>(px[kRed]) * (1.0f - k));
  px[kGreen] = Channel(g * k + static_cast<float>(px[kGreen]) * (1.0f - k));
  px[kBlue] = Channel(b * k + static_cast<float>(px[kBlue]) * (1.0f - k));
}

inline bool IsBackground(const uint8_t* px, float r, float g, float b) {
  return static_cast<float>(px[kRed]) == r && static_cast<float>(px[kGreen]) == g &&
         static_cast<float>(px[kBlue]) == b;
}

inline uint8_t ScaledChannel(float v) {
  if (v > 255.0f) return 255;
  if (v < 0.0f) return 0;
  return Channel(v);
}

}  // namespace

int32_t TruncToInt(float v) {
  // The negated test also catches NaN; converting NaN or an out-of-range float to an integer is
  // undefined in C++.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void FillSkinColor(void* picture, size_t blockSize, float r, float g, float b, float neckHeight, float faceEdge) {
  Picture pic;
  if (!OpenPicture(picture, blockSize, pic)) return;
  const int32_t W = pic.width, H = pic.height;
  const int32_t neck = TruncToInt(neckHeight);
  if (neck < 0 || neck > H) return;  // the neck must lie inside the picture
  // Rows y count from the top. With H = 200 and a neck of 40, btmJaw is 160 and halfV 80: rows 160
  // to 199 are neck, 80 to 159 lower face, and those above stay unchanged.
  const int32_t btmJaw = H - neck;
  const int32_t halfV = btmJaw / 2;
  const int32_t transPixel = W / 20;
  // A feather needs 20 columns; a face above the neck needs two rows (with none, the whole
  // picture is neck).
  if (transPixel == 0 || (halfV == 0 && btmJaw > 0)) return;
  // 64 bits let the INT32_MIN that TruncToInt may return be doubled without overflow. For W = 200
  // and faceEdge = 0.5 the edge is 50 and the half face 50.
  const int64_t edgeWidth = TruncToInt(static_cast<float>(W) * faceEdge / (2.0f * faceEdge + 1.0f));
  const int64_t faceWidth = (W - 2 * edgeWidth) / 2;

  for (int32_t y = H - 1; y >= halfV; --y) {
    uint8_t* row = pic.Row(H - 1 - y);
    int64_t boundPosi = 0, boundzone = 0;
    if (y < btmJaw) {
      // yRate stays within 0 to 1, also for an odd btmJaw, so the root is real. It makes the
      // border an ellipse: with the sizes above, boundPosi grows from 50 at row 80 to 92 at row
      // 159.
      const float yRate = static_cast<float>(y - halfV) / static_cast<float>(halfV);
      boundPosi = TruncToInt(static_cast<float>(edgeWidth + faceWidth) -
                             static_cast<float>(faceWidth) * std::sqrt(1.0f - yRate * yRate));
      boundzone = boundPosi + transPixel;
    }
    // Fades the paint in from 0 at row halfV to 1 at halfV + transPixel; later rows do not use it.
    const float rowWeight = static_cast<float>(y - halfV) / static_cast<float>(transPixel);
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* px = row + 4 * static_cast<size_t>(x);
      if (y >= btmJaw) {
        px[kRed] = Channel(r);
        px[kGreen] = Channel(g);
        px[kBlue] = Channel(b);
      } else if (x < boundPosi || x > W - boundPosi) {
        if (y > halfV + transPixel) {
          px[kRed] = Channel(r);
          px[kGreen] = Channel(g);
          px[kBlue] = Channel(b);
        } else {
          Blend(px, r, g, b, rowWeight);
        }
      } else if (x < boundzone || x > W - boundzone) {
        // d counts from the inner end of the feather: with boundPosi 50 and transPixel 10, both x
        // = 55 and x = 145 give 5 / 10 = 0.5.
        const int64_t d = x < boundzone ? boundzone - x : x - (W - boundzone);
        float k = static_cast<float>(d) / static_cast<float>(transPixel);
        if (y <= halfV + transPixel) k *= rowWeight;
        Blend(px, r, g, b, k);
      }
    }
  }
}

// Scans each row from both ends for the first pixel that is not background. Two background, three
// other and one background pixel get 0, 0, 128, 255, 128, 0. Background colour between the two
// edges becomes opaque too, and a row of background only stays at 0.
void SetAlpha(void* picture, size_t blockSize, float r, float g, float b) {
  Picture pic;
  if (!OpenPicture(picture, blockSize, pic)) return;
  const int32_t W = pic.width;
  for (int32_t m = 0; m < pic.height; ++m) {
    uint8_t* row = pic.Row(m);
    int32_t xbound = -1;
    for (int32_t x = 0; x < W; ++x) {
      uint8_t* px = row + 4 * static_cast<size_t>(x);
      if (IsBackground(px, r, g, b)) {
        px[kAlpha] = 0;
      } else {
        px[kAlpha] = 128;
        xbound = x;
        break;
      }
    }
    if (xbound < 0) continue;
    bool hasBound = false;
    // Stopping before xbound preserves the 128 of the left edge.
    for (int32_t x = W - 1; x > xbound; --x) {
      uint8_t* px = row + 4 * static_cast<size_t>(x);
      if (hasBound) {
        px[kAlpha] = 255;
      } else if (IsBackground(px, r, g, b)) {
        px[kAlpha] = 0;
      } else {
        px[kAlpha] = 128;
        hasBound = true;
      }
    }
  }
}

void ChangeBodyColor(void* picture, size_t blockSize, float r, float g, float b, float light) {
  Picture pic;
  if (!OpenPicture(picture, blockSize, pic)) return;
  const size_t count = static_cast<size_t>(pic.width) * pic.height;
  hostmem::HGLOBAL greyBlock = hostmem::GlobalAlloc(hostmem::GHND, count);
  auto* mAlpha = static_cast<uint8_t*>(hostmem::GlobalLock(greyBlock));
  if (mAlpha == nullptr) {
    hostmem::GlobalFree(greyBlock);
    return;
  }
  uint8_t alphaMin = 255, alphaMax = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* px = pic.pixels + 4 * i;
    if (px[kRed] == 255 && px[kGreen] == 255 && px[kBlue] == 255) {
      // 255 marks pure white, which the second pass skips. No other pixel can get this value, as
      // the next brightest gives (255 + 255 + 254) / 3 = 254.
      mAlpha[i] = 255;
    } else {
      const uint8_t grey = static_cast<uint8_t>((px[kRed] + px[kGreen] + px[kBlue]) / 3);
      mAlpha[i] = grey;
      if (grey < alphaMin) alphaMin = grey;
      if (grey > alphaMax) alphaMax = grey;
    }
  }
  const uint8_t alphaRatio = static_cast<uint8_t>(alphaMax - alphaMin);
  for (size_t i = 0; i < count; ++i) {
    if (mAlpha[i] == 255) continue;
    uint8_t* px = pic.pixels + 4 * i;
    // With greys from 50 to 150 and light 1.5, grey 100 gives 50 * 1.5 / 100 = 0.75, so r = 200
    // becomes 150; the brightest would give 300 and is clamped to 255. A single grey level would
    // divide by zero and gets ratio 0, which is black.
    const float mRatio =
        alphaRatio == 0 ? 0.0f
                        : static_cast<float>(mAlpha[i] - alphaMin) * light / static_cast<float>(alphaRatio);
    px[kRed] = ScaledChannel(r * mRatio);
    px[kGreen] = ScaledChannel(g * mRatio);
    px[kBlue] = ScaledChannel(b * mRatio);
  }
  hostmem::GlobalUnlock(greyBlock);
  hostmem::GlobalFree(greyBlock);
}

}  // namespace tonwell
