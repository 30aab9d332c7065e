/*
 * Does the rectangle and affine-transform arithmetic that extents and sampling rest on. Rectangles
 * come in three special kinds, null, infinite and empty, and the functions sort these out before
 * doing arithmetic on edges. Points are row vectors, so a transform maps x to a*x + c*y + tx.
 * Mapping a rectangle goes through its corners, and undoing a transform needs the invertibility
 * test first.
 */
#include "coreimage/CGGeometry.h"

#include <algorithm>

// Only the x origin marks a null rectangle: positive infinity there is enough, whatever the other
// fields hold.
bool CGRectIsNull(CGRect r) { return std::isinf(r.origin.x) && r.origin.x > 0; }

bool CGRectIsInfinite(CGRect r) {
  return r.origin.x <= CGRectInfinite.origin.x && r.origin.y <= CGRectInfinite.origin.y &&
         r.size.width >= CGRectInfinite.size.width && r.size.height >= CGRectInfinite.size.height;
}

// Written as !(size > 0) so that negative and NaN sizes count as empty too.
bool CGRectIsEmpty(CGRect r) { return CGRectIsNull(r) || !(r.size.width > 0) || !(r.size.height > 0); }

bool CGRectEqualToRect(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectIsNull(a) && CGRectIsNull(b);
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
  // An infinite operand hands back the other one untouched, even if that one is empty, so this has
  // to come before the emptiness test.
  if (CGRectIsInfinite(a)) return b;
  if (CGRectIsInfinite(b)) return a;
  if (CGRectIsEmpty(a) || CGRectIsEmpty(b)) return CGRectNull;
  const CGFloat x0 = std::max(a.origin.x, b.origin.x);
  const CGFloat y0 = std::max(a.origin.y, b.origin.y);
  const CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
  const CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  // Rectangles that merely touch give null: spans 0..2 and 2..4 yield x0 = x1 = 2.
  if (!(x1 > x0) || !(y1 > y0)) return CGRectNull;
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

CGRect CGRectIntegral(CGRect r) {
  if (CGRectIsNull(r) || CGRectIsInfinite(r)) return r;
  const CGFloat x0 = std::floor(r.origin.x);
  const CGFloat y0 = std::floor(r.origin.y);
  // The edges are rounded outwards, not the size: x = 0.5 with width 1.2 ends at 1.7, giving 0..2.
  return CGRectMake(x0, y0, std::ceil(CGRectGetMaxX(r)) - x0, std::ceil(CGRectGetMaxY(r)) - y0);
}

CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  // t1 acts first, then t2. Scaling by 2 and then moving by 3 gives tx = 3, while the opposite
  // order gives tx = 6.
  return {t1.a * t2.a + t1.b * t2.c, t1.a * t2.b + t1.b * t2.d,           t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d, t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

bool CGAffineTransformIsIdentity(CGAffineTransform t) {
  return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}

bool CGAffineTransformIsInvertible(CGAffineTransform t) {
  const CGFloat det = t.a * t.d - t.b * t.c;
  return det != 0 && std::isfinite(det);
}

CGAffineTransform CGAffineTransformInvert(CGAffineTransform t) {
  // A transform without an inverse comes back unchanged, with no signal to the caller.
  if (!CGAffineTransformIsInvertible(t)) return t;
  const CGFloat det = t.a * t.d - t.b * t.c;
  const CGFloat a = t.d / det;
  const CGFloat b = -t.b / det;
  const CGFloat c = -t.c / det;
  const CGFloat d = t.a / det;
  return {a, b, c, d, -(t.tx * a + t.ty * c), -(t.tx * b + t.ty * d)};
}

CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

CGRect CGRectApplyAffineTransform(CGRect r, CGAffineTransform t) {
  if (CGRectIsNull(r) || CGRectIsInfinite(r)) return r;
  const CGPoint corners[4] = {
      CGPointApplyAffineTransform({CGRectGetMinX(r), CGRectGetMinY(r)}, t),
      CGPointApplyAffineTransform({CGRectGetMaxX(r), CGRectGetMinY(r)}, t),
      CGPointApplyAffineTransform({CGRectGetMinX(r), CGRectGetMaxY(r)}, t),
      CGPointApplyAffineTransform({CGRectGetMaxX(r), CGRectGetMaxY(r)}, t),
  };
  // Flips and turns swap which corner is smallest, so the bounding box is taken over all four.
  CGFloat x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const CGPoint& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}
