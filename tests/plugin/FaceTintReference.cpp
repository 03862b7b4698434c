/*
 * Recolours in-memory pictures by three formulas, and makes the seeded pictures and byte buffers
 * to try them on. A caller builds a picture, converts it to or from bottom-up BGRA bytes, and
 * applies an operation that changes the pixels in place. SkinColor blends by position, Alpha
 * rewrites only the alpha byte from a key colour, and BodyColor rescales brightness. Blended
 * channels wrap at 256 while rescaled ones saturate, so the two rounding helpers are not
 * interchangeable.
 */
#include "tests/plugin/FaceTintReference.h"

#include <cmath>
#include <algorithm>
#include <optional>

namespace facetintref {

namespace {

uint32_t Next(uint32_t& s) {
  s = s * 1103515245u + 12345u;
  return s >> 8;
}

uint8_t Low8(float v) { return static_cast<uint8_t>(static_cast<int64_t>(std::trunc(v)) & 0xFF); }

void Mix(Rgba& p, float r, float g, float b, float k) {
  p.r = Low8(r * k + p.r * (1.0f - k));
  p.g = Low8(g * k + p.g * (1.0f - k));
  p.b = Low8(b * k + p.b * (1.0f - k));
}

bool Matches(const Rgba& p, float r, float g, float b) {
  return float(p.r) == r && float(p.g) == g && float(p.b) == b;
}

uint8_t Clamped(float v) { return v > 255.0f ? 255 : v < 0.0f ? 0 : static_cast<uint8_t>(v); }

}  // namespace

std::vector<uint8_t> ToBottomUpBgra(const Picture& p) {
  std::vector<uint8_t> out;
  for (int32_t y = p.height - 1; y >= 0; --y)
    for (int32_t x = 0; x < p.width; ++x) {
      const Rgba& c = p.at(x, y);
      out.insert(out.end(), {c.b, c.g, c.r, c.a});
    }
  return out;
}

Picture FromBottomUpBgra(int32_t width, int32_t height, const uint8_t* bgra) {
  Picture p{width, height, std::vector<Rgba>(static_cast<size_t>(width) * height)};
  for (int32_t m = 0; m < height; ++m)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* q = bgra + 4 * (static_cast<size_t>(m) * width + x);
      p.at(x, height - 1 - m) = Rgba{q[2], q[1], q[0], q[3]};
    }
  return p;
}

// The seed is taken by value, so drawing here leaves the caller's generator state where it was.
Picture RandomPicture(int32_t width, int32_t height, uint32_t seed) {
  Picture p{width, height, {}};
  for (int32_t i = 0; i < width * height; ++i) {
    const uint32_t v = Next(seed);
    p.px.push_back(Rgba{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(Next(seed))});
  }
  return p;
}

Picture ShapeOnBackground(int32_t width, int32_t height, uint32_t seed, Rgba background) {
  Picture p = RandomPicture(width, height, seed);
  for (int32_t y = 0; y < height; ++y) {
    const int32_t left = Next(seed) % (width / 2 + 1);
    const int32_t right = Next(seed) % (width / 2 + 1);
    for (int32_t x = 0; x < width; ++x) {
      const bool margin = x < left || x >= width - right;
      if (margin || Next(seed) % 5 == 0) {
        // The pixel keeps its random alpha; the alpha inside background is ignored.
        const uint8_t a = p.at(x, y).a;
        p.at(x, y) = background;
        p.at(x, y).a = a;
      }
    }
  }
  return p;
}

void SkinColor(Picture& p, float r, float g, float b, float neckHeight, float faceEdge) {
  const int32_t W = p.width, H = p.height;
  const int32_t jaw = H - static_cast<int32_t>(std::trunc(neckHeight));
  const int32_t mid = jaw / 2;
  const int32_t feather = W / 20;
  // Splits the width as faceEdge : 1 : faceEdge. With W = 100 and faceEdge = 0.5, edge is 25 and
  // halfWidth is 25.
  const int32_t edge = static_cast<int32_t>(std::trunc(float(W) * faceEdge / (2.0f * faceEdge + 1.0f)));
  const int32_t halfWidth = (W - 2 * edge) / 2;
  for (int32_t y = mid; y < H; ++y) {
    const float down = float(y - mid) / float(feather);
    const bool fullRow = y > mid + feather;
    int32_t outer = 0;
    if (y < jaw) {
      // The untinted middle narrows along a quarter ellipse: outer runs from edge at mid towards
      // the centre line at the jaw. As mid is jaw / 2 rounded down, y - mid never exceeds mid
      // here.
      const float t = float(y - mid) / float(mid);
      outer = static_cast<int32_t>(std::trunc(float(edge + halfWidth) - float(halfWidth) * std::sqrt(1.0f - t * t)));
    }
    const int32_t inner = outer + feather;
    for (int32_t x = 0; x < W; ++x) {
      std::optional<float> k;
      if (y >= jaw) {
        k = 1.0f;
      } else if (x < outer || x > W - outer) {
        k = fullRow ? 1.0f : down;
      } else if (x < inner || x > W - inner) {
        // d equals feather where the band meets the solid side and falls to 1 next to the face, so
        // the tint fades without a step.
        const int32_t d = x < inner ? inner - x : x - (W - inner);
        k = float(d) / float(feather) * (fullRow ? 1.0f : down);
      }
      if (k) Mix(p.at(x, y), r, g, b, *k);
    }
  }
}

void Alpha(Picture& p, float r, float g, float b) {
  for (int32_t y = 0; y < p.height; ++y) {
    int32_t first = -1, last = -1;
    for (int32_t x = 0; x < p.width; ++x)
      if (!Matches(p.at(x, y), r, g, b)) {
        if (first < 0) first = x;
        last = x;
      }
    for (int32_t x = 0; x < p.width; ++x) {
      uint8_t& a = p.at(x, y).a;
      // Only the outermost non-key pixels count, so key-coloured holes between them become opaque.
      // In a row of 8 with first = 2 and last = 6, alpha is 0, 0, 128, 255, 255, 255, 128, 0.
      if (first < 0 || x < first || x > last) a = 0;
      else if (x == first || x == last) a = 128;
      else a = 255;
    }
  }
}

void BodyColor(Picture& p, float r, float g, float b, float light) {
  auto white = [](const Rgba& c) { return c.r == 255 && c.g == 255 && c.b == 255; };
  auto grey = [](const Rgba& c) { return (c.r + c.g + c.b) / 3; };
  int lo = 255, hi = 0;
  for (const Rgba& c : p.px)
    if (!white(c)) {
      lo = std::min(lo, grey(c));
      hi = std::max(hi, grey(c));
    }
  for (Rgba& c : p.px) {
    if (white(c)) continue;
    // The darkest grey maps to 0 and the brightest to light. With lo = 50, hi = 150, light = 1.5
    // and grey 100 the ratio is 0.75, so r = 200 gives 150. A single grey level gives black.
    const float ratio = hi == lo ? 0.0f : float(grey(c) - lo) * light / float(hi - lo);
    c.r = Clamped(r * ratio);
    c.g = Clamped(g * ratio);
    c.b = Clamped(b * ratio);
  }
}

}  // namespace facetintref
