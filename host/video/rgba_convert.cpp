/*
 * Converts pictures between FFmpeg's pixel formats and the 16-bit RGBA of Frame with swscale.
 * RgbaReader turns decoded pictures into frames and keeps its scaler between calls, rebuilding it
 * when the input or output setup changes. RgbaWriter fixes its setup at construction and fills
 * pictures for an encoder. Both give swscale the colour matrix and range explicitly, with RGBA as
 * full range.
 */
#include "rgba_convert.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace qm::video {
namespace {

constexpr int kScaleFlags = SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_BITEXACT;

bool at_most_8_bits(AVPixelFormat format) {
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  if (!descriptor) return false;
  for (int c = 0; c < descriptor->nb_components; ++c)
    if (descriptor->comp[c].depth > 8) return false;
  return true;
}

bool is_full_range(const AVFrame& picture) {
  // The YUVJ formats imply full range by themselves, so color_range decides only for the others.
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


void RgbaReader::convert(const AVFrame& picture, Frame& out) {
  const Setup wanted{picture.width, picture.height, picture.format, picture.colorspace,
                     is_full_range(picture) ? 1 : 0, out.width, out.height};
  // Size, format or colour tags may change between pictures, so each one is compared with the
  // setup the scaler was built for.
  if (!(wanted == setup_) || !scaler_) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    eight_bit_ = at_most_8_bits(format);
    scaler_.reset(sws_getContext(picture.width, picture.height, format, out.width, out.height,
                                 eight_bit_ ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64, kScaleFlags,
                                 nullptr, nullptr, nullptr));
    if (!scaler_)
      throw VideoError(std::string("cannot convert pictures of pixel format ") +
                       (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "unknown"));
    const int* coefficients = sws_getCoefficients(picture.colorspace);
    sws_setColorspaceDetails(scaler_.get(), coefficients, wanted.range, sws_getCoefficients(SWS_CS_DEFAULT),
                             1, 0, 1 << 16, 1 << 16);
    // Stored only after success: when no scaler could be made, scaler_ is null and the next call
    // tries again.
    setup_ = wanted;
  }

  const std::size_t samples = out.rgba.size();
  std::uint8_t* destination[4] = {};
  int stride[4] = {};
  // Sources of up to 8 bits go through rgba8_ at four bytes a pixel; deeper ones are scaled
  // straight into out.rgba at eight. Either way out.rgba must already hold width * height * 4
  // samples.
  if (eight_bit_) {
    rgba8_.resize(samples);
    destination[0] = rgba8_.data();
    stride[0] = out.width * 4;
  } else {
    destination[0] = reinterpret_cast<std::uint8_t*>(out.rgba.data());
    stride[0] = out.width * 8;
  }
  sws_scale(scaler_.get(), picture.data, picture.linesize, 0, picture.height, destination, stride);
  // Multiplying by 257 spreads 0..255 evenly over 0..65535: 128 becomes 32896 and 255 becomes
  // 65535.
  if (eight_bit_)
    std::transform(rgba8_.begin(), rgba8_.end(), out.rgba.begin(),
                   [](std::uint8_t v) { return static_cast<std::uint16_t>(v * 257); });
}

RgbaWriter::RgbaWriter(int width, int height, AVPixelFormat format, AVColorSpace colorspace,
                       AVColorRange range)
    : scaler_(sws_getContext(width, height, AV_PIX_FMT_RGBA64, width, height, format, kScaleFlags,
                             nullptr, nullptr, nullptr)),
      width_(width),
      height_(height),
      format_(format) {
  if (!scaler_) throw VideoError("cannot convert RGBA pictures for the encoder");
  sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                           sws_getCoefficients(colorspace), range == AVCOL_RANGE_JPEG ? 1 : 0, 0,
                           1 << 16, 1 << 16);
}

void RgbaWriter::convert(const Frame& frame, AVFrame& picture) {
  // The first call with an empty picture allocates its buffers; later calls reuse them.
  if (!picture.data[0]) {
    picture.format = format_;
    picture.width = width_;
    picture.height = height_;
    if (av_frame_get_buffer(&picture, 0) < 0) throw std::bad_alloc();
  }
  // An encoder may still hold a reference to these buffers from the previous frame. In that case
  // the picture gets its own copy, so the pixels still in use do not change.
  if (av_frame_make_writable(&picture) < 0) throw std::bad_alloc();
  const std::uint8_t* source[4] = {reinterpret_cast<const std::uint8_t*>(frame.rgba.data())};
  const int stride[4] = {frame.width * 8};
  sws_scale(scaler_.get(), source, stride, 0, height_, picture.data, picture.linesize);
}

}  // namespace qm::video
