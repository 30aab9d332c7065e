// Core Video stand-in: pixel buffers over caller's bytes and allocated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "corevideo/CVPixelBuffer.h"
#include "corevideo/CVPixelBufferDeferred.h"

// Checks the three ways a pixel buffer gets its memory: wrapped around the caller's bytes,
// allocated as zeroed rows, or filled by a function when first needed. Handles are reference
// counted, and releasing one sets it to null. Access follows one pattern throughout: lock, take
// the base address, unlock; the address is null while no lock is held. Failures come back as
// return codes with no buffer. The deferred tests share a helper that counts how often its
// functions run.
TEST(CVPixelBuffer, WrapsCallersBytesWithoutCopying) {
  // Three rows of 40 bytes: ten pixels of four bytes each, with no padding.
  std::vector<uint8_t> bytes(3 * 40, 7);
  CVPixelBufferAttributes attributes{{kCVPixelBufferCGImageCompatibilityKey, true},
                                     {kCVPixelBufferCGBitmapContextCompatibilityKey, true}};
  CVPixelBufferRef buffer;
  ASSERT_EQ(CVPixelBufferCreateWithBytes(kCFAllocatorDefault, 10, 3, kCVPixelFormatType_32RGBA, bytes.data(), 40,
                                         nullptr, nullptr, &attributes, &buffer),
            kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetWidth(buffer), 10u);
  EXPECT_EQ(CVPixelBufferGetHeight(buffer), 3u);
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(buffer), 40u);
  EXPECT_EQ(CVPixelBufferGetPixelFormatType(buffer), kCVPixelFormatType_32RGBA);
  EXPECT_EQ(CVPixelBufferGetAttributes(buffer), attributes);
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), bytes.data());
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  CVPixelBufferRelease(buffer);
  EXPECT_EQ(buffer, nullptr);
  // The bytes still belong to the test and are untouched after the buffer has gone.
  EXPECT_EQ(bytes[0], 7);
}

TEST(CVPixelBuffer, ReleaseCallbackRunsWhenTheLastReferenceGoes) {
  // Static because the callback is a plain function pointer and cannot capture a local. A call
  // with the wrong arguments adds 100, so a final 1 means exactly one call with the right ones.
  static int released = 0;
  uint8_t bytes[4] = {};
  CVPixelBufferRef buffer;
  ASSERT_EQ(
      CVPixelBufferCreateWithBytes(
          kCFAllocatorDefault, 1, 1, kCVPixelFormatType_32BGRA, bytes, 4,
          [](void* refCon, const void* base) { released += (refCon == base) ? 1 : 100; }, bytes, nullptr, &buffer),
      kCVReturnSuccess);
  // A second reference keeps the buffer alive when the first is released, so the callback has to
  // wait for the second release.
  CVPixelBufferRef second = CVPixelBufferRetain(buffer);
  CVPixelBufferRelease(buffer);
  EXPECT_EQ(released, 0);
  CVPixelBufferRelease(second);
  EXPECT_EQ(released, 1);
}

struct FormatCase {
  OSType format;
  std::size_t bytesPerPixel;
};

class AllocatedBuffer : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AllocatedBuffer, HasAlignedZeroedRows) {
  CVPixelBufferRef buffer;
  // The suffix stores the sizes as long, the type std::get asks for at the end of the test.
  CVPixelBufferAttributes attributes{{kCVPixelBufferWidthKey, 33L}, {kCVPixelBufferHeightKey, 5L}};
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 33, 5, GetParam().format, &attributes, &buffer), kCVReturnSuccess);
  EXPECT_EQ(CVPixelFormatTypeBytesPerPixel(GetParam().format), GetParam().bytesPerPixel);
  // A width of 33 never fills a multiple of 64 bytes: at four bytes per pixel the row needs 132,
  // so the pitch must be at least 192.
  const std::size_t pitch = CVPixelBufferGetBytesPerRow(buffer);
  EXPECT_GE(pitch, 33 * GetParam().bytesPerPixel);
  EXPECT_EQ(pitch % 64, 0u);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), nullptr) << "base address handed out without a lock";
  CVPixelBufferLockBaseAddress(buffer, 0);
  const auto* base = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
  ASSERT_NE(base, nullptr);
  // Runs over the full pitch, so the padding must be zero as well. The assertion stops at the
  // first bad byte instead of reporting thousands.
  for (std::size_t i = 0; i < pitch * 5; ++i) ASSERT_EQ(base[i], 0) << i;
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  EXPECT_EQ(std::get<long>(CVPixelBufferGetAttributes(buffer).at(kCVPixelBufferWidthKey)), 33);
}

