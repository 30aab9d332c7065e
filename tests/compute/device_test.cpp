// The compute device stand-in: libraries, pipeline states, textures, dispatch coverage and
// validation reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/compute_support.h"

namespace {

using DeviceTest = ComputeTest;

// Kept in the byte order std::sort gives, because the tests compare it element by element with
// sorted names. Capitals sort before small letters, so gaussianblurHV precedes
// gaussianblurHorizontal; a new kernel has to go in at its sorted place.
const std::vector<std::string> kKernelNames = {
    "add_ChromaKeyFragment", "dilationKernel_H", "dilationKernel_HV", "dilationKernel_V",       "erosionKernel_H",
    "erosionKernel_HV",      "erosionKernel_V",  "foregroundColours", "foregroundLevel",        "foregroundMean",
    "foregroundResample",    "foregroundSweep",  "gaussianblurHV",    "gaussianblurHorizontal", "gaussianblurVertical",
    "thickenKernel",         "thinKernel"};

// A command buffer, committed, in which the probe library's "countVisitsByRows" writes the
// texture; with `synchronise`, a blit then synchronises it for the CPU.
void writeWithKernel(const MTLTextureRef& texture, bool synchronise) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  const MTLLibraryRef library = device->newLibraryWithFile(probeLibraryPath(), nullptr);
  const MTLComputePipelineStateRef state =
      device->newComputePipelineStateWithFunction(library->newFunctionWithName("countVisitsByRows"), nullptr);
  const MTLCommandBufferRef commandBuffer = device->newCommandQueue()->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  encoder->setComputePipelineState(state);
  encoder->setTexture(texture, 0);
  // One group of 4 x 4 threads covers the 3 x 3 textures the callers pass; of a texture larger
  // than 4 x 4 just the corner would be written.
  encoder->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(4, 4, 1));
  encoder->endEncoding();
  if (synchronise) {
    // The blit is encoded after the compute encoder has ended, as a command buffer takes one open
    // encoder at a time, and it runs after the kernel's write.
    const MTLBlitCommandEncoderRef blit = commandBuffer->blitCommandEncoder();
    blit->synchronizeTexture(texture, 0, 0);
    blit->endEncoding();
  }
  commandBuffer->commit();
  // The callers read the texture straight after this function returns, so the write has to be
  // finished by then.
  commandBuffer->waitUntilCompleted();
}

std::vector<std::string> sortedNames(const MTLLibraryRef& library) {
  // Sorting makes the comparison independent of the order in which a library lists its functions.
  std::vector<std::string> names = library->functionNames();
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DeviceTest, BundleLibraryAndDefaultLibraryHoldEveryKernel) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  NSErrorRef error;
  const MTLLibraryRef file = device->newLibraryWithFile(bundleResources() + "default.metallib", &error);
  // The message is evaluated only when the check fails, so error is not dereferenced after a
  // successful load.
  ASSERT_NE(file, nullptr) << error->localizedDescription();
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(sortedNames(file), kKernelNames);
  const MTLLibraryRef linked = device->newDefaultLibrary();
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(sortedNames(linked), kKernelNames);
  // An unknown name gives a null function rather than a report or an exception.
  EXPECT_EQ(file->newFunctionWithName("noSuchKernel"), nullptr);
  ASSERT_NE(file->newFunctionWithName("thinKernel"), nullptr);
  EXPECT_EQ(file->newFunctionWithName("thinKernel")->name(), "thinKernel");
}

// One unloadable path and the error code it must give. The path is a function, so the file behind
// it is written when the test runs and not while the parameters are registered; lambdas without
// captures convert to it.
struct BadLibraryCase {
  const char* name;
  std::string (*path)();
  long code;
};

class BadLibraryTest : public ComputeTest, public ::testing::WithParamInterface<BadLibraryCase> {};

