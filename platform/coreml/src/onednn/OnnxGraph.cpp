/*
 * Parses a serialized ONNX model with protobuf and copies what the engine uses into an OnnxGraph,
 * so no protobuf type leaves this code. readOnnxGraph drives it: tensorOf turns initializers and
 * Constant values into typed vectors, and attributeOf turns node attributes into variants. The
 * OnnxNode getters read those variants later, with a default for an absent name. Input that cannot
 * be represented ends the whole read with UnsupportedGraph.
 */
#include "OnnxGraph.h"

#include <onnx/onnx_pb.h>

#include <cstring>
#include <fstream>

namespace coreml_detail::onednn {
namespace {

// T comes from the type of `otherwise` and must be the very alternative the variant holds; nothing
// is converted. An attribute stored as float 1.0 and asked for as an int throws instead of giving
// 1. The default stands in only for a missing name.
template <typename T>
T attribute(const std::map<std::string, OnnxAttribute>& attributes, const std::string& name, T otherwise) {
  auto it = attributes.find(name);
  if (it == attributes.end()) return otherwise;
  if (const T* value = std::get_if<T>(&it->second)) return *value;
  throw UnsupportedGraph("attribute " + name + " has another type");
}

template <typename T>
std::vector<T> rawValues(const onnx::TensorProto& tensor, std::size_t count) {
  std::vector<T> values(count);
  // The byte count must match exactly: dims {2, 3} of float need 24 bytes, and 20 or 28 are both
  // refused. This check is what keeps the memcpy within both buffers.
  if (tensor.raw_data().size() != count * sizeof(T))
    throw UnsupportedGraph("tensor " + tensor.name() + " is cut short");
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (count > 0) std::memcpy(values.data(), tensor.raw_data().data(), count * sizeof(T));
  return values;
}

OnnxTensor tensorOf(const onnx::TensorProto& proto) {
  OnnxTensor tensor;
  tensor.dims.assign(proto.dims().begin(), proto.dims().end());
  // Starting at 1 gives a scalar, which has no dims, its one value; dims {2, 3} give 6 and a zero
  // dim gives 0.
  std::size_t count = 1;
  for (int64_t d : tensor.dims) count *= std::size_t(d);
  if (proto.data_type() == onnx::TensorProto::FLOAT) {
    tensor.floats = proto.has_raw_data() ? rawValues<float>(proto, count)
                                         : std::vector<float>(proto.float_data().begin(), proto.float_data().end());
    // rawValues has checked raw bytes already, so this catches a typed field whose length
    // disagrees with the dims.
    if (tensor.floats.size() != count) throw UnsupportedGraph("tensor " + proto.name() + " has the wrong size");
  } else if (proto.data_type() == onnx::TensorProto::INT64) {
    tensor.ints = proto.has_raw_data() ? rawValues<int64_t>(proto, count)
                                       : std::vector<int64_t>(proto.int64_data().begin(), proto.int64_data().end());
    if (tensor.ints.size() != count) throw UnsupportedGraph("tensor " + proto.name() + " has the wrong size");
  } else {
    throw UnsupportedGraph("tensor " + proto.name() + " is neither float nor int64");
  }
  return tensor;
}

OnnxAttribute attributeOf(const onnx::AttributeProto& proto) {
  switch (proto.type()) {
    case onnx::AttributeProto::INT:
      // The cast selects the variant's int64_t alternative, the one intAttribute looks for.
      return int64_t(proto.i());
    case onnx::AttributeProto::FLOAT:
      return proto.f();
    case onnx::AttributeProto::STRING:
      return proto.s();
    case onnx::AttributeProto::INTS:
      return std::vector<int64_t>(proto.ints().begin(), proto.ints().end());
    case onnx::AttributeProto::FLOATS:
      return std::vector<float>(proto.floats().begin(), proto.floats().end());
    default:
      // Tensor and subgraph attributes end here. A Constant node's tensor does not, because
      // readOnnxGraph handles that node before converting attributes.
      throw UnsupportedGraph("attribute " + proto.name() + " has a type the engine does not read");
  }
}

}  // namespace

int64_t OnnxNode::intAttribute(const std::string& name, int64_t otherwise) const {
  return attribute(attributes, name, otherwise);
}
float OnnxNode::floatAttribute(const std::string& name, float otherwise) const {
  return attribute(attributes, name, otherwise);
}
std::string OnnxNode::stringAttribute(const std::string& name, const std::string& otherwise) const {
  return attribute(attributes, name, otherwise);
}
std::vector<int64_t> OnnxNode::intsAttribute(const std::string& name, std::vector<int64_t> otherwise) const {
  return attribute(attributes, name, std::move(otherwise));
}

OnnxGraph readOnnxGraph(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  onnx::ModelProto model;
  if (!file || !model.ParseFromIstream(&file)) throw UnsupportedGraph(path + ": not an ONNX model");
  const onnx::GraphProto& proto = model.graph();
  OnnxGraph graph;
  // Initializers go first because the input loop below looks names up in `constants`.
  for (const onnx::TensorProto& tensor : proto.initializer()) graph.constants[tensor.name()] = tensorOf(tensor);
  for (const onnx::ValueInfoProto& input : proto.input()) {
    // ONNX lets an initializer be listed as a graph input too; such a name stays a constant and is
    // not something the caller must supply.
    if (graph.constants.count(input.name())) continue;
    std::vector<int64_t> shape;
    for (const auto& dim : input.type().tensor_type().shape().dim()) {
      // A symbolic dimension, such as a named batch size, has no value to build primitives for.
      if (!dim.has_dim_value()) throw UnsupportedGraph("input " + input.name() + " has no fixed shape");
      shape.push_back(dim.dim_value());
    }
    graph.inputs[input.name()] = shape;
  }
  for (const onnx::ValueInfoProto& output : proto.output()) graph.outputs.push_back(output.name());
  for (const onnx::NodeProto& proto_node : proto.node()) {
    if (proto_node.op_type() == "Constant") {
      for (const auto& a : proto_node.attribute()) {
        // Stored under the node's output name, so later nodes find it just as they find an
        // initializer, and the node itself is not kept.
        if (a.name() == "value") graph.constants[proto_node.output(0)] = tensorOf(a.t());
      }
      continue;
    }
    OnnxNode node;
    node.op = proto_node.op_type();
    // Order is kept because ONNX tells a node's inputs apart by position.
    node.inputs.assign(proto_node.input().begin(), proto_node.input().end());
    node.outputs.assign(proto_node.output().begin(), proto_node.output().end());
    for (const auto& a : proto_node.attribute()) node.attributes[a.name()] = attributeOf(a);
    graph.nodes.push_back(std::move(node));
  }
  return graph;
}

}  // namespace coreml_detail::onednn
