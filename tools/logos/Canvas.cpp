/*
 * Accumulates painted shapes in a float buffer with premultiplied alpha and converts it to
 * straight 8-bit alpha when saving. Fill derives coverage by testing points, Mask takes it from a
 * ready bitmap, and both hand each pixel to Blend. Later calls composite over earlier ones, so the
 * order of calls is the stacking order.
 */
#include "Canvas.h"

#include <lodepng.h>

#include <algorithm>
#include <cmath>

Paint Solid(Colour colour) {
  return [colour](float, float) { return colour; };
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), premultiplied_(static_cast<std::size_t>(width) * height * 4, 0.0f) {}

// Pixels outside the canvas are dropped here, so callers may place shapes partly off the edge.
void Canvas::Blend(int x, int y, float coverage, Colour colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0f) return;
  float* pixel = &premultiplied_[(static_cast<std::size_t>(y) * width_ + x) * 4];
  const float alpha = colour.a * coverage;
  // White at coverage 0.5 on an empty pixel stores 0.5 in all four channels; SavePng divides by
  // alpha and gets full white at half opacity.
  pixel[0] = colour.r * alpha + pixel[0] * (1.0f - alpha);
  pixel[1] = colour.g * alpha + pixel[1] * (1.0f - alpha);
  pixel[2] = colour.b * alpha + pixel[2] * (1.0f - alpha);
  pixel[3] = alpha + pixel[3] * (1.0f - alpha);
}

void Canvas::Fill(const std::function<bool(float x, float y)>& inside, const Paint& paint) {
  constexpr int kSamples = 4;
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel on each axis; 8 hits of 16
          // give coverage 0.5.
          hits += inside(x + (sx + 0.5f) / kSamples, y + (sy + 0.5f) / kSamples) ? 1 : 0;
        }
      }
      if (hits > 0) Blend(x, y, static_cast<float>(hits) / (kSamples * kSamples), paint(x + 0.5f, y + 0.5f));
    }
  }
}

// The mask is row by row without padding, 255 being full coverage.
void Canvas::Mask(const std::vector<uint8_t>& coverage, int mask_width, int mask_height, int left, int top,
                  const Paint& paint) {
  for (int y = 0; y < mask_height; ++y) {
    for (int x = 0; x < mask_width; ++x) {
      const uint8_t value = coverage[static_cast<std::size_t>(y) * mask_width + x];
      if (value != 0) Blend(left + x, top + y, value / 255.0f, paint(left + x + 0.5f, top + y + 0.5f));
    }
  }
}

bool Canvas::SavePng(const std::string& path) const {
  std::vector<unsigned char> rgba(premultiplied_.size());
  const auto byte = [](float value) {
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
  };
  for (std::size_t i = 0; i < premultiplied_.size(); i += 4) {
    const float alpha = premultiplied_[i + 3];
    // Undoes the premultiplication; a pixel with zero alpha has no colour to recover and is
    // written as 0.
    for (int c = 0; c < 3; ++c) rgba[i + c] = alpha > 0.0f ? byte(premultiplied_[i + c] / alpha) : 0;
    rgba[i + 3] = byte(alpha);
  }
  return lodepng::encode(path, rgba, static_cast<unsigned>(width_), static_cast<unsigned>(height_)) == 0;
}
