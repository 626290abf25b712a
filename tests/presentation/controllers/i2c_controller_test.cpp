// Blocks of register commands over a fake camera SDK channel: the result line of each command,
// the block's errors, the log, and isExecuting back to false on every path.
#include "presentation/controllers/i2c_controller.h"

#include <gtest/gtest.h>

#include "core/platform/text_forms.h"
#include "i2c_test_support.h"
#include "support/event_loop.h"
#include "support/fake_channel_handler.h"
#include "support/log_capture.h"

namespace {

using kv::I2CControllerState;
using kv::json;
using kvtest::FakeChannelHandler;

// Runs the real controller from a provider container, with only its surroundings replaced. The
// listener records each published state, so tests can check the steps in between as well as the
// last state.
class I2CControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake = FakeChannelHandler::install("kovirasdk");
    controller = container.read(kv::i2cControllerProvider);
    controller->listen([this](const I2CControllerState&, const I2CControllerState& next) { states.push_back(next); });
  }
  void TearDown() override {
    // The controller's container is shut down while the fake channel and the recorded states still
    // exist.
    container.disposeAll();
    kv::ChannelRegistry::instance().removeHandler("kovirasdk");
  }

  // Waits for the whole block, then checks that the controller is idle again, so every test that
  // goes through here covers that, failing blocks included.
  I2CControllerState execute(const std::string& text) {
    kvtest::run(controller->executeCommand(text));
    EXPECT_FALSE(controller->state().isExecuting);
    return controller->state();
  }
  // Filtered by tag, so the parser's own entries do not show up in the expected lists.
  std::vector<std::string> logged() const { return log.messages("I2CController"); }
  // Looks for an entry equal to the text; part of a message is not enough.
  bool logContains(const std::string& text) const {
    for (const auto& message : logged()) {
      if (message == text) return true;
    }
    return false;
  }

  kvtest::LogCapture log;
  kv::ProviderContainer container;
  // Built on the container, so it must be declared after it.
  kvtest::I2CToolScope scope{container};
  std::shared_ptr<FakeChannelHandler> fake;
  std::shared_ptr<kv::I2CController> controller;
  std::vector<I2CControllerState> states;
};

TEST_F(I2CControllerTest, RunsEachLineInOrderWithOneResultLineEach) {
  fake->on("ap1302I2CRead", FakeChannelHandler::value(0x12));
  fake->on("ap1302I2CWrite", FakeChannelHandler::value(0));

  // Five pieces between line breaks, two of them blank. The blank ones are dropped before
  // counting, so the log speaks of three commands.
  const auto state = execute("  AR, 0x1000\n\nbogus\n  \naw, 0x1000, 0x1234  ");

  // Results keep the typed case without the outer blanks. The value 0x12 is padded to four digits,
  // and write status 0 reads as SUCCESS.
  EXPECT_EQ(state.lastResult,
            "AR, 0x1000 -> TRUE, 0x0012;\n"
            "bogus -> FALSE;\n"
            "aw, 0x1000, 0x1234 -> SUCCESS;");
  EXPECT_EQ(state.lastError, "");
  EXPECT_EQ(fake->methods(), (std::vector<std::string>{"ap1302I2CRead", "ap1302I2CWrite"}));
  // Hex input goes out as plain numbers: 0x1000 is 4096 and 0x1234 is 4660.
  EXPECT_EQ(fake->calls()[1].arguments.dump(), R"({"handleId":7,"regAddr":4096,"data":4660})");
  EXPECT_EQ(scope.handles->lookups.size(), 2u) << "a handle per line that parses";
  EXPECT_EQ(logged(), (std::vector<std::string>{
                          "Executing 3 I2C command(s)",
                          "Executing command 1/3: AR, 0x1000",
                          "AP1302 I2C Read result: TRUE, 0x0012",
                          "Executing command 2/3: bogus",
                          "Command failed: Invalid command format: bogus",
                          "Executing command 3/3: aw, 0x1000, 0x1234",
                          "AP1302 I2C Write succeeded",
                      }));
  // Running, then the result, then done; the old result stays while the block runs.
  ASSERT_EQ(states.size(), 3u);
  EXPECT_EQ(states[0], (I2CControllerState{true, "", ""}));
  EXPECT_EQ(states[1], (I2CControllerState{true, state.lastResult, ""}));
  EXPECT_EQ(states[2], (I2CControllerState{false, state.lastResult, ""}));

  // The first block had no earlier result to keep, so a second one is run to show that its first
  // state still carries the old text.
  states.clear();
  execute("bogus");
  EXPECT_EQ(states.front(), (I2CControllerState{true, state.lastResult, ""}));
}

// A single command line with the scripted reply of the channel and the texts it must lead to.
struct LineCase {
  std::string name;
  std::string line;
  // Also scripted for lines that must fail before the call. Their answer would mean success, so
  // FALSE cannot come from the channel there.
  std::string method;
  FakeChannelHandler::Answer answer;
  std::string result;  // after "<line> -> "
  std::string logged;  // one of the controller's log lines
};

