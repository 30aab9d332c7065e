// A compiled model's network read, checked against its description and run once, kept for the
// life of the process and shared by every load of the same folder.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <opencv2/dnn.hpp>
#include <string>

#include "CompiledModelFolder.h"

namespace coreml_detail {

struct PreparedNetwork {
  CompiledModelFolder folder;
  MLModelDescriptionRef description;
  cv::dnn::Net net;
  std::mutex mutex;  // a network runs one forward pass at a time; it guards the tensors below
  std::vector<std::string> outputNames;
  std::map<std::string, cv::Mat> inputs;  // by feature name, reused by every prediction
  std::vector<cv::Mat> outputs;           // the network's output blobs, in the order of outputNames

  // Output tensors for input tensors by feature name, in the order of outputNames: the network's
  // own memory, valid until the next pass.
  const std::vector<cv::Mat>& forward(const std::map<std::string, cv::Mat>& inputTensors);
};

// The prepared network of the folder, from the process's cache when its files are unchanged.
// Throws DescriptionError (description unusable) or std::runtime_error (network unusable).
std::shared_ptr<PreparedNetwork> preparedNetwork(const std::string& folder);

}  // namespace coreml_detail
