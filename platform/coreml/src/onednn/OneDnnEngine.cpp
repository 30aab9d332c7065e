/*
 * Compiles an ONNX graph into oneDNN primitives over channels-last values and runs just the steps
 * that the requested outputs need. Builder walks the nodes once, while the Engine is constructed,
 * folds activations and additions into convolutions and leaves the values and the sorted steps in
 * the Engine. forward then finds or makes a Plan for the exact list of names, binds its steps to
 * one shared arena, loads the inputs, executes and returns tensors over the arena or the plan's
 * buffers. The next pass may overwrite those tensors, so passes must not overlap. A graph that
 * cannot be expressed ends in UnsupportedGraph.
 */
#include "OneDnnEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <oneapi/dnnl/dnnl.hpp>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "Int8Quantisation.h"
#include "ThreadBudget.h"

namespace coreml_detail::onednn {
namespace {

using dnnl::algorithm;
using dnnl::memory;
using Dims = memory::dims;
using tag = memory::format_tag;
using dt = memory::data_type;

// Both the arena's alignment and the unit its offsets are rounded to. It also keeps the arena's
// size a multiple of the alignment, as aligned_alloc expects.
constexpr std::size_t kAlignment = 64;
// Compared exactly with the node's alpha, so only this very float is recognised as part of a hard
// swish.
constexpr float kSixth = 1.0f / 6.0f;

// A tensor's shape and layout without its memory. It is known by its index in Engine::values_, and
// where it lies depends on the plan.
struct Value {
  Dims dims;          // N, C, H, W
  memory::desc desc;  // channels-last, float32 (bf16 for the inputs of bf16 convolutions)
};

// An argument of a step that lives in the arena: a whole value or a part of it (`desc` then
// carries the part's offset within the value).
struct ValueArg {
  // The DNNL_ARG_ number under which the primitive expects this memory.
  int arg;
  int value;
  memory::desc desc;
};

// One primitive with what it reads and writes. `args` holds the destination beside the sources,
// since planFor takes both the needs and the lifetimes of values from it.
struct Step {
  std::size_t position = 0;  // the graph node after which it runs (the last node it computes)
  dnnl::primitive primitive;
  std::vector<ValueArg> args;
  std::unordered_map<int, memory> fixed;  // weights, biases, constant operands
  int output = -1;
  bool zeroOutputFirst = false;  // padding: the step writes only the inside
};

// One element-wise function, as oneDNN's eltwise operations (also post-ops) give them.
struct Eltwise {
  algorithm kind;
  float alpha = 0;
  float beta = 0;
};

Dims broadcast(const Dims& a, const Dims& b) {
  Dims out(4);
  for (int i = 0; i < 4; ++i) {
    if (a[i] != b[i] && a[i] != 1 && b[i] != 1) throw UnsupportedGraph("operands do not broadcast");
    // One of the two is 1 or they are equal, so the larger is the result: {1, 8, 1, 1} with {1, 8,
    // 4, 4} gives {1, 8, 4, 4}.
    out[i] = std::max(a[i], b[i]);
  }
  return out;
}

memory::desc channelsLast(const Dims& dims, dt type = dt::f32) { return memory::desc(dims, type, tag::nhwc); }

// Right-aligned to four dimensions, as ONNX broadcasts.
Dims fourDims(const std::vector<int64_t>& dims) {
  if (dims.size() > 4) throw UnsupportedGraph("a constant of more than four dimensions");
  // A constant of shape {8, 1, 1} becomes {1, 8, 1, 1}.
  Dims out(4 - dims.size(), 1);
  out.insert(out.end(), dims.begin(), dims.end());
  return out;
}

dnnl::reorder reorderOf(const dnnl::engine& cpu, const memory::desc& from, const memory::desc& to) {
  return dnnl::reorder(dnnl::reorder::primitive_desc(cpu, from, cpu, to));
}

class Builder;

// Plans point at elements of steps_, so that vector must not change once the Builder is done.
class Engine final : public NetworkEngine {
 public:
  Engine(const OnnxGraph& graph, NetworkPrecision precision, const ActivationRanges* ranges);
  std::vector<cv::Mat> forward(const InputTensors& inputs, const std::vector<std::string>& wanted) override;

 private:
  friend class Builder;

  // What it takes to compute one list of outputs. The steps and offsets are fixed when the plan is
  // made; `args` is filled again whenever bindArena turns to this plan.
  struct Plan {
    std::vector<const Step*> steps;
    std::vector<std::unordered_map<int, memory>> args;  // per step: its arena arguments
    std::vector<std::size_t> offsets;                   // per value; SIZE_MAX when the plan lacks it
    std::size_t arenaBytes = 0;
    std::vector<std::string> inputs;                // the graph inputs it reads
    std::vector<std::vector<float>> outputBuffers;  // outputs reordered to planes
  };

  Plan& planFor(const std::vector<std::string>& wanted);
  void bindArena(Plan& plan);

  // Declared before stream_, which is constructed from it.
  dnnl::engine cpu_{dnnl::engine::kind::cpu, 0};
  dnnl::stream stream_{cpu_};
  std::vector<Value> values_;
  std::vector<Step> steps_;  // in the order they run
  // Two names may lead to one value, as after an Identity. The intermediate names inside a fused
  // convolution are not entered.
  std::map<std::string, int> valueOf_;
  std::map<std::string, dnnl::reorder> inputReorders_;  // planes -> channels-last
  // A map, so that references to a plan, bound_ among them, stay valid when another plan is added.
  std::map<std::vector<std::string>, Plan> plans_;
  std::unique_ptr<char, decltype(&std::free)> arena_{nullptr, &std::free};
  std::size_t arenaBytes_ = 0;
  Plan* bound_ = nullptr;  // the plan whose memory points into the arena
};

// Holds references to the engine and the graph and pointers into the graph's nodes, so it serves
// only while the Engine is being constructed.
class Builder {
 public:
  Builder(Engine& engine, const OnnxGraph& graph, NetworkPrecision precision, const ActivationRanges* ranges)
      : e_(engine), graph_(graph), precision_(precision), ranges_(ranges) {
    // A node that reads one tensor twice is listed twice, so for x * x onlyReader finds no single
    // reader and nothing is fused across it.
    for (const auto& node : graph.nodes)
      for (const auto& name : node.inputs) readers_[name].push_back(&node);
    // The null entry counts as a reader, which keeps a tensor that is itself a graph output from
    // disappearing into a fused step.
    for (const auto& name : graph.outputs) readers_[name].push_back(nullptr);
    for (const auto& [name, shape] : graph.inputs) {
      if (shape.size() != 4) throw UnsupportedGraph("input " + name + " is not [N, C, H, W]");
      const Dims dims(shape.begin(), shape.end());
      const int id = addValue(name, dims);
      e_.inputReorders_.emplace(name, reorderOf(e_.cpu_, memory::desc(dims, dt::f32, tag::nchw), e_.values_[id].desc));
    }
  }

