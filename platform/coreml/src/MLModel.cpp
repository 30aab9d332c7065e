/*
 * Loads models and runs predictions, turning exceptions from the layers below into an error and a
 * null result. A prediction obtains its input tensors from the prepared network under the mutex,
 * fills them with the mutex released, then locks again for predict(). The filling walks the inputs
 * that the description lists, so extra values in the provider are ignored.
 */
#include "coreml/MLModel.h"

#include "FeatureConversion.h"
#include "Prediction.h"
#include "PreparedNetwork.h"

namespace {

using coreml_detail::FeatureError;

NSErrorRef modelError(MLModelError code, const std::string& text) {
  return NSError::errorWithDomain(MLModelErrorDomain, code, text);
}

// Writes the network's input tensors, by feature name, into `tensors`; throws a FeatureError.
void inputTensors(const coreml_detail::PreparedNetwork& network, const MLFeatureProvider& input,
                  coreml_detail::InputTensors& tensors) {
  for (const auto& [name, description] : network.description->inputDescriptionsByName) {
    MLFeatureValueRef value = input.featureValueForName(name);
    if (!value) {
      if (!description->isOptional) throw FeatureError("required input feature \"" + name + "\" is missing");
      // Only multi-arrays can be optional, so this never meets an image.
      coreml_detail::zeroTensor(*description, tensors[name]);
    } else if (value->type() != description->type) {
      throw FeatureError("input feature \"" + name + "\" has the wrong type");
    } else if (description->type == MLFeatureType::Image) {
      // at() finds an entry because the description reader stores a mapping for each image
      // feature.
      coreml_detail::imageToTensor(value->imageBufferValue(), *description, network.folder.images.at(name),
                                   tensors[name]);
    } else {
      coreml_detail::multiArrayToTensor(value->multiArrayValue(), *description, tensors[name]);
    }
  }
}

}  // namespace

MLModel::MLModel(std::shared_ptr<coreml_detail::PreparedNetwork> network) : network_(std::move(network)) {}

MLModelRef MLModel::modelWithContentsOfURL(const NSURLRef& url, const MLModelConfigurationRef& /*configuration*/,
                                           NSErrorRef* error) {
  if (!url) {
    NSErrorAssign(error, modelError(MLModelErrorIO, "no model URL"));
    return nullptr;
  }
  try {
    return std::make_shared<MLModel>(coreml_detail::preparedNetwork(url->path()));
  } catch (const std::exception& e) {
    // Passes on the exception's text, which for a DescriptionError names the file or folder.
    NSErrorAssign(error, modelError(MLModelErrorIO, e.what()));
    return nullptr;
  }
}

// The reference points into the prepared network, which the model keeps alive.
const MLModelDescriptionRef& MLModel::modelDescription() const { return network_->description; }

MLFeatureProviderRef MLModel::predictionFromFeatures(const MLFeatureProvider& input, NSErrorRef* error) const {
  try {
    std::shared_ptr<coreml_detail::InputTensors> tensors;
    {
      // Ends with this block, since the same mutex is locked again below.
      std::lock_guard lock(network_->mutex);
      tensors = network_->inputTensors();
    }
    // Outside the network's lock: an input may be an output of an earlier prediction that is
    // computed as it is read (a state the caller passes back).
    inputTensors(*network_, input, *tensors);
    std::lock_guard lock(network_->mutex);
    return std::make_shared<MLDictionaryFeatureProvider>(coreml_detail::predict(network_, std::move(tensors)));
  } catch (const FeatureError& e) {
    // FeatureError is itself a std::exception, so this handler must come before the general one;
    // otherwise a caller's bad input would be reported as MLModelErrorGeneric.
    NSErrorAssign(error, modelError(MLModelErrorFeatureType, e.what()));
  } catch (const cv::Exception& e) {
    NSErrorAssign(error, modelError(MLModelErrorGeneric, "prediction failed: " + e.msg));
  } catch (const std::exception& e) {
    NSErrorAssign(error, modelError(MLModelErrorGeneric, std::string("prediction failed: ") + e.what()));
  }
  return nullptr;
}
