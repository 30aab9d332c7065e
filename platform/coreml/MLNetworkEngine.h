// The stand-in's own: what runs the networks of compiled models in this process.
#pragma once

#include <string>

// The engine and precision, as "oneDNN 2.6.3, bf16" or "OpenCV dnn 4.6.0, fp32" (see
// QUILLMATTE_NETWORK_ENGINE and QUILLMATTE_NETWORK_PRECISION in README.md beside this file).
std::string MLNetworkEngineInUse();
// Whether the engine runs part of the networks below fp32 (bf16 or int8 convolutions).
bool MLNetworkEngineReducesPrecision();
// The CPU extension that the precision QUILLMATTE_NETWORK_PRECISION asks for needs and this CPU
// lacks ("AVX512_BF16", "AVX512_VNNI or AVX-VNNI"); empty when it runs it or none is asked for.
std::string MLNetworkPrecisionMissing();
