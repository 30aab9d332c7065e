/*
 * Turns the description.json of a compiled-model folder into a CompiledModelFolder, checking its
 * members on the way. readCompiledModelFolder() parses the file and hands the root object to a
 * Reader, whose features() runs feature() on each item of a list, which in turn calls readImage()
 * for images. The Reader writes image mappings straight into the folder it refers to, while
 * descriptions go into the map passed to features(). A failed check throws a DescriptionError, so
 * no half-read folder is returned.
 */
#include "CompiledModelFolder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

namespace coreml_detail {
namespace {

using nlohmann::json;

const std::map<std::string, OSType>& pixelFormatsByName() {
  static const std::map<std::string, OSType> formats = {
      {"32BGRA", kCVPixelFormatType_32BGRA},
      {"32RGBA", kCVPixelFormatType_32RGBA},
      {"OneComponent8", kCVPixelFormatType_OneComponent8},
      {"OneComponent32Float", kCVPixelFormatType_OneComponent32Float},
  };
  return formats;
}

// The one-channel formats: they pair with channels "L" and are for outputs only.
bool grey(OSType format) {
  return format == kCVPixelFormatType_OneComponent8 || format == kCVPixelFormatType_OneComponent32Float;
}

struct Reader {
  std::string file;
  // The caller's object, which must outlive the reader; readImage() adds to its images.
  CompiledModelFolder& folder;

  [[noreturn]] void fail(const std::string& what) const { throw DescriptionError(file + ": " + what); }

  const json& member(const json& object, const char* key, json::value_t type, const std::string& where) const {
    auto it = object.find(key);
    if (it == object.end()) fail(where + " has no \"" + key + "\"");
    // number_float stands for any number here, since the parser stores 1 as an integer and 0.5 as
    // a float, and a scale may be written either way. Other types must match exactly: a width of
    // 512 parses as number_unsigned, while -512 and 512.0 do not and are refused.
    const bool numeric = type == json::value_t::number_float;
    if (numeric ? !it->is_number() : it->type() != type) fail(where + ": \"" + key + "\" has the wrong type");
    return *it;
  }

  // A member that may be left out: `fallback` when absent, a failure when of another type.
  template <typename T>
  T optionalMember(const json& object, const char* key, json::value_t type, T fallback,
                   const std::string& where) const {
    // A member that is present but null still goes to member() and fails there as a wrong type.
    return object.contains(key) ? member(object, key, type, where).get<T>() : fallback;
  }

  // A number that may be left out and must fit a float.
  float floatMember(const json& object, const char* key, float fallback, const std::string& where) const {
    const double value = optionalMember(object, key, json::value_t::number_float, static_cast<double>(fallback), where);
    const auto largest = static_cast<double>(std::numeric_limits<float>::max());
    // The negated <= would refuse a NaN too. A scale of 1e39 fits a double but exceeds the largest
    // float, about 3.4e38, so it is refused before the cast.
    if (!(std::abs(value) <= largest)) fail(where + ": \"" + key + "\" is out of range");
    return static_cast<float>(value);
  }

  MLFeatureDescriptionRef feature(const json& item, bool input) {
    if (!item.is_object()) fail("a feature is not an object");
    auto description = std::make_shared<MLFeatureDescription>();
    // Read first because the later messages quote the name.
    description->name = member(item, "name", json::value_t::string, "a feature").get<std::string>();
    const std::string where = "feature \"" + description->name + "\"";
    description->isOptional = optionalMember(item, "optional", json::value_t::boolean, false, where);
    const std::string type = member(item, "type", json::value_t::string, where).get<std::string>();
    if (type == "image") {
      description->type = MLFeatureType::Image;
      readImage(item, where, input, *description);
    } else if (type == "multiArray") {
      description->type = MLFeatureType::MultiArray;
      for (const json& d : member(item, "shape", json::value_t::array, where)) {
        // Only integers pass, so 2.0 is refused just like 0 or -1.
        if (!d.is_number_integer() || d.get<long>() < 1) fail(where + ": shape holds a size that is not positive");
        description->multiArrayConstraint.shape.push_back(d.get<long>());
      }
      if (description->multiArrayConstraint.shape.empty()) fail(where + ": empty shape");
    } else {
      fail(where + ": unknown type \"" + type + "\"");
    }
    if (!input && description->isOptional) fail(where + ": outputs cannot be optional");
    // An absent optional input is fed by zeroTensor(), which has no image mapping to give to
    // tensorShape(); an optional image could not get a shape there.
    if (description->isOptional && description->type != MLFeatureType::MultiArray) {
      fail(where + ": only multi-array inputs can be optional");
    }
    return description;
  }

