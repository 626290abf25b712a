#include "pxpconverter/pxpconverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "video_output/test_media_library.h"

namespace {

using kvtest::TestMediaLibrary;

// A converter whose answer the test sets; it records what it was given.
struct FakeConverter {
  static inline std::size_t answer = 0;  // 0 with `answerCapacity`: the capacity
  static inline bool answerCapacity = true;
  static inline int calls = 0;
  static inline std::uint8_t* lastOutput = nullptr;
  static inline std::size_t lastCapacity = 0;
  static inline std::vector<std::int32_t> lastArguments;
  static inline bool outputWasZero = false;

  static void reset() {
    answer = 0;
    answerCapacity = true;
    calls = 0;
    lastOutput = nullptr;
    lastCapacity = 0;
    lastArguments.clear();
  }
  static std::size_t convert(std::int32_t fd, std::int32_t width, std::int32_t height, std::int32_t format,
                             std::uint8_t* output, std::size_t capacity, std::int32_t fps) {
    ++calls;
    lastOutput = output;
    lastCapacity = capacity;
    lastArguments = {fd, width, height, format, fps};
    outputWasZero = std::all_of(output, output + capacity, [](std::uint8_t b) { return b == 0; });
    std::fill(output, output + capacity, std::uint8_t{0xAB});
    return answerCapacity ? capacity : answer;
  }
};

class PxpconverterTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeConverter::reset(); }
  kv::Pxpconverter converter{&FakeConverter::convert};
};

constexpr std::size_t rgbaSize(std::size_t width, std::size_t height) { return width * height * 4; }

TEST_F(PxpconverterTest, ConversionFillsAZeroedPooledBufferAndViewsIt) {
  auto rgba = converter.convert(9, 640, 480, 3, 30);
  ASSERT_TRUE(rgba.has_value());
  EXPECT_EQ(FakeConverter::lastArguments, (std::vector<std::int32_t>{9, 640, 480, 3, 30}));
  EXPECT_EQ(FakeConverter::lastCapacity, rgbaSize(640, 480));
  EXPECT_TRUE(FakeConverter::outputWasZero);
  EXPECT_EQ(rgba->size(), rgbaSize(640, 480));
  EXPECT_EQ(rgba->data(), FakeConverter::lastOutput);  // no copy
  EXPECT_EQ((*rgba)[0], 0xAB);
}

TEST_F(PxpconverterTest, ResultDecidesTheViewLength) {
  struct Row {
    std::size_t result;
    bool converted;
  };
  const std::size_t capacity = rgbaSize(320, 240);
  const Row rows[] = {
      {0, false},             // conversion failed
      {100, true},            // a shorter result is viewed as it is
      {capacity, true},       //
      {capacity + 1, false},  // more than the buffer holds: a failure, not a view past its end
      {SIZE_MAX, false},
  };
  FakeConverter::answerCapacity = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.result);
    FakeConverter::answer = row.result;
    auto rgba = converter.convert(4, 320, 240, 1, 30);
    ASSERT_EQ(rgba.has_value(), row.converted);
    if (row.converted) {
      EXPECT_EQ(rgba->size(), row.result);
    }
  }
}

TEST_F(PxpconverterTest, SameSizeReusesOneBuffer) {
  auto first = converter.convert(4, 1280, 720, 1, 30);
  auto second = converter.convert(5, 1280, 720, 1, 30);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->data(), second->data());
  EXPECT_EQ(converter.pooledCapacities(), (std::vector<std::size_t>{rgbaSize(1280, 720)}));
  EXPECT_FALSE(FakeConverter::outputWasZero);  // the second call saw the first one's bytes
}

TEST_F(PxpconverterTest, FifthSizeEvictsTheSmallestBuffer) {
  const std::pair<int, int> sizes[] = {{1920, 1080}, {1280, 720}, {640, 480}, {320, 240}};
  for (auto [w, h] : sizes) converter.convert(3, w, h, 1, 30);
  ASSERT_EQ(converter.pooledCapacities().size(), 4u);
  const std::uint8_t* largest = converter.pooledBuffer(rgbaSize(1920, 1080));

  converter.convert(3, 800, 600, 1, 30);
  EXPECT_EQ(converter.pooledCapacities(), (std::vector<std::size_t>{rgbaSize(640, 480), rgbaSize(800, 600),
                                                                    rgbaSize(1280, 720), rgbaSize(1920, 1080)}));
  EXPECT_EQ(converter.pooledBuffer(rgbaSize(320, 240)), nullptr);
  EXPECT_EQ(converter.pooledBuffer(rgbaSize(1920, 1080)), largest);  // the others stay where they are

  // The evicted size comes back as a new buffer and pushes out the then smallest one.
  converter.convert(3, 320, 240, 1, 30);
  EXPECT_TRUE(FakeConverter::outputWasZero);
  EXPECT_EQ(converter.pooledBuffer(rgbaSize(640, 480)), nullptr);
  EXPECT_EQ(converter.pooledCapacities().size(), 4u);
}

TEST_F(PxpconverterTest, EmptyFrameSizeCallsNothing) {
  EXPECT_FALSE(converter.convert(3, 0, 1080, 1, 30).has_value());
  EXPECT_FALSE(converter.convert(3, 1920, -1, 1, 30).has_value());
  EXPECT_EQ(FakeConverter::calls, 0);
  EXPECT_TRUE(converter.pooledCapacities().empty());
}

class PxpconverterLibraryTest : public kvtest::TestMediaLibraryFixture {};

TEST_F(PxpconverterLibraryTest, LibrarySymbolConvertsIntoTheThreadsOwnPool) {
  auto rgba = kv::Pxpconverter::convertDmaToRgba(11, 64, 32, 3, 60);
  ASSERT_TRUE(rgba.has_value());
  EXPECT_EQ(rgba->size(), rgbaSize(64, 32));
  EXPECT_EQ((*rgba)[rgba->size() - 1], 0x5A);
  auto call = TestMediaLibrary::lastCall("convertDmaToRgba");
  EXPECT_EQ(std::vector<std::int64_t>(call.arguments.begin(), call.arguments.begin() + 6),
            (std::vector<std::int64_t>{11, 64, 32, 3, static_cast<std::int64_t>(rgbaSize(64, 32)), 60}));

  const std::uint8_t* otherThreadBuffer = nullptr;
  std::thread worker([&] {
    auto other = kv::Pxpconverter::convertDmaToRgba(12, 64, 32, 3, 60);
    if (other) otherThreadBuffer = other->data();
  });
  worker.join();
  ASSERT_NE(otherThreadBuffer, nullptr);
  EXPECT_NE(otherThreadBuffer, rgba->data());

  TestMediaLibrary::setResult("convertDmaToRgba", static_cast<std::int64_t>(rgbaSize(64, 32)) + 4);
  EXPECT_FALSE(kv::Pxpconverter::convertDmaToRgba(11, 64, 32, 3, 60).has_value());
}

TEST_F(PxpconverterLibraryTest, MissingLibraryRaises) {
  kv::Pxpconverter::library().set("libno_such_pxpconverter.so");
  EXPECT_THROW(kv::Pxpconverter::convertDmaToRgba(3, 64, 32, 3, 30), kv::Exception);
}

}  // namespace