// The folder does not exist either, so no earlier run can have left a file at this path.
std::string missingFile() {
  return (std::filesystem::temp_directory_path() / "qm-no-such-dir/default.metallib").string();
}
std::string textFile() {
  const auto path = std::filesystem::temp_directory_path() / "qm-text-file.metallib";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // path is returned.
  std::ofstream(path) << "not a kernel library\n";
  return path.string();
}
// Something exists at this path, yet it is no file to load; the expected code is the one for a
// missing file.
std::string directory() { return std::filesystem::temp_directory_path().string(); }
// The bundle's library cut after `bytes` of its bytes: mapped as it is, its missing pages would
// fault when touched.
std::string cutLibrary(std::uintmax_t bytes) {
  // The length in the name keeps the cuts apart: cutLibrary(2048) writes qm-cut-2048.metallib.
  const auto path = std::filesystem::temp_directory_path() / ("qm-cut-" + std::to_string(bytes) + ".metallib");
  // A copy left by an earlier run is replaced; without this option copy_file would fail on it.
  std::filesystem::copy_file(bundleResources() + "default.metallib", path,
                             std::filesystem::copy_options::overwrite_existing);
  // The length has to be smaller than the library, since resize_file would extend a shorter file
  // with zeros instead of cutting it.
  std::filesystem::resize_file(path, bytes);
  return path.string();
}

TEST_P(BadLibraryTest, GivesNullAndAnErrorObject) {
  NSErrorRef error;
  EXPECT_EQ(MTLCreateSystemDefaultDevice()->newLibraryWithFile(GetParam().path(), &error), nullptr);
  // Fatal, because the checks below dereference the error.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), MTLLibraryErrorDomain);
  EXPECT_EQ(error->code(), GetParam().code);
  EXPECT_FALSE(error->localizedDescription().empty());
  // Without an error slot the answer is the same.
  EXPECT_EQ(MTLCreateSystemDefaultDevice()->newLibraryWithFile(GetParam().path(), nullptr), nullptr);
}

// Two kinds of failure are told apart. Where there is no file to open, the code is
// MTLLibraryErrorFileNotFound, for an empty path and a directory too; a file that opens but cannot
// serve as a library gives MTLLibraryErrorUnsupported.
INSTANTIATE_TEST_SUITE_P(
    Files, BadLibraryTest,
    ::testing::Values(BadLibraryCase{"missing", missingFile, MTLLibraryErrorFileNotFound},
                      BadLibraryCase{"empty_path", [] { return std::string(); }, MTLLibraryErrorFileNotFound},
                      BadLibraryCase{"directory", directory, MTLLibraryErrorFileNotFound},
                      BadLibraryCase{"text", textFile, MTLLibraryErrorUnsupported},
                      BadLibraryCase{"other_abi", foreignLibraryPath, MTLLibraryErrorUnsupported},
                      BadLibraryCase{"cut_in_its_headers", [] { return cutLibrary(2048); }, MTLLibraryErrorUnsupported},
                      BadLibraryCase{"cut_in_its_code", [] { return cutLibrary(16384); }, MTLLibraryErrorUnsupported}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DeviceTest, PipelineStatesCarryThreadGroupLimitsAndNeedAFunction) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  const MTLLibraryRef library = device->newDefaultLibrary();
  NSErrorRef error;
  const MTLComputePipelineStateRef state =
      device->newComputePipelineStateWithFunction(library->newFunctionWithName("thinKernel"), &error);
  ASSERT_NE(state, nullptr);
  // The slot must be empty here, because the same variable shows below that the second call fills
  // it.
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(state->threadExecutionWidth(), 32u);
  // 1024 threads are exactly one 32 x 32 group, the largest group dispatched by the coverage test.
  EXPECT_EQ(state->maxTotalThreadsPerThreadgroup(), 1024u);
  EXPECT_EQ(device->newComputePipelineStateWithFunction(nullptr, &error), nullptr);
  EXPECT_NE(error, nullptr);
}

