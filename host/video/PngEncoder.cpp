/*
 * Encodes 16-bit RGBA frames as PNG through one FFmpeg encoder, with a picture and a packet that
 * are reused from frame to frame. Encode fills the picture, gets one packet back and writes it to
 * the staged file; committing is left to the caller. WritePng does the whole sequence for a single
 * picture.
 */
#include "PngEncoder.h"

#include "RgbaConvert.h"
#include "TempNames.h"

namespace qm::video {

PngEncoder::PngEncoder(int width, int height, int bits, Rational sample_aspect) : bits_(bits) {
  if (bits != 8 && bits != 16) throw VideoError("PNG samples are 8 or 16 bits, not " + std::to_string(bits));
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (!codec) throw VideoError("this FFmpeg has no PNG encoder");
  encoder_.reset(avcodec_alloc_context3(codec));
  if (!encoder_) throw std::bad_alloc();
  encoder_->width = width;
  encoder_->height = height;
  // PNG stores 16-bit samples with the high byte first.
  encoder_->pix_fmt = bits == 8 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGBA64BE;
  // avcodec_open2 wants a time base from a video encoder, even for still pictures.
  encoder_->time_base = {1, 25};
  if (sample_aspect.num != sample_aspect.den) encoder_->sample_aspect_ratio = {sample_aspect.num, sample_aspect.den};
  // With frame threads the encoder could hold pictures back, and Encode counts on a packet right
  // after each frame.
  encoder_->thread_count = 1;
  if (const int status = avcodec_open2(encoder_.get(), codec, nullptr); status < 0)
    throw VideoError("cannot start the PNG encoder: " + libav::ErrorText(status));
  picture_->format = encoder_->pix_fmt;
  picture_->width = width;
  picture_->height = height;
  if (av_frame_get_buffer(picture_.get(), 0) < 0) throw std::bad_alloc();
}

// `frame` must have the width and height given to the constructor, for which the picture was
// allocated.
void PngEncoder::Encode(const Frame& frame, StagedFile& file) {
  // The encoder may still refer to the last picture's buffer; this gives a fresh one if so.
  if (av_frame_make_writable(picture_.get()) < 0) throw std::bad_alloc();
  const std::size_t row_samples = static_cast<std::size_t>(frame.width) * 4;
  for (int y = 0; y < frame.height; ++y) {
    const std::uint16_t* source = frame.rgba.data() + static_cast<std::size_t>(y) * row_samples;
    // Rows are found by linesize, which may include padding.
    std::uint8_t* row = picture_->data[0] + static_cast<std::ptrdiff_t>(y) * picture_->linesize[0];
    for (std::size_t i = 0; i < row_samples; ++i) {
      if (bits_ == 8) {
        row[i] = To8Bit(source[i]);
      } else {
        // Split by hand, so the order does not depend on the processor: 0x1234 is stored as 0x12,
        // 0x34.
        row[2 * i] = static_cast<std::uint8_t>(source[i] >> 8);
        row[2 * i + 1] = static_cast<std::uint8_t>(source[i] & 0xff);
      }
    }
  }
  int status = avcodec_send_frame(encoder_.get(), picture_.get());
  if (status >= 0) status = avcodec_receive_packet(encoder_.get(), packet_.get());
  if (status < 0) throw VideoError("cannot encode \"" + file.final_path() + "\": " + libav::ErrorText(status));
  file.Write(packet_->data, static_cast<std::size_t>(packet_->size));
  av_packet_unref(packet_.get());
}

void WritePng(const std::string& path, const Frame& frame, int bits) {
  // Leftovers are cleared before this call's own temporary file exists.
  RemoveStaleTempFiles(path);
  StagedFile file(path);
  PngEncoder(frame.width, frame.height, bits).Encode(frame, file);
  file.Commit();
}

}  // namespace qm::video
