// A start with a custom SVG logo stored, in the running application over a file system that holds
// every read until the test lets it go. One run per process.

#include <gtest/gtest.h>

#include <QFile>
#include <QPointer>
#include <memory>
#include <vector>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/state/provider.h"
#include "core/widgets/svg_helper.h"
#include "presentation/providers/custom_logo_svg_provider.h"
#include "presentation/providers/logo_provider.h"
#include "presentation/widgets/common/logo_builder.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/held_logo_reader.h"

namespace kv {
namespace {

class CustomLogoStartupTest : public kvtest::AppTestFixture {
 protected:
  std::vector<QPointer<CustomSvgLogo>> logos() const {
    std::vector<QPointer<CustomSvgLogo>> found;
    for (auto* logo : window->findChildren<CustomSvgLogo*>()) found.emplace_back(logo);
    return found;
  }
};

TEST_F(CustomLogoStartupTest, TheStoredLogoIsReadOnceOffTheWindowThreadForEveryLogo) {
  const QString path = home.filePath("logo.svg");
  ASSERT_TRUE(QFile(SvgHelper::assetPath("sv")).copy(path));
  auto store = PreferenceStore::instance();
  ASSERT_TRUE(kvtest::run(store->setInt(LogoProvider::kModeKey, static_cast<int>(LogoMode::customSvg))).isRight());
  ASSERT_TRUE(kvtest::run(store->setString(LogoProvider::kCustomSvgPathKey, path.toStdString())).isRight());

  kvtest::HeldLogoReader held;
  afterApplicationHooks = [reader = held.reader()] {
    auto& hooks = SimulationProviderInitializer::defaultHooks();
    auto createHome = hooks.createHomeScreen;
    hooks.createHomeScreen = [createHome, reader](QWidget* parent) {
      ProviderContainer::root().overrideProvider(
          customLogoSvgProvider, [reader](Ref&) { return std::make_shared<CustomLogoSvgNotifier>(reader); });
      return createHome(parent);
    };
  };
  start();

  // While the file system holds the read, the window goes on: the camera selection dialog
  // opens as on every start, and each logo shows its loading placeholder.
  ASSERT_TRUE(kvtest::waitUntil([&] { return openSelectionDialog() != nullptr; }, 10000));
  EXPECT_EQ(held.waiting(), 1);
  EXPECT_FALSE(held.readOnWindowThread());
  std::vector<QPointer<CustomSvgLogo>> shownLogos = logos();
  ASSERT_GE(shownLogos.size(), 2u) << "the home screen's and the selection dialog's";
  for (const auto& logo : shownLogos) {
    EXPECT_EQ(logo->path(), path);
    EXPECT_TRUE(logo->isLoading());
  }

  held.release();
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        for (const auto& logo : shownLogos) {
          if (logo && logo->isLoading()) return false;
        }
        return true;
      },
      10000));
  for (const auto& logo : shownLogos) {
    if (logo) {
      EXPECT_TRUE(logo->isLoaded());
    }
  }
  EXPECT_EQ(held.reads(), 1);
}

}  // namespace
}  // namespace kv