TEST_F(DeviceTest, PipelineStateKeepsItsLibraryLoaded) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  MTLComputePipelineStateRef state;
  {
    // This handle ends with the block, before the dispatch. From then on the pipeline state alone
    // must keep the kernel's code loaded, or the dispatch would run unmapped memory.
    const MTLLibraryRef library = device->newLibraryWithFile(probeLibraryPath(), nullptr);
    ASSERT_NE(library, nullptr);
    state = device->newComputePipelineStateWithFunction(library->newFunctionWithName("countVisitsByRows"), nullptr);
  }
  const MTLTextureRef texture = newTexture(MTLPixelFormatRGBA32Float, 5, 3);
  const MTLCommandBufferRef commandBuffer = device->newCommandQueue()->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  encoder->setComputePipelineState(state);
  encoder->setTexture(texture, 0);
  encoder->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(8, 4, 1));
  encoder->endEncoding();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  EXPECT_EQ(commandBuffer->status(), MTLCommandBufferStatusCompleted);
  // Column 4 of row 2 is the last texel of the 5 x 3 texture and lies inside the 8 x 4 grid, so a
  // 1 there shows that the kernel ran to the far corner.
  EXPECT_EQ(download(texture).at(4, 2, 0), 1.0f);
  takeReports();  // read back without a blit: not what this test is about
}

struct TextureCase {
  MTLPixelFormat format;
  MTLStorageMode storage;
};

class TextureTest : public ComputeTest, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TextureTest, HoldsItsDescriptorAndRoundTripsRegions) {
  const auto [format, storage] = GetParam();
  const MTLTextureRef texture = newTexture(format, 7, 5, storage);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->pixelFormat(), format);
  EXPECT_EQ(texture->storageMode(), storage);
  EXPECT_EQ(texture->width(), 7u);
  EXPECT_EQ(texture->height(), 5u);
  EXPECT_EQ(texture->usage(), MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite);
  EXPECT_EQ(texture->textureType(), MTLTextureType2D);
  // A new texture reads as zero before anything is uploaded; other tests rely on this to show that
  // nothing was written.
  const Pixels zero = download(texture);
  EXPECT_TRUE(std::all_of(zero.values.begin(), zero.values.end(), [](float v) { return v == 0.0f; }));
  const Pixels pixels = storedPixels(format, randomPixels(7, 5, 3));
  upload(texture, pixels);
  EXPECT_EQ(download(texture).values, pixels.values);

  // A sub-region with a padded row pitch: only that region changes.
  const std::size_t texel = MTLPixelFormatBytesPerTexel(format);
  // Two rows of 6 * texel bytes, each holding 3 texels to copy and 3 of padding. With 4 bytes a
  // texel that is 48 bytes. Reading the rows as tightly packed would not respect the pitch passed
  // below.
  std::vector<uint8_t> patch(3 * 2 * texel * 2, 0);
  texture->replaceRegion(MTLRegionMake2D(2, 1, 3, 2), 0, patch.data(), 6 * texel);
  const Pixels after = download(texture);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      // The region starts at column 2, row 1 and is 3 x 2 texels, so it covers columns 2 to 4 and
      // rows 1 and 2.
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(after.at(x, y, 1), inside ? 0.0f : pixels.at(x, y, 1)) << x << "," << y;
    }
  }
}

// The texels in place are those replaceRegion and getBytes copy, rows bytesPerRow() apart.
TEST_P(TextureTest, GivesRegionsOfItsTexelsInPlace) {
  const auto [format, storage] = GetParam();
  const MTLTextureRef texture = newTexture(format, 7, 5, storage);
  const Pixels pixels = storedPixels(format, randomPixels(7, 5, 3));
  upload(texture, pixels);
  const std::size_t texel = MTLPixelFormatBytesPerTexel(format);
  const MTLRegion region = MTLRegionMake2D(2, 1, 3, 2);
  std::vector<uint8_t> copied(3 * 2 * texel);
  texture->getBytes(copied.data(), 3 * texel, region, 0);
  const uint8_t* readable = texture->readableTexels(region, 0);
  ASSERT_NE(readable, nullptr);
  for (int y = 0; y < 2; ++y) {
    // The two sides step differently: rows in place are bytesPerRow() apart, those of the copy are
    // packed at 3 * texel. Only the region's own bytes in a row are compared.
    EXPECT_EQ(std::memcmp(readable + y * texture->bytesPerRow(), copied.data() + y * 3 * texel, 3 * texel), 0) << y;
  }

  uint8_t* replaceable = texture->replaceableTexels(region, 0);
  // Both calls must point at the same storage, so that a write through one is seen through the
  // other.
  ASSERT_EQ(replaceable, readable);
  // Cleared row by row: one memset across both rows would also wipe the texels that lie between
  // them outside the region.
  for (int y = 0; y < 2; ++y) std::memset(replaceable + y * texture->bytesPerRow(), 0, 3 * texel);
  const Pixels after = download(texture);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(after.at(x, y, 1), inside ? 0.0f : pixels.at(x, y, 1)) << x << "," << y;
    }
  }
}

