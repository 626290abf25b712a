#include "presentation/widgets/dialogs/about_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "core/platform/channel/method_channel.h"
#include "core/widgets/svg_helper.h"
#include "dialog_test_support.h"
#include "presentation/widgets/buttons/action_button.h"
#include "presentation/widgets/widget_test_support.h"
#include "support/sim_control.h"

namespace kv {
namespace {

using kvtest::SimControl;

class AboutDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ChannelRegistry::instance().removeHandler("kovirasdk");
    SimControl::instance().reset();
    SimControl::instance().clearFaults();
    SimControl::instance().clearCallLog();
    window.resize(1400, 900);
    window.show();
  }
  void TearDown() override { SimControl::instance().clearFaults(); }

  kvtest::RootScope root;
  QWidget window;
};

TEST_F(AboutDialogTest, ShowsLoadingWhileTheSdkIsAskedAtEveryOpening) {
  SimControl::instance().answerLate("getKoviraSDKVersion", 300);
  for (int opening = 1; opening <= 2; ++opening) {
    auto* dialog = new AboutDialog(&window);
    QPointer<AboutDialog> watched(dialog);
    dialog->open();
    EXPECT_EQ(dialog->titleLabel()->text(), "About");
    EXPECT_EQ(dialog->versionLabel()->text(), "Version: 25.12.1");
    EXPECT_EQ(dialog->sdkLabel()->text(), "KoviraSDK: Loading...");
    EXPECT_EQ(dialog->panel()->size(), QSize(661, 380));
    auto* logo = dynamic_cast<SvgIconWidget*>(dialog->logo());
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->view().color(), std::optional<QColor>(QColor::fromRgba(0xFF003A66)));
    ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->sdkLabel()->text() != "KoviraSDK: Loading..."; }));
    EXPECT_EQ(dialog->sdkLabel()->text(), "KoviraSDK: 2.8.4");  // the simulated SDK's version
    EXPECT_EQ(SimControl::instance().callsOf("getKoviraSDKVersion").size(), static_cast<size_t>(opening));
    kvtest::clickOutside(dialog);
    ASSERT_TRUE(kvtest::waitUntil([&] { return watched.isNull(); }));
  }
}

TEST_F(AboutDialogTest, ASilentSdkShowsTheFallback) {
  SimControl::instance().errorOperation("getKoviraSDKVersion", "E", "broken");
  auto* dialog = new AboutDialog(&window);
  dialog->open();
  ASSERT_TRUE(kvtest::waitUntil([&] { return dialog->sdkLabel()->text() == "KoviraSDK: 25.12.1"; }));
  delete dialog;
}

}  // namespace
}  // namespace kv
