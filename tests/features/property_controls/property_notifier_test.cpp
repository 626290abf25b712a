/*
 * Pins how a property holder behaves over its life: loading, writing, failing, resetting and being
 * disposed. A holder comes from the container by key, reads its property and then its range, shows
 * a write at once and corrects itself when the camera refuses. Many tests overlap operations by
 * delaying or withholding replies of the fake SDK, because the rules that matter most concern
 * order: a late answer to an older write or re-read must not replace what a newer write has set. A
 * holder also has to stay watched, or it is disposed.
 */
#include <gtest/gtest.h>

#include "property_test_fixture.h"
#include "support/log_capture.h"

namespace {

using kv::IspPropertyType;
using kv::json;
using kv::PropertyMode;
using kv::UvcPropertyType;
using kvtest::FakeChannelHandler;
using kvtest::propertyCamera;

// What a holder shows when an ISP write gets no answer, in place of the nested timeout text.
constexpr const char* kNoResponse = "Camera did not respond. This may be a hardware issue. Please try again.";

class PropertyNotifierTest : public kvtest::PropertyFixture {
 protected:
  kv::CameraEntity cam0 = propertyCamera("/dev/video0");
  kv::CameraEntity cam2 = propertyCamera("/dev/video2");
};

TEST_F(PropertyNotifierTest, FamilySharesOneHolderPerKeyOfTheRightKind) {
  auto a = watched(kv::uvcKey(cam0, UvcPropertyType::gain));
  // The second key is built from a separate camera object with the same path. It must find the
  // holder that is already there, or two holders could show different values for one property.
  auto b = container->read(kv::propertyProvider(
      kv::uvcKey(propertyCamera("/dev/video0", kv::ControlMode::uvc, "x"), UvcPropertyType::gain)));
  EXPECT_EQ(a, b);
  EXPECT_NE(std::dynamic_pointer_cast<kv::UvcPropertyNotifier>(a), nullptr);
  auto i = container->read(kv::propertyProvider(kv::ispKey(cam0, IspPropertyType::exposureGain)));
  EXPECT_NE(std::dynamic_pointer_cast<kv::IspPropertyNotifier>(i), nullptr);
  // The local pointer keeps the object in memory, but only a listener keeps it mounted, so the
  // disposed holder can still be asked about its state.
  EXPECT_TRUE(kvtest::waitUntil([&] { return !i->mounted(); })) << "an unwatched holder is disposed";
}

TEST_F(PropertyNotifierTest, LoadPublishesThePropertyTogetherWithItsRange) {
  kvtest::LogCapture log;
  // The 10 ms delay leaves time to attach the recorder and to see the loading state before the
  // reply arrives.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}, 10));
  auto holder = watched(kv::uvcKey(cam0, UvcPropertyType::brightness));
  kvtest::StateRecorder recorder(holder);
  EXPECT_TRUE(holder->state().isLoading);
  EXPECT_FALSE(holder->state().failure.has_value());
  ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().range.has_value(); }));
  // A recorded state has both the value and the range or neither, so a listener never has to draw
  // a value whose limits are still unknown.
  for (const auto& s : recorder.states) EXPECT_EQ(s.property.has_value(), s.range.has_value());
  EXPECT_EQ(holder->state().property, kv::UvcPropertyEntity(UvcPropertyType::brightness, 40, PropertyMode::manual));
  EXPECT_EQ(holder->state().range, (kv::PropertyRangeEntity{0, 255, 1, 50}));
  EXPECT_FALSE(holder->state().isLoading);
  EXPECT_TRUE(holder->state().isEnabled());
  // The two log lines show that the reads run one after the other, although their results are
  // published in one step.
  EXPECT_EQ(log.messages("BasePropertyProvider"),
            (std::vector<std::string>{"✅ Brightness: Property loaded - value=40, mode=PropertyMode.manual",
                                      "✅ Brightness: Range loaded - min=0, max=255, default=50"}));
}

