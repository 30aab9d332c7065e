// The built frei0r module opened as a host application opens it (dlopen), its entries, and
// frames in its RGBA layout.
#pragma once

#include <frei0r.h>

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace frei0r_test {

struct Module {
  int (*init)();
  void (*get_plugin_info)(f0r_plugin_info_t*);
  void (*get_param_info)(f0r_param_info_t*, int);
  f0r_instance_t (*construct)(unsigned, unsigned);
  void (*destruct)(f0r_instance_t);
  void (*set_param_value)(f0r_instance_t, f0r_param_t, int);
  void (*get_param_value)(f0r_instance_t, f0r_param_t, int);
  void (*update)(f0r_instance_t, double, const std::uint32_t*, std::uint32_t*);
};

// The module, loaded and initialised once per process; fails the test when it cannot be.
const Module& LoadModule();

// A frame as frei0r hands it over: RGBA, 8 bits a component, opaque.
std::vector<std::uint32_t> RgbaFrame(const cv::Mat& bgr);
// The alpha channel of such a frame, 0..1.
cv::Mat Alpha(const std::vector<std::uint32_t>& frame, int width, int height);

}  // namespace frei0r_test