  void build() {
    for (std::size_t i = 0; i < graph_.nodes.size(); ++i) {
      if (consumed_.count(i)) continue;
      position_ = i;
      add(graph_.nodes[i]);
    }
    for (const auto& name : graph_.outputs) {
      if (!e_.valueOf_.count(name)) throw UnsupportedGraph("output " + name + " is not computed");
    }
    // Steps are not appended in running order: a fused convolution takes the position of the last
    // node it absorbed, and a converted copy that of its first reader. The sort is stable because
    // steps of equal position, such as a copy and its convolution, must stay in the order they
    // were added.
    std::stable_sort(e_.steps_.begin(), e_.steps_.end(),
                     [](const Step& a, const Step& b) { return a.position < b.position; });
  }

 private:
  // May move all of values_, so a reference into it, including one from dims(), must not be used
  // after this call. An empty name makes an intermediate that can be reached by its index alone.
  int addValue(const std::string& name, const Dims& dims, dt type = dt::f32) {
    e_.values_.push_back({dims, channelsLast(dims, type)});
    const int id = int(e_.values_.size() - 1);
    if (!name.empty()) e_.valueOf_[name] = id;
    return id;
  }

  int value(const std::string& name) const {
    auto it = e_.valueOf_.find(name);
    // Constants have no value either, so a node that takes one where a computed tensor is expected
    // is refused here.
    if (it == e_.valueOf_.end()) throw UnsupportedGraph("tensor " + name + " is read before it is computed");
    return it->second;
  }
  const Dims& dims(const std::string& name) const { return e_.values_[value(name)].dims; }
  const OnnxTensor* constant(const std::string& name) const {
    auto it = graph_.constants.find(name);
    return it == graph_.constants.end() ? nullptr : &it->second;
  }
  std::optional<float> scalar(const std::string& name) const {
    const OnnxTensor* c = constant(name);
    // The element count decides and not the rank, so a constant of shape {1, 1, 1} is a scalar
    // too.
    if (c == nullptr || c->floats.size() != 1) return std::nullopt;
    return c->floats[0];
  }
  // The only node that reads `name`, when nothing else (nor the graph's outputs) does.
  const OnnxNode* onlyReader(const std::string& name) const {
    auto it = readers_.find(name);
    // Null also when the single reader is the graph's output list.
    return it != readers_.end() && it->second.size() == 1 ? it->second.front() : nullptr;
  }
  // Works only for a node that lies in graph_.nodes itself, not for a copy of one.
  std::size_t indexOf(const OnnxNode* node) const { return std::size_t(node - graph_.nodes.data()); }

  // Copies the data into memory of its own, so the caller's buffer may go afterwards. `data` must
  // hold as many bytes as the dimensions and type take.
  memory fixedMemory(const Dims& dims, tag layout, const void* data, dt type = dt::f32) {
    memory m({dims, type, layout}, e_.cpu_);
    std::memcpy(m.get_data_handle(), data, m.get_desc().get_size());
    return m;
  }

  // The destination is already among the arguments; callers add the sources. The reference
  // returned is good until the next addStep, which may move the steps.
  Step& addStep(dnnl::primitive primitive, int output) {
    Step step;
    step.position = position_;
    step.primitive = std::move(primitive);
    step.output = output;
    step.args.push_back({DNNL_ARG_DST, output, e_.values_[output].desc});
    e_.steps_.push_back(std::move(step));
    return e_.steps_.back();
  }

  // The element-wise function of a node of one tensor input (a constant scalar as the other
  // operand of an arithmetic node counts), or nothing.
  std::optional<std::pair<std::string, std::vector<Eltwise>>> eltwiseOf(const OnnxNode& node) const {
    const std::string& op = node.op;
    if (op == "Relu") return {{node.inputs[0], {{algorithm::eltwise_relu}}}};
    if (op == "Sigmoid") return {{node.inputs[0], {{algorithm::eltwise_logistic}}}};
    if (op == "Tanh") return {{node.inputs[0], {{algorithm::eltwise_tanh}}}};
    if (op == "HardSigmoid") {
      // HardSigmoid is alpha * x + beta clipped to 0..1, hence up to two functions. With 0.2 and
      // 0.5, x = 4 gives 1.3 and then 1; the linear part is dropped when it would change nothing.
      const float alpha = node.floatAttribute("alpha", 0.2f), beta = node.floatAttribute("beta", 0.5f);
      std::vector<Eltwise> ops;
      if (alpha != 1.0f || beta != 0.0f) ops.push_back({algorithm::eltwise_linear, alpha, beta});
      ops.push_back({algorithm::eltwise_clip_v2, 0.0f, 1.0f});
      return {{node.inputs[0], ops}};
    }
    if (node.inputs.size() != 2 || (op != "Add" && op != "Sub" && op != "Mul" && op != "Div")) return std::nullopt;
    // `side` is the tensor's place and the other operand must be a scalar constant. If both are
    // constants, neither side matches.
    for (int side = 0; side < 2; ++side) {
      const std::optional<float> c = scalar(node.inputs[1 - side]);
      if (!c || constant(node.inputs[side])) continue;
      const std::string& x = node.inputs[side];
      if (op == "Add") return {{x, {{algorithm::eltwise_linear, 1.0f, *c}}}};
      if (op == "Mul") return {{x, {{algorithm::eltwise_linear, *c, 0.0f}}}};
      // x - c becomes 1 * x - c, and c - x becomes -1 * x + c.
      if (op == "Sub") return {{x, {{algorithm::eltwise_linear, side == 0 ? 1.0f : -1.0f, side == 0 ? -*c : *c}}}};
      // c / x is not a linear function, so it falls through to no match.
      if (side == 0) return {{x, {{algorithm::eltwise_linear, 1.0f / *c, 0.0f}}}};
    }
    return std::nullopt;
  }