TEST_F(PropertyNotifierTest, FailedReadsKeepWhatTheyCan) {
  // A read expects an object with a value and a flag, so a bare -1 makes it fail.
  sdk->once("getISPImageProcessing", FakeChannelHandler::value(-1));
  auto holder = watched(kv::ispKey(cam0, IspPropertyType::denoise));
  ASSERT_TRUE(kvtest::waitUntil([&] { return holder->state().failure.has_value(); }));
  EXPECT_FALSE(holder->state().property.has_value());
  EXPECT_FALSE(holder->state().isLoading);
  EXPECT_EQ(sdk->countOf("getISPImageProcessingRange"), 0) << "no range without a value";

  // A failed range read keeps the property; a refresh brings the value back but never the range.
  sdk->once("getISPImageProcessingRange", FakeChannelHandler::error("FAILED", "no range"));
  auto other = watched(kv::ispKey(cam0, IspPropertyType::sharpness));
  ASSERT_TRUE(kvtest::waitUntil([&] { return other->state().failure.has_value(); }));
  EXPECT_TRUE(other->state().property.has_value());
  EXPECT_FALSE(other->state().range.has_value());
  // The new value of 61 replaces the 40 from the load and clears the failure. The range stays
  // empty, as this refresh does not ask for it: the one range call counted below is the load's
  // failed attempt.
  sdk->once("getISPImageProcessing", FakeChannelHandler::value(json{{"value", 61}, {"flag", 0}}));
  kvtest::run(other->refreshPropertyOnly());
  EXPECT_EQ(other->state().property->value(), 61);
  EXPECT_FALSE(other->state().failure.has_value());
  EXPECT_FALSE(other->state().range.has_value());
  EXPECT_EQ(sdk->countOf("getISPImageProcessingRange"), 1);
}

TEST_F(PropertyNotifierTest, NoWriteBeforeTheLoadOrWithoutAMainCamera) {
  // Keeps the first holder loading, without a property. A write or a mode change would have no
  // current value or mode to build on, so both are dropped.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::never());
  auto pending = watched(kv::uvcKey(cam0, UvcPropertyType::contrast));
  kvtest::run(pending->updateValue(5));
  kvtest::run(pending->setMode(PropertyMode::auto_));
  // Restores a normal answer so that the second holder can load. The first one is still waiting
  // for its own reply.
  sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}));

  auto holder = loaded(kv::uvcKey(cam0, UvcPropertyType::saturation));
  // The key still names its camera, but without a main camera the holder ignores all three
  // requests. The count of zero below covers these and the two made on the loading holder.
  setMainCamera(std::nullopt);
  kvtest::run(holder->updateValue(5));
  kvtest::run(holder->setMode(PropertyMode::auto_));
  kvtest::run(holder->resetToDefault());
  EXPECT_EQ(sdk->countOf("setUVCImageProcessing"), 0);
  EXPECT_EQ(holder->state().property->value(), 40);
  EXPECT_FALSE(holder->state().isLoading);
}

TEST_F(PropertyNotifierTest, WritesShowAtOnceAndSendValueAndFlag) {
  auto holder = loaded(kv::uvcKey(cam0, UvcPropertyType::exposure));
  // The 20 ms delay opens a gap in which the new value is shown and the camera has not answered
  // yet.
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(0, 20));
  auto write = holder->updateValue(300);
  EXPECT_EQ(holder->state().property->value(), 300) << "shown before the camera answers";
  // The task can only be moved, and running it to the end takes it over.
  kvtest::run(std::move(write));
  kvtest::run(holder->setMode(PropertyMode::auto_));
  auto calls = sdk->callsOf("setUVCImageProcessing");
  ASSERT_EQ(calls.size(), 2u);
  // The value 300 goes out as given, although the loaded range ends at 255: the holder does not
  // clamp. The mode change then sends the same 300 again, this time with flag 1.
  EXPECT_EQ(calls[0].arguments, (json{7, 14, 300, 0}));
  EXPECT_EQ(calls[1].arguments, (json{7, 14, 300, 1}));
  EXPECT_EQ(holder->state().property->mode(), PropertyMode::auto_);
  EXPECT_FALSE(holder->state().isEnabled());
}

TEST_F(PropertyNotifierTest, RefusedWriteShowsTheNestedTextAndThenWhatTheCameraHolds) {
  auto holder = loaded(kv::uvcKey(cam0, UvcPropertyType::brightness));
  // Attached after the load, so the first recorded state is the one published by the write.
  kvtest::StateRecorder recorder(holder);
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-1));
  // The camera reports 44, not the earlier 40, which makes the re-read distinguishable from the
  // rollback. The shown value goes from 80 to 40 and then to 44.
  sdk->once("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 44}, {"flag", 0}}));
  kvtest::run(holder->updateValue(80));
  EXPECT_EQ(sdk->callsOf("setUVCImageProcessing").at(0).arguments, (json{7, 0, 80, 0}));
  const std::string text =
      "Set property failed: Exception: Error during set UVC property brightness: Exception: Failed to set UVC image "
      "processing (code: -1)";
  ASSERT_GE(recorder.states.size(), 2u);
  EXPECT_EQ(recorder.states[0].property->value(), 80);
  EXPECT_EQ(recorder.states[1].property->value(), 40) << "the previous value comes back";
  EXPECT_EQ(recorder.states[1].failure, kv::CameraFailure(text));
  EXPECT_EQ(sdk->countOf("getUVCImageProcessing"), 2) << "re-read after the failed write";
  EXPECT_EQ(holder->state().property->value(), 44);
  // The re-read replaces the value but keeps the failure; otherwise the message would vanish
  // almost as soon as it appeared.
  EXPECT_EQ(holder->state().failure, kv::CameraFailure(text));

  kvtest::run(holder->updateValue(10));
  EXPECT_FALSE(holder->state().failure.has_value()) << "a good write clears the failure";
  EXPECT_EQ(holder->state().property->value(), 10);
}

