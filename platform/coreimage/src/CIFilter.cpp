/*
 * Collects input images by key and joins them into a source-atop node on request. No pixels are
 * computed here; that happens when a context renders the output.
 */
#include "coreimage/CIFilter.h"

#include "ImageNode.h"

namespace {
constexpr const char* kSourceAtopCompositing = "CISourceAtopCompositing";
}

CIFilterRef CIFilter::filterWithName(const std::string& name) {
  if (name != kSourceAtopCompositing) return nullptr;
  return std::make_shared<CIFilter>(name);
}

void CIFilter::setValue(CIImageRef value, const std::string& key) {
  if (value) {
    inputs_[key] = std::move(value);
  } else {
    // Clearing removes the entry, so a stored input is never null and a cleared key looks the same
    // as one never set.
    inputs_.erase(key);
  }
}

CIImageRef CIFilter::valueForKey(const std::string& key) const {
  auto it = inputs_.find(key);
  return it == inputs_.end() ? nullptr : it->second;
}

CIImageRef CIFilter::outputImage() const {
  const CIImageRef source = valueForKey(kCIInputImageKey);
  const CIImageRef background = valueForKey(kCIInputBackgroundImageKey);
  if (!source || !background) return nullptr;
  // The output holds the nodes themselves, so later setValue calls do not alter images already
  // handed out.
  return std::make_shared<CIImage>(coreimage_detail::makeSourceAtopNode(source->node(), background->node()),
                                   background->colorSpace());
}
