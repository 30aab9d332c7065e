/*
 * Converts between FFmpeg pictures and Frames, which hold 16-bit RGBA in rows without padding.
 * RgbaReader goes through swscale and keeps its scaler and staging picture until the input or
 * output setup changes. RgbaWriter works out its colour coefficients once, in the constructor, and
 * applies them to every frame with its own loop. ScaledToCover crops and resizes a Frame on its
 * own, without sharing state with either.
 */
#include "RgbaConvert.h"

extern "C" {
#include <libavutil/csp.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace qm::video {
namespace {

// Full chroma resolution, and the same result on every processor (so that frames rendered on
// different machines agree). Accurate rounding makes 8-bit conversions some 20 times slower
// (it leaves the SIMD code) for at most one step of 8 bits, so only deep pictures get it.
constexpr int kScaleFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_BITEXACT;
constexpr int kDeepScaleFlags = kScaleFlags | SWS_ACCURATE_RND;

// A format without a descriptor counts as deep, which takes the more accurate path. Alpha is among
// the components tested.
bool AtMost8Bits(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!descriptor) return false;
  for (int c = 0; c < descriptor->nb_components; ++c)
    if (descriptor->comp[c].depth > 8) return false;
  return true;
}

libav::FramePtr MakePicture(AVPixelFormat format, int width, int height) {
  libav::FramePtr picture = libav::MakeFrame();
  picture->format = format;
  picture->width = width;
  picture->height = height;
  if (av_frame_get_buffer(picture.get(), 0) < 0) throw std::bad_alloc();
  return picture;
}

std::uint16_t* RowOf(Frame& frame, int y) {
  return frame.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) * 4;
}

const std::uint16_t* RowOf(const Frame& frame, int y) {
  return frame.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) * 4;
}

constexpr int kPixelBytes = 4 * sizeof(std::uint16_t);

// Bytes from one row of a Frame to the next, 15360 for a width of 1920. FFmpeg pictures may pad
// their rows, so the copies below take a stride for each side.
int FrameStride(const Frame& frame) { return frame.width * kPixelBytes; }

// Between a Frame and a 16-bit RGBA picture of its size.
void CopyToFrame(const AVFrame& picture, Frame& frame) {
  av_image_copy_plane(reinterpret_cast<std::uint8_t*>(frame.rgba.data()), FrameStride(frame), picture.data[0],
                      picture.linesize[0], FrameStride(frame), frame.height);
}

void CopyFromFrame(const Frame& frame, AVFrame& picture) {
  av_image_copy_plane(picture.data[0], picture.linesize[0], reinterpret_cast<const std::uint8_t*>(frame.rgba.data()),
                      FrameStride(frame), FrameStride(frame), frame.height);
}

// The YUVJ formats imply full range by themselves, whatever color_range says. For others an
// unspecified range counts as limited.
bool IsFullRange(const AVFrame& picture) {
  switch (picture.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
      return true;
    default:
      return picture.color_range == AVCOL_RANGE_JPEG;
  }
}

}  // namespace

// `out` must already have the wanted size: it is not resized here, and its width and height are
// what the picture is scaled to.
void RgbaReader::Convert(const AVFrame& picture, Frame& out) {
  if (picture.format == AV_PIX_FMT_RGBA64 && picture.width == out.width && picture.height == out.height) {
    CopyToFrame(picture, out);  // 16-bit RGBA already: no conversion to set up
    return;
  }
  // Everything the scaler depends on. A stream whose pictures keep the same properties sets it up
  // once.
  const Setup wanted{picture.width, picture.height, picture.format, picture.colorspace, IsFullRange(picture) ? 1 : 0,
                     out.width,     out.height};
  if (!(wanted == setup_) || !scaler_) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    eight_bit_ = AtMost8Bits(format);
    scaler_.reset(sws_getContext(picture.width, picture.height, format, out.width, out.height,
                                 eight_bit_ ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64,
                                 eight_bit_ ? kScaleFlags : kDeepScaleFlags, nullptr, nullptr, nullptr));
    if (!scaler_)
      throw VideoError(std::string("cannot convert pictures of pixel format ") +
                       (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "unknown"));
    const int* coefficients = sws_getCoefficients(picture.colorspace);
    // The source range is the picture's and the RGB side is full range (the 1). Brightness 0 with
    // contrast and saturation of 1 << 16, which is 1.0 in 16.16 fixed point, leaves the picture
    // unadjusted.
    sws_setColorspaceDetails(scaler_.get(), coefficients, wanted.range, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                             1 << 16, 1 << 16);
    staging_ = MakePicture(eight_bit_ ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64, out.width, out.height);
    setup_ = wanted;
  }

  sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, staging_->data, staging_->linesize);
  if (!eight_bit_) {
    CopyToFrame(*staging_, out);
    return;
  }
  const std::size_t row_samples = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    const std::uint8_t* row = staging_->data[0] + static_cast<std::ptrdiff_t>(y) * staging_->linesize[0];
    // Multiplying by 257 repeats the byte in both halves, so the ends stay exact: 255 becomes
    // 65535 and 128 becomes 32896 (0x8080).
    std::transform(row, row + row_samples, RowOf(out, y),
                   [](std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); });
  }
}