  // x * hard_sigmoid(x; 1/6, 1/2), as the converter writes the hard swish: the Mul that reads
  // the HardSigmoid `gate` and its input.
  const OnnxNode* hardSwishMul(const OnnxNode& gate) const {
    if (gate.op != "HardSigmoid" || gate.floatAttribute("alpha", 0.2f) != kSixth ||
        gate.floatAttribute("beta", 0.5f) != 0.5f) {
      return nullptr;
    }
    // The gate's result disappears in the fusion, so nothing but the Mul may read it.
    const OnnxNode* mul = onlyReader(gate.outputs[0]);
    if (mul == nullptr || mul->op != "Mul") return nullptr;
    const auto& in = mul->inputs;
    // Multiplication commutes, so the gate may be either operand.
    return (in[0] == gate.inputs[0] && in[1] == gate.outputs[0]) ||
                   (in[1] == gate.inputs[0] && in[0] == gate.outputs[0])
               ? mul
               : nullptr;
  }

  void add(const OnnxNode& node) {
    const std::string& op = node.op;
    if (op == "Conv") return convolution(node);
    if (op == "Identity") {
      // Makes no step: the output's name becomes a second name of the input's value.
      e_.valueOf_[node.outputs[0]] = value(node.inputs[0]);
      return;
    }
    // Must come before eltwiseOf, which would take the HardSigmoid alone and leave the Mul as a
    // step of its own. The Mul is marked as consumed so that build skips it.
    if (const OnnxNode* mul = hardSwishMul(node)) {
      consumed_.insert(indexOf(mul));
      position_ = indexOf(mul);
      return eltwise(node.inputs[0], {{algorithm::eltwise_hardswish, 1.0f, 0.0f}}, mul->outputs[0]);
    }
    // Must come before the binary case, so that arithmetic with a scalar constant becomes a linear
    // function and not an operation on two tensors.
    if (auto f = eltwiseOf(node)) return eltwise(f->first, f->second, node.outputs[0]);
    if (op == "Add" || op == "Sub" || op == "Mul" || op == "Div") return binary(node, op);
    if (op == "Sum" && node.inputs.size() == 2) return binary(node, "Add");
    if (op == "ConvTranspose") return transposedConvolution(node);
    if (op == "Concat") return concat(node);
    if (op == "Split") return split(node);
    if (op == "Slice") return slice(node);
    if (op == "Pad") return pad(node);
    if (op == "Resize") return resize(node);
    if (op == "AveragePool" || op == "GlobalAveragePool") return pool(node);
    throw UnsupportedGraph("operator " + op + " (" + node.outputs[0] + ")");
  }

  void eltwise(const std::string& input, const std::vector<Eltwise>& ops, const std::string& output) {
    const int in = value(input);
    const Dims d = e_.values_[in].dims;
    int current = in;
    for (std::size_t i = 0; i < ops.size(); ++i) {
      // Functions before the last write unnamed values; only the last one gets the node's output
      // name.
      const int out = addValue(i + 1 == ops.size() ? output : "", d);
      const auto& desc = e_.values_[out].desc;
      dnnl::eltwise_forward::primitive_desc pd(
          {dnnl::prop_kind::forward_inference, ops[i].kind, desc, ops[i].alpha, ops[i].beta}, e_.cpu_);
      addStep(dnnl::eltwise_forward(pd), out).args.push_back({DNNL_ARG_SRC, current, e_.values_[current].desc});
      current = out;
    }
  }