TEST_F(PropertyNotifierTest, IspWriteWithoutAnswerGivesTheOldValueAndTheFixedText) {
  kv::KoviraSDKService::setIspWriteTimeoutMsForTesting(30);
  auto holder = loaded(kv::ispKey(cam0, IspPropertyType::exposureTime));
  sdk->once("setISPImageProcessing", FakeChannelHandler::never());
  kvtest::run(holder->updateValue(99));
  EXPECT_EQ(sdk->callsOf("setISPImageProcessing").at(0).arguments, (json{7, 6, 99}));
  EXPECT_EQ(holder->state().property->value(), 40);
  EXPECT_EQ(holder->state().failure, kv::CameraFailure(kNoResponse));
}

TEST_F(PropertyNotifierTest, AnOlderWriteThatTimesOutAfterANewerOneSucceededLeavesNoFailure) {
  kv::KoviraSDKService::setIspWriteTimeoutMsForTesting(100);
  auto holder = loaded(kv::ispKey(cam0, IspPropertyType::exposureTime));
  // Queued replies go to writes in the order they start, so the older write takes this one and the
  // newer gets the normal success.
  sdk->once("setISPImageProcessing", FakeChannelHandler::never());
  auto older = holder->updateValue(60);
  kvtest::run(holder->updateValue(70));
  EXPECT_FALSE(holder->state().failure.has_value());
  // Waits until the older write runs into its 100 ms limit, well after the newer one has
  // succeeded. Rolling back at that point would show 40 while the camera holds 70.
  kvtest::run(std::move(older));
  EXPECT_EQ(sdk->countOf("setISPImageProcessing"), 2);
  EXPECT_EQ(holder->state().property->value(), 70);
  EXPECT_FALSE(holder->state().failure.has_value()) << "the camera holds 70";
}

TEST_F(PropertyNotifierTest, OnlyTheLatestWritesFailureIsShownAndRestores) {
  struct Case {
    const char* name;
    int olderReplyMs, newerReplyMs;
    int newerStatus;
    bool failureShown;
    int value;  // after both answered
  };
  // The getter answers 40, the value the camera holds after a failure.
  const Case cases[] = {
      {"older fails first, newer succeeds", 10, 60, 0, false, 70},
      {"older fails last, newer succeeds", 60, 10, 0, false, 70},
      {"older fails last, newer fails first", 60, 10, -1, true, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = loaded(kv::uvcKey(cam0, UvcPropertyType::contrast));
    // The cases share a key, and so the same holder. This accepted write brings it back to 40 with
    // no failure, whatever the previous case left behind.
    kvtest::run(holder->updateValue(40));
    // Reads add up over the cases, so the re-reads are counted from here.
    const int reads = sdk->countOf("getUVCImageProcessing");
    sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-1, c.olderReplyMs));
    sdk->once("setUVCImageProcessing", FakeChannelHandler::value(c.newerStatus, c.newerReplyMs));
    auto older = holder->updateValue(60);
    auto newer = holder->updateValue(70);
    kvtest::run(std::move(older));
    kvtest::run(std::move(newer));
    EXPECT_EQ(holder->state().failure.has_value(), c.failureShown);
    EXPECT_EQ(holder->state().property->value(), c.value);
    EXPECT_EQ(sdk->countOf("getUVCImageProcessing") - reads, c.failureShown ? 1 : 0) << "re-reads";
  }
}

TEST_F(PropertyNotifierTest, ReReadDoesNotOverwriteANewerWrite) {
  auto holder = loaded(kv::uvcKey(cam0, UvcPropertyType::gamma));
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-1));
  // Delays the re-read that follows the refusal by 60 ms, so that a newer write can finish while
  // it is still on its way.
  sdk->once("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}, 60));
  auto failing = holder->updateValue(60);
  // The first read was the load, so a count of 2 means the re-read has been sent. Its reply of 40
  // arrives after 90 was written and has to be dropped.
  ASSERT_TRUE(kvtest::waitUntil([&] { return sdk->countOf("getUVCImageProcessing") == 2; }));
  kvtest::run(holder->updateValue(90));
  kvtest::run(std::move(failing));
  EXPECT_EQ(holder->state().property->value(), 90);
}

