/*
 * Does the work of the texture passes with plain OpenCV calls on matrices: converting host layouts
 * to RGBA and back, blur, erosion, dilation, tone curve and composite. cvUpload and cvReadback
 * choose the channel order from the layout's name, and a name that starts with neither bgra nor
 * vuya is taken as ARGB. Half-float images take a detour, through float copies for arithmetic or
 * an integer view for erosion and dilation.
 */
#include "opencv_counterparts.h"

#include <opencv2/imgproc.hpp>

#include <string>

namespace {

bool isVuya(const HostLayoutSpec& layout) { return std::string(layout.name).starts_with("vuya"); }
bool isBgra(const HostLayoutSpec& layout) { return std::string(layout.name).starts_with("bgra"); }

// Runs `work` on float copies of half-float images and converts the result back.
template <typename Work>
void throughFloats(const cv::Mat& in, cv::Mat& out, Work&& work) {
  if (in.depth() != CV_16F) {
    work(in, out);
    return;
  }
  cv::Mat wide;
  cv::Mat result;
  in.convertTo(wide, CV_32F);
  work(wide, result);
  result.convertTo(out, CV_16F);
}

}  // namespace

void cvUpload(const HostLayoutSpec& layout, const cv::Mat& host, cv::Mat& rgba) {
  if (isBgra(layout)) {
    cv::cvtColor(host, rgba, cv::COLOR_BGRA2RGBA);
  } else if (isVuya(layout)) {
    cv::Mat ycrcb(host.size(), CV_MAKETYPE(host.depth(), 3));
    cv::Mat alpha(host.size(), CV_MAKETYPE(host.depth(), 1));
    cv::Mat split[] = {ycrcb, alpha};
    // Pairs of source and target channel. V, U, Y, A become Y, Cr (V), Cb (U) in the first matrix,
    // and target 3 is the alpha matrix, as numbering runs on across the outputs.
    const int toYCrCb[] = {2, 0, 0, 1, 1, 2, 3, 3};
    cv::mixChannels(&host, 1, split, 2, toYCrCb, 4);
    cv::Mat rgb;
    cv::cvtColor(ycrcb, rgb, cv::COLOR_YCrCb2RGB);
    rgba.create(host.size(), CV_MAKETYPE(host.depth(), 4));
    const cv::Mat parts[] = {rgb, alpha};
    const int toRgba[] = {0, 0, 1, 1, 2, 2, 3, 3};
    cv::mixChannels(parts, 2, &rgba, 1, toRgba, 4);
  } else {
    const int argbToRgba[] = {1, 0, 2, 1, 3, 2, 0, 3};
    if (host.depth() == CV_16U) {
      cv::Mat reordered(host.size(), host.type());
      cv::mixChannels(&host, 1, &reordered, 1, argbToRgba, 4);
      // The host's 32768 becomes 1.0 and 16384 becomes 0.5.
      reordered.convertTo(rgba, CV_16F, 1.0 / 32768);
    } else {
      rgba.create(host.size(), host.type());
      cv::mixChannels(&host, 1, &rgba, 1, argbToRgba, 4);
    }
  }
}

void cvReadback(const HostLayoutSpec& layout, const cv::Mat& rgba, cv::Mat& host) {
  if (isBgra(layout)) {
    cv::cvtColor(rgba, host, cv::COLOR_RGBA2BGRA);
  } else if (isVuya(layout)) {
    cv::Mat ycrcb;
    cv::cvtColor(rgba, ycrcb, cv::COLOR_RGB2YCrCb);
    host.create(rgba.size(), rgba.type());
    const cv::Mat parts[] = {ycrcb, rgba};
    // Channels are numbered across both inputs: ycrcb holds 0 to 2 and rgba 3 to 6, so 6 is alpha,
    // which the colour conversion dropped.
    const int toVuya[] = {1, 0, 2, 1, 0, 2, 6, 3};
    cv::mixChannels(parts, 2, &host, 1, toVuya, 4);
  } else {
    const int rgbaToArgb[] = {3, 0, 0, 1, 1, 2, 2, 3};
    if (rgba.depth() == CV_16F) {
      cv::Mat deep;
      // Reordering waits until after this conversion, which rounds to the nearest integer and
      // clamps at the 16-bit limits.
      rgba.convertTo(deep, CV_16U, 32768);
      host.create(rgba.size(), CV_16UC4);
      cv::mixChannels(&deep, 1, &host, 1, rgbaToArgb, 4);
    } else {
      host.create(rgba.size(), rgba.type());
      cv::mixChannels(&rgba, 1, &host, 1, rgbaToArgb, 4);
    }
  }
}

