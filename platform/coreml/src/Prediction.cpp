/*
 * Returns a prediction's outputs as values whose contents may not have been computed yet. predict
 * makes a deferred buffer or array for each output, then runs one pass for the outputs the
 * network's demand names and fills those at once. The others share a LatePass, which locks the
 * network and runs a pass for a single output when its contents are asked for. Since predict runs
 * with the network's mutex held, it fills values through produceFrom and not through LatePass,
 * which would lock that mutex again.
 */
#include "Prediction.h"

#include <cstring>
#include <functional>

#include "FeatureConversion.h"
#include "corevideo/CVPixelBufferDeferred.h"

namespace coreml_detail {
namespace {

using TensorWriter = std::function<void(const cv::Mat& tensor)>;

// What an output computed after the prediction needs: the network and the prediction's inputs.
struct LatePass {
  std::shared_ptr<PreparedNetwork> network;
  std::shared_ptr<const InputTensors> inputs;

  void compute(const std::string& name, const TensorWriter& write) const {
    // The lock covers `write` as well as the pass, because the tensor lies in the engine's memory
    // and another pass would overwrite it.
    std::lock_guard lock(network->mutex);
    write(network->forward(*inputs, {name}).front());
  }
};

// An output's value, and how to make its contents from the tensor of a pass already run.
struct DeferredOutput {
  MLFeatureValueRef value;
  TensorWriter produceFrom;
};

DeferredOutput imageOutput(const PreparedNetwork& network, const MLFeatureDescription& description,
                           const std::shared_ptr<LatePass>& late, std::function<void()> onRead) {
  const ImageMapping& mapping = network.folder.images.at(description.name);
  const auto& constraint = description.imageConstraint;
  // The captured references point into the network and its description, which `late` keeps alive
  // for as long as the deferred callback below exists.
  const auto writer = [&description, &mapping](void* base, std::size_t bytesPerRow) {
    return [&description, &mapping, base, bytesPerRow](const cv::Mat& tensor) {
      writeImage(tensor, description, mapping, base, bytesPerRow);
    };
  };
  CVPixelBufferRef buffer;
  if (CVPixelBufferCreateDeferred(
          std::size_t(constraint.pixelsWide), std::size_t(constraint.pixelsHigh), constraint.pixelFormatType,
          [late, writer, name = description.name](void* base, std::size_t bytesPerRow) {
            late->compute(name, writer(base, bytesPerRow));
          },
          std::move(onRead), &buffer) != kCVReturnSuccess) {
    throw FeatureError("no image for output feature \"" + description.name + "\"");
  }
  // Fills the buffer from a tensor already computed, without taking the network's mutex.
  return {MLFeatureValue::featureValueWithPixelBuffer(buffer), [buffer, writer](const cv::Mat& tensor) {
            CVPixelBufferProduceDeferredContents(
                buffer, [&](void* base, std::size_t bytesPerRow) { writer(base, bytesPerRow)(tensor); });
          }};
}

DeferredOutput arrayOutput(const MLFeatureDescription& description, const std::shared_ptr<LatePass>& late,
                           std::function<void()> onRead) {
  const auto writer = [](float* data) {
    // Copies the tensor as one block, so it must be continuous: [1, 2, 3, 4] is 24 floats, or 96
    // bytes.
    return [data](const cv::Mat& tensor) { std::memcpy(data, tensor.ptr<float>(), tensor.total() * sizeof(float)); };
  };
  auto array = std::make_shared<MLMultiArray>(
      description.multiArrayConstraint.shape,
      [late, writer, name = description.name](float* data) { late->compute(name, writer(data)); }, std::move(onRead));
  return {MLFeatureValue::featureValueWithMultiArray(array),
          [array, writer](const cv::Mat& tensor) { array->produce([&](float* data) { writer(data)(tensor); }); }};
}

}  // namespace

std::map<std::string, MLFeatureValueRef> predict(const std::shared_ptr<PreparedNetwork>& network,
                                                 std::shared_ptr<const InputTensors> inputs) {
  // While a value holds this LatePass the inputs' use count stays above one, so tensors that came
  // from PreparedNetwork::inputTensors are not handed out again under it.
  auto late = std::make_shared<LatePass>(LatePass{network, std::move(inputs)});
  auto reads = std::make_shared<OutputReads>(network->outputNames.size());
  std::map<std::string, DeferredOutput> outputs;
  for (std::size_t i = 0; i < network->outputNames.size(); ++i) {
    const std::string& name = network->outputNames[i];
    const auto& description = *network->description->outputDescriptionsByName.at(name);
    // The record is shared and atomic because a value may be read after predict has returned, and
    // on another thread.
    auto onRead = [reads, i] { reads->read[i].store(true); };
    outputs[name] = description.type == MLFeatureType::Image
                        ? imageOutput(*network, description, late, std::move(onRead))
                        : arrayOutput(description, late, std::move(onRead));
  }
  const std::vector<std::string> wanted = network->demand(reads);
  const std::vector<cv::Mat> tensors = network->forward(*late->inputs, wanted);
  // `wanted` and `tensors` run in parallel; the contents are written now, before the next pass
  // reuses the engine's memory.
  for (std::size_t i = 0; i < wanted.size(); ++i) outputs.at(wanted[i]).produceFrom(tensors[i]);

  std::map<std::string, MLFeatureValueRef> values;
  for (auto& [name, output] : outputs) values[name] = std::move(output.value);
  return values;
}

}  // namespace coreml_detail
