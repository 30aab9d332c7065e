// An ONNX graph read into plain structures: nodes in order, constant tensors, input shapes and
// output names. Only what the oneDNN engine needs: float and int64 tensors, and int, float,
// string, ints and floats attributes.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace coreml_detail::onednn {

struct OnnxTensor {
  std::vector<int64_t> dims;
  std::vector<float> floats;  // a float tensor's values
  std::vector<int64_t> ints;  // an int64 tensor's values
};

using OnnxAttribute = std::variant<int64_t, float, std::string, std::vector<int64_t>, std::vector<float>>;

struct OnnxNode {
  std::string op;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::map<std::string, OnnxAttribute> attributes;

  int64_t intAttribute(const std::string& name, int64_t otherwise) const;
  float floatAttribute(const std::string& name, float otherwise) const;
  std::string stringAttribute(const std::string& name, const std::string& otherwise) const;
  std::vector<int64_t> intsAttribute(const std::string& name, std::vector<int64_t> otherwise) const;
};

struct OnnxGraph {
  std::vector<OnnxNode> nodes;                         // in a topological order
  std::map<std::string, OnnxTensor> constants;         // initializers and Constant nodes
  std::map<std::string, std::vector<int64_t>> inputs;  // the graph's inputs that are not constants
  std::vector<std::string> outputs;
};

// A graph this reader or the engine cannot take; the message says what.
struct UnsupportedGraph : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws UnsupportedGraph.
OnnxGraph readOnnxGraph(const std::string& path);

}  // namespace coreml_detail::onednn
