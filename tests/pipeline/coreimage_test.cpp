// The image stand-in: coordinate system, sampling, cropping, compositing and rendering.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "coreimage/CoreImage.h"
#include "metal/Metal.h"

namespace {

// A pixel buffer that owns a copy of `bytes` (rows packed).
CVPixelBufferRef makeBuffer(std::size_t width, std::size_t height, OSType format, const void* bytes) {
  CVPixelBufferRef buffer;
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, width, height, format, nullptr, &buffer), kCVReturnSuccess);
  // Length of a row in `bytes`. The buffer's own stride may be longer because of padding, so rows
  // are copied one at a time: five BGRA pixels take 20 bytes here, whatever the distance between
  // rows in the buffer.
  const std::size_t rowBytes = width * CVPixelFormatTypeBytesPerPixel(format);
  // The base address may be used only until the unlock below.
  CVPixelBufferLockBaseAddress(buffer, 0);
  auto* base = static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(base + y * CVPixelBufferGetBytesPerRow(buffer), static_cast<const uint8_t*>(bytes) + y * rowBytes,
                rowBytes);
  }
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  return buffer;
}

// Filled explicitly, so that a pixel a render fails to write reads as zero and not as leftover
// memory.
CVPixelBufferRef makeEmptyBuffer(std::size_t width, std::size_t height, OSType format) {
  const std::vector<uint8_t> zeros(width * height * CVPixelFormatTypeBytesPerPixel(format));
  return makeBuffer(width, height, format, zeros.data());
}

// The buffer's rows, packed, top to bottom.
std::vector<uint8_t> bytesOf(const CVPixelBufferRef& buffer) {
  // The reverse of makeBuffer: the padding is dropped, so results can be compared with plain
  // vectors.
  const std::size_t rowBytes =
      CVPixelBufferGetWidth(buffer) * CVPixelFormatTypeBytesPerPixel(CVPixelBufferGetPixelFormatType(buffer));
  std::vector<uint8_t> bytes(rowBytes * CVPixelBufferGetHeight(buffer));
  CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  for (std::size_t y = 0; y < CVPixelBufferGetHeight(buffer); ++y) {
    std::memcpy(bytes.data() + y * rowBytes, base + y * CVPixelBufferGetBytesPerRow(buffer), rowBytes);
  }
  // The unlock must carry the same read-only flag as the lock.
  CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  return bytes;
}

// A grey 8-bit buffer from rows top to bottom.
CVPixelBufferRef greyBuffer(std::size_t width, std::size_t height, const std::vector<uint8_t>& rows) {
  return makeBuffer(width, height, kCVPixelFormatType_OneComponent8, rows.data());
}

// Renders the image's `bounds` into a new grey 8-bit buffer of the bounds' size.
std::vector<uint8_t> renderGrey(const CIImageRef& image, CGRect bounds) {
  // The buffer takes its size from the bounds alone; their origin only picks the part of the
  // image. Bounds of (3, 5, 2, 2) give a 2 x 2 result whose last row is y in [5, 6).
  auto out = makeEmptyBuffer(std::size_t(bounds.size.width), std::size_t(bounds.size.height),
                             kCVPixelFormatType_OneComponent8);
  CIContext::context()->render(image, out, bounds, CGColorSpaceCreateDeviceRGB());
  return bytesOf(out);
}

// Like renderGrey but without rounding to bytes, so sampling weights such as 0.25 can be checked
// directly.
std::vector<float> renderGreyFloat(const CIImageRef& image, CGRect bounds) {
  auto out = makeEmptyBuffer(std::size_t(bounds.size.width), std::size_t(bounds.size.height),
                             kCVPixelFormatType_OneComponent32Float);
  CIContext::context()->render(image, out, bounds, CGColorSpaceCreateDeviceRGB());
  const auto bytes = bytesOf(out);
  std::vector<float> values(bytes.size() / sizeof(float));
  // Copied, not cast, because a byte vector may not be read through a float pointer.
  std::memcpy(values.data(), bytes.data(), bytes.size());
  return values;
}

MTLTextureRef makeTexture(MTLPixelFormat format, std::size_t width, std::size_t height) {
  auto descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, width, height, false);
  // Both uses are declared because the tests render into some of these textures and make images
  // from others.
  descriptor->usage = MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite;
  return MTLCreateSystemDefaultDevice()->newTextureWithDescriptor(descriptor);
}

