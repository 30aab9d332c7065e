/*
 * Splits an image into foreground and background colours by running the schedule
 * qmk::estimateForeground on the kernels of the linked table. EstimateForeground packs the colours
 * and the matte into four-channel float planes; DirectEstimate supplies the operations the
 * schedule calls and runs a kernel at once for each drawing step. The two planes that come back
 * are unpacked into three-channel colours. Planes are shared pointers, so the schedule can pass
 * them around and drop them freely.
 */
#include "finish/ForegroundEstimation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "foreground_schedule.h"
#include "metal/kernel_abi.h"

namespace qm {

extern "C" const QMKernelTable* qm_kernel_table(void);

namespace {

// An RGBA32Float texture in main memory.
struct Plane {
  Plane(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w) * h * 4, 0.0f) {}
  int width;
  int height;
  std::vector<float> rgba;

  // A row takes 16 bytes a pixel, four floats: 30720 for a width of 1920. The record points into
  // rgba without owning it, so the plane must outlive the kernel's run.
  QMTexture Texture() {
    return {reinterpret_cast<uint8_t*>(rgba.data()), width, height, static_cast<int64_t>(width) * 16,
            QMTexelRGBA32Float};
  }
};
using PlaneRef = std::shared_ptr<Plane>;

// Returns a reference into the table itself, which DirectEstimate keeps for its lifetime.
const QMKernel& Kernel(std::string_view name) {
  const QMKernelTable* table = qm_kernel_table();
  for (uint32_t i = 0; i < table->count; ++i) {
    if (table->kernels[i].name == name) return table->kernels[i];
  }
  throw std::logic_error("the kernel library has no " + std::string(name));
}

// The schedule's steps run straight on the kernels, each as one tile over its whole output.
class DirectEstimate {
 public:
  DirectEstimate(PlaneRef frame, PlaneRef matte) : frame_(std::move(frame)), matte_(std::move(matte)) {}

  PlaneRef texture(int w, int h) { return std::make_shared<Plane>(w, h); }
  // The tile is 1 x 1, whatever the size of the frame being read.
  void mean(const PlaneRef& f, const PlaneRef& b) { Run(mean_, {f, b, frame_}, nullptr, 1, 1); }
  void level(const PlaneRef& image, int w, int h) { Run(level_, {image, frame_, matte_}, nullptr, w, h); }
  void resample(const PlaneRef& to, const PlaneRef& from, int w, int h) { Run(resample_, {to, from}, nullptr, w, h); }
  void sweep(const PlaneRef& f, const PlaneRef& b, const PlaneRef& image, int32_t parity, int w, int h) {
    Run(sweep_, {f, b, image}, &parity, w, h);
  }

 private:
  // A plane's place in the list is its texture index: for a sweep f, b and image become 0, 1 and
  // 2, so the order must match what the kernel expects. The list holds the planes, and the caller
  // the constant, only until this call ends; the kernel must be finished with them by then.
  static void Run(const QMKernel& kernel, std::initializer_list<PlaneRef> planes, const int32_t* constant, int w,
                  int h) {
    QMKernelArguments arguments{};
    int index = 0;
    for (const PlaneRef& plane : planes) arguments.textures[index++] = plane->Texture();
    if (constant != nullptr) arguments.buffers[0] = {constant, sizeof *constant};
    const QMTile tile{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    kernel.run(&arguments, &tile);
  }

  PlaneRef frame_;
  PlaneRef matte_;
  // The kernels are looked up while the object is built, so a missing one throws before any step
  // has run.
  const QMKernel& mean_ = Kernel("foregroundMean");
  const QMKernel& level_ = Kernel("foregroundLevel");
  const QMKernel& resample_ = Kernel("foregroundResample");
  const QMKernel& sweep_ = Kernel("foregroundSweep");
};

// Drops the fourth channel: pixel p moves from offset 4p to 3p.
ColourPlanes ColoursOf(const Plane& plane) {
  ColourPlanes colours;
  colours.Resize(plane.width, plane.height);
  const std::size_t pixels = static_cast<std::size_t>(plane.width) * plane.height;
  for (std::size_t p = 0; p < pixels; ++p) std::copy_n(&plane.rgba[p * 4], 3, &colours.rgb[p * 3]);
  return colours;
}

}  // namespace

void ColourPlanes::Resize(int w, int h) {
  width = w;
  height = h;
  rgb.assign(static_cast<std::size_t>(w) * h * 3, 0.0f);
}

ForegroundEstimate EstimateForeground(const ColourPlanes& image, const std::vector<float>& alpha) {
  const int width = image.width;
  const int height = image.height;
  ForegroundEstimate estimate;
  // An empty image gives an empty estimate, before any plane is made or kernel looked up.
  if (width <= 0 || height <= 0) return estimate;
  // The frame's colours, and the matte in the red channel, where the kernels read it.
  auto frame = std::make_shared<Plane>(width, height);
  auto matte = std::make_shared<Plane>(width, height);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  // Needs one alpha value for each pixel, in the same row order as the colours.
  for (std::size_t p = 0; p < pixels; ++p) {
    std::copy_n(&image.rgb[p * 3], 3, &frame->rgba[p * 4]);
    frame->rgba[p * 4 + 3] = 1.0f;
    matte->rgba[p * 4] = alpha[p];
  }
  DirectEstimate run(frame, matte);
  const auto [f, b] = qmk::estimateForeground(run, width, height);
  estimate.foreground = ColoursOf(*f);
  estimate.background = ColoursOf(*b);
  return estimate;
}

}  // namespace qm
