// A frame range as given on the command line (--frames A-B or A).
#include <string>

#include "support/Scratch.h"
#include "video/VideoIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qm::video::FrameRange range;
  try {
    range = qm::video::ParseFrameRange(Text(data, size));
  } catch (const qm::video::VideoError&) {
    return 0;
  }
  Expect(0 <= range.first && range.first <= range.last, "a range runs forward from frame 0 or later");
  const auto again = qm::video::ParseFrameRange(std::to_string(range.first) + "-" + std::to_string(range.last));
  Expect(again.first == range.first && again.last == range.last, "a range reads back as written");
  return 0;
}