// Private storage is not among the cases, because the CPU cannot read it back;
// RefusesBadDescriptorsAndRegions covers that refusal.
INSTANTIATE_TEST_SUITE_P(Formats, TextureTest,
                         ::testing::Values(TextureCase{MTLPixelFormatRGBA8Unorm, MTLStorageModeManaged},
                                           TextureCase{MTLPixelFormatRGBA16Float, MTLStorageModeManaged},
                                           TextureCase{MTLPixelFormatRGBA32Float, MTLStorageModeShared}));

TEST_F(DeviceTest, RefusesBadDescriptorsAndRegions) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  EXPECT_EQ(newTexture(MTLPixelFormatInvalid, 4, 4), nullptr);
  EXPECT_EQ(newTexture(MTLPixelFormatRGBA8Unorm, 0, 4), nullptr);
  // Metal's limit for a side is 16384, so this is one texel too many.
  EXPECT_EQ(newTexture(MTLPixelFormatRGBA8Unorm, 16385, 4), nullptr);
  // The last argument asks for mipmap levels, four for 8 x 8 (8, 4, 2, 1), and this device refuses
  // such a descriptor.
  auto mipmapped = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatRGBA8Unorm, 8, 8, true);
  EXPECT_EQ(device->newTextureWithDescriptor(mipmapped), nullptr);
  // Each refusal above leaves one report. Taking the reports also empties the list, so every later
  // count in this test starts from zero.
  EXPECT_EQ(takeReports().size(), 4u);

  const MTLTextureRef texture = newTexture(MTLPixelFormatRGBA8Unorm, 4, 4);
  // Filled with 7 so that a replace that went through would show against the zeros of the new
  // texture.
  std::vector<uint8_t> bytes(4 * 4 * 4, 7);
  texture->replaceRegion(MTLRegionMake2D(2, 2, 3, 1), 0, bytes.data(), 16);  // one column too wide
  texture->getBytes(bytes.data(), 16, MTLRegionMake2D(0, 0, 4, 4), 1);       // no mipmap level 1
  EXPECT_EQ(takeReports().size(), 2u);
  // The region covers columns 2 to 4 of a texture 4 wide. It is refused as a whole, not clipped:
  // columns 2 and 3 would fit and still stay zero.
  EXPECT_EQ(download(texture).values, Pixels(4, 4).values);

  const MTLTextureRef hidden = newTexture(MTLPixelFormatRGBA8Unorm, 4, 4, MTLStorageModePrivate);
  hidden->getBytes(bytes.data(), 16, MTLRegionMake2D(0, 0, 4, 4), 0);
  EXPECT_EQ(takeReports().size(), 1u);

  // Texels in place are refused where a copy would be.
  EXPECT_EQ(texture->replaceableTexels(MTLRegionMake2D(2, 2, 3, 1), 0), nullptr);
  // Two rows from row 3 on reach one past the last row of the texture.
  EXPECT_EQ(texture->readableTexels(MTLRegionMake2D(0, 3, 4, 2), 0), nullptr);
  EXPECT_EQ(texture->readableTexels(MTLRegionMake2D(0, 0, 4, 4), 1), nullptr);
  EXPECT_EQ(hidden->replaceableTexels(MTLRegionMake2D(0, 0, 4, 4), 0), nullptr);
  EXPECT_EQ(takeReports().size(), 4u);
}

// A probe kernel, a texture size and a dispatch. The grid is groups times threads on each axis and
// need not match the texture: it may overshoot it or cover part of it.
struct CoverageCase {
  const char* kernel;
  int width;
  int height;
  MTLSize groups;
  MTLSize threads;
};

