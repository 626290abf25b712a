/*
 * Checks which camera handles the service gives out for a device path. One test drives it with a
 * repository whose cached handle is a plain field, the other with the real repository over the
 * fake SDK, so that a handle appears after an initialize and goes after the release.
 */
#include <gtest/gtest.h>

#include "core/app_services/camera_handle_service.h"
#include "features/camera_management/camera_sdk_fake.h"
#include "features/camera_management/data/repositories/camera_repository_impl.h"
#include "support/event_loop.h"

namespace {

using kv::KyCameraHandle;

// A repository whose cache holds whatever handle a test puts there.
class HandleRepository : public kv::CameraRepositoryImpl {
 public:
  // Null data sources are enough here, because the two overrides below answer from the fields
  // alone.
  HandleRepository() : CameraRepositoryImpl(nullptr, nullptr) {}
  std::optional<KyCameraHandle> getCachedCameraHandle(const std::string& path) const override {
    return path == "/dev/video0" ? handle : std::nullopt;
  }
  void debugCameraCache() const override { ++dumps; }
  std::optional<KyCameraHandle> handle;
  mutable int dumps = 0;
};

TEST(CameraHandleServiceTest, HandsOutOnlyValidHandles) {
  auto repository = std::make_shared<HandleRepository>();
  kv::CameraHandleServiceImpl service(repository);
  struct Case {
    std::optional<KyCameraHandle> cached;
    std::optional<KyCameraHandle> expected;
  };
  for (const Case& c : std::vector<Case>{{KyCameraHandle{5}, KyCameraHandle{5}},
                                         {KyCameraHandle{0}, std::nullopt},
                                         {KyCameraHandle{-1}, std::nullopt},
                                         {std::nullopt, std::nullopt}}) {
    repository->handle = c.cached;
    // The repository is shared by the rows, so the count starts again to show the dumps of one
    // lookup.
    repository->dumps = 0;
    EXPECT_EQ(service.getCameraHandle("/dev/video0"), c.expected);
    // A lookup that gives no handle dumps the cache exactly once, a successful one not at all:
    // cached 5 gives 5 and 0 dumps, cached 0 gives nullopt and 1 dump.
    EXPECT_EQ(repository->dumps, c.expected ? 0 : 1);
  }
  EXPECT_TRUE(service.validateHandle({1}));
  EXPECT_FALSE(service.validateHandle({0}));
}

class CameraHandleServiceSdkTest : public kvtest::CameraSdkTest {};

TEST_F(CameraHandleServiceSdkTest, FollowsTheRepositoryCache) {
  auto repository = std::make_shared<kv::CameraRepositoryImpl>(
      std::make_shared<kv::CameraRemoteDataSourceImpl>(), std::make_shared<kv::CameraDetailsRemoteDataSourceImpl>());
  kv::CameraHandleServiceImpl service(repository);
  EXPECT_EQ(service.getCameraHandle("/dev/video2"), std::nullopt);

  kv::CameraDiscoveryEntity discovery(kvtest::defaultDiscoveryEntries(), QDateTime::currentDateTime());
  auto camera = kvtest::run(repository->initializeCamera(1, discovery)).rightValue();
  EXPECT_EQ(service.getCameraHandle("/dev/video2"), KyCameraHandle{101});
  // The release takes the entity that the initialize returned; the last lookup means something
  // only if it succeeded.
  ASSERT_TRUE(kvtest::run(repository->releaseCamera(camera)).isRight());
  EXPECT_EQ(service.getCameraHandle("/dev/video2"), std::nullopt);
}

}  // namespace