// Two formats are accepted: RGBA64, which is copied as it is, and YUVA444P10 in a colour space
// whose luma coefficients FFmpeg knows. Anything else throws here, before a frame is converted.
RgbaWriter::RgbaWriter(int width, int height, AVPixelFormat format, AVColorSpace colorspace, AVColorRange range)
    : picture_(MakePicture(format, width, height)) {
  if (format == AV_PIX_FMT_RGBA64) return;
  const AVLumaCoefficients* luma = av_csp_luma_coeffs_from_avcsp(colorspace);
  if (format != AV_PIX_FMT_YUVA444P10 || luma == nullptr) {
    const char* name = av_get_pix_fmt_name(format);
    throw VideoError(std::string("cannot convert RGBA pictures to ") + (name ? name : "unknown") + " in " +
                     (av_color_space_name(colorspace) ? av_color_space_name(colorspace) : "unknown") +
                     " for the encoder");
  }
  yuv_ = true;
  const float kr = static_cast<float>(av_q2d(luma->cr));
  const float kg = static_cast<float>(av_q2d(luma->cg));
  const float kb = static_cast<float>(av_q2d(luma->cb));
  // As swscale converts (so frames read back through it come out as they went in): Y'CbCr in 16
  // bits with limited range 16 x 256 + 219 x 257 x Y (224 x 257 x C for chroma), of which 10-bit
  // samples are the upper bits, rounded.
  const bool full = range == AVCOL_RANGE_JPEG;
  const float to_10_bits = 1.0f / 64;
  const float luma_scale = (full ? 65535.0f : 219.0f * 257) / 65535.0f * to_10_bits;
  const float chroma_scale = (full ? 65535.0f : 224.0f * 257) / 65535.0f * to_10_bits;
  // In limited range black lands on 16 x 256 / 64 = 64, and white on 64 + 219 x 257 / 64 = 943.4,
  // stored as 943.
  y_ = {kr * luma_scale, kg * luma_scale, kb * luma_scale, full ? 0.0f : 16 * 256 * to_10_bits};
  // Blue minus luma reaches at most 1 - kb either way, so dividing by twice that brings chroma to
  // half the scale on each side of its centre; red works alike.
  const float cb = chroma_scale / (2 * (1 - kb));
  const float cr = chroma_scale / (2 * (1 - kr));
  // The three weights add up to 0, as kr + kg + kb is 1, so any grey gives the offset alone: 128 x
  // 256 / 64 = 512.
  cb_ = {-kr * cb, -kg * cb, (1 - kb) * cb, 128 * 256 * to_10_bits};
  cr_ = {(1 - kr) * cr, -kg * cr, -kb * cr, 128 * 256 * to_10_bits};
}

// The returned picture belongs to this writer and is filled again by the next call. `frame` must
// have the size given to the constructor.
AVFrame& RgbaWriter::Convert(const Frame& frame) {
  if (av_frame_make_writable(picture_.get()) < 0) throw std::bad_alloc();  // the encoder may still hold it
  if (yuv_) {
    ToYuva(frame);
  } else {
    CopyFromFrame(frame, *picture_);
  }
  return *picture_;
}