class DispatchCoverageTest : public ComputeTest, public ::testing::WithParamInterface<CoverageCase> {};

// Every texel inside the grid is visited exactly once, none outside it.
TEST_P(DispatchCoverageTest, VisitsEachGridPositionOnce) {
  const CoverageCase& c = GetParam();
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  const MTLLibraryRef library = device->newLibraryWithFile(probeLibraryPath(), nullptr);
  ASSERT_NE(library, nullptr);
  const MTLTextureRef texture = newTexture(MTLPixelFormatRGBA32Float, c.width, c.height);
  const MTLCommandBufferRef commandBuffer = device->newCommandQueue()->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  // The pipeline state is passed as a temporary, so the encoder has to keep it for the dispatch.
  encoder->setComputePipelineState(
      device->newComputePipelineStateWithFunction(library->newFunctionWithName(c.kernel), nullptr));
  encoder->setTexture(texture, 0);
  encoder->dispatchThreadgroups(c.groups, c.threads);
  encoder->endEncoding();
  const MTLBlitCommandEncoderRef blit = commandBuffer->blitCommandEncoder();
  // The synchronising blit belongs to the read-back: without it, download of a managed texture
  // written by a kernel is reported as stale.
  blit->synchronizeResource(texture);
  blit->endEncoding();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();

  const Pixels visits = download(texture);
  // Three groups of 32 threads give 96 columns for a texture 67 wide, so every column is expected
  // to be visited. Two groups of 16 give 32 of 50 columns, and the remaining 18 must stay zero.
  const auto gridWidth = static_cast<int>(c.groups.width * c.threads.width);
  const auto gridHeight = static_cast<int>(c.groups.height * c.threads.height);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const float expected = x < gridWidth && y < gridHeight ? 1.0f : 0.0f;
      // The comparison is exact because the texel holds a count: 0 is a skipped position and 2 one
      // visited twice.
      ASSERT_EQ(visits.at(x, y, 0), expected) << "texel " << x << "," << y;
    }
  }
}

// The tall case runs ten rows of groups, 320 thread rows over 300 texel rows, and the last one
// dispatches 33 * 70 = 2310 groups of a single thread.
INSTANTIATE_TEST_SUITE_P(Grids, DispatchCoverageTest,
                         ::testing::Values(
                             // The grid overshoots the texture by less than a group on each axis.
                             CoverageCase{"countVisitsByRows", 67, 45, MTLSizeMake(3, 2, 1), MTLSizeMake(32, 32, 1)},
                             CoverageCase{"countVisitsByColumns", 67, 45, MTLSizeMake(3, 2, 1), MTLSizeMake(32, 32, 1)},
                             // The grid covers part of the texture only.
                             CoverageCase{"countVisitsByRows", 50, 40, MTLSizeMake(2, 3, 1), MTLSizeMake(16, 8, 1)},
                             CoverageCase{"countVisitsByColumns", 50, 40, MTLSizeMake(2, 3, 1), MTLSizeMake(16, 8, 1)},
                             CoverageCase{"countVisitsBySlabs", 50, 40, MTLSizeMake(2, 3, 1), MTLSizeMake(16, 8, 1)},
                             CoverageCase{"countVisitsBySlabs", 67, 300, MTLSizeMake(3, 10, 1), MTLSizeMake(32, 32, 1)},
                             // Many small groups.
                             CoverageCase{"countVisitsByColumns", 33, 70, MTLSizeMake(33, 70, 1),
                                          MTLSizeMake(1, 1, 1)}),
                         [](const auto& test) { return std::to_string(test.index); });