void cvBlur(const cv::Mat& in, cv::Mat& out, const cv::Mat& weights) {
  throughFloats(in, out, [&](const cv::Mat& src, cv::Mat& dst) {
    // The same weights serve rows and columns, and pixels beyond the border repeat the edge.
    cv::sepFilter2D(src, dst, -1, weights, weights, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
  });
}

namespace {

// Half floats viewed as 16-bit integers (order-preserving for non-negative values).
cv::Mat comparable(const cv::Mat& image) {
  // OpenCV's erosion and dilation do not take half floats, but minimum and maximum only need the
  // order: 0.5 is 0x3800 and 1.0 is 0x3C00. The view shares the image's memory, so results written
  // to it land in the image.
  return image.depth() == CV_16F ? cv::Mat(image.size(), CV_16UC4, image.data, image.step) : image;
}

}  // namespace

void cvErode(const cv::Mat& in, cv::Mat& out, const cv::Mat& square) {
  // The output must be allocated before the view is made. The view then already has the right size
  // and type, so erode writes into it instead of allocating elsewhere.
  out.create(in.size(), in.type());
  cv::Mat target = comparable(out);
  cv::erode(comparable(in), target, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void cvDilate(const cv::Mat& in, cv::Mat& out, const cv::Mat& square) {
  out.create(in.size(), in.type());
  cv::Mat target = comparable(out);
  cv::dilate(comparable(in), target, square, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void cvToneCurve(const cv::Mat& in, cv::Mat& out, float a) {
  // The curve is m / (a * (1 - m) + 1), which keeps 0 and 1 in place. With a = 1, the byte 51 (m =
  // 0.2) gives 51 / 1.8, stored as 28. `a` must stay above -1, or the denominator reaches zero
  // within the range.
  if (in.depth() == CV_8U) {
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
      const float m = static_cast<float>(i) / 255.0f;
      table.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(255.0f * m / (a * (1.0f - m) + 1.0f));
    }
    cv::LUT(in, table, out);
    return;
  }
  throughFloats(in, out, [&](const cv::Mat& m, cv::Mat& result) {
    cv::Mat denominator;
    // The same denominator written as -a * m + (a + 1), which convertTo computes in one step.
    m.convertTo(denominator, -1, -a, a + 1.0f);
    cv::divide(m, denominator, result);
  });
}

void cvComposite(const cv::Mat& frame, const cv::Mat& matte, cv::Mat& out) {
  // Only alpha changes: it is multiplied by the matte's first channel, while the colour is copied
  // as it is. For bytes the product is scaled by 1/255, so 200 and 128 give 100. Frame and matte
  // must have the same depth.
  const auto keyed = [](const cv::Mat& f, const cv::Mat& m, cv::Mat& result) {
    cv::Mat opacity;
    cv::Mat alpha;
    cv::extractChannel(m, opacity, 0);
    cv::extractChannel(f, alpha, 3);
    cv::multiply(alpha, opacity, alpha, f.depth() == CV_8U ? 1.0 / 255 : 1.0);
    f.copyTo(result);
    cv::insertChannel(alpha, result, 3);
  };
  if (frame.depth() != CV_16F) {
    keyed(frame, matte, out);
    return;
  }
  cv::Mat f;
  cv::Mat m;
  cv::Mat result;
  frame.convertTo(f, CV_32F);
  matte.convertTo(m, CV_32F);
  keyed(f, m, result);
  result.convertTo(out, CV_16F);
}
