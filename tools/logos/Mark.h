// The product mark: a quill on a rounded tile, its vane split into a solid and a translucent
// half (the subject and its matte).
#pragma once

#include "Canvas.h"

// Draws the mark into the square of side `size` whose top-left corner is (left, top).
void DrawMark(Canvas& canvas, float left, float top, float size);
