/*
 * Converts pixels between 16-bit straight RGBA frames and worlds in seven layouts. FillWorld and
 * ReadWorld are the two directions, and each first tries a path for 8-bit layouts that merely
 * reorder the channels, using integer arithmetic. Other layouts go through WithLayout, which turns
 * the run-time code into a template argument, and then pixel by pixel through Rgba with Write or
 * Read. The table in WorldLayouts() ties the names to the codes. A new layout needs an entry there
 * and a case in Write, Read and WithLayout alike.
 */
#include "render/WorldLayouts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/HostError.h"

namespace qm {

namespace {

constexpr double kFull16 = 65535.0;
constexpr double kAE16White = 32768.0;  // After Effects' 16-bit white

// The common form between any two layouts. The range is nominal: Read passes float samples on
// unclamped and the YUV conversions can overshoot, so values are limited only when they are stored
// as integers.
struct Rgba {
  double r, g, b, a;  // 0..1
};

double Clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Nearest, halves up; `v` is not negative.
int RoundUp(double v) { return static_cast<int>(v + 0.5); }

// Clamping comes before the cast because converting an out-of-range double to an integer is
// undefined. A float sample of 1.2 becomes 65535, and -0.1 becomes 0.
uint16_t ToFrame(double v) { return static_cast<uint16_t>(RoundUp(Clamp01(v) * kFull16)); }

// Expects a value already scaled to 0..255, unlike ToFrame, which scales by itself.
uint8_t ToByte(double v) { return static_cast<uint8_t>(RoundUp(std::clamp(v, 0.0, 255.0))); }

// `i` counts elements of T, not bytes. Copying with memcpy keeps the access valid whatever the
// alignment or the type of the underlying memory.
template <typename T>
T Load(const std::byte* p, int i) {
  T value;
  std::memcpy(&value, p + i * sizeof(T), sizeof(T));
  return value;
}

template <typename T>
void Store(std::byte* p, int i, T value) {
  std::memcpy(p + i * sizeof(T), &value, sizeof(T));
}

// BT.601: studio range for 8 bits, full range with centred chroma for floats.
void ToVUYA8(const Rgba& c, std::byte* p) {
  // White gives Y = 0.859 * 255 + 16 = 235.045, stored as 235, and both chroma sums cancel to 128.
  // Bytes lie in the order V, U, Y, A; alpha keeps the full 0..255 range.
  const double r = c.r * 255, g = c.g * 255, b = c.b * 255;
  Store<uint8_t>(p, 2, ToByte(0.257 * r + 0.504 * g + 0.098 * b + 16));
  Store<uint8_t>(p, 1, ToByte(-0.148 * r - 0.291 * g + 0.439 * b + 128));
  Store<uint8_t>(p, 0, ToByte(0.439 * r - 0.368 * g - 0.071 * b + 128));
  Store<uint8_t>(p, 3, ToByte(c.a * 255));
}

Rgba FromVUYA8(const std::byte* p) {
  const double v = Load<uint8_t>(p, 0) - 128.0, u = Load<uint8_t>(p, 1) - 128.0, y = Load<uint8_t>(p, 2) - 16.0;
  return {(1.164 * y + 1.596 * v) / 255, (1.164 * y - 0.813 * v - 0.392 * u) / 255, (1.164 * y + 2.017 * u) / 255,
          Load<uint8_t>(p, 3) / 255.0};
}

// Chroma is signed and centred on 0, with no offset added. Pure red gives Y = 0.299, V = 0.701 *
// 0.713 = 0.4998 and U = -0.299 * 0.565 = -0.1689.
void ToVUYA32(const Rgba& c, std::byte* p) {
  const double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  Store<float>(p, 0, static_cast<float>((c.r - y) * 0.713));
  Store<float>(p, 1, static_cast<float>((c.b - y) * 0.565));
  Store<float>(p, 2, static_cast<float>(y));
  Store<float>(p, 3, static_cast<float>(c.a));
}

Rgba FromVUYA32(const std::byte* p) {
  const double v = Load<float>(p, 0), u = Load<float>(p, 1), y = Load<float>(p, 2);
  return {y + 1.403 * v, y - 0.344 * u - 0.714 * v, y + 1.77 * u, Load<float>(p, 3)};
}

// Stores one pixel at `p`. Since `format` is a constant, the switch costs nothing per pixel once
// optimised. The order of the indices is the layout itself and must mirror Read, or channels come
// back swapped. Float layouts are stored unclamped.
template <uint32_t format>
void Write(const Rgba& c, std::byte* p) {
  switch (format) {
    case PF_PixelFormat_ARGB32:
      Store<uint8_t>(p, 0, ToByte(c.a * 255));
      Store<uint8_t>(p, 1, ToByte(c.r * 255));
      Store<uint8_t>(p, 2, ToByte(c.g * 255));
      Store<uint8_t>(p, 3, ToByte(c.b * 255));
      break;
    case PF_PixelFormat_ARGB64: {
      // White is 32768 here, about half the frame's steps, so the lowest bit does not survive:
      // frame sample 1 is stored as 1 and read back as 2.
      const auto to16 = [](double v) { return static_cast<uint16_t>(RoundUp(Clamp01(v) * kAE16White)); };
      Store<uint16_t>(p, 0, to16(c.a));
      Store<uint16_t>(p, 1, to16(c.r));
      Store<uint16_t>(p, 2, to16(c.g));
      Store<uint16_t>(p, 3, to16(c.b));
      break;
    }
    case PF_PixelFormat_ARGB128:
      Store<float>(p, 0, static_cast<float>(c.a));
      Store<float>(p, 1, static_cast<float>(c.r));
      Store<float>(p, 2, static_cast<float>(c.g));
      Store<float>(p, 3, static_cast<float>(c.b));
      break;
    case PrPixelFormat_BGRA_4444_8u:
      Store<uint8_t>(p, 0, ToByte(c.b * 255));
      Store<uint8_t>(p, 1, ToByte(c.g * 255));
      Store<uint8_t>(p, 2, ToByte(c.r * 255));
      Store<uint8_t>(p, 3, ToByte(c.a * 255));
      break;
    case PrPixelFormat_BGRA_4444_32f:
      Store<float>(p, 0, static_cast<float>(c.b));
      Store<float>(p, 1, static_cast<float>(c.g));
      Store<float>(p, 2, static_cast<float>(c.r));
      Store<float>(p, 3, static_cast<float>(c.a));
      break;
    case PrPixelFormat_VUYA_4444_8u:
      ToVUYA8(c, p);
      break;
    case PrPixelFormat_VUYA_4444_32f:
      ToVUYA32(c, p);
      break;
    default:
      throw HostError("unknown pixel format", ExitStatus::kEffect);
  }
}

// The inverse of Write for one pixel. An ARGB64 sample above 32768 yields more than 1 and is cut
// back to white by ToFrame.
template <uint32_t format>
Rgba Read(const std::byte* p) {
  switch (format) {
    case PF_PixelFormat_ARGB32:
      return {Load<uint8_t>(p, 1) / 255.0, Load<uint8_t>(p, 2) / 255.0, Load<uint8_t>(p, 3) / 255.0,
              Load<uint8_t>(p, 0) / 255.0};
    case PF_PixelFormat_ARGB64:
      return {Load<uint16_t>(p, 1) / kAE16White, Load<uint16_t>(p, 2) / kAE16White, Load<uint16_t>(p, 3) / kAE16White,
              Load<uint16_t>(p, 0) / kAE16White};
    case PF_PixelFormat_ARGB128:
      return {Load<float>(p, 1), Load<float>(p, 2), Load<float>(p, 3), Load<float>(p, 0)};
    case PrPixelFormat_BGRA_4444_8u:
      return {Load<uint8_t>(p, 2) / 255.0, Load<uint8_t>(p, 1) / 255.0, Load<uint8_t>(p, 0) / 255.0,
              Load<uint8_t>(p, 3) / 255.0};
    case PrPixelFormat_BGRA_4444_32f:
      return {Load<float>(p, 2), Load<float>(p, 1), Load<float>(p, 0), Load<float>(p, 3)};
    case PrPixelFormat_VUYA_4444_8u:
      return FromVUYA8(p);
    case PrPixelFormat_VUYA_4444_32f:
      return FromVUYA32(p);
    default:
      throw HostError("unknown pixel format", ExitStatus::kEffect);
  }
}

// Calls `body.template operator()<format>()` with the world's layout as a constant, so that the
// per-pixel conversions are compiled for each layout.
template <typename Body>
void WithLayout(uint32_t pixel_format, Body&& body) {
  // An unknown code throws here, before `body` runs, so the default cases of Write and Read are
  // not reached by this route.
  switch (pixel_format) {
    case PF_PixelFormat_ARGB32:
      return body.template operator()<PF_PixelFormat_ARGB32>();
    case PF_PixelFormat_ARGB64:
      return body.template operator()<PF_PixelFormat_ARGB64>();
    case PF_PixelFormat_ARGB128:
      return body.template operator()<PF_PixelFormat_ARGB128>();
    case PrPixelFormat_BGRA_4444_8u:
      return body.template operator()<PrPixelFormat_BGRA_4444_8u>();
    case PrPixelFormat_BGRA_4444_32f:
      return body.template operator()<PrPixelFormat_BGRA_4444_32f>();
    case PrPixelFormat_VUYA_4444_8u:
      return body.template operator()<PrPixelFormat_VUYA_4444_8u>();
    case PrPixelFormat_VUYA_4444_32f:
      return body.template operator()<PrPixelFormat_VUYA_4444_32f>();
    default:
      throw HostError("unknown pixel format", ExitStatus::kEffect);
  }
}

// The nearest byte of a 16-bit frame sample (sample / 257, never halfway) and the sample of a byte,
// as Write and Read round them. The byte is taken from the high half of sample * 65281 (about
// sample * 256 / 257), which is exact for every 16-bit sample and vectorises in 16-bit lanes.
uint8_t SampleByte(uint16_t sample) {
  // The product stays below 2^32 even for 65535, which scales to 65280 and rounds to 255. Near a
  // boundary, 385 (1.498 bytes) scales to 383 and gives 1, while 386 (1.502 bytes) scales to 384
  // and gives 2.
  const auto scaled = static_cast<uint16_t>((static_cast<uint32_t>(sample) * 65281u) >> 16);
  return static_cast<uint8_t>((scaled + 128u) >> 8);
}
// Multiplying by 257 repeats the byte in both halves, 0x80 becoming 0x8080, so 255 reaches exactly
// 65535 and SampleByte gets the same byte back.
uint16_t ByteSample(uint8_t byte) { return static_cast<uint16_t>(byte * 257u); }

// For the 8-bit RGBA-family layouts, the frame channel (r, g, b, a = 0..3) of each world byte.
template <int b0, int b1, int b2, int b3>
struct ByteChannels {};

// Calls `body` with the ByteChannels of an 8-bit RGBA-family layout and returns true, or returns
// false for any other layout.
template <typename Body>
bool WithByteChannels(uint32_t pixel_format, Body&& body) {
  // VUYA 8-bit is left out although it has byte samples: each of its colour bytes mixes several
  // channels, so reordering cannot produce it.
  switch (pixel_format) {
    case PF_PixelFormat_ARGB32:
      body(ByteChannels<3, 0, 1, 2>{});
      return true;
    case PrPixelFormat_BGRA_4444_8u:
      body(ByteChannels<2, 1, 0, 3>{});
      return true;
    default:
      return false;
  }
}

}  // namespace

// Built once, on first use, and kept for the life of the program, which lets LayoutNamed and
// LayoutOf return references into it.
const std::vector<WorldLayout>& WorldLayouts() {
  static const std::vector<WorldLayout> layouts = {
      {"ae8", PF_PixelFormat_ARGB32},          {"ae16", PF_PixelFormat_ARGB64},
      {"ae32", PF_PixelFormat_ARGB128},        {"bgra8", PrPixelFormat_BGRA_4444_8u},
      {"bgra32", PrPixelFormat_BGRA_4444_32f}, {"vuya8", PrPixelFormat_VUYA_4444_8u},
      {"vuya32", PrPixelFormat_VUYA_4444_32f},
  };
  return layouts;
}

// The match is exact, including case. Failure is a usage error here because names come from the
// command line, whereas LayoutOf reports an effect error for a code.
const WorldLayout& LayoutNamed(const std::string& name) {
  for (const WorldLayout& layout : WorldLayouts()) {
    if (name == layout.name) return layout;
  }
  throw HostError("unknown pixel format '" + name + "' (expected ae8, ae16, ae32, bgra8, bgra32, vuya8 or vuya32)",
                  ExitStatus::kUsage);
}

const WorldLayout& LayoutOf(uint32_t pixel_format) {
  for (const WorldLayout& layout : WorldLayouts()) {
    if (pixel_format == layout.pixel_format) return layout;
  }
  throw HostError("unknown pixel format code", ExitStatus::kEffect);
}

void FillWorld(const video::Frame& frame, HostWorld& world) {
  const PF_EffectWorld& w = *world.world();
  // Checked before any write, since the loops take their bounds from the frame and would otherwise
  // run past a smaller world.
  if (frame.width != w.width || frame.height != w.height) {
    throw HostError("frame and world sizes differ", ExitStatus::kEffect);
  }
  const std::size_t pixel = PixelSize(world.pixel_format());
  const auto fillBytes = [&]<int b0, int b1, int b2, int b3>(ByteChannels<b0, b1, b2, b3>) {
    const int width = frame.width;  // a local, which the byte stores below cannot alias
    for (int y = 0; y < frame.height; ++y) {
      auto* __restrict row = reinterpret_cast<uint8_t*>(world.row(y));
      // Frame rows are packed, so the offset is computed, in size_t to avoid int overflow; world
      // rows are asked for one by one and need not be adjacent.
      const uint16_t* __restrict in = frame.rgba.data() + static_cast<std::size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x, in += 4, row += 4) {
        // For ARGB32, b0 is 3, so the first byte takes the frame's alpha.
        row[0] = SampleByte(in[b0]);
        row[1] = SampleByte(in[b1]);
        row[2] = SampleByte(in[b2]);
        row[3] = SampleByte(in[b3]);
      }
    }
  };
  if (WithByteChannels(world.pixel_format(), fillBytes)) return;
  WithLayout(world.pixel_format(), [&]<uint32_t format>() {
    for (int y = 0; y < frame.height; ++y) {
      std::byte* row = world.row(y);
      const uint16_t* in = frame.rgba.data() + static_cast<std::size_t>(y) * frame.width * 4;
      for (int x = 0; x < frame.width; ++x, in += 4) {
        // The step is in bytes, as pixels take 4, 8 or 16 of them depending on the layout.
        Write<format>({in[0] / kFull16, in[1] / kFull16, in[2] / kFull16, in[3] / kFull16}, row + x * pixel);
      }
    }
  });
}