INSTANTIATE_TEST_SUITE_P(Formats, AllocatedBuffer,
                         ::testing::Values(FormatCase{kCVPixelFormatType_32BGRA, 4},
                                           FormatCase{kCVPixelFormatType_32RGBA, 4},
                                           FormatCase{kCVPixelFormatType_64RGBAHalf, 8},
                                           FormatCase{kCVPixelFormatType_128RGBAFloat, 16},
                                           FormatCase{kCVPixelFormatType_OneComponent8, 1},
                                           FormatCase{kCVPixelFormatType_OneComponent32Float, 4}));

// One refused combination of size, row length and format, with the code it must give.
struct BadCreate {
  const char* what;
  std::size_t width, height, bytesPerRow;
  OSType format;
  CVReturn expected;
};

class CreateErrors : public ::testing::TestWithParam<BadCreate> {};

TEST_P(CreateErrors, ReturnTheErrorAndNoBuffer) {
  const BadCreate& c = GetParam();
  // Larger than any row of the table needs, so the memory is never the reason for a refusal.
  std::vector<uint8_t> bytes(1024);
  CVPixelBufferRef wrapped;
  EXPECT_EQ(CVPixelBufferCreateWithBytes(kCFAllocatorDefault, c.width, c.height, c.format, bytes.data(), c.bytesPerRow,
                                         nullptr, nullptr, nullptr, &wrapped),
            c.expected);
  EXPECT_EQ(wrapped, nullptr);
}

// Each row has a single fault, so the code is not a matter of which check runs first. In the last
// one five pixels of four bytes need 20 bytes, but a row has 16.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateErrors,
    ::testing::Values(BadCreate{"unknown_format", 4, 4, 16, 0x41424344, kCVReturnInvalidPixelFormat},
                      BadCreate{"zero_width", 0, 4, 16, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize},
                      BadCreate{"zero_height", 4, 0, 16, kCVPixelFormatType_32BGRA, kCVReturnInvalidSize},
                      BadCreate{"rows_shorter_than_the_width", 5, 4, 16, kCVPixelFormatType_32BGRA,
                                kCVReturnInvalidArgument}),
    [](const auto& test) { return std::string(test.param.what); });

TEST(CVPixelBuffer, CreateRejectsNullBytesAndHugeSizes) {
  CVPixelBufferRef buffer;
  EXPECT_EQ(CVPixelBufferCreateWithBytes(kCFAllocatorDefault, 1, 1, kCVPixelFormatType_32BGRA, nullptr, 4, nullptr,
                                         nullptr, nullptr, &buffer),
            kCVReturnInvalidArgument);
  // At four bytes per pixel the row length no longer fits size_t. It must be refused, not wrapped
  // round to a wrong size.
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, SIZE_MAX / 2, 2, kCVPixelFormatType_32BGRA, nullptr, &buffer),
            kCVReturnInvalidSize);
  EXPECT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 4, 4, 0x41424344, nullptr, &buffer), kCVReturnInvalidPixelFormat);
}

TEST(CVPixelBuffer, UnlockWithoutLockIsAnError) {
  CVPixelBufferRef buffer;
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 2, 2, kCVPixelFormatType_OneComponent8, nullptr, &buffer),
            kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnError);
  // Locks are counted: after two of them, one unlock still leaves the address available, and only
  // the second takes it away.
  CVPixelBufferLockBaseAddress(buffer, 0);
  CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly), kCVReturnSuccess);
  EXPECT_NE(CVPixelBufferGetBaseAddress(buffer), nullptr) << "still locked once";
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), nullptr);
}

TEST(CVPixelBuffer, LocksFromSeveralThreadsBalance) {
  CVPixelBufferRef buffer;
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 8, 8, kCVPixelFormatType_32BGRA, nullptr, &buffer),
            kCVReturnSuccess);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The handle is captured by value, so each thread holds a reference of its own.
    threads.emplace_back([buffer] {
      for (int i = 0; i < 1000; ++i) {
        CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
        // Holds whatever the other threads do, because this thread's own lock keeps the count
        // above zero.
        EXPECT_NE(CVPixelBufferGetBaseAddress(buffer), nullptr);
        CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
      }
    });
  }
  for (auto& t : threads) t.join();
  // After 4000 balanced pairs the count must be back at zero; one lost update would leave it off.
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), nullptr);
}

// A deferred 3 x 2 grey buffer whose pixels are its row numbers plus `offset`, counting how
// often its contents and its lock hook run.
struct DeferredCounts {
  // Atomic because the functions below can run on several threads at once.
  std::atomic<int> made{0};
  std::atomic<int> locks{0};
  CVPixelBufferRef buffer;

