/*
 * Reads a folder's network, tests it against its description and caches it for the process under
 * the canonical folder path. A cached network is reused while size and modification time of its
 * description and network files stay the same. Otherwise it is prepared anew and the entry
 * replaced. The forward pass takes no lock itself, so users of a shared network must hold its
 * mutex until they have finished with the outputs.
 */
#include "PreparedNetwork.h"

#include <filesystem>
#include <tuple>

#include "FeatureConversion.h"

namespace coreml_detail {
namespace {

namespace fs = std::filesystem;

// What tells one version of a file from another.
using FileIdentity = std::tuple<std::uintmax_t, fs::file_time_type>;

// The error_code overloads do not throw, so a missing file simply gets an identity that differs
// from that of a present one.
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
// Call only with cacheMutex held; the returned reference is to the shared map itself.
std::map<std::string, CacheEntry>& cache() {
  static std::map<std::string, CacheEntry> entries;
  return entries;
}

// For messages: {1, 3, 224, 224} becomes "1 x 3 x 224 x 224".
std::string shapeText(const std::vector<int>& shape) {
  std::string text;
  for (int d : shape) text += (text.empty() ? "" : " x ") + std::to_string(d);
  return text;
}

std::shared_ptr<PreparedNetwork> prepare(const std::string& folderPath) {
  auto prepared = std::make_shared<PreparedNetwork>();
  prepared->folder = readCompiledModelFolder(folderPath);
  prepared->description = std::make_shared<MLModelDescription>(prepared->folder.description);
  const std::string& networkPath = prepared->folder.networkPath;
  if (!fs::is_regular_file(networkPath)) throw std::runtime_error(networkPath + ": no such network file");
  try {
    prepared->net = cv::dnn::readNet(networkPath);
  } catch (const cv::Exception& e) {
    throw std::runtime_error(networkPath + ": cannot be read as a network: " + e.msg);
  }
  prepared->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  prepared->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
  // Fixes the output order; results are matched to names by index from here on.
  for (const auto& [name, _] : prepared->description->outputDescriptionsByName) prepared->outputNames.push_back(name);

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
    // Needs no mutex, since no other thread can see this network yet.
    outputs = prepared->forward(zeros);
  } catch (const cv::Exception& e) {
    throw std::runtime_error(networkPath + ": the network does not run with the described inputs: " + e.msg);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const auto& feature = *prepared->description->outputDescriptionsByName.at(prepared->outputNames[i]);
    auto mapping = prepared->folder.images.find(feature.name);
    auto expected = tensorShape(feature, mapping == prepared->folder.images.end() ? nullptr : &mapping->second);
    std::vector<int> actual(outputs[i].size.p, outputs[i].size.p + outputs[i].dims);
    // Later conversions read the outputs as raw floats of the described shape without checking
    // again, so a mismatch has to stop the load here.
    if (actual != expected || outputs[i].type() != CV_32F) {
      throw std::runtime_error(networkPath + ": output \"" + feature.name + "\" is " + shapeText(actual) +
                               ", the description says " + shapeText(expected));
    }
  }
  return prepared;
}

}  // namespace

const std::vector<cv::Mat>& PreparedNetwork::forward(const std::map<std::string, cv::Mat>& inputTensors) {
  for (const auto& [name, tensor] : inputTensors) net.setInput(tensor, name);
  // The network's own output blobs, not copies of them.
  std::vector<std::vector<cv::Mat>> blobs;
  net.forward(blobs, outputNames);
  outputs.clear();
  for (const std::vector<cv::Mat>& blob : blobs) {
    // One blob per name keeps outputs[i] paired with outputNames[i]. A failure throws
    // cv::Exception, which both callers of forward handle.
    CV_Assert(blob.size() == 1);
    outputs.push_back(blob.front());
  }
  return outputs;
}

std::shared_ptr<PreparedNetwork> preparedNetwork(const std::string& folder) {
  std::error_code ec;
  // Different spellings of a path, relative or through links, lead to the same cache entry.
  const std::string key = fs::weakly_canonical(folder, ec).string();
  const fs::path path(key);
  // Taken before the description is read: if the file changes during preparation, the stored
  // identity is the old one and the next load prepares again.
  const FileIdentity description = identity(path / "description.json");
  {
    std::lock_guard lock(cacheMutex);
    // The network file is looked at only once the description matches, because its path comes from
    // that description.
    auto it = cache().find(key);
    if (it != cache().end() && it->second.description == description &&
        it->second.network == identity(it->second.prepared->folder.networkPath)) {
      return it->second.prepared;
    }
  }
  // Runs without cacheMutex so that a slow load does not hold up other folders. Two threads may
  // prepare the same folder at once; the later one stays in the cache and both results work.
  auto prepared = prepare(key);
  std::lock_guard lock(cacheMutex);
  // Models using a replaced network keep it alive through their own shared_ptr.
  cache()[key] = CacheEntry{description, identity(prepared->folder.networkPath), prepared};
  return prepared;
}

}  // namespace coreml_detail
