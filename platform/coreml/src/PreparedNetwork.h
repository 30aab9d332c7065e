// A compiled model's network read, checked against its description and run once, kept for the
// life of the process and shared by every load of the same folder.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CompiledModelFolder.h"
#include "NetworkEngine.h"

namespace coreml_detail {

// Which outputs of one prediction were read, by index in PreparedNetwork::outputNames.
struct OutputReads {
  explicit OutputReads(std::size_t count) : read(count) {}
  std::vector<std::atomic<bool>> read;
};

class PreparedNetwork {
 public:
  CompiledModelFolder folder;
  MLModelDescriptionRef description;
  std::vector<std::string> outputNames;  // every output, in the description's order
  std::mutex mutex;                      // a network runs one pass at a time; guards what follows

  // Throws std::runtime_error when the network cannot be read.
  PreparedNetwork(CompiledModelFolder compiledFolder, const NetworkEngineChoice& engine);

  // The outputs `wanted` (names, in that order) for the input tensors, computing what they need
  // and no more: the engine's own memory, valid until the next pass.
  std::vector<cv::Mat> forward(const InputTensors& inputs, const std::vector<std::string>& wanted) {
    return engine_->forward(inputs, wanted);
  }

  // Tensors for a prediction's inputs: those of an earlier prediction that nothing holds any
  // more (their memory is reused), or new ones.
  std::shared_ptr<InputTensors> inputTensors();

  // The outputs a prediction computes at once: those read of the last prediction of which any
  // were read (every output until then). `reads` is the new prediction's record, learnt from next.
  std::vector<std::string> demand(const std::shared_ptr<OutputReads>& reads);

 private:
  std::unique_ptr<NetworkEngine> engine_;
  std::shared_ptr<InputTensors> spareInputs_;
  std::shared_ptr<OutputReads> lastReads_;
  std::vector<bool> demanded_;
};

// The prepared network of the folder, from the process's cache when its files are unchanged.
// Throws DescriptionError (description unusable) or std::runtime_error (network unusable).
std::shared_ptr<PreparedNetwork> preparedNetwork(const std::string& folder);

}  // namespace coreml_detail