  explicit DeferredCounts(int offset = 0) {
    // Both functions keep a pointer to this object, so it must stay in place for as long as the
    // buffer may be locked.
    EXPECT_EQ(CVPixelBufferCreateDeferred(
                  3, 2, kCVPixelFormatType_OneComponent8,
                  [this, offset](void* base, std::size_t bytesPerRow) {
                    ++made;
                    // Rows lie bytesPerRow apart, not three bytes. With an offset of 10, row 1 is
                    // filled with 11.
                    for (int y = 0; y < 2; ++y)
                      std::fill_n(static_cast<uint8_t*>(base) + y * bytesPerRow, 3, y + offset);
                  },
                  [this] { ++locks; }, &buffer),
              kCVReturnSuccess);
  }
  // Gives the first pixel of row y, copied out before the unlock ends access to it. The first call
  // also makes the contents.
  uint8_t pixel(int y) {
    CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    const uint8_t value =
        static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer))[y * CVPixelBufferGetBytesPerRow(buffer)];
    CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    return value;
  }
};

TEST(CVPixelBufferDeferred, PixelsAreMadeOnceOnTheFirstLockAndNeverWithoutOne) {
  DeferredCounts never;
  EXPECT_EQ(CVPixelBufferGetWidth(never.buffer), 3u);
  // Size and row length are known before any pixels exist; three bytes are rounded up to 64.
  EXPECT_EQ(CVPixelBufferGetBytesPerRow(never.buffer), 64u);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(never.buffer), nullptr);
  EXPECT_EQ(never.made, 0);

  DeferredCounts read(10);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The threads race for the first lock. Each must see finished pixels, so those that lose have
    // to wait for the one making them.
    threads.emplace_back([&read] {
      for (int i = 0; i < 100; ++i) EXPECT_EQ(read.pixel(1), 11);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(read.made, 1);
  // Unlike the contents, the hook runs at every lock: 4 threads times 100.
  EXPECT_EQ(read.locks, 400);
}

TEST(CVPixelBufferDeferred, TheMakerProducesWithItsOwnFunctionWithoutALock) {
  DeferredCounts counts;
  ASSERT_EQ(CVPixelBufferProduceDeferredContents(counts.buffer,
                                                 [](void* base, std::size_t) { static_cast<uint8_t*>(base)[0] = 42; }),
            kCVReturnSuccess);
  EXPECT_EQ(counts.locks, 0);
  // The buffer's own function would have put 0 here, so 42 shows whose contents were kept.
  EXPECT_EQ(counts.pixel(0), 42);
  EXPECT_EQ(counts.made, 0) << "the buffer's own function never ran";
  // Producing again changes nothing; a plain buffer has nothing to produce.
  CVPixelBufferProduceDeferredContents(counts.buffer,
                                       [](void* base, std::size_t) { static_cast<uint8_t*>(base)[0] = 7; });
  EXPECT_EQ(counts.pixel(0), 42);
  CVPixelBufferRef plain;
  ASSERT_EQ(CVPixelBufferCreate(kCFAllocatorDefault, 2, 2, kCVPixelFormatType_OneComponent8, nullptr, &plain),
            kCVReturnSuccess);
  // The function fails the test if it is called at all; the call still reports success.
  EXPECT_EQ(CVPixelBufferProduceDeferredContents(plain, [](void*, std::size_t) { FAIL(); }), kCVReturnSuccess);
}

TEST(CVPixelBufferDeferred, ContentsThatFailLeaveTheBufferUnlockedAndAreTriedAgain) {
  int calls = 0;
  CVPixelBufferRef buffer;
  ASSERT_EQ(CVPixelBufferCreateDeferred(
                2, 2, kCVPixelFormatType_OneComponent8,
                [&calls](void* base, std::size_t) {
                  // Throws on the first call only, so the second lock shows that the contents are
                  // tried again. The exception becomes a return code and does not reach the
                  // caller.
                  if (++calls == 1) throw std::runtime_error("no pixels yet");
                  static_cast<uint8_t*>(base)[0] = 5;
                },
                nullptr, &buffer),
            kCVReturnSuccess);
  EXPECT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnError);
  EXPECT_EQ(CVPixelBufferGetBaseAddress(buffer), nullptr);
  EXPECT_EQ(CVPixelBufferUnlockBaseAddress(buffer, 0), kCVReturnError) << "the failed lock was not counted";
  ASSERT_EQ(CVPixelBufferLockBaseAddress(buffer, 0), kCVReturnSuccess);
  EXPECT_EQ(static_cast<uint8_t*>(CVPixelBufferGetBaseAddress(buffer))[0], 5);
  CVPixelBufferUnlockBaseAddress(buffer, 0);
  // A function for the contents is required, while the lock hook may be null, as it was above.
  EXPECT_EQ(CVPixelBufferCreateDeferred(2, 2, kCVPixelFormatType_OneComponent8, nullptr, nullptr, &buffer),
            kCVReturnInvalidArgument);
}