// Takes the whole fixture over and adds the parameter, so each case gets its own controller,
// channel and log.
class I2CControllerLineTest : public I2CControllerTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(I2CControllerLineTest, GivesTheResultTextOrFalse) {
  const LineCase& c = GetParam();
  fake->on(c.method, c.answer);
  // Holds for lines without outer blanks, since the controller trims those before it writes the
  // result.
  EXPECT_EQ(execute(c.line).lastResult, c.line + " -> " + c.result + ";");
  EXPECT_TRUE(logContains(c.logged)) << ::testing::PrintToString(logged());
}

// Takes ints rather than bytes, so a case can also send a value such as 300 that does not fit a
// byte.
json bytes(std::vector<int> values) { return json(values); }

// Generic reads print two digits per byte, so {0, 0, 5} gives 0x000005 and twelve bytes appear in
// full; an empty array gives 0x0, but a null reply fails even when nothing was asked for. Register
// values are padded to four digits and never cut: 0x12 gives 0x0012, 0xABCDE stays. A reply with
// too few bytes, a byte above 255 or a negative register value turns the line into FALSE, with the
// reason only in the log.
INSTANTIATE_TEST_SUITE_P(
    Lines, I2CControllerLineTest,
    ::testing::Values(
        LineCase{"GenericReadKeepsLeadingZeroBytes", "GR, 0x48, 1, 0x00, 3", "genericI2CRead",
                 FakeChannelHandler::value(bytes({0, 0, 5})), "TRUE, 0x000005",
                 "Generic I2C Read result: TRUE, 0x000005"},
        LineCase{
            "GenericReadOfTwelveBytesPrintsEveryByte", "GR, 0x50, 1, 0, 12", "genericI2CRead",
            FakeChannelHandler::value(bytes({0x4B, 0x6F, 0x76, 0x69, 0x72, 0x61, 0x20, 0x4B, 0x56, 0x2D, 0x30, 0x38})),
            "TRUE, 0x4B6F76697261204B562D3038", "Generic I2C Read result: TRUE, 0x4B6F76697261204B562D3038"},
        LineCase{"GenericReadOfEightBytesAboveTheSignBit", "GR, 0x50, 1, 0, 8", "genericI2CRead",
                 FakeChannelHandler::value(bytes({0x80, 0, 0, 0, 0, 0, 0, 0xFF})), "TRUE, 0x80000000000000FF",
                 "Generic I2C Read result: TRUE, 0x80000000000000FF"},
        LineCase{"GenericReadOfNothing", "GR, 0x50, 1, 0, 0", "genericI2CRead",
                 FakeChannelHandler::value(json::array()), "TRUE, 0x0", "Generic I2C Read result: TRUE, 0x0"},
        LineCase{"SensorValuePaddedToFourDigits", "SR, 1, 0x3000", "sensorRegisterRead",
                 FakeChannelHandler::value(0x12), "TRUE, 0x0012", "Sensor Register Read result: TRUE, 0x0012"},
        LineCase{"FiveDigitSensorValueIsNotCut", "SR, 1, 0x3000", "sensorRegisterRead",
                 FakeChannelHandler::value(0xABCDE), "TRUE, 0xABCDE", "Sensor Register Read result: TRUE, 0xABCDE"},
        LineCase{"NegativeSensorValueFails", "SR, 1, 0x3000", "sensorRegisterRead", FakeChannelHandler::value(-5),
                 "FALSE", "Command failed: negative register value -5"},
        LineCase{"NegativeAp1302ValueFails", "AR, 0x1000", "ap1302I2CRead", FakeChannelHandler::value(-1), "FALSE",
                 "Command failed: negative register value -1"},
        LineCase{"MissingSensorReplyFails", "SR, 1, 0x3000", "sensorRegisterRead", FakeChannelHandler::null(), "FALSE",
                 "Command failed: no reply from the camera SDK"},
        LineCase{"MissingAp1302ReplyFails", "AR, 0x1000", "ap1302I2CRead", FakeChannelHandler::null(), "FALSE",
                 "Command failed: no reply from the camera SDK"},
        LineCase{"MissingGenericReplyFailsEvenForNothing", "GR, 0x50, 1, 0, 0", "genericI2CRead",
                 FakeChannelHandler::null(), "FALSE", "Command failed: no reply from the camera SDK"},
        LineCase{"ShortGenericReplyFails", "GR, 0x48, 1, 0x00, 2", "genericI2CRead",
                 FakeChannelHandler::value(bytes({1})), "FALSE", "Command failed: expected 2 bytes, got 1"},
        LineCase{"GenericReplyByteAbove255Fails", "GR, 0x48, 1, 0x00, 2", "genericI2CRead",
                 FakeChannelHandler::value(bytes({1, 300})), "FALSE", "Command failed: byte value 300 out of range"},
        LineCase{"ReadErrorFails", "SR, 1, 0x3000", "sensorRegisterRead",
                 FakeChannelHandler::error("E_IO", "bus stuck"), "FALSE",
                 "Sensor Register Read failed: Failed to perform sensor register read: PlatformException(E_IO, bus "
                 "stuck, null, null)"},
        LineCase{"GenericWriteSucceeds", "GW, 0x3C, 1, 0x10, 2, 0x01 0x02", "genericI2CWrite",
                 FakeChannelHandler::value(0), "SUCCESS", "Generic I2C Write succeeded"},
        LineCase{"SensorWriteStatusFails", "SW, 1, 0x3100, 0x10", "sensorRegisterWrite", FakeChannelHandler::value(-1),
                 "FALSE", "Sensor Register Write failed: Failed to perform sensor register write (code: -1)"},
        LineCase{"ArgumentsOutsideTheRangesFailBeforeTheSdk", "AW, 0x1000, -5", "ap1302I2CWrite",
                 FakeChannelHandler::value(0), "FALSE",
                 "AP1302 I2C Write failed: Invalid I2C arguments: data -5 is outside 0 to 0xFFFFFFFF (code: null)"},
        LineCase{"WrongFieldCountFails", "SW, 0x3100, 0x1234", "sensorRegisterWrite", FakeChannelHandler::value(0),
                 "FALSE", "Command failed: Invalid command format: SW, 0x3100, 0x1234"}),
    [](const auto& info) { return info.param.name; });