// Makes GPU writes visible to getBytes. The encoder must be ended before the commit, and the wait
// is needed because the commit returns before the copy is done.
void synchronize(const MTLTextureRef& texture) {
  auto commandBuffer = MTLCreateSystemDefaultDevice()->newCommandQueue()->commandBuffer();
  auto blit = commandBuffer->blitCommandEncoder();
  blit->synchronizeResource(texture);
  blit->endEncoding();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
}

// Returns packed rows, the texture's first row first. It doesn't synchronise, so after a render
// the caller must call synchronize before it; one test leaves that out on purpose.
std::vector<uint8_t> texelsOf(const MTLTextureRef& texture) {
  const std::size_t rowBytes = texture->width() * MTLPixelFormatBytesPerTexel(texture->pixelFormat());
  std::vector<uint8_t> bytes(rowBytes * texture->height());
  texture->getBytes(bytes.data(), rowBytes, MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0);
  return bytes;
}

// Collects Metal validation messages in `reports`, so a test can require that there are none or
// look for a certain one. The handler is global and captures this fixture, which is why TearDown
// removes it before the fixture is destroyed.
class CoreImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MTLSetValidationEnabled(true);
    MTLSetValidationHandler([this](const std::string& message) { reports.push_back(message); });
  }
  void TearDown() override { MTLSetValidationHandler(nullptr); }

  std::vector<std::string> reports;
  CIContextRef context = CIContext::context();
};

// 2 x 2 image, rows top to bottom: 10 20 / 30 40.
const std::vector<uint8_t> kSquare = {10, 20, 30, 40};

TEST_F(CoreImageTest, PixelBufferImageIsUprightWithOriginBottomLeft) {
  auto image = CIImage::imageWithCVPixelBuffer(greyBuffer(2, 2, kSquare));
  ASSERT_TRUE(image);
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(0, 0, 2, 2)));
  // The bottom row alone: y in [0, 1) is the buffer's last row.
  EXPECT_EQ(renderGrey(image->imageByCroppingToRect(CGRectMake(0, 0, 2, 1)), CGRectMake(0, 0, 2, 1)),
            (std::vector<uint8_t>{30, 40}));
  EXPECT_EQ(renderGrey(image, image->extent()), kSquare);
}

// The pixels start in `from`, pass through `to` and return. `to` must therefore be able to hold
// them without loss.
struct FormatCase {
  const char* name;
  OSType from;
  OSType to;
};

