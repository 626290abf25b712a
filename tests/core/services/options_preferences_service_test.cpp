#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/app_services/first_frame_gate.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/services/options_preferences_service.h"
#include "core/services/shell_registrations.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/log_capture.h"

namespace kv {
namespace {

class OptionsPreferencesServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<PreferenceStore>(dir_.filePath("prefs.json"));
    sl.reset();
    auto calls = calls_;
    sl.registerLazySingleton<SetImageFormatPreferenceUseCase>([calls] {
      return std::make_shared<SetImageFormatPreferenceUseCase>([calls](int code) {
        calls->push_back("image:" + std::to_string(code));
        return 0;
      });
    });
    sl.registerLazySingleton<SetVideoEncodingPreferenceUseCase>([calls] {
      return std::make_shared<SetVideoEncodingPreferenceUseCase>([calls](int code) {
        calls->push_back("video:" + std::to_string(code));
        return 0;
      });
    });
  }
  void TearDown() override {
    // The options are stored in the background.
    kvtest::waitUntilFileWorkEnded();
    sl.reset();
  }

  std::unique_ptr<OptionsPreferencesService> makeService() {
    auto store = store_;
    return std::make_unique<OptionsPreferencesService>([store] { return store; });
  }
  std::vector<std::string> serviceLines() { return log_.messages("OptionsPreferencesService"); }

  QTemporaryDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
  kvtest::LogCapture log_;
};

TEST_F(OptionsPreferencesServiceTest, FirstStartStoresNothingAndPassesTheDefaults) {
  auto service = makeService();
  EXPECT_FALSE(service->isInitialized());
  QSignalSpy spy(service.get(), &NotifierBase::changed);
  kvtest::run(service->initialize());

  EXPECT_TRUE(service->isInitialized());
  EXPECT_EQ(service->imageFormat(), SavedImageFormat::jpg);
  EXPECT_EQ(service->videoEncodeType(), VideoEncodeType::h264);
  EXPECT_EQ(service->preferredStreamFormat(), PreferredStreamFormat::mjpg);
  EXPECT_EQ(*calls_, (std::vector<std::string>{"image:2", "video:1"}));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(store_->containsKey("saved_image_format"));
  EXPECT_EQ(serviceLines(),
            (std::vector<std::string>{"Loaded preferences: imageFormat=JPG, videoEncodeType=H264, streamFormat=MJPEG",
                                      "Options preferences service initialized successfully"}));
}

// While the first-frame gate is held, initialize() finishes without the native side, which gets
// the options once the gate opens.
TEST_F(OptionsPreferencesServiceTest, AHeldFirstFrameGateDefersTheNativeHandOff) {
  auto service = makeService();
  FirstFrameGate::hold();
  kvtest::run(service->initialize());
  EXPECT_TRUE(service->isInitialized());
  EXPECT_TRUE(calls_->empty());
  kvtest::pump(20);
  EXPECT_TRUE(calls_->empty());

  FirstFrameGate::release();
  ASSERT_TRUE(kvtest::waitUntil([&] { return calls_->size() == 2; }, 2000));
  EXPECT_EQ(*calls_, (std::vector<std::string>{"image:2", "video:1"}));
}

TEST_F(OptionsPreferencesServiceTest, LoadsOnlyExactDisplayNames) {
  kvtest::run(store_->setString("saved_image_format", "Direct Buffer"));
  kvtest::run(store_->setString("video_encode_type", "ffv1"));  // lower case: no display name
  kvtest::run(store_->setString("preferred_stream_format", "NV12"));
  auto service = makeService();
  kvtest::run(service->initialize());

  EXPECT_EQ(service->imageFormat(), SavedImageFormat::raw);
  EXPECT_EQ(service->videoEncodeType(), VideoEncodeType::h264);
  EXPECT_EQ(service->preferredStreamFormat(), PreferredStreamFormat::nv12);
  EXPECT_EQ(*calls_, (std::vector<std::string>{"image:3", "video:1"}));
  EXPECT_EQ(serviceLines().front(),
            "Loaded preferences: imageFormat=Direct Buffer, videoEncodeType=H264, streamFormat=NV12");
  // The wrong text stays until the options are saved.
  EXPECT_EQ(store_->getString("video_encode_type"), "ffv1");
}

