// The matting network on its own, as the model loads it: a frame's RGB planes scaled to 0..1 and
// zero recurrent state in, every described output out, through OpenCV dnn on the bundle's file.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <opencv2/dnn.hpp>
#include <string>
#include <utility>
#include <vector>

class NetworkAlone {
 public:
  NetworkAlone(const std::string& network, const cv::Mat& bgr) : net_(cv::dnn::readNet(network)) {
    net_.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net_.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    src_ = cv::dnn::blobFromImage(bgr, 1.0 / 255, {}, {}, true, false, CV_32F);
    pass();  // the first pass sets the network up
  }

  // Wall and CPU ms (the whole process's) of one pass.
  std::pair<double, double> pass() {
    net_.setInput(src_, "src");
    for (const auto& [name, shape] : kStates) net_.setInput(cv::Mat(shape, CV_32F, cv::Scalar(0)), name);
    std::vector<cv::Mat> outputs;
    const double cpu = processCpuMs();
    const auto start = std::chrono::steady_clock::now();
    net_.forward(outputs, std::vector<std::string>{"fgr", "pha", "r1o", "r2o", "r3o", "r4o"});
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {wall, processCpuMs() - cpu};
  }

  // CPU time of the whole process (every thread), user and system, in ms.
  static double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
  }

 private:
  inline static const std::vector<std::pair<std::string, std::vector<int>>> kStates = {
      {"r1i", {1, 16, 135, 240}}, {"r2i", {1, 20, 68, 120}}, {"r3i", {1, 40, 34, 60}}, {"r4i", {1, 64, 17, 30}}};
  cv::dnn::Net net_;
  cv::Mat src_;
};