// CoreImageTest isn't parameterised, so the parameter comes in through a second base.
class FormatRoundTrip : public CoreImageTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatRoundTrip, PixelsSurviveAConversionThereAndBack) {
  const auto [name, from, to] = GetParam();
  constexpr std::size_t kWidth = 5, kHeight = 3;
  const std::size_t bytes = kWidth * kHeight * CVPixelFormatTypeBytesPerPixel(from);
  std::vector<uint8_t> original(bytes);
  if (from == kCVPixelFormatType_32BGRA || from == kCVPixelFormatType_32RGBA) {
    // 5 x 3 pixels of 4 bytes take the values 7 to 66, all different, so a swapped channel, column
    // or row can't go unnoticed.
    std::iota(original.begin(), original.end(), uint8_t(7));
  } else {  // float channels in 0..1, quarters so that half floats hold them exactly
    std::vector<float> values(bytes / sizeof(float));
    // A cycle of five over four channels shifts the pattern from pixel to pixel: 0, 0.25, 0.5,
    // 0.75, then 1, 0, 0.25, 0.5. The second pixel has a colour above its alpha, so clamping
    // colour to alpha would fail the test.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i % 5) * 0.25f;
    std::memcpy(original.data(), values.data(), bytes);
  }
  auto source = makeBuffer(kWidth, kHeight, from, original.data());
  auto middle = makeEmptyBuffer(kWidth, kHeight, to);
  auto back = makeEmptyBuffer(kWidth, kHeight, from);
  context->render(CIImage::imageWithCVPixelBuffer(source), middle, CGRectMake(0, 0, kWidth, kHeight), nullptr);
  context->render(CIImage::imageWithCVPixelBuffer(middle), back, CGRectMake(0, 0, kWidth, kHeight), nullptr);
  EXPECT_EQ(bytesOf(back), original) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatRoundTrip,
    ::testing::Values(FormatCase{"BGRA to RGBA", kCVPixelFormatType_32BGRA, kCVPixelFormatType_32RGBA},
                      FormatCase{"RGBA to BGRA", kCVPixelFormatType_32RGBA, kCVPixelFormatType_32BGRA},
                      FormatCase{"RGBA to half", kCVPixelFormatType_32RGBA, kCVPixelFormatType_64RGBAHalf},
                      FormatCase{"float to half", kCVPixelFormatType_128RGBAFloat, kCVPixelFormatType_64RGBAHalf},
                      FormatCase{"BGRA to float", kCVPixelFormatType_32BGRA, kCVPixelFormatType_128RGBAFloat}),
    [](const auto& testInfo) {
      std::string name = testInfo.param.name;
      // GoogleTest allows only letters, digits and underscores in names, so "BGRA to RGBA" becomes
      // BGRA_to_RGBA. The cast is needed because isalnum is undefined for negative characters.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(CoreImageTest, BgraAndRgbaBuffersMeanTheSameColours) {
  // Blue 30, green 20, red 10 in memory order. The round trips alone would also pass if both
  // directions mixed up the channels in the same way; this pins the meaning down.
  const uint8_t bgra[4] = {30, 20, 10, 255};
  auto image = CIImage::imageWithCVPixelBuffer(makeBuffer(1, 1, kCVPixelFormatType_32BGRA, bgra));
  auto out = makeEmptyBuffer(1, 1, kCVPixelFormatType_32RGBA);
  context->render(image, out, image->extent(), nullptr);
  EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST_F(CoreImageTest, RenderingIntoATextureFollowsItsTopLeftOrigin) {
  auto image = CIImage::imageWithCVPixelBuffer(greyBuffer(2, 2, kSquare));
  auto texture = makeTexture(MTLPixelFormatRGBA8Unorm, 2, 2);

  context->render(image, texture, nullptr, image->extent(), CGColorSpaceCreateDeviceRGB());
  synchronize(texture);
  // Texels are four bytes and rows are packed, so bytes 0, 4, 8 and 12 are the reds of the four
  // texels, first row first.
  auto texels = texelsOf(texture);
  // The image's bottom row (the buffer's last) lands in the texture's first row.
  EXPECT_EQ((std::vector<uint8_t>{texels[0], texels[4], texels[8], texels[12]}),
            (std::vector<uint8_t>{30, 40, 10, 20}));

  // Mirrored first, the texture reads like the buffer.
  context->render(image->imageByApplyingOrientation(kCGImagePropertyOrientationDownMirrored), texture, nullptr,
                  image->extent(), CGColorSpaceCreateDeviceRGB());
  // The second render is a new GPU write, so the earlier synchronisation doesn't cover it.
  synchronize(texture);
  texels = texelsOf(texture);
  EXPECT_EQ((std::vector<uint8_t>{texels[0], texels[4], texels[8], texels[12]}), kSquare);
  // A grey buffer has no alpha channel; its pixels come out opaque.
  EXPECT_EQ(texels[3], 255);
  EXPECT_TRUE(reports.empty());
}

TEST_F(CoreImageTest, ATextureRenderIsAGpuWriteThatNeedsSynchronising) {
  auto texture = makeTexture(MTLPixelFormatRGBA8Unorm, 2, 2);
  context->render(CIImage::imageWithCVPixelBuffer(greyBuffer(2, 2, kSquare)), texture, nullptr, CGRectMake(0, 0, 2, 2),
                  nullptr);
  // The bytes are ignored; reading them without synchronize is what triggers the report.
  texelsOf(texture);
  // Fatal, because the next line reads reports[0].
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("no blit synchronized"), std::string::npos);
}

TEST_F(CoreImageTest, TextureImageHasItsFirstRowAtTheBottom) {
  auto texture = makeTexture(MTLPixelFormatRGBA32Float, 1, 2);
  const float texels[8] = {0.25f, 0, 0, 1, 0.75f, 0, 0, 1};  // first row 0.25, second 0.75
  // One texel of four floats makes a row of 16 bytes.
  texture->replaceRegion(MTLRegionMake2D(0, 0, 1, 2), 0, texels, 16);
  auto image = CIImage::imageWithMTLTexture(texture);
  ASSERT_TRUE(image);
  // The pixel buffer is upright, so the texture's first row comes out at the bottom.
  EXPECT_EQ(renderGreyFloat(image, image->extent()), (std::vector<float>{0.75f, 0.25f}));
}

// `rows` are the expected grey values of kSquare after the orientation, top row first.
struct OrientationCase {
  int orientation;
  std::vector<uint8_t> rows;
};

class Orientation : public CoreImageTest, public ::testing::WithParamInterface<OrientationCase> {};

TEST_P(Orientation, ReorientsWithinTheExtent) {
  const auto& [orientation, rows] = GetParam();
  // An extent away from the origin must stay where it is.
  auto image = CIImage::imageWithCVPixelBuffer(greyBuffer(2, 2, kSquare))
                   ->imageByApplyingTransform(CGAffineTransformMakeTranslation(3, 5))
                   ->imageByApplyingOrientation(orientation);
  // Turning or mirroring about the coordinate origin would move the extent, for instance to
  // negative x; it has to happen within the image's own rectangle.
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(3, 5, 2, 2)));
  EXPECT_EQ(renderGrey(image, image->extent()), rows);
}

