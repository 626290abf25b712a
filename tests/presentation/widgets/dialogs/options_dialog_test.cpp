/*
 * Checks the options dialog over a real preferences service and store, with the native calls
 * replaced by functions that note their codes. The fixture registers those recording use cases
 * before it creates the service. Initializing the service loads the saved choices, and the
 * dialog's dropdowns follow them, even when it is already open. OK passes the choices on to the
 * store and the native side, while leaving by the close button or the barrier changes neither.
 */
#include "presentation/widgets/dialogs/options_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/service_locator.h"
#include "dialog_test_support.h"
#include "features/capture_tools/domain/usecases/set_image_format_preference_usecase.h"
#include "features/capture_tools/domain/usecases/set_video_encoding_preference_usecase.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

using kvtest::choose;
using kvtest::click;

// The dialog over a real options service whose native hand-off is recorded.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    store = std::make_shared<PreferenceStore>(dir.filePath("prefs.json"));
    // The locator is shared between tests, so earlier registrations are cleared before these are
    // added, and TearDown clears them again.
    sl.reset();
    // The callbacks share ownership of the list, so it stays valid for a use case that outlives
    // the fixture.
    auto calls = nativeCalls;
    sl.registerLazySingleton<SetImageFormatPreferenceUseCase>([calls] {
      return std::make_shared<SetImageFormatPreferenceUseCase>([calls](int code) {
        // Both kinds go into one list with a prefix, which keeps the order of image and video
        // calls visible.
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
    auto opened = store;
    service = std::make_shared<OptionsPreferencesService>([opened] { return opened; });
    window.resize(1400, 900);
    window.show();
  }
  void TearDown() override { sl.reset(); }

  OptionsDialog* open() {
    auto* dialog = new OptionsDialog(&window, service);
    dialog->open();
    watched = dialog;
    // The dialog takes the service's values once it is shown.
    EXPECT_TRUE(kvtest::settle());
    return dialog;
  }
  // The order is stream, image, video in every comparison below.
  std::vector<QString> shown(OptionsDialog* dialog) {
    return {dialog->streamFormatDropdown()->shownText(), dialog->imageFormatDropdown()->shownText(),
            dialog->videoCodecDropdown()->shownText()};
  }

  kvtest::RootScope root;
  kvtest::LogCapture log;
  QTemporaryDir dir;
  std::shared_ptr<PreferenceStore> store;
  std::shared_ptr<std::vector<std::string>> nativeCalls = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<OptionsPreferencesService> service;
  QWidget window;
  QPointer<OptionsDialog> watched;
};

TEST_F(OptionsDialogTest, BeforeTheServiceIsReadyDefaultsShowAndOkWaits) {
  // Each saved value differs from its default, so the change after loading shows in all three
  // dropdowns.
  kvtest::run(store->setString("saved_image_format", "PNG"));
  kvtest::run(store->setString("video_encode_type", "FFV1"));
  kvtest::run(store->setString("preferred_stream_format", "NV12"));
  auto* dialog = open();
  EXPECT_EQ(shown(dialog), (std::vector<QString>{"MJPG", "JPG", "H264"}));
  // OK is disabled until loading is done, so the defaults on show cannot replace the saved
  // choices.
  EXPECT_FALSE(dialog->okButton()->isButtonEnabled());

  // The service finishes loading while the dialog is open: its saved choices replace the defaults.
  kvtest::run(service->initialize());
  EXPECT_EQ(shown(dialog), (std::vector<QString>{"NV12", "PNG", "FFV1"}));
  EXPECT_TRUE(dialog->okButton()->isButtonEnabled());
}

TEST_F(OptionsDialogTest, OkStoresTheChoicesAndReachesTheNativeLibrariesInOrder) {
  kvtest::run(service->initialize());
  // Drops whatever loading handed to the native side, so the list holds only what OK causes.
  nativeCalls->clear();
  auto* dialog = open();
  EXPECT_EQ(dialog->titleLabel()->text(), "Options");
  ASSERT_TRUE(choose(dialog->imageFormatDropdown(), "Direct Buffer"));
  ASSERT_TRUE(choose(dialog->videoCodecDropdown(), "FFV1"));
  ASSERT_TRUE(choose(dialog->streamFormatDropdown(), "YUY2"));
  EXPECT_EQ(shown(dialog), (std::vector<QString>{"YUY2", "Direct Buffer", "FFV1"}));
  // Choosing an entry changes only the dialog; nothing is stored before OK.
  EXPECT_FALSE(store->containsKey("saved_image_format"));

  click(dialog->okButton());
  ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  // Direct Buffer goes out as 3 and FFV1 as 0, image before video although the stream format was
  // chosen last. The stream format makes no entry in this list.
  EXPECT_EQ(*nativeCalls, (std::vector<std::string>{"image:3", "video:0"}));
  EXPECT_EQ(store->getString("saved_image_format"), std::optional<std::string>("Direct Buffer"));
  EXPECT_EQ(store->getString("video_encode_type"), std::optional<std::string>("FFV1"));
  EXPECT_EQ(store->getString("preferred_stream_format"), std::optional<std::string>("YUY2"));
  EXPECT_EQ(
      log.messages("OptionsDialog"),
      (std::vector<std::string>{
          "Selected options: Saved Image Format: Direct Buffer, Encode Video Type: FFV1, Preferred Stream Format: "
          "YUY2",
          "Options saved successfully"}));
}

TEST_F(OptionsDialogTest, ClosingWithoutOkStoresNothing) {
  kvtest::run(service->initialize());
  nativeCalls->clear();
  // Each pass opens a new dialog and leaves it in another way: first by the close button, then by
  // the barrier.
  for (bool byCloseButton : {true, false}) {
    auto* dialog = open();
    // BMP differs from the service's jpg, so a choice stored by mistake would show up below.
    ASSERT_TRUE(choose(dialog->imageFormatDropdown(), "BMP"));
    if (byCloseButton) {
      click(dialog->closeButton());
    } else {
      kvtest::clickOutside(dialog);
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  }
  EXPECT_TRUE(nativeCalls->empty());
  EXPECT_EQ(service->imageFormat(), SavedImageFormat::jpg);
  EXPECT_FALSE(store->containsKey("saved_image_format"));
}

}  // namespace
}  // namespace kv
