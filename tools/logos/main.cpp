// Draws the panel's logo strips (English and Chinese) and the prompt's icon:
//   quillmatte_logos OUT_DIR LATIN_BOLD_FONT CJK_FONT
// The strips are 32 pixels high and narrower than the 600-pixel panel control; they are drawn
// light on transparent, for the editors' dark panels.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

#include "Canvas.h"
#include "Mark.h"
#include "Text.h"

namespace {

constexpr int kStripHeight = 32;
constexpr int kStripMaxWidth = 600;
constexpr int kIconSize = 128;
constexpr int kMarkSize = 28;
constexpr int kGap = 9;

const Colour kTitle{0.95f, 0.95f, 0.96f, 1.0f};
const Colour kAccent{0.24f, 0.80f, 0.75f, 1.0f};
const Colour kRule{1.0f, 1.0f, 1.0f, 0.28f};

// Mark, product name, a thin rule and a small tagline, all centred on the strip's middle.
void DrawStrip(const std::string& path, Font& title, const std::string& name, Font& small, const std::string& tagline,
               int tracking) {
  const int title_width = title.Measure(name);
  const int tag_width = small.Measure(tagline, tracking);
  const int mark_left = 2;
  const int title_left = mark_left + kMarkSize + kGap;
  const int rule_left = title_left + title_width + kGap;
  const int tag_left = rule_left + 1 + kGap;
  const int width = tag_left + tag_width + 4;
  if (width > kStripMaxWidth) throw std::runtime_error("strip wider than the panel control");

  Canvas strip(width, kStripHeight);
  DrawMark(strip, mark_left, (kStripHeight - kMarkSize) / 2.0f, kMarkSize);
  const int middle = kStripHeight / 2;
  title.Draw(strip, name, title_left, middle + title.CapHeight() / 2, Solid(kTitle));
  strip.Fill([&](float x, float y) { return x >= rule_left && x < rule_left + 1 && y >= 8 && y < kStripHeight - 8; },
             Solid(kRule));
  small.Draw(strip, tagline, tag_left, middle + small.CapHeight() / 2, Solid(kAccent), tracking);
  if (!strip.SavePng(path)) throw std::runtime_error("cannot write " + path);
}

void DrawIcon(const std::string& path) {
  Canvas icon(kIconSize, kIconSize);
  DrawMark(icon, 4, 4, kIconSize - 8);
  if (!icon.SavePng(path)) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT_DIR LATIN_BOLD_FONT CJK_FONT\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return 1;
  try {
    {
      Font title(library, argv[2], 19);
      Font small(library, argv[2], 10);
      DrawStrip(out + "/Lumafair_logo.png", title, "Quillmatte", small, "AI MATTING", 1);
    }
    {
      Font title(library, argv[3], 19, 0.7f);
      Font small(library, argv[2], 10);
      DrawStrip(out + "/Lumafair_zh_CN_logo.png", title, "青鸢影像AI抠图", small, "QUILLMATTE", 1);
    }
    DrawIcon(out + "/Lumafairico.png");
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    FT_Done_FreeType(library);
    return 1;
  }
  FT_Done_FreeType(library);
  return 0;
}
