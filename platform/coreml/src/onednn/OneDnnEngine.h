// The network engine on oneDNN: an ONNX graph read once, built into oneDNN primitives (weights
// reordered into each convolution's own layout once, activations that follow a convolution fused
// into it), run on activations in channels-last float32, with the convolutions in bf16 or int8
// when asked.
#pragma once

#include <memory>
#include <string>

#include "../NetworkEngine.h"
#include "OnnxGraph.h"

namespace coreml_detail::onednn {

class ActivationRanges;

// Throws UnsupportedGraph when the graph has an operator or a form of one the engine lacks. In
// int8, the convolutions whose inputs `ranges` holds run in int8, the others in float32.
std::unique_ptr<NetworkEngine> makeEngine(const OnnxGraph& graph, NetworkPrecision precision,
                                          const ActivationRanges* ranges = nullptr);

}  // namespace coreml_detail::onednn
