
/*
 * Draws a frame, its matte and the keyed result side by side on one opaque sheet and saves it as
 * an 8-bit PNG. The keyed panel is laid over a checkerboard so that its transparency shows.
 */
#include "PngEncoder.h"
#include "VideoIO.h"

namespace qm::video {
namespace {

constexpr int kGap = 8;             // pixels between the panels
constexpr int kCheckerSquare = 16;  // side of one checkerboard square
constexpr std::uint16_t kGapGrey = 0x2020;
constexpr std::uint16_t kCheckerLight = 0xffff;
constexpr std::uint16_t kCheckerDark = 0xcccc;

// `x` and `y` must lie inside the image; there is no bounds check.
void PutPixel(Frame& image, int x, int y, std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  std::uint16_t* pixel =
      image.rgba.data() +
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
  pixel[3] = 0xffff;
}

const std::uint16_t* PixelOf(const Frame& frame, int x, int y) {
  return frame.rgba.data() +
         (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + static_cast<std::size_t>(x)) * 4;
}

// Blends colour that is not premultiplied by alpha, rounding to nearest. Alpha 0 gives exactly the
// background and 0xffff exactly the colour.
std::uint16_t Over(std::uint16_t colour, std::uint16_t alpha, std::uint16_t background) {
  const std::uint64_t mixed =
      static_cast<std::uint64_t>(colour) * alpha + static_cast<std::uint64_t>(background) * (0xffffu - alpha);
  return static_cast<std::uint16_t>((mixed + 0x7fff) / 0xffff);
}

}  // namespace

void WritePreview(const std::string& path, const Frame& frame, const Frame& matte, const Frame& keyed) {
  // The loop below reads all three frames at the same x and y, so their sizes must agree.
  for (const Frame* panel : {&matte, &keyed})
    if (panel->width != frame.width || panel->height != frame.height)
      throw VideoError("cannot write preview \"" + path + "\": frame, matte and keyed frame differ in size");
  if (frame.width <= 0 || frame.height <= 0) throw VideoError("cannot write preview \"" + path + "\": empty frame");

  const int w = frame.width;
  Frame sheet;
  // A width of 1920 gives 3 x 1920 + 2 x 8 = 5776 pixels, with panels starting at 0, 1928 and
  // 3856.
  sheet.Resize(3 * w + 2 * kGap, frame.height);
  for (int y = 0; y < sheet.height; ++y) {
    // The whole row is painted grey first; the panels then cover all of it but the gaps.
    for (int x = 0; x < sheet.width; ++x) PutPixel(sheet, x, y, kGapGrey, kGapGrey, kGapGrey);
    for (int x = 0; x < w; ++x) {
      const std::uint16_t* f = PixelOf(frame, x, y);
      PutPixel(sheet, x, y, f[0], f[1], f[2]);
      const std::uint16_t* m = PixelOf(matte, x, y);
      PutPixel(sheet, w + kGap + x, y, m[0], m[1], m[2]);
      const std::uint16_t* k = PixelOf(keyed, x, y);
      // Squares are counted from the panel's own corner: x = 16 is dark at y = 0 and light again
      // at y = 16.
      const bool light = ((x / kCheckerSquare) + (y / kCheckerSquare)) % 2 == 0;
      const std::uint16_t check = light ? kCheckerLight : kCheckerDark;
      PutPixel(sheet, 2 * (w + kGap) + x, y, Over(k[0], k[3], check), Over(k[1], k[3], check), Over(k[2], k[3], check));
    }
  }
  WritePng(path, sheet, 8);
}

}  // namespace qm::video
