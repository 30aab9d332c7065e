// Lines of text set with a font file through FreeType.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "Canvas.h"

class Font {
 public:
  // `embolden` thickens the strokes by that many pixels (for a font without a bold face).
  Font(FT_Library library, const std::string& file, int pixel_size, float embolden = 0.0f);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Advance width of the UTF-8 text in pixels, `tracking` pixels added between letters.
  int Measure(const std::string& utf8, int tracking = 0);
  // Draws the UTF-8 text with its baseline at `baseline`, starting at `left`; returns the
  // advance width. `tracking` adds pixels between letters.
  int Draw(Canvas& canvas, const std::string& utf8, int left, int baseline, const Paint& paint, int tracking = 0);

  // Height of capitals above the baseline, in pixels.
  int CapHeight();

 private:
  int Layout(Canvas* canvas, const std::string& utf8, int left, int baseline, const Paint* paint, int tracking);
  void LoadGlyph(char32_t code);

  FT_Face face_ = nullptr;
  long embolden_ = 0;  // 26.6
};