  // Builds one step from a Conv and the nodes that can follow it as post-ops, then settles the
  // precision of its input and weights. The step's output carries the name of the last node
  // absorbed.
  void convolution(const OnnxNode& node) {
    const OnnxTensor* weights = constant(node.inputs[1]);
    const OnnxTensor* bias = node.inputs.size() > 2 ? constant(node.inputs[2]) : nullptr;
    if (weights == nullptr || weights->dims.size() != 4 || (node.inputs.size() > 2 && bias == nullptr)) {
      throw UnsupportedGraph("convolution " + node.outputs[0] + " without constant weights");
    }
    const Dims in = dims(node.inputs[0]);
    const int64_t groups = node.intAttribute("group", 1);
    const auto pads = node.intsAttribute("pads", {0, 0, 0, 0});
    const auto strides = node.intsAttribute("strides", {1, 1});
    const auto dilations = node.intsAttribute("dilations", {1, 1});
    const int64_t out = weights->dims[0], kh = weights->dims[2], kw = weights->dims[3];
    if (node.stringAttribute("auto_pad", "NOTSET") != "NOTSET" || in[1] != weights->dims[1] * groups) {
      throw UnsupportedGraph("convolution " + node.outputs[0] + " of a form the engine lacks");
    }
    // With size 64, kernel 3, padding 1 on both sides, stride 2 and dilation 1 this is (64 + 2 - 2
    // - 1) / 2 + 1 = 32.
    const Dims outDims{in[0], out, (in[2] + pads[0] + pads[2] - dilations[0] * (kh - 1) - 1) / strides[0] + 1,
                       (in[3] + pads[1] + pads[3] - dilations[1] * (kw - 1) - 1) / strides[1] + 1};

    // What follows the convolution and only reads its result joins it as post-ops.
    dnnl::post_ops postOps;
    // The name of what the step yields so far; it moves on with every node absorbed.
    std::string result = node.outputs[0];
    std::vector<ValueArg> postArgs;
    for (;;) {
      const OnnxNode* next = nullptr;
      const auto readers = readers_.find(result);
      // A hard swish reads the result twice, in its HardSigmoid and in its Mul, so onlyReader
      // would miss it. Exactly two readers, neither a graph output, are tried in both orders.
      if (readers != readers_.end() && readers->second.size() == 2 && readers->second[0] != nullptr &&
          readers->second[1] != nullptr) {
        for (const OnnxNode* gate : readers->second) {
          const OnnxNode* mul = hardSwishMul(*gate);
          if (mul != nullptr && gate->inputs[0] == result) {
            postOps.append_eltwise(1.0f, algorithm::eltwise_hardswish, 1.0f, 0.0f);
            consumed_.insert({indexOf(gate), indexOf(mul)});
            // The step moves to the last absorbed node, by which time the other operands of
            // absorbed additions have been computed.
            position_ = std::max(position_, indexOf(mul));
            result = mul->outputs[0];
            next = mul;
            break;
          }
        }
        if (next != nullptr) continue;
      }
      next = onlyReader(result);
      if (next == nullptr) break;
      // An Add of two tensors is absorbed only if the other operand already has a value of the
      // same shape. For conv a, conv b, then a + b, nothing happens while a is built, as b has no
      // value yet; when b is built, the Add joins b and reads a.
      if (auto f = eltwiseOf(*next); f && f->first == result) {
        for (const Eltwise& op : f->second) postOps.append_eltwise(1.0f, op.kind, op.alpha, op.beta);
      } else if (next->op == "Add" && next->inputs.size() == 2 && !constant(next->inputs[0]) &&
                 !constant(next->inputs[1]) && e_.valueOf_.count(next->inputs[next->inputs[0] == result ? 1 : 0]) &&
                 dims(next->inputs[next->inputs[0] == result ? 1 : 0]) == outDims) {
        const int other = value(next->inputs[next->inputs[0] == result ? 1 : 0]);
        // The operand's argument number contains the index of its post-op, so it is computed right
        // after the append, when that index is len() - 1.
        postOps.append_binary(algorithm::binary_add, e_.values_[other].desc);
        postArgs.push_back(
            {DNNL_ARG_ATTR_MULTIPLE_POST_OP(postOps.len() - 1) | DNNL_ARG_SRC_1, other, e_.values_[other].desc});
      } else {
        break;
      }
      consumed_.insert(indexOf(next));
      position_ = std::max(position_, indexOf(next));
      result = next->outputs[0];
    }
    dnnl::primitive_attr attributes;
    attributes.set_post_ops(postOps);

    // oneDNN takes the groups as a leading dimension. The weights' order in memory stays the same:
    // 8 outputs, 8 inputs and 4 groups read as {4, 2, 2, kh, kw}.
    const Dims weightDims = groups == 1 ? Dims{out, in[1], kh, kw} : Dims{groups, out / groups, in[1] / groups, kh, kw};
    const tag weightLayout = groups == 1 ? tag::oihw : tag::goihw;
    // Without a range for this input the convolution runs in float32, even in int8 mode.
    const ActivationRange* range =
        precision_ == NetworkPrecision::Int8 && ranges_ ? ranges_->find(node.inputs[0]) : nullptr;
    int source = value(node.inputs[0]);
    memory plainWeights;
    std::vector<float> biasValues = bias ? bias->floats : std::vector<float>();
    dt weightType = dt::f32;
    if (range) {
      // s8 weights per output channel, the input in 8 bits; the result comes out in float32 with
      // the product of the two scales (the bias joins the sum before it is scaled).
      const ActivationQuantisation activation = activationQuantisation(*range);
      // Checked before quantiseWeights, which derives the inputs per group from the number of
      // divisors.
      if (activation.divisors.size() != std::size_t(in[1])) {
        throw UnsupportedGraph("the int8 range of " + node.inputs[0] + " has other channels than it");
      }
      const QuantisedWeights quantised = quantiseWeights(weights->floats, out, groups, activation.divisors);
      std::vector<float> scales(quantised.scales);
      // With an input scale of 0.1 and a weight scale of 0.02 the output scale is 0.002. A bias of
      // 0.5 is stored as 250, which that scale turns back into 0.5.
      for (std::size_t o = 0; o < scales.size(); ++o) {
        scales[o] *= activation.scale;
        if (bias) biasValues[o] /= scales[o];
      }
      // The mask 1 << 1 asks for one scale per index of dimension 1, the output channels.
      attributes.set_output_scales(1 << 1, scales);
      source = quantisedInput(source, activation, node);
      weightType = dt::s8;
      plainWeights = fixedMemory(weightDims, weightLayout, quantised.values.data(), dt::s8);
    } else {
      // Grouped convolutions keep float32 input and weights in bf16 mode.
      if (precision_ == NetworkPrecision::Bf16 && groups == 1) {
        source = converted(source, dt::bf16, {}, node);
        weightType = dt::bf16;
      }
      // Still float32 for a bf16 convolution; the reorder in packedWeights converts the type along
      // with the layout.
      plainWeights = fixedMemory(weightDims, weightLayout, weights->floats.data());
    }
    const int output = addValue(result, outDims);
    // `any` lets the primitive choose its weight layout, so the weights can be packed only after
    // `pd` exists.
    const memory::desc anyWeights(weightDims, weightType, tag::any);
    const memory::desc biasDesc = bias ? memory::desc({out}, dt::f32, tag::x) : memory::desc();
    // oneDNN counts dilation from 0, hence the - 1. ONNX lists the pads as top, left, bottom,
    // right, which splits into the begin pair and the end pair.
    dnnl::convolution_forward::primitive_desc pd({dnnl::prop_kind::forward_inference,
                                                  algorithm::convolution_direct,
                                                  e_.values_[source].desc,
                                                  anyWeights,
                                                  biasDesc,
                                                  e_.values_[output].desc,
                                                  {strides[0], strides[1]},
                                                  {dilations[0] - 1, dilations[1] - 1},
                                                  {pads[0], pads[1]},
                                                  {pads[2], pads[3]}},
                                                 attributes, e_.cpu_);
    Step& step = addStep(dnnl::convolution_forward(pd), output);
    step.args.push_back({DNNL_ARG_SRC, source, e_.values_[source].desc});
    step.args.insert(step.args.end(), postArgs.begin(), postArgs.end());
    step.fixed[DNNL_ARG_WEIGHTS] = packedWeights(plainWeights, pd.weights_desc());
    if (bias) step.fixed[DNNL_ARG_BIAS] = fixedMemory({out}, tag::x, biasValues.data());
  }

  // `source` in `type`, each channel divided by its own of `divisors` when there are any, made
  // once for every convolution that reads it so: after the node that computes it, before the
  // first `reader` (the steps of later readers may run later than their nodes, never earlier).
  int converted(int source, dt type, const std::vector<float>& divisors, const OnnxNode& reader) {
    // Copies are shared only when type and divisors are equal too, so two readers that need
    // different scales get one each.
    const auto key = std::make_tuple(source, type, divisors);
    if (auto it = converted_.find(key); it != converted_.end()) return it->second;
    const Value from = e_.values_[source];  // a copy: adding a value may move them all
    const int to = addValue("", from.dims, type);
    dnnl::primitive_attr attributes;
    if (!divisors.empty()) {
      std::vector<float> scales;
      // The reorder multiplies by its scales, so a divisor of 4 is passed as 0.25.
      for (float d : divisors) scales.push_back(1.0f / d);
      attributes.set_output_scales(1 << 1, scales);
    }
    dnnl::reorder::primitive_desc pd(e_.cpu_, from.desc, e_.cpu_, e_.values_[to].desc, attributes);
    Step& step = addStep(dnnl::reorder(pd), to);
    step.args.push_back({DNNL_ARG_SRC, source, from.desc});
    // Replaces the position set by addStep, which may be that of a node absorbed later. If a
    // convolution at node 3 absorbs an Add at node 9, a copy placed at 9 would come too late for a
    // convolution at node 5 that shares it.
    step.position = indexOf(&reader);
    return converted_[key] = to;
  }

