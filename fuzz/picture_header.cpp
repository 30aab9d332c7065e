// A picture's header, read before anything decodes it: the size a PNG or YUV4MPEG2 header states
// and whether a TIFF is CMYK, from a packet's bytes and from the same bytes as a file.
#include <optional>
#include <string>

#include "support/Scratch.h"
#include "video/PictureSize.h"
#include "video/TiffColours.h"
#include "video/VideoIO.h"

namespace {

// Whether check_tiff_colours refuses the picture.
template <typename Check>
bool Refused(Check check) {
  try {
    check();
  } catch (const qm::video::VideoError&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Scratch().Write("picture", data, size).string();
  const std::optional<qm::video::PictureSize> stated = qm::video::StatedPictureSize(data, size);
  const std::optional<qm::video::PictureSize> from_file = qm::video::StatedPictureSize(file);
  if (size <= 256) {
    Expect(stated.has_value() == from_file.has_value() &&
               (!stated || (stated->width == from_file->width && stated->height == from_file->height)),
           "a file states the size its bytes do");
  }
  const bool packet_refused = Refused([&] { qm::video::CheckTiffColours(data, size, file); });
  const bool file_refused = Refused([&] { qm::video::CheckTiffColours(file); });
  Expect(packet_refused == file_refused, "a TIFF is refused as a file exactly when its bytes are");
  return 0;
}