// The numbers are the EXIF ones: 2 mirrors each row, 3 is a half turn, 4 swaps the rows. 9 lies
// outside the range 1 to 8 and must leave the image as it is.
INSTANTIATE_TEST_SUITE_P(Orientations, Orientation,
                         ::testing::Values(OrientationCase{1, {10, 20, 30, 40}}, OrientationCase{2, {20, 10, 40, 30}},
                                           OrientationCase{3, {40, 30, 20, 10}}, OrientationCase{4, {30, 40, 10, 20}},
                                           OrientationCase{9, {10, 20, 30, 40}}));

TEST_F(CoreImageTest, ScalingUpSamplesBilinearlyBetweenPixelCentres) {
  const float ramp[2] = {0.0f, 1.0f};
  auto image = CIImage::imageWithCVPixelBuffer(makeBuffer(2, 1, kCVPixelFormatType_OneComponent32Float, ramp))
                   ->imageByApplyingTransform(CGAffineTransformMakeScale(2, 2));
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(0, 0, 4, 2)));
  // Centres 0.5, 1.5, 2.5, 3.5 map to 0.25, 0.75, 1.25, 1.75; edge pixels repeat.
  const auto row = renderGreyFloat(image, CGRectMake(0, 0, 4, 1));
  // Position 0.25 lies left of the first source centre at 0.5, so the edge pixel is used unmixed.
  // Position 0.75 lies a quarter of the way from centre 0.5 to centre 1.5, giving 0.25 * 1 = 0.25.
  EXPECT_FLOAT_EQ(row[0], 0.0f);
  EXPECT_FLOAT_EQ(row[1], 0.25f);
  EXPECT_FLOAT_EQ(row[2], 0.75f);
  EXPECT_FLOAT_EQ(row[3], 1.0f);
}

TEST_F(CoreImageTest, ScalingDownByHalfAveragesPixelPairs) {
  const float values[8] = {0.0f, 1.0f, 0.5f, 0.5f, 0.25f, 0.75f, 1.0f, 1.0f};  // two rows of four
  auto image = CIImage::imageWithCVPixelBuffer(makeBuffer(4, 2, kCVPixelFormatType_OneComponent32Float, values))
                   ->imageByApplyingTransform(CGAffineTransformMakeScale(0.5, 0.5));
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(0, 0, 2, 1)));
  const auto row = renderGreyFloat(image, image->extent());
  // The first output centre maps to (1, 1) in the source, the corner shared by four pixels, so all
  // four weigh the same: 2 / 4 = 0.5. Taking the nearest pixel would give a single input value
  // instead.
  EXPECT_FLOAT_EQ(row[0], (0.0f + 1.0f + 0.25f + 0.75f) / 4);
  EXPECT_FLOAT_EQ(row[1], (0.5f + 0.5f + 1.0f + 1.0f) / 4);
}

TEST_F(CoreImageTest, AQuarterTurnMovesColumnsIntoRows) {
  const float values[2] = {0.25f, 0.75f};
  auto image = CIImage::imageWithCVPixelBuffer(makeBuffer(2, 1, kCVPixelFormatType_OneComponent32Float, values))
                   ->imageByApplyingTransform(CGAffineTransformMake(0, 1, -1, 0, 0, 0));
  // The matrix maps (x, y) to (-y, x). The source's x range [0, 2) becomes the y range, and its y
  // range [0, 1) becomes x from -1 to 0.
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(-1, 0, 1, 2)));
  // The first column ends up at the bottom.
  EXPECT_EQ(renderGreyFloat(image, image->extent()), (std::vector<float>{0.75f, 0.25f}));
}

