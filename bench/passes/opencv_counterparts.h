// The passes' work done with OpenCV on the same data, for comparison.
#pragma once

#include <opencv2/core.hpp>

#include "bench_frames.h"

// Host layout to RGBA and back: channel shuffles (mixChannels, cvtColor), the 16-bit scale
// (convertTo) and the BT.601 conversion (cvtColor YCrCb) where the layout needs them.
void cvUpload(const HostLayoutSpec& layout, const cv::Mat& host, cv::Mat& rgba);
void cvReadback(const HostLayoutSpec& layout, const cv::Mat& rgba, cv::Mat& host);

// sepFilter2D with the blur's weight table, edges replicated; half floats go through floats.
void cvBlur(const cv::Mat& in, cv::Mat& out, const cv::Mat& weights);
// erode / dilate with a (2r+1) square, edges replicated; non-negative half floats compare as
// their bit patterns, so they are filtered as 16-bit integers.
void cvErode(const cv::Mat& in, cv::Mat& out, const cv::Mat& square);
void cvDilate(const cv::Mat& in, cv::Mat& out, const cv::Mat& square);
// The thin / thicken curve m / (a (1 - m) + 1): a lookup table for bytes, arithmetic otherwise.
void cvToneCurve(const cv::Mat& in, cv::Mat& out, float a);
// The keyed frame: the frame with alpha multiplied by the matte's red channel.
void cvComposite(const cv::Mat& frame, const cv::Mat& matte, cv::Mat& out);