void ReadWorld(const HostWorld& world, video::Frame& frame) {
  const PF_EffectWorld& w = *world.world();
  // Must precede the loops, which write through pointers into frame.rgba at the new size.
  frame.Resize(w.width, w.height);
  const std::size_t pixel = PixelSize(world.pixel_format());
  const auto readBytes = [&]<int b0, int b1, int b2, int b3>(ByteChannels<b0, b1, b2, b3>) {
    for (int y = 0; y < w.height; ++y) {
      const auto* __restrict row = reinterpret_cast<const uint8_t*>(world.row(y));
      uint16_t* __restrict out = frame.rgba.data() + static_cast<std::size_t>(y) * w.width * 4;
      for (int x = 0; x < w.width; ++x, out += 4, row += 4) {
        // The same channel numbers as in FillWorld, now indexing the destination, which undoes its
        // reordering.
        out[b0] = ByteSample(row[0]);
        out[b1] = ByteSample(row[1]);
        out[b2] = ByteSample(row[2]);
        out[b3] = ByteSample(row[3]);
      }
    }
  };
  if (WithByteChannels(world.pixel_format(), readBytes)) return;
  WithLayout(world.pixel_format(), [&]<uint32_t format>() {
    for (int y = 0; y < w.height; ++y) {
      const std::byte* row = world.row(y);
      uint16_t* out = frame.rgba.data() + static_cast<std::size_t>(y) * w.width * 4;
      for (int x = 0; x < w.width; ++x, out += 4) {
        const Rgba c = Read<format>(row + x * pixel);
        out[0] = ToFrame(c.r);
        out[1] = ToFrame(c.g);
        out[2] = ToFrame(c.b);
        out[3] = ToFrame(c.a);
      }
    }
  });
}

}  // namespace qm