void RgbaWriter::ToYuva(const Frame& frame) {
  const auto plane_row = [&](int plane, int y) {
    // linesize counts bytes, so the row is found before the cast to 16-bit samples.
    return reinterpret_cast<std::uint16_t*>(picture_->data[plane] +
                                            static_cast<std::ptrdiff_t>(y) * picture_->linesize[plane]);
  };
  // Clamped as integers, so that the loop below compiles to vector code.
  const auto sample = [](float value) {
    // The clamp is reached in ordinary use: 65535 / 64 + 0.5 is 1024.48, which becomes 1024 and is
    // held to 1023.
    return static_cast<std::uint16_t>(std::clamp(static_cast<int>(value + 0.5f), 0, 1023));
  };
  // Alpha takes the full range even when the colours are limited: 32768 becomes 512.
  const float alpha_scale = 1.0f / 64;
  const Plane luma = y_, blue = cb_, red = cr_;
  for (int y = 0; y < frame.height; ++y) {
    // The __restrict promises hold because the Frame and the planes of picture_ have separate
    // storage.
    const std::uint16_t* __restrict in = RowOf(frame, y);
    std::uint16_t* __restrict out_y = plane_row(0, y);
    std::uint16_t* __restrict out_cb = plane_row(1, y);
    std::uint16_t* __restrict out_cr = plane_row(2, y);
    std::uint16_t* __restrict out_a = plane_row(3, y);
    for (int x = 0; x < frame.width; ++x) {
      const float r = in[4 * x], g = in[4 * x + 1], b = in[4 * x + 2];
      out_y[x] = sample(luma.r * r + luma.g * g + luma.b * b + luma.offset);
      out_cb[x] = sample(blue.r * r + blue.g * g + blue.b * b + blue.offset);
      out_cr[x] = sample(red.r * r + red.g * g + red.b * b + red.offset);
      out_a[x] = sample(in[4 * x + 3] * alpha_scale);
    }
  }
}

// Crops the picture about its centre to the target's shape, then scales the crop to width x
// height, so the target is filled without bars. With square pixels, 1920 x 1080 to 1080 x 1080
// keeps the middle 1080 columns, starting at column 420.
Frame ScaledToCover(const Frame& picture, int width, int height, Rational picture_aspect, Rational target_aspect) {
  // The largest part of the picture with the target's shown aspect, centred, in the picture's
  // pixels: target pixels are `target / picture` times as wide as the picture's.
  const long double target_width = static_cast<long double>(width) * target_aspect.num * picture_aspect.den;
  // The two pixel aspects are multiplied across instead of divided. For a target of 720 x 576 with
  // 16:15 pixels and a square-pixel picture, the sides are 11520 and 8640, a ratio of 4:3, so 1920
  // x 1080 is cropped to 1440 x 1080.
  const long double target_height = static_cast<long double>(height) * target_aspect.den * picture_aspect.num;
  const long double wide = picture.width * target_height;
  const long double tall = picture.height * target_width;
  // A very narrow or flat target could round a side to 0, for which no picture can be allocated.
  const auto at_least_one = [](long double pixels) { return static_cast<int>(std::max(1.0L, std::round(pixels))); };
  // One side is cut at most. When the shapes agree, `wide` equals `tall` and the whole picture is
  // kept.
  const int crop_width = wide > tall ? at_least_one(tall / target_height) : picture.width;
  const int crop_height = wide > tall ? picture.height : at_least_one(wide / target_width);
  // With an odd number of spare pixels, the extra one is cut from the right; for rows, from the
  // bottom.
  const int left = (picture.width - crop_width) / 2;
  const int top = (picture.height - crop_height) / 2;

  const libav::FramePtr crop = MakePicture(AV_PIX_FMT_RGBA64, crop_width, crop_height);
  // The start moves `left` pixels of four samples along the row, while the source stride stays
  // that of the whole picture.
  av_image_copy_plane(crop->data[0], crop->linesize[0],
                      reinterpret_cast<const std::uint8_t*>(RowOf(picture, top) + left * 4), FrameStride(picture),
                      crop_width * kPixelBytes, crop_height);
  const libav::Scaler scaler(sws_getContext(crop_width, crop_height, AV_PIX_FMT_RGBA64, width, height,
                                            AV_PIX_FMT_RGBA64, kDeepScaleFlags, nullptr, nullptr, nullptr));
  if (!scaler)
    throw VideoError("cannot scale a " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                     " picture to " + std::to_string(width) + " x " + std::to_string(height));
  const libav::FramePtr scaled = MakePicture(AV_PIX_FMT_RGBA64, width, height);
  sws_scale(scaler.get(), crop->data, crop->linesize, 0, crop_height, scaled->data, scaled->linesize);

  Frame out;
  out.Resize(width, height);
  // Scaling makes a new Frame, so its place in the video has to be carried over by hand.
  out.index = picture.index;
  out.pts = picture.pts;
  out.duration = picture.duration;
  CopyToFrame(*scaled, out);
  return out;
}

}  // namespace qm::video