TEST_F(CoreImageTest, TransformsInARowSampleTheSourceOnce) {
  // Each neighbouring pair averages to 0.5, so an intermediate image at half width would be flat
  // grey and the stripes could not come back. The scales have to be multiplied first, 0.5 * 2 = 1.
  const float values[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  auto source = CIImage::imageWithCVPixelBuffer(makeBuffer(4, 1, kCVPixelFormatType_OneComponent32Float, values));
  // Half size and back again would blur the stripes if each step were resampled.
  auto image = source->imageByApplyingTransform(CGAffineTransformMakeScale(0.5, 1))
                   ->imageByApplyingTransform(CGAffineTransformMakeScale(2, 1));
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(0, 0, 4, 1)));
  EXPECT_EQ(renderGreyFloat(image, image->extent()), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
}

TEST_F(CoreImageTest, IdentityTransformOfAnOddSizedImageIsExact) {
  constexpr std::size_t kWidth = 1001, kHeight = 777;
  std::vector<uint8_t> pixels(kWidth * kHeight * 4);
  // A fixed seed gives the same pixels in each run. Alpha is random too, so colours above their
  // alpha must also pass unchanged.
  std::mt19937 random(5);
  for (auto& p : pixels) p = uint8_t(random());
  auto image = CIImage::imageWithCVPixelBuffer(makeBuffer(kWidth, kHeight, kCVPixelFormatType_32RGBA, pixels.data()))
                   ->imageByApplyingTransform(CGAffineTransformMakeScale(1, 1));
  auto out = makeEmptyBuffer(kWidth, kHeight, kCVPixelFormatType_32RGBA);
  context->render(image, out, image->extent(), nullptr);
  EXPECT_EQ(bytesOf(out), pixels);
}

// Moves by whole pixels, rows flipped or not, over more rows than one band: each pixel is the
// source pixel it lands on, and what lies outside the moved image stays transparent.
TEST_F(CoreImageTest, WholePixelMovesCopyThePixelsTheyLandOn) {
  constexpr long kWidth = 37, kHeight = 70;
  std::vector<uint8_t> grey(kWidth * kHeight);
  std::mt19937 random(11);
  // Values run from 1 to 255 and leave out 0, so a zero in the output can only mean a transparent
  // pixel.
  for (auto& g : grey) g = uint8_t(1 + random() % 255);
  const CIImageRef source = CIImage::imageWithCVPixelBuffer(greyBuffer(kWidth, kHeight, grey));
  for (const bool flip : {false, true}) {
    // The first matrix is applied first. Flipped, y becomes 70 - y, which turns the image over
    // within its own rectangle; then both cases move 4 left and 3 up.
    const CGAffineTransform move = CGAffineTransformConcat(
        CGAffineTransformMake(1, 0, 0, flip ? -1 : 1, 0, flip ? kHeight : 0), CGAffineTransformMakeTranslation(-4, 3));
    const auto out = renderGrey(source->imageByApplyingTransform(move), CGRectMake(0, 0, kWidth, kHeight));
    int wrong = 0;
    for (long row = 0; row < kHeight; ++row) {  // buffer rows, top first
      for (long x = 0; x < kWidth; ++x) {
        const long y = kHeight - 1 - row;  // image row, bottom first
        // The move is undone to find the source pixel. For y = 3 the unflipped source row is 0,
        // while the flipped one is 70 - 1 - 0 = 69.
        const long sx = x + 4;
        const long sy = flip ? kHeight - 1 - (y - 3) : y - 3;
        // Only two edges can be crossed: x from 33 on has no source column and y below 3 no source
        // row. The other limits hold because sx is at least 4 and y - 3 at most 66.
        const bool inside = sx < kWidth && y - 3 >= 0;
        // Source rows count from the bottom and `grey` from the top, hence the second reversal.
        // Outside pixels never reach the index.
        const uint8_t expected = inside ? grey[std::size_t((kHeight - 1 - sy) * kWidth + sx)] : 0;
        // Counted, so that a broken move gives one message and not up to 2590.
        wrong += out[std::size_t(row * kWidth + x)] != expected;
      }
    }
    EXPECT_EQ(wrong, 0) << (flip ? "flipped" : "not flipped");
  }
}

