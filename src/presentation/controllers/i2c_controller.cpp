/*
 * Runs a block of typed register commands in sequence and publishes the outcome as notifier state.
 * execute splits the text, reads the camera and awaits runLine for each line; runLine parses the
 * line, fetches the camera handle and hands the command to call, which awaits the matching SDK
 * operation. Failures inside a line travel as LineFailure up to runLine, which logs them and
 * returns nothing, so the block continues with the next line. Problems that concern the whole
 * block go to lastError instead. The controller may be destroyed during an await, so its guarded
 * pointer is tested before the state is touched again.
 */
#include "presentation/controllers/i2c_controller.h"

#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/state/provider.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/firmware_management/presentation/providers/camera_handle_service_provider.h"
#include "presentation/controllers/i2c_command_parser.h"
#include "presentation/controllers/i2c_controller_provider.h"

namespace kv {

namespace {

constexpr const char* kTag = "I2CController";

// Why a line failed; logged as "Command failed: <reason>".
struct LineFailure {
  // Not derived from std::exception, so runLine needs its own handler to get at the reason.
  std::string reason;
};

// A sensor or AP1302 register value: upper-case hexadecimal, at least 4 digits, never cut.
std::string registerValueText(int64_t value) {
  char digits[24];
  // Four digits are a minimum, not a width limit: 0x1F gives "001F" and 0x12345 gives "12345". A
  // 64-bit value needs at most 16 digits plus the terminator.
  std::snprintf(digits, sizeof digits, "%04llX", static_cast<unsigned long long>(value));
  return "TRUE, 0x" + std::string(digits);
}

// The bytes of a generic read, most significant first, two upper-case digits each; "0" for none.
std::string bytesText(const std::vector<int64_t>& bytes) {
  if (bytes.empty()) return "TRUE, 0x0";
  std::string text = "TRUE, 0x";
  for (int64_t byte : bytes) {
    char digits[4];
    // The buffer fits two digits and the terminator because checkedBytes has already limited each
    // value to 0 through 0xFF.
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
    text += digits;
  }
  return text;
}

std::string codeText(const std::optional<int>& code) { return code ? std::to_string(*code) : "null"; }

// A read's value, or the reason why it is none: no reply, or a negative value.
std::string checkedRegisterValue(const KyResult<int64_t>& result) {
  // This test must come before data() is dereferenced, as a successful result can still lack a
  // reply.
  if (result.isReplyMissing()) throw LineFailure{"no reply from the camera SDK"};
  const int64_t value = *result.data();
  // Formatted as unsigned, -1 would otherwise appear as sixteen F digits and look like a real
  // reading.
  if (value < 0) throw LineFailure{"negative register value " + std::to_string(value)};
  return registerValueText(value);
}

std::string checkedBytes(const KyResult<std::vector<int64_t>>& result, int64_t dataLen) {
  if (result.isReplyMissing()) throw LineFailure{"no reply from the camera SDK"};
  const auto& bytes = *result.data();
  // The size is cast to signed so that a negative dataLen compares as negative and simply never
  // matches.
  if (static_cast<int64_t>(bytes.size()) != dataLen) {
    throw LineFailure{"expected " + std::to_string(dataLen) + " bytes, got " + std::to_string(bytes.size())};
  }
  for (int64_t byte : bytes) {
    if (byte < 0 || byte > 0xFF) throw LineFailure{"byte value " + std::to_string(byte) + " out of range"};
  }
  return bytesText(bytes);
}

// A read: the result text on success, else the SDK's error (logged "<what> failed: <error>").
template <class T, class Check>
std::string readOutcome(const KyResult<T>& result, const std::string& what, Check check) {
  // check runs only on success, so it need not look at the SDK error. What it throws passes
  // through to runLine, before any result is logged.
  if (!result.isSuccess()) {
    const std::string error = result.error().value_or("");
    devLogError(what + " failed: " + error, kTag);
    throw LineFailure{error};
  }
  std::string text = check(result);
  devLogInfo(what + " result: " + text, kTag);
  return text;
}

// A write: "SUCCESS", else the SDK's error (logged with its code).
std::string writeOutcome(const KyStatusResult& result, const std::string& what) {
  if (!result.isSuccess()) {
    const std::string error = result.error().value_or("");
    devLogError(what + " failed: " + error + " (code: " + codeText(result.errorCode()) + ")", kTag);
    // The code goes to the log alone; runLine receives just the error text and logs it once more
    // as the line's reason.
    throw LineFailure{error};
  }
  devLogInfo(what + " succeeded", kTag);
  return "SUCCESS";
}

// Calls the SDK operation of `command` with its parameters in order.
QCoro::Task<std::string> call(const I2CCommand& command, KyCameraHandle handle) {
  using S = KoviraSDKService;
  // command is taken by reference and used across suspensions, so the caller must keep it alive
  // until the task finishes. The parameter names must match those in the parser's syntax table,
  // since integer() and list() raise for unknown ones.
  switch (command.type()) {
    case I2CCommandType::genericRead: {
      const int64_t dataLen = command.integer("dataLen");
      auto result = co_await S::genericI2CRead(handle, command.integer("slvAddr"), command.integer("regLen"),
                                               command.integer("regAddr"), dataLen);
      // The requested length is captured so that a reply with more or fewer bytes counts as a
      // failure.
      co_return readOutcome(result, "Generic I2C Read", [dataLen](const auto& r) { return checkedBytes(r, dataLen); });
    }
    case I2CCommandType::genericWrite: {
      auto result =
          co_await S::genericI2CWrite(handle, command.integer("slvAddr"), command.integer("regLen"),
                                      command.integer("regAddr"), command.integer("dataLen"), command.list("data"));
      co_return writeOutcome(result, "Generic I2C Write");
    }
    case I2CCommandType::sensorRegisterRead: {
      auto result = co_await S::sensorRegisterRead(handle, command.integer("sid"), command.integer("addr"));
      co_return readOutcome(result, "Sensor Register Read", checkedRegisterValue);
    }
    case I2CCommandType::sensorRegisterWrite: {
      auto result = co_await S::sensorRegisterWrite(handle, command.integer("sid"), command.integer("addr"),
                                                    command.integer("data"));
      co_return writeOutcome(result, "Sensor Register Write");
    }
    case I2CCommandType::ap1302Read: {
      auto result = co_await S::ap1302I2CRead(handle, command.integer("regAddr"));
      co_return readOutcome(result, "AP1302 I2C Read", checkedRegisterValue);
    }
    case I2CCommandType::ap1302Write: {
      auto result = co_await S::ap1302I2CWrite(handle, command.integer("regAddr"), command.integer("data"));
      co_return writeOutcome(result, "AP1302 I2C Write");
    }
  }
  // Reached only when the type holds a value outside the enumerators.
  throw LineFailure{"Unknown I2C command type"};
}

}  // namespace

// The container is kept as a plain pointer without ownership, so it must outlive the controller.
I2CController::I2CController(ProviderContainer& container)
    : StateNotifier(I2CControllerState{}), container_(&container) {}

// The work happens in a static coroutine holding a QPointer, which turns null when the controller
// is destroyed; a member coroutine would be left with a dangling this.
QCoro::Task<> I2CController::executeCommand(std::string text) { return execute(QPointer(this), std::move(text)); }

// The first argument is left unset so that a running block keeps its isExecuting flag.
void I2CController::clearResult() { publish(state().copyWith(std::nullopt, std::string(), std::string())); }

QCoro::Task<> I2CController::execute(QPointer<I2CController> self, std::string text) {
  const QString input = QString::fromStdString(text);
  if (input.trimmed().isEmpty()) {
    // Clears the earlier result along with setting the error, as at most one of the two may be
    // non-empty.
    self->publish(self->state().copyWith(std::nullopt, std::string(), std::string("Command cannot be empty")));
    co_return;
  }
  // The previous result stays visible while the new block runs; only the error is cleared at the
  // start.
  self->publish(self->state().copyWith(true, std::nullopt, std::string()));
  try {
    std::vector<std::string> lines;
    for (const QString& line : input.split('\n')) {
      // Trimming also removes the carriage return of a "\r\n" line ending.
      const QString trimmed = line.trimmed();
      if (!trimmed.isEmpty()) lines.push_back(trimmed.toStdString());
    }
    if (lines.empty()) {
      self->publish({false, std::string(), std::string("No valid commands found")});
      co_return;
    }
    const std::string count = std::to_string(lines.size());
    devLogInfo("Executing " + count + " I2C command(s)", kTag);

    // Read once, before the loop, so all lines go to the same device path even if the selection
    // changes in the meantime.
    const std::optional<CameraEntity> camera = self->container_->read(i2cMainCameraProvider);
    if (!camera) {
      self->publish({false, std::string(), std::string("No camera selected. Please select a camera first.")});
      co_return;
    }

    std::string results;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      devLogInfo("Executing command " + std::to_string(i + 1) + "/" + count + ": " + line, kTag);
      // Waiting for each line before starting the next keeps register accesses in typed order,
      // which matters when a later read depends on an earlier write.
      std::optional<std::string> outcome = co_await runLine(self, line, camera->devicePath());
      // The controller may have gone during the await; the remaining lines are then not run and
      // nothing is published.
      if (!self) co_return;
      if (i > 0) results += "\n";
      // A line that failed is written as FALSE, for example "SR, 1, 2 -> FALSE;", and does not
      // stop the block.
      results += line + " -> " + outcome.value_or("FALSE") + ";";
    }
    // Published in two steps: the results appear while isExecuting is still true, and only then is
    // the flag cleared. Observers waiting for the flag to drop therefore find the results already
    // in place.
    self->publish(self->state().copyWith(std::nullopt, results, std::string()));
    self->publish(self->state().copyWith(false));
  } catch (...) {
    const std::string why = errorText(std::current_exception());
    devLogError("Error executing I2C command: " + why, kTag);
    // An exception can surface after the controller is gone, so the pointer is tested here too;
    // the log entry above is written either way.
    if (self) self->publish({false, std::string(), "Execution failed: " + why});
  }
}

// line and devicePath are taken by value so that the coroutine frame owns them across its
// suspension.
QCoro::Task<std::optional<std::string>> I2CController::runLine(QPointer<I2CController> self, std::string line,
                                                               std::string devicePath) {
  try {
    const std::optional<I2CCommand> command = I2CCommandParser::parseCommand(line);
    if (!command) throw LineFailure{"Invalid command format: " + line};
    // The service and the handle are looked up again for every line, so no handle from an earlier
    // line is reused.
    const auto handles = self->container_->read(cameraHandleServiceProvider);
    const std::optional<KyCameraHandle> handle = handles ? handles->getCameraHandle(devicePath) : std::nullopt;
    if (!handle) throw LineFailure{"Camera handle not available"};
    // Awaited inside the try block so that exceptions from the SDK call are caught here, and so
    // that command, a local of this frame, outlives the call that refers to it.
    co_return co_await call(*command, *handle);
  } catch (const LineFailure& failure) {
    devLogError("Command failed: " + failure.reason, kTag);
  } catch (...) {
    devLogError("Command failed: " + errorText(std::current_exception()), kTag);
  }
  // Both handlers end here; execute turns the empty value into FALSE.
  co_return std::nullopt;
}

}  // namespace kv
