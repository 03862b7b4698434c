// A small reference model of the three recolouring formulas on a top-down RGBA picture
// (row 0 is the top row), written apart from the module's own code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace facetintref {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Rgba> px;
  Rgba& at(int32_t x, int32_t y) { return px[static_cast<size_t>(y) * width + x]; }
  const Rgba& at(int32_t x, int32_t y) const { return px[static_cast<size_t>(y) * width + x]; }
  bool operator==(const Picture&) const = default;
};

// Bottom-up packed 32-bit DIB pixels (blue, green, red, alpha) and back.
std::vector<uint8_t> ToBottomUpBgra(const Picture& p);
Picture FromBottomUpBgra(int32_t width, int32_t height, const uint8_t* bgra);

// Deterministic test pictures: random colours, and with `background` a share of pixels and
// the row margins in that colour.
Picture RandomPicture(int32_t width, int32_t height, uint32_t seed);
Picture ShapeOnBackground(int32_t width, int32_t height, uint32_t seed, Rgba background);

void SkinColor(Picture& p, float r, float g, float b, float neckHeight, float faceEdge);
void Alpha(Picture& p, float r, float g, float b);
void BodyColor(Picture& p, float r, float g, float b, float light);

}  // namespace facetintref
