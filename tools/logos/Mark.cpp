/*
 * Paints the quill mark as four layers, each a yes-or-no shape test handed to Canvas::Fill with a
 * paint. The tests work in tile units, so DrawMark first maps each canvas point into the unit
 * square and the mark scales with `size`. Later layers cover earlier ones, so their order matters.
 */
#include "Mark.h"

#include <algorithm>
#include <cmath>

namespace {

struct Point {
  float x, y;
};

Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator*(Point a, float s) { return {a.x * s, a.y * s}; }
float Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
float Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
float Length(Point a) { return std::sqrt(Dot(a, a)); }

// Geometry in the tile's own units: (0, 0) top-left, (1, 1) bottom-right.
constexpr Point kNib{0.24f, 0.80f};
constexpr Point kTip{0.78f, 0.18f};
constexpr float kVaneStart = 0.24f;      // along the quill, where the vane begins
constexpr float kVaneHalfWidth = 0.15f;  // at its widest
constexpr float kShaftHalfWidth = 0.028f;
constexpr float kCornerRadius = 0.23f;

// dx and dy measure how far the point lies beyond the inner square of half side 0.27. At (0.98,
// 0.5) only dx counts, 0.21, which is inside; at (0.98, 0.98) both are 0.21, about 0.30 together,
// beyond the 0.23 radius.
bool InRoundedTile(Point p) {
  const float dx = std::max(std::abs(p.x - 0.5f) - (0.5f - kCornerRadius), 0.0f);
  const float dy = std::max(std::abs(p.y - 0.5f) - (0.5f - kCornerRadius), 0.0f);
  return std::abs(p.x - 0.5f) <= 0.5f && std::abs(p.y - 0.5f) <= 0.5f &&
         dx * dx + dy * dy <= kCornerRadius * kCornerRadius;
}

// The vane: the lens between two circles through its ends, kVaneHalfWidth deep at the middle.
bool InVane(Point p) {
  const Point start = kNib + (kTip - kNib) * kVaneStart;
  const Point chord = kTip - start;
  const float length = Length(chord);
  // The radius of a circle from its chord and depth: a chord of about 0.625 and a depth of 0.15
  // give about 0.40. Each centre then sits about 0.25 off the middle, on opposite sides.
  const float radius = (length * length / 4 + kVaneHalfWidth * kVaneHalfWidth) / (2 * kVaneHalfWidth);
  const Point middle = start + chord * 0.5f;
  const Point normal{-chord.y / length, chord.x / length};
  const Point centre_a = middle + normal * (radius - kVaneHalfWidth);
  const Point centre_b = middle - normal * (radius - kVaneHalfWidth);
  return Length(p - centre_a) <= radius && Length(p - centre_b) <= radius;
}

// The barbs' split: a thin cut across one half of the vane.
bool InSplit(Point p) {
  const Point axis = (kTip - kNib) * (1.0f / Length(kTip - kNib));
  const Point from = kNib + (kTip - kNib) * 0.62f;
  // Leans from the axis towards the side where OnSolidSide is false. 1.64 is about the square root
  // of 1 + 1.3 * 1.3, so the direction has unit length and the products below are distances.
  const Point cut_direction = Point{axis.x + axis.y * 1.3f, axis.y - axis.x * 1.3f} * (1.0f / 1.64f);
  const Point offset = p - from;
  const float along = Dot(offset, cut_direction);
  const float across = std::abs(Cross(cut_direction, offset));
  return along > 0.0f && along < 0.2f && across < 0.012f;
}

bool InShaft(Point p) {
  const Point axis = kTip - kNib;
  // The clamp gives the shaft round ends and stops it at 90% of the way to the tip.
  const float t = std::clamp(Dot(p - kNib, axis) / Dot(axis, axis), 0.0f, 0.9f);
  return Length(p - (kNib + axis * t)) <= kShaftHalfWidth;
}

// With y down, this is the lower right half: (0.78, 0.80) gives about 0.33. Points on the axis
// count as the other half.
bool OnSolidSide(Point p) { return Cross(kTip - kNib, p - kNib) > 0.0f; }

}  // namespace

void DrawMark(Canvas& canvas, float left, float top, float size) {
  const auto local = [=](float x, float y) { return Point{(x - left) / size, (y - top) / size}; };
  const Colour teal{0.16f, 0.77f, 0.72f, 1.0f};
  const Colour indigo{0.29f, 0.33f, 0.85f, 1.0f};
  const Paint gradient = [=](float x, float y) {
    const Point p = local(x, y);
    // Runs from 0 at the bottom left, indigo, to 1 at the top right, teal.
    const float t = std::clamp((p.x + (1.0f - p.y)) / 2.0f, 0.0f, 1.0f);
    return Colour{indigo.r + (teal.r - indigo.r) * t, indigo.g + (teal.g - indigo.g) * t,
                  indigo.b + (teal.b - indigo.b) * t, 1.0f};
  };
  canvas.Fill([&](float x, float y) { return InRoundedTile(local(x, y)); }, gradient);

  const Colour white{1.0f, 1.0f, 1.0f, 1.0f};
  canvas.Fill(
      [&](float x, float y) {
        const Point p = local(x, y);
        return InVane(p) && OnSolidSide(p);
      },
      Solid(white));
  // The split is left unpainted, so the tile's gradient shows through it at full strength.
  canvas.Fill(
      [&](float x, float y) {
        const Point p = local(x, y);
        return InVane(p) && !OnSolidSide(p) && !InSplit(p);
      },
      Solid({1.0f, 1.0f, 1.0f, 0.55f}));
  // Drawn last to cover the seam between the halves.
  canvas.Fill([&](float x, float y) { return InShaft(local(x, y)); }, Solid(white));
}
