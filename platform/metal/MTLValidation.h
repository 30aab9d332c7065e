// API validation. When on, misuse that would give wrong results on a GPU is reported instead of
// passing silently: a CPU read of a managed texture that the GPU wrote and no blit
// synchronised, a dispatch without a pipeline state, a copy outside a texture, and similar.
// It starts on when the environment variable MTL_DEBUG_LAYER is "1".
#pragma once

#include <functional>
#include <string>

bool MTLValidationEnabled();
void MTLSetValidationEnabled(bool enabled);

// Receives each report; the default handler writes "Metal validation: <message>" to standard
// error. An empty handler restores the default. Reports are delivered one at a time.
using MTLValidationHandler = std::function<void(const std::string& message)>;
void MTLSetValidationHandler(MTLValidationHandler handler);

// Reports `message` when validation is on.
void MTLValidationReport(const std::string& message);