TEST_F(DeviceTest, ReportsADispatchWithoutPipelineStateAndRunsNothing) {
  const MTLTextureRef texture = newTexture(MTLPixelFormatRGBA32Float, 4, 4);
  const MTLCommandBufferRef commandBuffer = MTLCreateSystemDefaultDevice()->newCommandQueue()->commandBuffer();
  const MTLComputeCommandEncoderRef encoder = commandBuffer->computeCommandEncoder();
  // Null is what a failed pipeline creation returns, so this is the state an encoder is given when
  // a kernel could not be built.
  encoder->setComputePipelineState(nullptr);
  encoder->setTexture(texture, 0);
  encoder->dispatchThreadgroups(MTLSizeMake(1, 1, 1), MTLSizeMake(4, 4, 1));
  encoder->endEncoding();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  const std::vector<std::string> reports = takeReports();
  // Fatal on any other count, because the next line reads the first report.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("no compute pipeline state"), std::string::npos);
  // Still all zero: the dispatch is dropped, and the command buffer completes without writing the
  // texture.
  EXPECT_EQ(download(texture).values, Pixels(4, 4).values);
}

// A read-back of a managed texture is current only after a blit synchronised the GPU's write.
TEST_F(DeviceTest, ReportsAnUnsynchronisedReadBackOfAManagedTexture) {
  for (const bool synchronise : {false, true}) {
    for (const MTLStorageMode storage : {MTLStorageModeManaged, MTLStorageModeShared}) {
      const MTLTextureRef texture = newTexture(MTLPixelFormatRGBA32Float, 3, 3, storage);
      writeWithKernel(texture, synchronise);
      // The pixels are discarded; the call is made for the report it may cause.
      download(texture);
      // Of the four combinations just one is stale. Shared storage is the same memory for both
      // sides and needs no blit, and a managed texture is current once the blit has run.
      const bool stale = !synchronise && storage == MTLStorageModeManaged;
      EXPECT_EQ(takeReports().size(), stale ? 1u : 0u) << "synchronise " << synchronise << " storage " << storage;
    }
  }
}

// Reading texels in place is checked as getBytes is; replacing the whole texture in place makes
// it current for the CPU, as replaceRegion does, and replacing part of it does not.
TEST_F(DeviceTest, TexelsInPlaceFollowTheSynchronisationOfCopies) {
  const MTLRegion whole = MTLRegionMake2D(0, 0, 3, 3);
  for (const bool replaceWhole : {false, true}) {
    // A new texture for each round, since replacing the whole of it changes whether later reads
    // count as current.
    const MTLTextureRef texture = newTexture(MTLPixelFormatRGBA32Float, 3, 3, MTLStorageModeManaged);
    writeWithKernel(texture, false);
    // A stale read is reported but still gives a pointer, unlike a region out of bounds, which
    // gives null.
    EXPECT_NE(texture->readableTexels(whole, 0), nullptr);
    // Taking the report here also clears it, so the count at the end of the round belongs to the
    // second read alone.
    EXPECT_EQ(takeReports().size(), 1u) << "replace whole " << replaceWhole;
    // The partial region has rows 0 and 1 of three. Row 2 still holds the kernel's unsynchronised
    // write, so the read that follows must be reported again.
    EXPECT_NE(texture->replaceableTexels(replaceWhole ? whole : MTLRegionMake2D(0, 0, 3, 2), 0), nullptr);
    texture->readableTexels(whole, 0);
    EXPECT_EQ(takeReports().size(), replaceWhole ? 0u : 1u) << "replace whole " << replaceWhole;
  }
}

TEST_F(DeviceTest, BuffersHoldTheirBytes) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  const float values[3] = {0.25f, 0.5f, 0.25f};
  const MTLBufferRef buffer = device->newBufferWithBytes(values, sizeof values, MTLResourceStorageModeShared);
  ASSERT_NE(buffer, nullptr);
  // The length is in bytes: three floats make 12.
  EXPECT_EQ(buffer->length(), sizeof values);
  EXPECT_EQ(std::memcmp(buffer->contents(), values, sizeof values), 0);
  // A buffer made from a length alone starts zeroed, which the scan over its 16 bytes checks.
  const MTLBufferRef empty = device->newBufferWithLength(16, MTLResourceStorageModeShared);
  EXPECT_TRUE(std::all_of(static_cast<uint8_t*>(empty->contents()), static_cast<uint8_t*>(empty->contents()) + 16,
                          [](uint8_t b) { return b == 0; }));
}

}  // namespace
