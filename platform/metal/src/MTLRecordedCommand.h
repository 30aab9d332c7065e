// Work recorded into a command buffer, with the references that keep its resources alive.
#pragma once

#include <array>
#include <variant>
#include <vector>

#include "metal/MTLBuffer.h"
#include "metal/MTLComputePipelineState.h"
#include "metal/MTLTexture.h"
#include "metal/kernel_abi.h"

struct MTLDispatchCommand {
  MTLComputePipelineStateRef pipeline;
  std::array<MTLTextureRef, QM_MAX_TEXTURES> textures;
  std::array<MTLBufferRef, QM_MAX_BUFFERS> buffers;
  std::array<NSUInteger, QM_MAX_BUFFERS> offsets{};
  std::array<std::vector<unsigned char>, QM_MAX_BUFFERS> inlineBytes;
  MTLSize threadgroups;
  MTLSize threadsPerThreadgroup;
};

struct MTLSynchronizeCommand {
  MTLTextureRef texture;
};

struct MTLRecordedCommand {
  std::variant<MTLDispatchCommand, MTLSynchronizeCommand> work;
};

// Runs every thread group of the dispatch on the thread pool and returns when all are done.
void MTLRunDispatch(const MTLDispatchCommand& dispatch);
