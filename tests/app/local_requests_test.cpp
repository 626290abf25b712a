// The application in a test program that gives it no download server of its own: every request it
// makes stays on this machine.

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "core/platform/service_locator.h"
#include "core/platform/state/provider.h"
#include "core/services/download_server_settings.h"
#include "features/app_update/presentation/providers/app_update_providers.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "presentation/screens/home_screen.h"
#include "presentation/widgets/layout/tab_buttons.h"
#include "support/app_test_fixture.h"
#include "support/event_loop.h"
#include "support/local_requests_only.h"

namespace kv {
namespace {

class LocalRequestsTest : public kvtest::AppTestFixture {};

TEST_F(LocalRequestsTest, TheCataloguesAndTheVersionCheckAskOnlyThisMachine) {
  // The test names no server: the application's setting is the test main's loopback address.
  EXPECT_EQ(DownloadServerSettings::serverUrl(), kvtest::LocalRequestsOnly::refusingServerUrl());
  const int seenBefore = kvtest::LocalRequestsOnly::seenRequests();

  start();
  chooseReadyCamera("/dev/video0");
  // The firmware panel asks for the catalogues.
  QTest::mouseClick(homeScreen()->tabButtons()->button(TabType::tools), Qt::LeftButton);
  // Nothing answers at the tests' address: both fetches end in their fallbacks.
  auto catalogues = sl.get<FirmwareRemoteDataSource>();
  ASSERT_TRUE(kvtest::waitUntil([&] { return catalogues->isOfflineMode(); }, 30000));
  auto version = [] { return ProviderContainer::root().read(refreshableAppVersionProvider)->state(); };
  ASSERT_TRUE(kvtest::waitUntil([&] { return !version().isLoading(); }, 30000));
  EXPECT_EQ(version(), AppVersionValue::data(std::nullopt));

  EXPECT_GT(kvtest::LocalRequestsOnly::seenRequests(), seenBefore);
  EXPECT_EQ(kvtest::LocalRequestsOnly::refusedHosts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kv
