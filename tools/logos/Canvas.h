// An RGBA drawing surface with straight-alpha output: shapes are painted by coverage
// (0..1 per pixel) with a colour, composited source-over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Colour {
  float r, g, b, a;
};

// The colour at a point (pixel units, y down), for gradients.
using Paint = std::function<Colour(float x, float y)>;

Paint Solid(Colour colour);

class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  // Paints `paint` where `inside` holds, sampled 4 x 4 times per pixel for smooth edges.
  void Fill(const std::function<bool(float x, float y)>& inside, const Paint& paint);
  // Paints `paint` with a coverage mask placed with its top-left corner at (left, top).
  void Mask(const std::vector<uint8_t>& coverage, int mask_width, int mask_height, int left, int top,
            const Paint& paint);

  // Writes the canvas as an 8-bit RGBA PNG with straight alpha; false on failure.
  bool SavePng(const std::string& path) const;

 private:
  void Blend(int x, int y, float coverage, Colour colour);

  int width_;
  int height_;
  std::vector<float> premultiplied_;  // r, g, b, a per pixel
};
