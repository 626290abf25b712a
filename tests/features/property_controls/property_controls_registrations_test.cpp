/*
 * Checks that one call to the registration function makes the property data sources, repositories
 * and use cases available from a service locator, and that the bundles it returns work end to end.
 * The fixture registers a fake camera handle service first, then runs the registration on a fresh
 * locator for each test. One test compares object identity, and another plugs the locator's
 * bundles into the provider container and follows a read down to the fake SDK. The last one uses a
 * bare container, where both bundle providers must throw.
 */
#include <gtest/gtest.h>

#include "core/platform/service_locator.h"
#include "features/property_controls/data/property_controls_registrations.h"
#include "property_test_fixture.h"

namespace {

using kv::json;

class PropertyRegistrationsTest : public kvtest::PropertyFixture {
 protected:
  void SetUp() override {
    PropertyFixture::SetUp();
    locator.registerLazySingleton<kv::CameraHandleService>(
        [] { return std::make_shared<kvtest::FakePropertyHandles>(); });
    kv::registerPropertyControls(locator);
  }
  void TearDown() override {
    locator.reset();
    PropertyFixture::TearDown();
  }
  kv::ServiceLocator locator;
};

TEST_F(PropertyRegistrationsTest, RegistersEveryPropertyClassLazily) {
  EXPECT_TRUE(locator.isRegistered<kv::UvcPropertyRemoteDataSource>());
  EXPECT_TRUE(locator.isRegistered<kv::IspPropertyRemoteDataSource>());
  EXPECT_TRUE(locator.isRegistered<kv::UvcPropertyRepository>());
  EXPECT_TRUE(locator.isRegistered<kv::IspPropertyRepository>());
  EXPECT_TRUE(locator.isRegistered<kv::GetAllUvcPropertiesUseCase>());
  EXPECT_TRUE(locator.isRegistered<kv::GetAllIspPropertiesUseCase>());
  EXPECT_TRUE(locator.isRegistered<kv::BulkUvcPropertyUseCase>());
  EXPECT_TRUE(locator.isRegistered<kv::BulkIspPropertyUseCase>());
  EXPECT_TRUE(locator.isRegistered<kv::ValidateUvcPropertyUseCase>());
  EXPECT_TRUE(locator.isRegistered<kv::ValidateIspPropertyUseCase>());

  // These compare pointers, not contents, so they hold only if the bundle was built from the same
  // shared instances that the locator returns on its own.
  auto uvcBundle = locator.get<kv::UvcPropertyUseCases>();
  EXPECT_EQ(uvcBundle->get, locator.get<kv::GetUvcPropertyUseCase>());
  EXPECT_EQ(uvcBundle->set, locator.get<kv::SetUvcPropertyUseCase>());
  EXPECT_EQ(uvcBundle->range, locator.get<kv::GetUvcPropertyRangeUseCase>());
  EXPECT_EQ(uvcBundle->reset, locator.get<kv::ResetUvcPropertyUseCase>());
  auto ispBundle = locator.get<kv::IspPropertyUseCases>();
  EXPECT_EQ(ispBundle->get, locator.get<kv::GetIspPropertyUseCase>());
  EXPECT_EQ(ispBundle->reset, locator.get<kv::ResetIspPropertyUseCase>());
  EXPECT_NE(locator.get<kv::ValidateIspPropertyUseCase>(), nullptr);
}

TEST_F(PropertyRegistrationsTest, TheLocatorsBundlesDriveTheHolders) {
  container->overrideProvider(kv::uvcPropertyUseCasesProvider,
                              [this](kv::Ref&) { return locator.get<kv::UvcPropertyUseCases>(); });
  container->overrideProvider(kv::ispPropertyUseCasesProvider,
                              [this](kv::Ref&) { return locator.get<kv::IspPropertyUseCases>(); });
  auto camera = kvtest::propertyCamera("/dev/video2");
  auto uvcHolder = loaded(kv::uvcKey(camera, kv::UvcPropertyType::zoom));
  auto ispHolder = loaded(kv::ispKey(camera, kv::IspPropertyType::zoom));
  EXPECT_EQ(uvcHolder->state().property->value(), 40);
  // The arguments are the camera handle and the property id. Zoom is 13 for UVC but 18 for ISP, so
  // a bundle wired to the wrong family would show up here.
  EXPECT_EQ(sdk->callsOf("getUVCImageProcessing").at(0).arguments, (json{9, 13}));
  EXPECT_EQ(sdk->callsOf("getISPImageProcessing").at(0).arguments, (json{9, 18}));

  kv::BulkUvcPropertyUseCase& bulk = *locator.get<kv::BulkUvcPropertyUseCase>();
  auto read = kvtest::run(bulk.getMultipleProperties(camera, {kv::UvcPropertyType::gain}));
  EXPECT_EQ(read.rightValue().size(), 1u);
}

TEST(PropertyUseCaseProvidersTest, FailWithoutTheStartUpOverride) {
  kv::ProviderContainer bare;
  try {
    bare.read(kv::uvcPropertyUseCasesProvider);
    // Reached only when the read returns normally. An exception of another type is not caught
    // below and fails the test as well.
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "UvcPropertyUseCases must be provided at app startup");
  }
  try {
    bare.read(kv::ispPropertyUseCasesProvider);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "IspPropertyUseCases must be provided at app startup");
  }
}

}  // namespace
