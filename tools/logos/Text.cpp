#include "Text.h"

#include FT_OUTLINE_H

#include <stdexcept>
#include <vector>

namespace {

// The lead byte gives the length and its low bits, each following byte six more: E2 82 AC has
// length 3, mask 0x0F, and yields U+20AC. A sequence cut off by the end of the text yields the
// bits read so far.
std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < text.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(code);
    i += length;
  }
  return out;
}

}  // namespace

// embolden is in pixels and is stored in 1/64 pixel, so 0.5 becomes 32.
Font::Font(FT_Library library, const std::string& file, int pixel_size, float embolden)
    : embolden_(static_cast<long>(embolden * 64)) {
  if (FT_New_Face(library, file.c_str(), 0, &face_) != 0) throw std::runtime_error("cannot open font " + file);
  FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixel_size));
}

Font::~Font() { FT_Done_Face(face_); }

void Font::LoadGlyph(char32_t code) {
  // Embedded bitmaps are refused so that scalable fonts deliver an outline, which emboldening
  // needs.
  if (FT_Load_Char(face_, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
    throw std::runtime_error("font has no glyph for a character");
  }
  if (embolden_ != 0 && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Embolden(&face_->glyph->outline, embolden_);
    // The advance grows with the strokes, or thickened letters would crowd each other. This has to
    // precede rendering, which turns the outline into a bitmap.
    face_->glyph->advance.x += embolden_;
  }
  FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL);
}

int Font::Layout(Canvas* canvas, const std::string& utf8, int left, int baseline, const Paint* paint, int tracking) {
  long pen = static_cast<long>(left) * 64;
  FT_UInt previous = 0;
  const std::u32string codes = DecodeUtf8(utf8);
  for (std::size_t n = 0; n < codes.size(); ++n) {
    const FT_UInt index = FT_Get_Char_Index(face_, codes[n]);
    if (previous != 0 && FT_HAS_KERNING(face_)) {
      FT_Vector kerning{};
      FT_Get_Kerning(face_, previous, index, FT_KERNING_DEFAULT, &kerning);
      pen += kerning.x;
    }
    LoadGlyph(codes[n]);
    const FT_GlyphSlot glyph = face_->glyph;
    if (canvas != nullptr) {
      const FT_Bitmap& bitmap = glyph->bitmap;
      std::vector<uint8_t> coverage(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        for (unsigned column = 0; column < bitmap.width; ++column) {
          coverage[static_cast<std::size_t>(row) * bitmap.width + column] =
              bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column];
        }
      }
      canvas->Mask(coverage, static_cast<int>(bitmap.width), static_cast<int>(bitmap.rows),
                   static_cast<int>((pen + 32) / 64) + glyph->bitmap_left, baseline - glyph->bitmap_top, *paint);
    }
    pen += glyph->advance.x + (n + 1 < codes.size() ? tracking * 64 : 0);
    previous = index;
  }
  return static_cast<int>((pen + 63) / 64) - left;
}

int Font::Measure(const std::string& utf8, int tracking) { return Layout(nullptr, utf8, 0, 0, nullptr, tracking); }

int Font::Draw(Canvas& canvas, const std::string& utf8, int left, int baseline, const Paint& paint, int tracking) {
  return Layout(&canvas, utf8, left, baseline, &paint, tracking);
}

// Measured from the rendered H, so it includes any emboldening.
int Font::CapHeight() {
  LoadGlyph(U'H');
  return face_->glyph->bitmap_top;
}
