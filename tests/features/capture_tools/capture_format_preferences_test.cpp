#include <gtest/gtest.h>

#include <mutex>

#include "core/platform/text_forms.h"
#include "core/utils/app_logger.h"
#include "core/utils/log_file_writer.h"
#include "core/utils/log_timers.h"
#include "features/capture_tools/domain/entities/capture_formats.h"
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"
#include "support/event_loop.h"
#include "video_output/test_media_library.h"

namespace {

using kv::SavedImageFormat;
using kv::VideoEncodeType;
using kvtest::TestMediaLibrary;

TEST(CaptureFormatsTest, ValuesCarryIndexDisplayNameAndTextForm) {
  struct Row {
    SavedImageFormat format;
    int index;
    const char* displayName;
    const char* text;
  };
  const Row rows[] = {{SavedImageFormat::bmp, 0, "BMP", "SavedImageFormat.bmp"},
                      {SavedImageFormat::png, 1, "PNG", "SavedImageFormat.png"},
                      {SavedImageFormat::jpg, 2, "JPG", "SavedImageFormat.jpg"},
                      {SavedImageFormat::raw, 3, "Direct Buffer", "SavedImageFormat.raw"}};
  for (const Row& row : rows) {
    EXPECT_EQ(row.format.index(), row.index);
    EXPECT_EQ(row.format.displayName(), row.displayName);
    EXPECT_EQ(row.format.toString(), row.text);
  }
  EXPECT_EQ(VideoEncodeType(VideoEncodeType::ffv1).index(), 0);
  EXPECT_EQ(VideoEncodeType(VideoEncodeType::h264).index(), 1);
  EXPECT_EQ(VideoEncodeType(VideoEncodeType::ffv1).displayName(), "FFV1");
  EXPECT_EQ(VideoEncodeType(VideoEncodeType::h264).displayName(), "H264");
  EXPECT_EQ(VideoEncodeType(VideoEncodeType::h264).toString(), "VideoEncodeType.h264");
}

TEST(CaptureFormatsTest, FromDisplayNameMatchesExactly) {
  EXPECT_EQ(SavedImageFormat::fromDisplayName("JPG"), SavedImageFormat::jpg);
  EXPECT_EQ(SavedImageFormat::fromDisplayName("Direct Buffer"), SavedImageFormat::raw);
  EXPECT_EQ(SavedImageFormat::fromDisplayName("BMP"), SavedImageFormat::bmp);
  for (const char* text : {"jpg", "direct buffer", "RAW", "raw", "", " PNG"}) {
    EXPECT_FALSE(SavedImageFormat::fromDisplayName(text).has_value()) << text;
  }
  EXPECT_EQ(VideoEncodeType::fromDisplayName("FFV1"), VideoEncodeType::ffv1);
  EXPECT_EQ(VideoEncodeType::fromDisplayName("H264"), VideoEncodeType::h264);
  for (const char* text : {"h264", "H.264", "ffv1", ""}) {
    EXPECT_FALSE(VideoEncodeType::fromDisplayName(text).has_value()) << text;
  }
}

// Collects what the use cases log.
class LogCapture {
 public:
  LogCapture() : logger_(options()) { kv::AppLogger::setInstance(&logger_); }
  ~LogCapture() { kv::AppLogger::setInstance(nullptr); }

  struct Line {
    kv::LogLevel level;
    std::string tag;
    std::string message;
  };
  std::vector<Line> lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<Line> lines;
  };
  kv::AppLogger::Options options() {
    kv::AppLogger::Options options;
    options.console = [state = state_](kv::LogLevel level, std::string_view tag, std::string_view message) {
      std::lock_guard lock(state->mutex);
      state->lines.push_back({level, std::string(tag), std::string(message)});
    };
    return options;
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
  kv::AppLogger logger_;
};

class CapturePreferenceUseCaseTest : public ::testing::Test {
 protected:
  LogCapture log;
  std::vector<int> codes;
  int status = 0;
  std::function<int(int)> nativeCall = [this](int code) {
    codes.push_back(code);
    return status;
  };
};

TEST_F(CapturePreferenceUseCaseTest, ImageFormatPassesItsIndexAndLogsTheOutcome) {
  kv::SetImageFormatPreferenceUseCase useCase(nativeCall);
  kvtest::run(useCase.call(SavedImageFormat::png));
  status = -4;
  kvtest::run(useCase.call(SavedImageFormat::raw));

  EXPECT_EQ(codes, (std::vector<int>{1, 3}));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "SetImageFormatPreferenceUseCase");
  EXPECT_EQ(lines[0].level, kv::LogLevel::info);
  EXPECT_EQ(lines[0].message, "Image format preference set to: PNG (index: 1)");
  EXPECT_EQ(lines[1].level, kv::LogLevel::error);
  EXPECT_EQ(lines[1].message, "Failed to set image format preference: -4");
}

TEST_F(CapturePreferenceUseCaseTest, VideoEncodingPassesItsIndexAndLogsTheOutcome) {
  kv::SetVideoEncodingPreferenceUseCase useCase(nativeCall);
  kvtest::run(useCase.call(VideoEncodeType::ffv1));
  status = 2;
  kvtest::run(useCase.call(VideoEncodeType::h264));

  EXPECT_EQ(codes, (std::vector<int>{0, 1}));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "SetVideoEncodingPreferenceUseCase");
  EXPECT_EQ(lines[0].message, "Video encoding preference set to: FFV1 (index: 0)");
  EXPECT_EQ(lines[1].level, kv::LogLevel::error);
  EXPECT_EQ(lines[1].message, "Failed to set video encoding preference: 2");
}

TEST_F(CapturePreferenceUseCaseTest, RaisedNativeCallIsLoggedAndSwallowed) {
  kv::SetImageFormatPreferenceUseCase image([](int) -> int { throw kv::Exception("cannot load library"); });
  kv::SetVideoEncodingPreferenceUseCase video([](int) -> int { throw std::runtime_error("boom"); });
  EXPECT_NO_THROW(kvtest::run(image.call(SavedImageFormat::jpg)));
  EXPECT_NO_THROW(kvtest::run(video.call(VideoEncodeType::h264)));
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "Error setting image format preference: Exception: cannot load library");
  EXPECT_EQ(lines[0].level, kv::LogLevel::error);
  EXPECT_EQ(lines[1].message, "Error setting video encoding preference: boom");
}

class CapturePreferenceLibraryTest : public kvtest::TestMediaLibraryFixture {
 protected:
  LogCapture log;
};

TEST_F(CapturePreferenceLibraryTest, DefaultUseCasesCallTheNativeLibraries) {
  kvtest::run(kv::SetImageFormatPreferenceUseCase().call(SavedImageFormat::png));
  kvtest::run(kv::SetVideoEncodingPreferenceUseCase().call(VideoEncodeType::ffv1));
  EXPECT_EQ(TestMediaLibrary::lastCall("setImageFormatPreference").arguments.at(0), 1);
  EXPECT_EQ(TestMediaLibrary::lastCall("setVideoEncodingPreference").arguments.at(0), 0);

  kv::ImageCapture::library().set("libno_such_image_capture.so");
  kvtest::run(kv::SetImageFormatPreferenceUseCase().call(SavedImageFormat::bmp));
  auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().message.rfind("Error setting image format preference: Exception: Failed to look up symbol "
                                       "'setImageFormatPreference'",
                                       0),
            0u)
      << lines.back().message;
}

}  // namespace