// Two kinds of failure come before a good line: a status of -1 from the channel, and a value
// refused before the channel is called.
TEST_F(I2CControllerTest, AFailedLineDoesNotStopTheBlock) {
  fake->on("sensorRegisterWrite", FakeChannelHandler::value(-1));
  fake->on("ap1302I2CRead", FakeChannelHandler::value(0x0265));
  fake->on("ap1302I2CWrite", FakeChannelHandler::value(0));

  // 0x100000000 is one above the largest accepted data value, 0xFFFFFFFF.
  const auto state = execute("SW, 1, 0x3100, 0x10\nAW, 0x10, 0x100000000\nAR, 0");

  EXPECT_EQ(state.lastResult,
            "SW, 1, 0x3100, 0x10 -> FALSE;\n"
            "AW, 0x10, 0x100000000 -> FALSE;\n"
            "AR, 0 -> TRUE, 0x0265;");
  EXPECT_EQ(fake->methods(), (std::vector<std::string>{"sensorRegisterWrite", "ap1302I2CRead"}))
      << "the refused write never reaches the channel";
}

TEST_F(I2CControllerTest, WithoutAHandleEveryLineFailsAndTheHandleIsAskedForEachLine) {
  // With no handle to give, the scope still records each request. Two entries for the same device
  // show that the controller asks again for the second line instead of remembering the first
  // answer.
  scope.handles->handle.reset();
  const auto state = execute("AR, 1\nAR, 2");
  EXPECT_EQ(state.lastResult, "AR, 1 -> FALSE;\nAR, 2 -> FALSE;");
  EXPECT_EQ(scope.handles->lookups, (std::vector<std::string>{"/dev/video0", "/dev/video0"}));
  EXPECT_TRUE(logContains("Command failed: Camera handle not available"));
  EXPECT_TRUE(fake->calls().empty());
}

// Errors of the block as a whole land in lastError and empty lastResult, unlike a failed line,
// which is a FALSE inside lastResult.
TEST_F(I2CControllerTest, BlockErrorsReplaceTheResult) {
  fake->on("ap1302I2CRead", FakeChannelHandler::value(1));
  execute("AR, 1");
  // There must be a result first, or the empty one expected below would prove nothing.
  ASSERT_FALSE(controller->state().lastResult.empty());

  // Empty text: only the error and the result change.
  states.clear();
  EXPECT_EQ(execute(" \n\t "), (I2CControllerState{false, "", "Command cannot be empty"}));
  // A single state means that the block was turned down without isExecuting ever being published
  // as true.
  EXPECT_EQ(states.size(), 1u);

  // Fills the result again, so the next error has something to clear.
  execute("AR, 1");
  scope.setMainCamera(std::nullopt);
  EXPECT_EQ(execute("AR, 1"), (I2CControllerState{false, "", "No camera selected. Please select a camera first."}));

  // Makes reading the camera throw. The exception must end up as text in lastError and in the log,
  // not reach the caller.
  container.overrideProvider(kv::i2cMainCameraProvider,
                             [](kv::Ref&) -> std::optional<kv::CameraEntity> { throw kv::Exception("store gone"); });
  // The camera was already read by earlier blocks, so the provider has to be evaluated again for
  // the override to take effect.
  container.invalidate(kv::i2cMainCameraProvider);
  EXPECT_EQ(execute("AR, 1"), (I2CControllerState{false, "", "Execution failed: Exception: store gone"}));
  EXPECT_TRUE(logContains("Error executing I2C command: Exception: store gone"));
}

TEST_F(I2CControllerTest, ClearResultEmptiesResultAndError) {
  fake->on("ap1302I2CRead", FakeChannelHandler::value(1));
  execute("AR, 1");
  controller->clearResult();
  EXPECT_EQ(controller->state(), I2CControllerState{});
  // Empty text leaves an error and no result, so the second clearResult covers the field that the
  // first one found empty.
  execute("");
  controller->clearResult();
  EXPECT_EQ(controller->state(), I2CControllerState{});
}

}  // namespace
