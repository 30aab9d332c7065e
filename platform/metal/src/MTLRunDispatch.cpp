/*
 * Executes one recorded dispatch: it turns the bound resources into the plain structs of the
 * kernel ABI, cuts the grid into tiles along one axis and calls the kernel once per tile on the
 * thread pool. After the last tile it marks the textures the kernel declares as written, which is
 * how a later CPU read finds out that a blit is missing. An empty or oversized grid returns before
 * any of this.
 */
#include <algorithm>
#include <limits>

#include "MTLParallel.h"
#include "MTLRecordedCommand.h"
#include "metal/MTLValidation.h"

namespace {

QMTexelFormat texelFormat(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
      return QMTexelRGBA8Unorm;
    case MTLPixelFormatRGBA16Float:
      return QMTexelRGBA16Float;
    case MTLPixelFormatRGBA32Float:
      return QMTexelRGBA32Float;
    case MTLPixelFormatInvalid:
      break;
  }
  return QMTexelNone;
}

// The result borrows raw pointers from `dispatch`, inline bytes included, so it must not outlive
// it. Unbound slots stay zeroed, which for a texture reads as QMTexelNone.
QMKernelArguments kernelArguments(const MTLDispatchCommand& dispatch) {
  QMKernelArguments arguments{};
  for (int i = 0; i < QM_MAX_TEXTURES; ++i) {
    if (const MTLTextureRef& t = dispatch.textures[i]) {
      arguments.textures[i] = {t->texels(), static_cast<int32_t>(t->width()), static_cast<int32_t>(t->height()),
                               static_cast<int64_t>(t->bytesPerRow()), texelFormat(t->pixelFormat())};
    }
  }
  for (int i = 0; i < QM_MAX_BUFFERS; ++i) {
    if (const MTLBufferRef& b = dispatch.buffers[i]) {
      // An offset beyond the buffer becomes its end, leaving a length of 0 instead of a wrapped
      // one.
      const NSUInteger offset = std::min(dispatch.offsets[i], b->length());
      arguments.buffers[i] = {static_cast<const unsigned char*>(b->contents()) + offset, b->length() - offset};
    } else if (!dispatch.inlineBytes[i].empty()) {
      arguments.buffers[i] = {dispatch.inlineBytes[i].data(), dispatch.inlineBytes[i].size()};
    }
  }
  return arguments;
}

}  // namespace

void MTLRunDispatch(const MTLDispatchCommand& dispatch) {
  const MTLSize& groups = dispatch.threadgroups;
  const MTLSize& threads = dispatch.threadsPerThreadgroup;
  if (groups.width == 0 || groups.height == 0 || groups.depth == 0 || threads.width == 0 || threads.height == 0 ||
      threads.depth == 0) {
    return;
  }
  constexpr NSUInteger kMaxGrid = std::numeric_limits<uint32_t>::max();
  // Divides instead of multiplying so the test itself cannot overflow; passing it means both grid
  // sides fit the uint32_t fields of QMTile.
  if (threads.width > kMaxGrid / groups.width || threads.height > kMaxGrid / groups.height) {
    MTLValidationReport("dispatchThreadgroups: the grid is too large");
    return;
  }
  const QMKernel& kernel = dispatch.pipeline->kernel();
  const QMKernelArguments arguments = kernelArguments(dispatch);
  const auto gridWidth = static_cast<uint32_t>(groups.width * threads.width);
  const auto gridHeight = static_cast<uint32_t>(groups.height * threads.height);
  const bool columns = kernel.tileShape == QMTileColumnBand;
  const NSUInteger bands = columns ? groups.width : groups.height;
  const auto bandSize = static_cast<uint32_t>(columns ? threads.width : threads.height);
  // A tile is a run of neighbouring bands: one band, or for slabs as many as leave two tiles
  // per pool thread.
  const NSUInteger tilesWanted = 2 * MTLPoolConcurrency();
  // Rounded up: 100 rows of groups with 8 pool threads want 16 tiles, so the grain is 115 / 16 = 7
  // rows.
  const NSUInteger grain =
      kernel.tileShape == QMTileRowSlab ? std::max<NSUInteger>(1, (bands + tilesWanted - 1) / tilesWanted) : 1;

  // A 3-D grid repeats the same 2-D work at every depth, so one layer is enough.
  MTLParallelFor(bands, grain, [&](NSUInteger first, NSUInteger last) {
    // The narrow product cannot wrap: `last` is at most `bands`, and bands * bandSize is a grid
    // side.
    const auto start = static_cast<uint32_t>(first) * bandSize;
    const auto end = static_cast<uint32_t>(last) * bandSize;
    const QMTile tile = columns ? QMTile{start, 0, end, gridHeight} : QMTile{0, start, gridWidth, end};
    kernel.run(&arguments, &tile);
  });

  for (int i = 0; i < QM_MAX_TEXTURES; ++i) {
    if ((kernel.writtenTextures >> i & 1u) != 0 && dispatch.textures[i] != nullptr) {
      dispatch.textures[i]->markWrittenByGPU();
    }
  }
}
