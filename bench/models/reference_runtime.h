// TensorFlow.js under Node.js timing the published graph: the reference our networks are
// compared with.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ReferenceTiming {
  double firstMs = 0;
  double medianMs = 0;
  double peakRssMb = 0;
};

// Runs tools/reference/tfjs_infer.js (wasm backend) with `arguments` and `runs` timed runs.
std::optional<ReferenceTiming> timeReference(const std::vector<std::string>& arguments, int runs);
