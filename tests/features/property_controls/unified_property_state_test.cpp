/*
 * Checks the read-only state that a property control displays, computed from a property's holder
 * and from other state such as the exposure mode and the main camera's format. A test sets the
 * fake SDK's answers, loads the holder where it needs data, and then reads the state through the
 * container. Answers must be in place before the load that uses them, and the state is read anew
 * after each change.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "property_test_fixture.h"

namespace {

using kv::IspPropertyType;
using kv::json;
using kv::PropertyMode;
using kv::UvcPropertyType;
using kvtest::FakeChannelHandler;
using kvtest::propertyCamera;

class UnifiedPropertyStateTest : public kvtest::PropertyFixture {
 protected:
  // Empty when the holder behind the key is of the other kind, as the last test shows, so callers
  // check for a value before using it.
  std::optional<kv::UnifiedPropertyState> unified(const kv::PropertyKey& key) {
    return container->read(kv::unifiedPropertyStateProvider(key));
  }
  // The camera with one format of `format`, selected or not.
  static kv::CameraEntity withFormat(const std::string& path, kv::KyImageFormat format, std::optional<int> selected) {
    kv::CameraFields fields{.deviceName = "KV-0821-C", .devicePath = path};
    fields.formatList = {kv::CameraFormatEntity(0, 1280, 720, 30, format)};
    // The index is stored without a check against the one-entry list, which lets a test select
    // entry 3.
    fields.selectedFormatIndex = selected;
    return kv::CameraEntity(fields);
  }
  kv::CameraEntity cam0 = propertyCamera("/dev/video0");
};

TEST_F(UnifiedPropertyStateTest, MissingDataReadsAsDefaults) {
  // The read never completes, so the state stays in loading and has to supply every number itself.
  sdk->on("getISPImageProcessing", FakeChannelHandler::never());
  auto state = unified(kv::ispKey(cam0, IspPropertyType::contrast));
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->isLoading());
  EXPECT_EQ(state->value(), 0);
  EXPECT_EQ(state->min(), 0);
  EXPECT_EQ(state->max(), 100);
  EXPECT_EQ(state->step(), 1);
  EXPECT_EQ(state->defaultValue(), 0);
  EXPECT_FALSE(state->isAuto());
  EXPECT_FALSE(state->hasValidData());
  EXPECT_FALSE(state->isEnabled());
  EXPECT_EQ(state->displayName(), "Contrast");
}

TEST_F(UnifiedPropertyStateTest, FollowsItsHolder) {
  sdk->once("getUVCImageProcessingRange",
            FakeChannelHandler::value(json{{"min", -64}, {"max", 64}, {"step", 2}, {"default", 4}}));
  auto key = kv::uvcKey(cam0, UvcPropertyType::brightness);
  auto holder = loaded(key);
  auto state = unified(key);
  ASSERT_TRUE(state.has_value());
  // Only the range is answered by this test. The value 40 comes from the fixture's own answer to
  // the value read.
  EXPECT_EQ(std::make_tuple(state->value(), state->min(), state->max(), state->step(), state->defaultValue()),
            std::make_tuple(40, -64, 64, 2, 4));
  EXPECT_TRUE(state->hasValidData());
  EXPECT_TRUE(state->isEnabled());
  kvtest::run(holder->setMode(PropertyMode::auto_));
  state = unified(key);
  EXPECT_TRUE(state->isAuto());
  EXPECT_FALSE(state->isEnabled());
}

TEST_F(UnifiedPropertyStateTest, UvcGainIsOffWhileUvcExposureIsAuto) {
  // Flag 1 is answered for one id only. The gain is asserted not to be auto itself, so its being
  // disabled must come from the exposure.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::computed([](const json& args) {
            return json{{"value", 10}, {"flag", args[1].get<int>() == 14 ? 1 : 0}};
          }));
  auto gainKey = kv::uvcKey(cam0, UvcPropertyType::gain);
  auto exposure = loaded(kv::uvcKey(cam0, UvcPropertyType::exposure));
  auto gain = loaded(gainKey);
  auto state = unified(gainKey);
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->hasValidData());
  EXPECT_FALSE(state->isAuto());
  EXPECT_FALSE(state->isEnabled());

  kvtest::run(exposure->setMode(PropertyMode::manual));
  EXPECT_TRUE(unified(gainKey)->isEnabled()) << "the gain follows the exposure mode";
  // The one write is the exposure's mode change. Enabling the gain sends nothing to the camera.
  EXPECT_EQ(sdk->countOf("setUVCImageProcessing"), 1);
}

TEST_F(UnifiedPropertyStateTest, DisabledUvcTypesAreNeverEnabled) {
  for (auto type : {UvcPropertyType::hue, UvcPropertyType::iris, UvcPropertyType::focus}) {
    auto key = kv::uvcKey(cam0, type);
    // Loaded first, so that a disabled state cannot be put down to missing data.
    loaded(key);
    auto state = unified(key);
    ASSERT_TRUE(state.has_value());
    EXPECT_FALSE(state->isAuto());
    EXPECT_FALSE(state->isEnabled()) << kv::toString(type);
  }
}

TEST_F(UnifiedPropertyStateTest, JpegQualityFollowsTheMainCamerasFormat) {
  struct Case {
    const char* name;
    std::optional<kv::CameraEntity> main;
    bool enabled;
  };
  // Only the first row disables the quality: the main camera has the key's device path and its
  // selected index points at a YUY2 entry. When the format cannot be determined, or belongs to
  // another device, the control stays enabled.
  const std::vector<Case> cases{
      {"YUY2 selected", withFormat("/dev/video0", kv::KyImageFormat::yuy2, 0), false},
      {"MJPG selected", withFormat("/dev/video0", kv::KyImageFormat::mjpg, 0), true},
      {"no selected format", withFormat("/dev/video0", kv::KyImageFormat::yuy2, std::nullopt), true},
      {"index outside the list", withFormat("/dev/video0", kv::KyImageFormat::yuy2, 3), true},
      {"another device", withFormat("/dev/video2", kv::KyImageFormat::yuy2, 0), true},
      {"no main camera", std::nullopt, true},
  };
  auto key = kv::ispKey(cam0, IspPropertyType::jpegQuality);
  loaded(key);
  // The property is loaded once, before the loop, so each change of the result comes from the main
  // camera alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setMainCamera(c.main);
    auto state = unified(key);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->isEnabled(), c.enabled);
  }
  // Other ISP properties ignore the format.
  setMainCamera(withFormat("/dev/video0", kv::KyImageFormat::yuy2, 0));
  auto contrast = kv::ispKey(cam0, IspPropertyType::contrast);
  loaded(contrast);
  EXPECT_TRUE(unified(contrast)->isEnabled());
}

TEST_F(UnifiedPropertyStateTest, AHolderOfTheOtherKindGivesNoState) {
  // Every key now yields an ISP holder, even a UVC one. The inner function copies the key because
  // it runs after the outer one has returned.
  container->overrideFamily(kv::propertyProvider, [this](const kv::PropertyKey& key) {
    return [this, key](kv::Ref&) -> std::shared_ptr<kv::BasePropertyNotifier> {
      return std::make_shared<kv::IspPropertyNotifier>(isp, kv::ispKey(key.camera(), IspPropertyType::brightness));
    };
  });
  EXPECT_FALSE(unified(kv::uvcKey(cam0, UvcPropertyType::brightness)).has_value());
}

}  // namespace