  int quantisedInput(int source, const ActivationQuantisation& q, const OnnxNode& reader) {
    std::vector<float> divisors;
    // Folds the division and the scaling into one reorder: with divisor 10 and scale 10 / 255, an
    // input of 100 becomes 255.
    for (float d : q.divisors) divisors.push_back(d * q.scale);
    return converted(source, q.isUnsigned ? dt::u8 : dt::s8, divisors, reader);
  }

  // Runs in float32 in every precision and absorbs nothing that follows it.
  void transposedConvolution(const OnnxNode& node) {
    const OnnxTensor* weights = constant(node.inputs[1]);
    const OnnxTensor* bias = node.inputs.size() > 2 ? constant(node.inputs[2]) : nullptr;
    const Dims in = dims(node.inputs[0]);
    const auto pads = node.intsAttribute("pads", {0, 0, 0, 0});
    const auto strides = node.intsAttribute("strides", {1, 1});
    const auto extra = node.intsAttribute("output_padding", {0, 0});
    if (weights == nullptr || weights->dims.size() != 4 || (node.inputs.size() > 2 && bias == nullptr) ||
        node.intAttribute("group", 1) != 1 || weights->dims[0] != in[1] || node.attributes.count("output_shape") ||
        node.intsAttribute("dilations", {1, 1}) != std::vector<int64_t>{1, 1}) {
      throw UnsupportedGraph("ConvTranspose " + node.outputs[0] + " of this form");
    }
    // ONNX keeps the weights input channels first.
    const int64_t out = weights->dims[1], kh = weights->dims[2], kw = weights->dims[3];
    // With size 16, stride 2, kernel 4, padding 1 on both sides and no extra this is 15 * 2 - 2 +
    // 4 = 32.
    const Dims outDims{in[0], out, (in[2] - 1) * strides[0] - pads[0] - pads[2] + kh + extra[0],
                       (in[3] - 1) * strides[1] - pads[1] - pads[3] + kw + extra[1]};
    const int input = value(node.inputs[0]);
    const int output = addValue(node.outputs[0], outDims);
    // oneDNN names the output channels first. The data is not transposed: the iohw tag below tells
    // that it lies input channels first.
    const Dims weightDims{out, in[1], kh, kw};
    dnnl::deconvolution_forward::primitive_desc pd({dnnl::prop_kind::forward_inference,
                                                    algorithm::deconvolution_direct,
                                                    e_.values_[input].desc,
                                                    memory::desc(weightDims, dt::f32, tag::any),
                                                    bias ? memory::desc({out}, dt::f32, tag::x) : memory::desc(),
                                                    e_.values_[output].desc,
                                                    {strides[0], strides[1]},
                                                    {pads[0], pads[1]},
                                                    {pads[2], pads[3]}},
                                                   e_.cpu_);
    Step& step = addStep(dnnl::deconvolution_forward(pd), output);
    step.args.push_back({DNNL_ARG_SRC, input, e_.values_[input].desc});
    step.fixed[DNNL_ARG_WEIGHTS] =
        packedWeights(fixedMemory(weightDims, tag::iohw, weights->floats.data()), pd.weights_desc());
    if (bias) step.fixed[DNNL_ARG_BIAS] = fixedMemory({out}, tag::x, bias->floats.data());
  }

  // Weights in the layout a primitive chose, once.
  memory packedWeights(memory plain, const memory::desc& packedDesc) {
    memory packed(packedDesc, e_.cpu_);
    dnnl::reorder(plain, packed).execute(e_.stream_, plain, packed);
    // The reorder must be finished before this returns, as `plain` may be a temporary of the
    // caller's.
    e_.stream_.wait();
    return packed;
  }

  void binary(const OnnxNode& node, const std::string& op) {
    static const std::map<std::string, algorithm> kinds = {{"Add", algorithm::binary_add},
                                                           {"Sub", algorithm::binary_sub},
                                                           {"Mul", algorithm::binary_mul},
                                                           {"Div", algorithm::binary_div}};
    std::string a = node.inputs[0], b = node.inputs[1];
    const auto dimsOf = [&](const std::string& name) {
      const OnnxTensor* c = constant(name);
      return c ? fourDims(c->dims) : dims(name);
    };
    const Dims outDims = broadcast(dimsOf(a), dimsOf(b));
    // oneDNN's first operand has the result's shape.
    if (dimsOf(a) != outDims || constant(a)) {
      if (op != "Add" && op != "Mul") throw UnsupportedGraph(op + " " + node.outputs[0] + " of this form");
      std::swap(a, b);
    }
    // Still true after the swap when neither operand has the result's shape, as {1, 8, 1, 1} with
    // {1, 1, 4, 4}, or when both are constants.
    if (dimsOf(a) != outDims || constant(a)) throw UnsupportedGraph(op + " " + node.outputs[0] + " of this form");
    const int output = addValue(node.outputs[0], outDims);
    const int first = value(a);
    memory::desc secondDesc;
    std::optional<memory> fixedSecond;
    if (const OnnxTensor* c = constant(b)) {
      const Dims d = fourDims(c->dims);
      // Constants broadcast along all but the channels (or none) read the same as planes.
      if (d[2] * d[3] != 1 && d[1] != 1) throw UnsupportedGraph("a constant operand of " + node.outputs[0]);
      fixedSecond = fixedMemory(d, tag::nchw, c->floats.data());
      secondDesc = fixedSecond->get_desc();
    } else {
      secondDesc = e_.values_[value(b)].desc;
    }
    dnnl::binary::primitive_desc pd({kinds.at(op), e_.values_[first].desc, secondDesc, e_.values_[output].desc},
                                    e_.cpu_);
    Step& step = addStep(dnnl::binary(pd), output);
    step.args.push_back({DNNL_ARG_SRC_0, first, e_.values_[first].desc});
    if (fixedSecond) {
      step.fixed[DNNL_ARG_SRC_1] = *fixedSecond;
    } else {
      step.args.push_back({DNNL_ARG_SRC_1, value(b), secondDesc});
    }
  }