  void readImage(const json& item, const std::string& where, bool input, MLFeatureDescription& description) {
    auto& constraint = description.imageConstraint;
    constraint.pixelsWide = member(item, "width", json::value_t::number_unsigned, where).get<long>();
    constraint.pixelsHigh = member(item, "height", json::value_t::number_unsigned, where).get<long>();
    // Negative sizes have already failed as a wrong type; this catches 0.
    if (constraint.pixelsWide < 1 || constraint.pixelsHigh < 1) fail(where + ": empty image");
    const std::string format = member(item, "pixelFormat", json::value_t::string, where).get<std::string>();
    auto known = pixelFormatsByName().find(format);
    if (known == pixelFormatsByName().end()) fail(where + ": unknown pixel format \"" + format + "\"");
    constraint.pixelFormatType = known->second;
    if (input && grey(known->second)) fail(where + ": image inputs are 32BGRA or 32RGBA");
    ImageMapping mapping;
    // The default follows the pixel format, so a description that leaves out "channels" passes the
    // check below.
    mapping.channels =
        optionalMember<std::string>(item, "channels", json::value_t::string, grey(known->second) ? "L" : "RGB", where);
    // One-channel formats go with "L", the others with "RGB" or "BGR". OneComponent8 with "RGB"
    // and 32BGRA with "L" fail the first test, 32BGRA with an unknown order such as "GBR" the
    // second.
    if (grey(known->second) != (mapping.channels == "L") ||
        (mapping.channels != "L" && mapping.channels != "RGB" && mapping.channels != "BGR")) {
      fail(where + ": channels \"" + mapping.channels + "\" do not suit pixel format " + format);
    }
    mapping.scale = floatMember(item, "scale", 1.0f, where);
    mapping.bias = floatMember(item, "bias", 0.0f, where);
    // A prediction looks the mapping up with at(), so each image feature needs its entry here.
    folder.images[description.name] = mapping;
  }

  void features(const json& root, const char* key, bool input, std::map<std::string, MLFeatureDescriptionRef>& into) {
    for (const json& item : member(root, key, json::value_t::array, "the description")) {
      auto description = feature(item, input);
      // emplace() keeps an existing entry and returns false, which makes a repeated name within a
      // list an error rather than a feature silently dropped.
      if (!into.emplace(description->name, description).second) fail("feature \"" + description->name + "\" twice");
    }
  }
};

}  // namespace

CompiledModelFolder readCompiledModelFolder(const std::string& folderPath) {
  namespace fs = std::filesystem;
  // With an error code, a path that cannot be examined counts as no directory instead of throwing
  // a filesystem_error.
  std::error_code ec;
  if (!fs::is_directory(folderPath, ec)) throw DescriptionError(folderPath + ": no such compiled-model folder");
  CompiledModelFolder folder;
  Reader reader{(fs::path(folderPath) / "description.json").string(), folder};
  std::ifstream in(reader.file);
  if (!in) reader.fail("cannot be read");
  json root;
  try {
    root = json::parse(in);
  } catch (const json::exception& e) {  // malformed, or a number beyond a double's range
    reader.fail(std::string("not valid JSON: ") + e.what());
  }
  // Valid JSON may also be an array or a bare number, which has no members to look up.
  if (!root.is_object()) reader.fail("not a JSON object");
  const std::string network =
      reader.member(root, "network", json::value_t::string, "the description").get<std::string>();
  // Keeps the path directly inside the folder: "net.onnx" passes, while "../net.onnx" contains a
  // slash and ".." alone names the parent.
  if (network.empty() || network.find('/') != std::string::npos || network == "." || network == "..") {
    reader.fail("the network must be a file name inside the folder");
  }
  folder.networkPath = (fs::path(folderPath) / network).string();
  // Both lists must be present. The inputs may be an empty list, the outputs may not.
  reader.features(root, "inputs", true, folder.description.inputDescriptionsByName);
  reader.features(root, "outputs", false, folder.description.outputDescriptionsByName);
  if (folder.description.outputDescriptionsByName.empty()) reader.fail("the model has no outputs");
  return folder;
}

}  // namespace coreml_detail