TEST_F(CoreImageTest, CroppingKeepsTheIntersectionAndRendersTheRestTransparent) {
  auto image =
      CIImage::imageWithCVPixelBuffer(greyBuffer(2, 2, kSquare))->imageByCroppingToRect(CGRectMake(1, 0, 5, 5));
  EXPECT_TRUE(CGRectEqualToRect(image->extent(), CGRectMake(1, 0, 1, 2)));
  // Filled with 99, so a pixel the render skipped would show; the area outside the crop must be
  // written as zeros, not left alone.
  auto out = makeBuffer(2, 2, kCVPixelFormatType_32RGBA, std::vector<uint8_t>(16, 99).data());
  context->render(image, out, CGRectMake(0, 0, 2, 2), nullptr);
  EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{0, 0, 0, 0, 20, 20, 20, 255, 0, 0, 0, 0, 40, 40, 40, 255}));
}

TEST_F(CoreImageTest, EmptyImageRendersTransparent) {
  auto texture = makeTexture(MTLPixelFormatRGBA16Float, 3, 2);
  // Non-zero bytes, eight per texel, to prove that rendering an image without extent still clears
  // the bounds.
  const std::vector<uint8_t> filled(3 * 2 * 8, 0x3c);
  texture->replaceRegion(MTLRegionMake2D(0, 0, 3, 2), 0, filled.data(), 24);
  EXPECT_TRUE(CGRectIsNull(CIImage::emptyImage()->extent()));
  context->render(CIImage::emptyImage(), texture, nullptr, CGRectMake(0, 0, 3, 2), nullptr);
  synchronize(texture);
  EXPECT_EQ(texelsOf(texture), std::vector<uint8_t>(filled.size(), 0));
}

TEST_F(CoreImageTest, SourceAtopLetterboxesOntoACroppedBlackImage) {
  EXPECT_TRUE(CGRectIsInfinite(CIImage::blackImage()->extent()));
  // An infinite image has no size to letterbox onto, so the crop gives the composite its extent.
  auto black = CIImage::blackImage()->imageByCroppingToRect(CGRectMake(0, 0, 4, 2));
  // Half-transparent red (premultiplied) in the bottom-left pixel.
  const uint8_t pixel[4] = {128, 0, 0, 128};
  auto source = CIImage::imageWithCVPixelBuffer(makeBuffer(1, 1, kCVPixelFormatType_32RGBA, pixel));
  auto filter = CIFilter::filterWithName("CISourceAtopCompositing");
  ASSERT_TRUE(filter);
  filter->setValue(source, kCIInputImageKey);
  // With the background still unset there is no output; the filter needs both inputs.
  EXPECT_EQ(filter->outputImage(), nullptr);
  filter->setValue(black, kCIInputBackgroundImageKey);
  auto composite = filter->outputImage();
  ASSERT_TRUE(composite);
  EXPECT_TRUE(CGRectEqualToRect(composite->extent(), CGRectMake(0, 0, 4, 2)));
  auto out = makeEmptyBuffer(4, 2, kCVPixelFormatType_32RGBA);
  context->render(composite, out, composite->extent(), nullptr);
  std::vector<uint8_t> expected(32, 0);
  for (int i = 3; i < 32; i += 4) expected[std::size_t(i)] = 255;
  // Index 16 is the second row's first byte, as a row takes 4 * 4 bytes. Source-atop gives source
  // times background alpha plus background times (1 - source alpha): 128 * 1 + 0 = 128. The alpha
  // stays 255, where using the source's would give 128.
  expected[16] = 128;  // bottom row, first pixel: red over opaque black, alpha of the background
  EXPECT_EQ(bytesOf(out), expected);
}

TEST_F(CoreImageTest, UnknownFilterNamesGiveNoFilter) {
  // A real Core Image filter name, yet one that isn't provided here; callers get null and must
  // check for it.
  EXPECT_EQ(CIFilter::filterWithName("CIGaussianBlur"), nullptr);
}

TEST_F(CoreImageTest, UnreadableInputsGiveNoImage) {
  // Null inputs are answered with a null image, so a caller has to test the result before it
  // chains further calls on it.
  EXPECT_EQ(CIImage::imageWithCVPixelBuffer(nullptr), nullptr);
  EXPECT_EQ(CIImage::imageWithMTLTexture(nullptr), nullptr);
}

}  // namespace