  void concat(const OnnxNode& node) {
    if (node.intAttribute("axis", 0) != 1) throw UnsupportedGraph("Concat " + node.outputs[0] + " not along channels");
    Dims outDims = dims(node.inputs[0]);
    // The channels start from zero and add up over the inputs: 16, 24 and 8 give 48. The other
    // dimensions come from the first input.
    outDims[1] = 0;
    std::vector<memory::desc> sources;
    for (const auto& name : node.inputs) {
      outDims[1] += dims(name)[1];
      sources.push_back(e_.values_[value(name)].desc);
    }
    const int output = addValue(node.outputs[0], outDims);
    dnnl::concat::primitive_desc pd(e_.values_[output].desc, 1, sources, e_.cpu_);
    Step& step = addStep(dnnl::concat(pd), output);
    for (std::size_t i = 0; i < node.inputs.size(); ++i) {
      step.args.push_back({DNNL_ARG_MULTIPLE_SRC + int(i), value(node.inputs[i]), sources[i]});
    }
  }

  // A copy of the part of `input` of shape `partDims` that starts at `offsets`.
  void copyPart(const std::string& input, const Dims& partDims, const Dims& offsets, const std::string& output) {
    const int in = value(input);
    // Describes a window in the input's memory without copying. The offset is inside the
    // descriptor, so the step is still bound to the start of the whole value.
    const memory::desc part = e_.values_[in].desc.submemory_desc(partDims, offsets);
    const int out = addValue(output, partDims);
    addStep(reorderOf(e_.cpu_, part, e_.values_[out].desc), out).args.push_back({DNNL_ARG_SRC, in, part});
  }

  void split(const OnnxNode& node) {
    if (node.intAttribute("axis", 0) != 1) throw UnsupportedGraph("Split " + node.outputs[0] + " not along channels");
    const Dims in = dims(node.inputs[0]);
    auto parts = node.intsAttribute("split", {});
    // Without sizes the channels are shared equally: 12 channels for 3 outputs give parts of 4,
    // starting at 0, 4 and 8.
    if (parts.empty()) parts.assign(node.outputs.size(), in[1] / int64_t(node.outputs.size()));
    int64_t offset = 0;
    for (std::size_t i = 0; i < node.outputs.size(); ++i) {
      copyPart(node.inputs[0], {in[0], parts[i], in[2], in[3]}, {0, offset, 0, 0}, node.outputs[i]);
      offset += parts[i];
    }
  }

  void slice(const OnnxNode& node) {
    const OnnxTensor* starts = constant(node.inputs[1]);
    const OnnxTensor* ends = constant(node.inputs[2]);
    const OnnxTensor* axes = node.inputs.size() > 3 ? constant(node.inputs[3]) : nullptr;
    if (!starts || !ends || (node.inputs.size() > 3 && !axes) || node.inputs.size() > 4) {
      throw UnsupportedGraph("Slice " + node.outputs[0] + " of this form");
    }
    const Dims in = dims(node.inputs[0]);
    Dims partDims = in, offsets(4, 0);
    for (std::size_t i = 0; i < starts->ints.size(); ++i) {
      // Without `axes` the i-th start and end belong to dimension i.
      int64_t axis = axes ? axes->ints[i] : int64_t(i);
      if (axis < 0) axis += 4;
      const int64_t size = in[std::size_t(axis)];
      // Negative indices count from the end and anything beyond is cut off. In a dimension of 10,
      // a start of -3 gives 7 and a huge end gives 10, so 3 elements remain.
      const auto clampIndex = [size](int64_t v) { return std::clamp(v < 0 ? v + size : v, int64_t(0), size); };
      offsets[std::size_t(axis)] = clampIndex(starts->ints[i]);
      partDims[std::size_t(axis)] = clampIndex(ends->ints[i]) - offsets[std::size_t(axis)];
    }
    copyPart(node.inputs[0], partDims, offsets, node.outputs[0]);
  }

  void pad(const OnnxNode& node) {
    const OnnxTensor* pads = node.inputs.size() > 1 ? constant(node.inputs[1]) : nullptr;
    const std::optional<float> fill = node.inputs.size() > 2 ? scalar(node.inputs[2]) : std::optional<float>(0.0f);
    // An empty optional differs from 0.0f, so a fill that is not a scalar constant is refused
    // along with a non-zero one.
    if (node.stringAttribute("mode", "constant") != "constant" || !pads || pads->ints.size() != 8 || fill != 0.0f) {
      throw UnsupportedGraph("Pad " + node.outputs[0] + " of this form");
    }
    const Dims in = dims(node.inputs[0]);
    Dims outDims(4), offsets(4);
    for (std::size_t i = 0; i < 4; ++i) {
      if (pads->ints[i] < 0 || pads->ints[i + 4] < 0) throw UnsupportedGraph("Pad " + node.outputs[0] + " crops");
      // The first four pads go before and the last four after, in N, C, H, W order: a height of 30
      // with 1 and 1 becomes 32 and the input starts at row 1.
      outDims[i] = in[i] + pads->ints[i] + pads->ints[i + 4];
      offsets[i] = pads->ints[i];
    }
    const int input = value(node.inputs[0]);
    const int out = addValue(node.outputs[0], outDims);
    const memory::desc inside = e_.values_[out].desc.submemory_desc(in, offsets);
    Step& step = addStep(reorderOf(e_.cpu_, e_.values_[input].desc, inside), out);
    // Replaces the destination from addStep, which is the whole output, by the window that the
    // input fills.
    step.args = {{DNNL_ARG_SRC, input, e_.values_[input].desc}, {DNNL_ARG_DST, out, inside}};
    // The arena's memory is reused, so the border would otherwise show what an earlier step left
    // there.
    step.zeroOutputFirst = true;
  }