TEST_F(PropertyNotifierTest, WriteGoesToTheKeysCameraEvenAfterTheMainCameraChanged) {
  auto holder = loaded(kv::ispKey(cam0, IspPropertyType::contrast));
  setMainCamera(cam2);
  kvtest::run(holder->updateValue(12));
  kvtest::run(holder->resetToDefault());
  auto writes = sdk->callsOf("setISPImageProcessing");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].arguments, (json{7, 1, 12}));
  // The reset writes the range's default of 50 through handle 7, the key's camera. The loop then
  // looks at every recorded call, reads included, for handle 9 of the new main camera.
  EXPECT_EQ(writes[1].arguments, (json{7, 1, 50}));
  for (const auto& call : sdk->calls()) EXPECT_NE(call.arguments.at(0), 9) << call.method;
}

TEST_F(PropertyNotifierTest, ResetUsesTheHeldRangeElseTheResetUseCase) {
  auto holder = loaded(kv::uvcKey(cam0, UvcPropertyType::whiteBalance));
  ASSERT_TRUE(holder->state().range.has_value());
  // Queued for the read that follows the reset, so the holder ends up with what the camera
  // reports: 50 in auto mode.
  sdk->once("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 50}, {"flag", 1}}));
  kvtest::run(holder->resetToDefault());
  EXPECT_EQ(sdk->callsOf("setUVCImageProcessing").at(0).arguments, (json{7, 7, 50, 1}));
  ASSERT_TRUE(kvtest::waitUntil([&] { return !holder->state().isLoading; }));
  EXPECT_EQ(holder->state().property, kv::UvcPropertyEntity(UvcPropertyType::whiteBalance, 50, PropertyMode::auto_));
  // The load made the only range call, so the reset took its default of 50 from the range already
  // held.
  EXPECT_EQ(sdk->countOf("getUVCImageProcessingRange"), 1);

  sdk->once("getUVCImageProcessingRange", FakeChannelHandler::error("FAILED", "no range"));
  auto noRange = watched(kv::uvcKey(cam0, UvcPropertyType::sharpness));
  ASSERT_TRUE(kvtest::waitUntil([&] { return noRange->state().failure.has_value(); }));
  // Starts the counts from zero, leaving out the calls made while loading.
  sdk->clearCalls();
  sdk->once("getUVCImageProcessingRange", FakeChannelHandler::value(json{{"default", 3}}));
  kvtest::run(noRange->resetToDefault());
  EXPECT_EQ(sdk->countOf("getUVCImageProcessingRange"), 1) << "the reset use case reads the range itself";
  // Id 4 is sharpness, and 3 is the default just read. A reply with nothing but a default is
  // enough for the reset use case.
  EXPECT_EQ(sdk->callsOf("setUVCImageProcessing").at(0).arguments, (json{7, 4, 3, 1}));

  // A refused reset must also end the loading state, or the control would stay busy, and the SDK
  // code has to appear in the failure text.
  sdk->once("setUVCImageProcessing", FakeChannelHandler::value(-2));
  kvtest::run(holder->resetToDefault());
  EXPECT_FALSE(holder->state().isLoading);
  EXPECT_NE(holder->state().failure->message().find("(code: -2)"), std::string::npos);
}

TEST_F(PropertyNotifierTest, HolderDisposedDuringItsReadPublishesAndLogsNothing) {
  kvtest::LogCapture log;
  sdk->on("getUVCImageProcessing", FakeChannelHandler::value(json{{"value", 40}, {"flag", 0}}, 30));
  auto holder = container->read(kv::propertyProvider(kv::uvcKey(cam0, UvcPropertyType::gamma)));
  int changes = 0;
  QObject::connect(holder.get(), &kv::NotifierBase::changed, [&] { ++changes; });
  // Waits for the moment that matters: the read has been sent and the holder is already disposed,
  // with the reply due 30 ms after the call. The pump then lets that reply arrive.
  ASSERT_TRUE(kvtest::waitUntil([&] { return sdk->countOf("getUVCImageProcessing") == 1 && !holder->mounted(); }));
  kvtest::pump(100);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(holder->state().property.has_value());
  EXPECT_TRUE(log.messages("BasePropertyProvider").empty());
  // After disposal the load stops at the late reply and does not go on to read the range.
  EXPECT_EQ(sdk->countOf("getUVCImageProcessingRange"), 0);
}

}  // namespace