TEST_F(OptionsPreferencesServiceTest, OnlyRealChangesWriteAndOnlyCaptureOptionsReachTheNativeSide) {
  auto service = makeService();
  kvtest::run(service->initialize());
  calls_->clear();
  log_.clear();
  QSignalSpy spy(service.get(), &NotifierBase::changed);

  // Saving the dialog unchanged: nothing written, nothing passed, nothing notified.
  kvtest::run(service->setImageFormat(SavedImageFormat::jpg));
  kvtest::run(service->setVideoEncodeType(VideoEncodeType::h264));
  kvtest::run(service->setPreferredStreamFormat(PreferredStreamFormat::mjpg));
  EXPECT_TRUE(calls_->empty());
  EXPECT_EQ(spy.count(), 0);
  EXPECT_FALSE(store_->containsKey("saved_image_format"));

  // The stream format alone writes all three keys and calls no native library.
  kvtest::run(service->setPreferredStreamFormat(PreferredStreamFormat::yuy2));
  EXPECT_TRUE(calls_->empty());
  EXPECT_EQ(store_->getString("saved_image_format"), "JPG");
  EXPECT_EQ(store_->getString("video_encode_type"), "H264");
  EXPECT_EQ(store_->getString("preferred_stream_format"), "YUY2");

  kvtest::run(service->setImageFormat(SavedImageFormat::png));
  kvtest::run(service->setVideoEncodeType(VideoEncodeType::ffv1));
  EXPECT_EQ(*calls_, (std::vector<std::string>{"image:1", "video:0"}));
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(store_->getString("saved_image_format"), "PNG");
  EXPECT_EQ(store_->getString("video_encode_type"), "FFV1");
  // The file is written off the window's thread, once for each change, in their order.
  const auto saves = [&] {
    std::vector<std::string> lines;
    for (const auto& line : serviceLines()) {
      if (line.rfind("Saved preferences: ", 0) == 0) lines.push_back(line);
    }
    return lines;
  };
  ASSERT_TRUE(kvtest::waitUntil([&] { return saves().size() == 3; }));
  EXPECT_EQ(saves(), (std::vector<std::string>{
                         "Saved preferences: imageFormat=JPG, videoEncodeType=H264, streamFormat=YUY2",
                         "Saved preferences: imageFormat=PNG, videoEncodeType=H264, streamFormat=YUY2",
                         "Saved preferences: imageFormat=PNG, videoEncodeType=FFV1, streamFormat=YUY2",
                     }));
  std::vector<std::string> changes;
  for (const auto& line : serviceLines()) {
    if (line.find(" changed to: ") != std::string::npos) changes.push_back(line);
  }
  EXPECT_EQ(changes, (std::vector<std::string>{"Preferred stream format changed to: YUY2",
                                               "Image format changed to: PNG", "Video encode type changed to: FFV1"}));
  PreferenceStore reread(store_->filePath());
  ASSERT_TRUE(reread.load().isRight());
  EXPECT_EQ(reread.getString("saved_image_format"), "PNG");
  EXPECT_EQ(reread.getString("video_encode_type"), "FFV1");
  EXPECT_EQ(reread.getString("preferred_stream_format"), "YUY2");
}

TEST_F(OptionsPreferencesServiceTest, UnopenableStoreLeavesItUninitialisedAndPassesNothing) {
  OptionsPreferencesService service([]() -> std::shared_ptr<PreferenceStore> { throw Exception("no folder"); });
  kvtest::run(service.initialize());
  EXPECT_FALSE(service.isInitialized());
  EXPECT_TRUE(calls_->empty());
  EXPECT_EQ(serviceLines(),
            std::vector<std::string>{"Failed to initialize options preferences service: Exception: no folder"});
  // A later change is kept in memory and still handed to the native side.
  kvtest::run(service.setImageFormat(SavedImageFormat::bmp));
  EXPECT_EQ(service.imageFormat(), SavedImageFormat::bmp);
  EXPECT_EQ(*calls_, std::vector<std::string>{"image:0"});
}

TEST_F(OptionsPreferencesServiceTest, FailuresAreLoggedAndTheServiceGoesOn) {
  kvtest::run(store_->setInt("video_encode_type", 1));  // wrong type: a read failure
  kvtest::run(store_->setString("saved_image_format", "PNG"));
  sl.reset();  // no native use cases registered
  auto service = makeService();
  kvtest::run(service->initialize());
  EXPECT_TRUE(service->isInitialized());
  EXPECT_EQ(service->imageFormat(), SavedImageFormat::png);
  auto lines = serviceLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Failed to load preferences: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Failed to set initial native preferences: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Options preferences service initialized successfully");

  log_.clear();
  store_->setWriteFailureForTesting("disk full");
  QSignalSpy spy(service.get(), &NotifierBase::changed);
  kvtest::run(service->setVideoEncodeType(VideoEncodeType::ffv1));
  EXPECT_EQ(service->videoEncodeType(), VideoEncodeType::ffv1);
  EXPECT_EQ(spy.count(), 1);
  lines = serviceLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Failed to save preferences: Exception: disk full");
  EXPECT_EQ(lines[1].rfind("Failed to update native video encoding preference: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Video encode type changed to: FFV1");
}

TEST_F(OptionsPreferencesServiceTest, ProviderHandsOutTheServiceLocatorsInstance) {
  auto store = store_;
  sl.registerLazySingleton<OptionsPreferencesService>(
      [store] { return std::make_shared<OptionsPreferencesService>([store] { return store; }); });
  ProviderContainer container;
  EXPECT_EQ(container.read(optionsPreferencesServiceProvider), sl.get<OptionsPreferencesService>());
}

TEST_F(OptionsPreferencesServiceTest, ShellRegistrationsProvideOneInstanceEach) {
  registerShellServices(sl);
  EXPECT_EQ(sl.get<OptionsPreferencesService>(), sl.get<OptionsPreferencesService>());
  EXPECT_FALSE(sl.get<OptionsPreferencesService>()->isInitialized());
  EXPECT_TRUE(sl.isRegistered<DirectoryNavigationUseCase>());
}

}  // namespace
}  // namespace kv