  void resize(const OnnxNode& node) {
    const std::string transform = node.stringAttribute("coordinate_transformation_mode", "half_pixel");
    if (node.stringAttribute("mode", "nearest") != "linear" ||
        (transform != "half_pixel" && transform != "pytorch_half_pixel")) {
      throw UnsupportedGraph("Resize " + node.outputs[0] + " of this form");
    }
    const Dims in = dims(node.inputs[0]);
    Dims outDims = in;
    const OnnxTensor* sizes = node.inputs.size() > 3 ? constant(node.inputs[3]) : nullptr;
    const OnnxTensor* scales = node.inputs.size() > 2 ? constant(node.inputs[2]) : nullptr;
    // Sizes win over scales. A scale of 2.5 on a length of 15 gives 37.5, which is cut to 37.
    if (sizes && sizes->ints.size() == 4) {
      outDims.assign(sizes->ints.begin(), sizes->ints.end());
    } else if (scales && scales->floats.size() == 4) {
      for (std::size_t i = 0; i < 4; ++i) outDims[i] = int64_t(std::floor(float(in[i]) * scales->floats[i]));
    } else {
      throw UnsupportedGraph("Resize " + node.outputs[0] + " without constant sizes");
    }
    // Only height and width may change. The two coordinate modes differ just for an output length
    // of 1, so pytorch_half_pixel is accepted from 2 upwards.
    if (outDims[0] != in[0] || outDims[1] != in[1] ||
        (transform == "pytorch_half_pixel" && std::min(outDims[2], outDims[3]) < 2)) {
      throw UnsupportedGraph("Resize " + node.outputs[0] + " of this form");
    }
    const int input = value(node.inputs[0]);
    const int out = addValue(node.outputs[0], outDims);
    dnnl::resampling_forward::primitive_desc pd({dnnl::prop_kind::forward_inference, algorithm::resampling_linear,
                                                 e_.values_[input].desc, e_.values_[out].desc},
                                                e_.cpu_);
    addStep(dnnl::resampling_forward(pd), out).args.push_back({DNNL_ARG_SRC, input, e_.values_[input].desc});
  }

  void pool(const OnnxNode& node) {
    const Dims in = dims(node.inputs[0]);
    const bool global = node.op == "GlobalAveragePool";
    // Global pooling is treated as a window the size of the plane, which makes the output 1 x 1.
    const auto kernel = global ? std::vector<int64_t>{in[2], in[3]} : node.intsAttribute("kernel_shape", {});
    const auto strides = global ? std::vector<int64_t>{1, 1} : node.intsAttribute("strides", {1, 1});
    const auto pads = global ? std::vector<int64_t>{0, 0, 0, 0} : node.intsAttribute("pads", {0, 0, 0, 0});
    if (kernel.size() != 2 || node.intAttribute("ceil_mode", 0) != 0) {
      throw UnsupportedGraph("AveragePool " + node.outputs[0] + " of this form");
    }
    const Dims outDims{in[0], in[1], (in[2] + pads[0] + pads[2] - kernel[0]) / strides[0] + 1,
                       (in[3] + pads[1] + pads[3] - kernel[1]) / strides[1] + 1};
    const int input = value(node.inputs[0]);
    const int out = addValue(node.outputs[0], outDims);
    // Decides what the sum is divided by at the edges: with a 3 x 3 window and padding of 1, a
    // corner covers 4 real values and is divided by 4, or by 9 when padding counts.
    const algorithm kind = node.intAttribute("count_include_pad", 0) ? algorithm::pooling_avg_include_padding
                                                                     : algorithm::pooling_avg_exclude_padding;
    dnnl::pooling_forward::primitive_desc pd({dnnl::prop_kind::forward_inference,
                                              kind,
                                              e_.values_[input].desc,
                                              e_.values_[out].desc,
                                              {strides[0], strides[1]},
                                              {kernel[0], kernel[1]},
                                              {pads[0], pads[1]},
                                              {pads[2], pads[3]}},
                                             e_.cpu_);
    addStep(dnnl::pooling_forward(pd), out).args.push_back({DNNL_ARG_SRC, input, e_.values_[input].desc});
  }

  Engine& e_;
  const OnnxGraph& graph_;
  NetworkPrecision precision_;
  const ActivationRanges* ranges_;
  std::map<std::tuple<int, dt, std::vector<float>>, int> converted_;  // (value, type, divisors) -> the copy
  std::map<std::string, std::vector<const OnnxNode*>> readers_;       // null: a graph output
  std::set<std::size_t> consumed_;                                    // nodes fused into an earlier step
  std::size_t position_ = 0;
};

// The Builder is a temporary, so neither the graph nor the ranges are needed once construction
// ends. `team` stays in scope while the primitives are made and the weights packed, as it does
// during forward.
Engine::Engine(const OnnxGraph& graph, NetworkPrecision precision, const ActivationRanges* ranges) {
  const NetworkThreads team;
  Builder(*this, graph, precision, ranges).build();
}

// Plans are kept by the exact list, order included, since outputBuffers follows the position in
// `wanted`. An unknown name throws before anything is stored.
Engine::Plan& Engine::planFor(const std::vector<std::string>& wanted) {
  auto found = plans_.find(wanted);
  if (found != plans_.end()) return found->second;
  Plan plan;
  // The steps the wanted outputs need.
  std::vector<bool> needed(values_.size(), false);
  for (const auto& name : wanted) {
    auto it = valueOf_.find(name);
    if (it == valueOf_.end()) throw std::runtime_error("the network has no output \"" + name + "\"");
    needed[std::size_t(it->second)] = true;
  }
  std::vector<bool> taken(steps_.size(), false);
  // One walk backwards is enough, because the steps are in running order and a value is written
  // before it is read. If a Relu and a Sigmoid read the same convolution and only the Relu is
  // wanted, the Sigmoid is skipped and the convolution taken.
  for (std::size_t i = steps_.size(); i-- > 0;) {
    if (!needed[std::size_t(steps_[i].output)]) continue;
    taken[i] = true;
    for (const ValueArg& a : steps_[i].args) needed[std::size_t(a.value)] = true;
  }
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    if (taken[i]) plan.steps.push_back(&steps_[i]);
  }
  for (const auto& [name, _] : inputReorders_) {
    // Inputs that no taken step reads are left out, so forward does not ask for them.
    if (needed[std::size_t(valueOf_.at(name))]) plan.inputs.push_back(name);
  }

