/*
 * Loads the module once, binds its entry points by name into a table of function pointers and
 * initialises it before any caller can construct an instance. The pixel helpers convert between
 * OpenCV images and the packed 32-bit frames those entry points take.
 */
#include "module_loader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include <opencv2/imgproc.hpp>

namespace frei0r_test {

namespace {

template <typename Function>
void Bind(void* library, const char* name, Function& function) {
  // The cast takes its type from the member passed in, so that declaration must match the module's
  // real signature.
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (function == nullptr) throw std::runtime_error(std::string("the module lacks ") + name);
}

Module Open() {
  // The handle is not closed, which keeps the bound pointers valid until the process ends.
  void* library = dlopen(QM_FREI0R_MODULE, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
  Module module{};
  Bind(library, "f0r_init", module.init);
  Bind(library, "f0r_get_plugin_info", module.get_plugin_info);
  Bind(library, "f0r_get_param_info", module.get_param_info);
  Bind(library, "f0r_construct", module.construct);
  Bind(library, "f0r_destruct", module.destruct);
  Bind(library, "f0r_set_param_value", module.set_param_value);
  Bind(library, "f0r_get_param_value", module.get_param_value);
  Bind(library, "f0r_update", module.update);
  if (module.init() != 1) throw std::runtime_error("f0r_init failed");
  return module;
}

}  // namespace

const Module& LoadModule() {
  // If Open throws, the static stays uninitialised and the next call tries again.
  static const Module module = Open();
  return module;
}

std::vector<std::uint32_t> RgbaFrame(const cv::Mat& bgr) {
  cv::Mat rgba;
  cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
  std::vector<std::uint32_t> frame(rgba.total());
  // One copy is enough because cvtColor allocates rgba without gaps between rows.
  std::memcpy(frame.data(), rgba.data, frame.size() * sizeof frame[0]);
  return frame;
}

cv::Mat Alpha(const std::vector<std::uint32_t>& frame, int width, int height) {
  // Wraps the caller's pixels without copying; they are only read, and extractChannel writes to a
  // matrix of its own.
  const cv::Mat rgba(height, width, CV_8UC4, const_cast<std::uint32_t*>(frame.data()));
  cv::Mat alpha;
  cv::extractChannel(rgba, alpha, 3);
  alpha.convertTo(alpha, CV_64F, 1 / 255.0);
  return alpha;
}

}  // namespace frei0r_test
