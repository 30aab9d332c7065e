/*
 * Loads a compiled model's network, proves it with one pass on zeros and caches it by folder path.
 * preparedNetwork returns the cached entry while the description and network files keep their size
 * and time, and otherwise runs prepare and replaces the entry. Between predictions a
 * PreparedNetwork carries state that its mutex guards: the spare input tensors, and the record of
 * which outputs were read, from which demand picks what to compute next.
 */
#include "PreparedNetwork.h"

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "FeatureConversion.h"

namespace coreml_detail {
namespace {

namespace fs = std::filesystem;

// What tells one version of a file from another.
using FileIdentity = std::tuple<std::uintmax_t, fs::file_time_type>;

// `ec` holds the outcome of the last call, so a file whose time cannot be read gets size 0 and the
// library's error time instead of an exception.
FileIdentity identity(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  auto time = fs::last_write_time(file, ec);
  return {ec ? 0 : size, time};
}

struct CacheEntry {
  FileIdentity description;
  FileIdentity network;
  std::shared_ptr<PreparedNetwork> prepared;
};

std::mutex cacheMutex;
std::map<std::string, CacheEntry>& cache() {
  static std::map<std::string, CacheEntry> entries;
  return entries;
}

std::string shapeText(const std::vector<int>& shape) {
  std::string text;
  for (int d : shape) text += (text.empty() ? "" : " x ") + std::to_string(d);
  return text;
}

std::shared_ptr<PreparedNetwork> prepare(const std::string& folderPath) {
  auto prepared = std::make_shared<PreparedNetwork>(readCompiledModelFolder(folderPath), networkEngineChoice());
  const std::string& networkPath = prepared->folder.networkPath;

  // One pass on zero inputs checks that the network has the described features and shapes,
  // and pays the first pass's set-up cost here, once, instead of in a prediction.
  std::map<std::string, cv::Mat> zeros;
  for (const auto& [name, feature] : prepared->description->inputDescriptionsByName) {
    auto mapping = prepared->folder.images.find(name);
    zeros[name] = cv::Mat(tensorShape(*feature, mapping == prepared->folder.images.end() ? nullptr : &mapping->second),
                          CV_32F, cv::Scalar(0));
  }
  std::vector<cv::Mat> outputs;
  try {
    // Asks for all outputs, in the order that the loop below relies on. No lock is needed, as no
    // other thread has this object yet.
    outputs = prepared->forward(zeros, prepared->outputNames);
  } catch (const cv::Exception& e) {
    throw std::runtime_error(networkPath + ": the network does not run with the described inputs: " + e.msg);
  } catch (const std::exception& e) {
    throw std::runtime_error(networkPath + ": the network does not run with the described inputs: " + e.what());
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& feature = *prepared->description->outputDescriptionsByName.at(prepared->outputNames[i]);
    auto mapping = prepared->folder.images.find(feature.name);
    auto expected = tensorShape(feature, mapping == prepared->folder.images.end() ? nullptr : &mapping->second);
    std::vector<int> actual(outputs[i].size.p, outputs[i].size.p + outputs[i].dims);
    if (actual != expected || outputs[i].type() != CV_32F) {
      throw std::runtime_error(networkPath + ": output \"" + feature.name + "\" is " + shapeText(actual) +
                               ", the description says " + shapeText(expected));
    }
  }
  return prepared;
}

}  // namespace

// `folder` is declared before `description`, so the description is copied from the member and not
// from the moved-from argument.
PreparedNetwork::PreparedNetwork(CompiledModelFolder compiledFolder, const NetworkEngineChoice& engine)
    : folder(std::move(compiledFolder)), description(std::make_shared<MLModelDescription>(folder.description)) {
  const std::string& networkPath = folder.networkPath;
  if (!fs::is_regular_file(networkPath)) throw std::runtime_error(networkPath + ": no such network file");
  engine_ = makeNetworkEngine(networkPath, engine);
  for (const auto& [name, _] : description->outputDescriptionsByName) outputNames.push_back(name);
  demanded_.assign(outputNames.size(), true);
}

std::shared_ptr<InputTensors> PreparedNetwork::inputTensors() {
  // A use count above one means that an earlier prediction or one of its unread values still needs
  // these tensors, so a new set takes their place as the spare.
  if (!spareInputs_ || spareInputs_.use_count() > 1) spareInputs_ = std::make_shared<InputTensors>();
  return spareInputs_;
}

std::vector<std::string> PreparedNetwork::demand(const std::shared_ptr<OutputReads>& reads) {
  if (lastReads_) {
    // Only reads made by now count. With outputs a, b and c of which the last prediction had just
    // b read, `wanted` becomes {b}; had nothing been read, the earlier choice would stand.
    std::vector<bool> read(outputNames.size());
    for (std::size_t i = 0; i < read.size(); ++i) read[i] = lastReads_->read[i].load();
    if (std::find(read.begin(), read.end(), true) != read.end()) demanded_ = read;
  }
  lastReads_ = reads;
  std::vector<std::string> wanted;
  for (std::size_t i = 0; i < outputNames.size(); ++i) {
    if (demanded_[i]) wanted.push_back(outputNames[i]);
  }
  return wanted;
}

std::shared_ptr<PreparedNetwork> preparedNetwork(const std::string& folder) {
  std::error_code ec;
  const std::string key = fs::weakly_canonical(folder, ec).string();
  const fs::path path(key);
  // Taken before prepare reads the file, so a change made meanwhile leaves an outdated identity in
  // the cache and the next load prepares again.
  const FileIdentity description = identity(path / "description.json");
  {
    std::lock_guard lock(cacheMutex);
    auto it = cache().find(key);
    if (it != cache().end() && it->second.description == description &&
        it->second.network == identity(it->second.prepared->folder.networkPath)) {
      return it->second.prepared;
    }
  }
  // Runs without the cache lock, so a slow load does not hold up others. Two first loads of one
  // folder may both prepare it; the later one's entry stays, and the other caller keeps its own
  // network alive.
  auto prepared = prepare(key);
  std::lock_guard lock(cacheMutex);
  cache()[key] = CacheEntry{description, identity(prepared->folder.networkPath), prepared};
  return prepared;
}

}  // namespace coreml_detail