  // Each value lives from the step that writes it to the last that reads it (inputs from the
  // start, wanted outputs to the end); values whose lives do not overlap share arena memory.
  const std::size_t end = plan.steps.size() + 1;
  // Step s counts as time s + 1, which leaves 0 for the loading of the inputs. SIZE_MAX in `first`
  // marks a value that the plan does not use.
  std::vector<std::size_t> first(values_.size(), SIZE_MAX), last(values_.size(), 0);
  for (const auto& name : plan.inputs) first[std::size_t(valueOf_.at(name))] = 0;
  for (std::size_t s = 0; s < plan.steps.size(); ++s) {
    for (const ValueArg& a : plan.steps[s]->args) {
      auto v = std::size_t(a.value);
      first[v] = std::min(first[v], s + 1);
      last[v] = std::max(last[v], s + 1);
    }
  }
  // Keeps later steps from reusing a wanted output's memory before the caller has read it.
  for (const auto& name : wanted) last[std::size_t(valueOf_.at(name))] = end;
  std::vector<std::size_t> order;
  for (std::size_t v = 0; v < values_.size(); ++v) {
    if (first[v] != SIZE_MAX) order.push_back(v);
  }
  // Placing values by the time they start means that those already placed began no later, so
  // checking `last` alone tells whether two lives overlap.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return first[a] < first[b]; });
  plan.offsets.assign(values_.size(), SIZE_MAX);
  struct Placed {
    std::size_t offset, bytes, last;
  };
  std::vector<Placed> placed;
  for (std::size_t v : order) {
    // Rounds up to whole units of 64: 100 bytes take 128.
    const std::size_t bytes = (values_[v].desc.get_size() + kAlignment - 1) / kAlignment * kAlignment;
    std::vector<Placed> live;
    for (const Placed& p : placed) {
      // The comparison includes equality: a value last read by the very step that writes v still
      // blocks its memory, so a step does not write over its own input.
      if (p.last >= first[v]) live.push_back(p);
    }
    std::sort(live.begin(), live.end(), [](const Placed& a, const Placed& b) { return a.offset < b.offset; });
    std::size_t offset = 0;
    // Takes the first gap that is large enough. With 0..128 and 256..320 occupied, 128 bytes go to
    // offset 128, while 192 bytes do not fit there and go to 320.
    for (const Placed& p : live) {
      if (offset + bytes <= p.offset) break;
      offset = std::max(offset, p.offset + p.bytes);
    }
    plan.offsets[v] = offset;
    plan.arenaBytes = std::max(plan.arenaBytes, offset + bytes);
    placed.push_back({offset, bytes, last[v]});
  }
  plan.outputBuffers.resize(wanted.size());
  return plans_.emplace(wanted, std::move(plan)).first->second;
}

void Engine::bindArena(Plan& plan) {
  // The arena is replaced only further down, together with a new binding, so the bound plan's
  // pointers still hold.
  if (bound_ == &plan) return;
  // The arena only grows. Other plans may be left with pointers into the old one, which is why
  // their arguments are rebuilt when they are bound again.
  if (arenaBytes_ < plan.arenaBytes) {
    arena_.reset(static_cast<char*>(std::aligned_alloc(kAlignment, plan.arenaBytes)));
    if (!arena_) throw std::bad_alloc();
    arenaBytes_ = plan.arenaBytes;
  }
  char* base = arena_.get();
  plan.args.assign(plan.steps.size(), {});
  for (std::size_t s = 0; s < plan.steps.size(); ++s) {
    for (const ValueArg& a : plan.steps[s]->args) {
      plan.args[s][a.arg] = memory(a.desc, cpu_, base + plan.offsets[std::size_t(a.value)]);
    }
  }
  bound_ = &plan;
}

std::vector<cv::Mat> Engine::forward(const InputTensors& inputs, const std::vector<std::string>& wanted) {
  const NetworkThreads team;
  Plan& plan = planFor(wanted);
  bindArena(plan);
  char* base = arena_.get();
  for (const auto& name : plan.inputs) {
    auto tensor = inputs.find(name);
    const Value& v = values_[std::size_t(valueOf_.at(name))];
    // The tensor's memory is wrapped as it is below, so its type, shape and continuity must be
    // right before the reorder reads it.
    if (tensor == inputs.end() || tensor->second.type() != CV_32F || tensor->second.dims != 4 ||
        !std::equal(v.dims.begin(), v.dims.end(), tensor->second.size.p) || !tensor->second.isContinuous()) {
      throw std::runtime_error("input \"" + name + "\" is missing or has the wrong shape");
    }
    memory planes({v.dims, dt::f32, tag::nchw}, cpu_, tensor->second.data);
    memory inside(v.desc, cpu_, base + plan.offsets[std::size_t(valueOf_.at(name))]);
    inputReorders_.at(name).execute(stream_, planes, inside);
  }
  for (std::size_t s = 0; s < plan.steps.size(); ++s) {
    const Step& step = *plan.steps[s];
    // Copies the map of memory handles, so that adding the fixed arguments does not change the
    // plan's own map.
    std::unordered_map<int, memory> args = plan.args[s];
    args.insert(step.fixed.begin(), step.fixed.end());
    if (step.zeroOutputFirst) {
      std::memset(base + plan.offsets[std::size_t(step.output)], 0, values_[std::size_t(step.output)].desc.get_size());
    }
    step.primitive.execute(stream_, args);
  }
  stream_.wait();

  std::vector<cv::Mat> outputs;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const int id = valueOf_.at(wanted[i]);
    const Value& v = values_[std::size_t(id)];
    const std::vector<int> shape(v.dims.begin(), v.dims.end());
    char* data = base + plan.offsets[std::size_t(id)];
    // With one channel or a 1 x 1 plane both layouts order the values alike, so the arena's memory
    // is returned directly; anything else is reordered into the plan's buffer.
    if (v.dims[1] != 1 && v.dims[2] * v.dims[3] != 1) {
      // Channels-last to planes.
      std::vector<float>& buffer = plan.outputBuffers[i];
      buffer.resize(std::size_t(std::accumulate(v.dims.begin(), v.dims.end(), int64_t(1), std::multiplies<>())));
      memory from(v.desc, cpu_, data), to({v.dims, dt::f32, tag::nchw}, cpu_, buffer.data());
      dnnl::reorder(from, to).execute(stream_, from, to);
      stream_.wait();
      data = reinterpret_cast<char*>(buffer.data());
    }
    // Wraps `data` without copying, so the next pass may overwrite or free what the tensor shows.
    outputs.emplace_back(shape, CV_32F, data);
  }
  return outputs;
}

}  // namespace

std::unique_ptr<NetworkEngine> makeEngine(const OnnxGraph& graph, NetworkPrecision precision,
                                          const ActivationRanges* ranges) {
  try {
    return std::make_unique<Engine>(graph, precision, ranges);
  } catch (const dnnl::error& e) {
    // Makes a primitive that oneDNN refuses look like any other unsupported graph, so callers have
    // one exception type to handle for both.
    throw UnsupportedGraph(std::string("oneDNN: ") + e.what());
  }
}

}  // namespace coreml_detail::onednn
