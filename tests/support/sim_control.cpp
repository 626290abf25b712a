/*
 * Drives the simulated camera SDK from tests through C functions looked up by name in the plugin
 * library. The first SimControl::instance() fills one table of function pointers, and the methods
 * of SimControl go through that table, turning strings and flags into C arguments. Calls that
 * report a status mostly turn a non-zero one into an exception, while the text queries are read
 * into a growing buffer and parsed as JSON. The frame functions have a table of their own, filled
 * on its first use.
 */
#include "support/sim_control.h"

#include <stdexcept>

#include "core/platform/channel/plugin_library.h"

namespace kvtest {

namespace {

constexpr const char* kLibrary = "libkovirasdk_plugin.so";

// The lookup goes by name alone and cannot check a signature, so Fn must match the C function
// exactly. A failed lookup throws with the symbol, the library and the loader's reason, so callers
// never get a null pointer.
template <class Fn>
Fn need(const char* symbol) {
  std::string error;
  auto fn = kv::PluginLibrary::resolveAs<Fn>(kLibrary, symbol, &error);
  if (!fn) throw std::runtime_error(std::string("Cannot resolve ") + symbol + " in " + kLibrary + ": " + error);
  return fn;
}

// Zero is success. A status of -2 from kvsim_reset, for example, throws "kvsim_reset failed with
// -2".
void check(int status, const char* what) {
  if (status != 0) throw std::runtime_error(std::string(what) + " failed with " + std::to_string(status));
}

}  // namespace

// Each member initialiser resolves its symbol, so constructing an Api either fills the whole table
// or throws at the first missing name. decltype takes the type from the declaration in
// kvsim_control.h without referring to the function itself, so the test program needs no link to
// the library for it. A new control function needs its name in the type and in the string alike.
struct SimControl::Api {
  decltype(&kvsim_reset) reset = need<decltype(&kvsim_reset)>("kvsim_reset");
  decltype(&kvsim_camera_count) cameraCount = need<decltype(&kvsim_camera_count)>("kvsim_camera_count");
  decltype(&kvsim_unplug) unplug = need<decltype(&kvsim_unplug)>("kvsim_unplug");
  decltype(&kvsim_plug) plug = need<decltype(&kvsim_plug)>("kvsim_plug");
  decltype(&kvsim_fail_operation) failOperation = need<decltype(&kvsim_fail_operation)>("kvsim_fail_operation");
  decltype(&kvsim_fail_operation_for) failOperationFor =
      need<decltype(&kvsim_fail_operation_for)>("kvsim_fail_operation_for");
  decltype(&kvsim_error_operation) errorOperation = need<decltype(&kvsim_error_operation)>("kvsim_error_operation");
  decltype(&kvsim_answer_null) answerNull = need<decltype(&kvsim_answer_null)>("kvsim_answer_null");
  decltype(&kvsim_answer_not_implemented) answerNotImplemented =
      need<decltype(&kvsim_answer_not_implemented)>("kvsim_answer_not_implemented");
  decltype(&kvsim_never_answer) neverAnswer = need<decltype(&kvsim_never_answer)>("kvsim_never_answer");
  decltype(&kvsim_answer_late) answerLate = need<decltype(&kvsim_answer_late)>("kvsim_answer_late");
  decltype(&kvsim_clear_faults) clearFaults = need<decltype(&kvsim_clear_faults)>("kvsim_clear_faults");
  decltype(&kvsim_set_frame_fault) setFrameFault = need<decltype(&kvsim_set_frame_fault)>("kvsim_set_frame_fault");
  decltype(&kvsim_set_unpaced) setUnpaced = need<decltype(&kvsim_set_unpaced)>("kvsim_set_unpaced");
  decltype(&kvsim_hold_clock) holdClock = need<decltype(&kvsim_hold_clock)>("kvsim_hold_clock");
  decltype(&kvsim_advance_clock) advanceClock = need<decltype(&kvsim_advance_clock)>("kvsim_advance_clock");
  decltype(&kvsim_set_option) setOption = need<decltype(&kvsim_set_option)>("kvsim_set_option");
  decltype(&kvsim_call_log) callLog = need<decltype(&kvsim_call_log)>("kvsim_call_log");
  decltype(&kvsim_clear_call_log) clearCallLog = need<decltype(&kvsim_clear_call_log)>("kvsim_clear_call_log");
  decltype(&kvsim_camera_state) cameraState = need<decltype(&kvsim_camera_state)>("kvsim_camera_state");
  decltype(&kvsim_handle_of) handleOf = need<decltype(&kvsim_handle_of)>("kvsim_handle_of");
  decltype(&kvsim_outstanding_buffers) outstandingBuffers =
      need<decltype(&kvsim_outstanding_buffers)>("kvsim_outstanding_buffers");
  decltype(&kvsim_outstanding_fds) outstandingFds = need<decltype(&kvsim_outstanding_fds)>("kvsim_outstanding_fds");
  decltype(&kvsim_bad_releases) badReleases = need<decltype(&kvsim_bad_releases)>("kvsim_bad_releases");
};

SimControl::SimControl() : api_(new Api()) {}

SimControl& SimControl::instance() {
  // If the constructor throws, the static stays uninitialised and the next call tries again. The
  // object is not deleted, so it can still be used by destructors that run at program exit.
  static SimControl* control = new SimControl();
  return *control;
}

void SimControl::reset(const std::string& cameraSetJson) {
  // Empty text goes to the library as a null pointer, not as an empty string.
  check(api_->reset(cameraSetJson.empty() ? nullptr : cameraSetJson.c_str()), "kvsim_reset");
}
int SimControl::cameraCount() { return api_->cameraCount(); }
// A non-zero status becomes false here instead of an exception, so the test itself decides whether
// a refusal matters; plug() does the same.
bool SimControl::unplug(const std::string& devicePath) { return api_->unplug(devicePath.c_str()) == 0; }
bool SimControl::plug(const std::string& devicePath) { return api_->plug(devicePath.c_str()) == 0; }

// A refused fault throws at once, here and in the fault setters below, so a test cannot run on
// without the fault it asked for.
void SimControl::failOperation(const std::string& method, int status, int times) {
  check(api_->failOperation(method.c_str(), status, times), "kvsim_fail_operation");
}
void SimControl::failOperationFor(const std::string& method, const std::string& devicePath, int status, int times) {
  check(api_->failOperationFor(method.c_str(), devicePath.c_str(), status, times), "kvsim_fail_operation_for");
}
void SimControl::errorOperation(const std::string& method, const std::string& code, const std::string& message,
                                int times) {
  check(api_->errorOperation(method.c_str(), code.c_str(), message.c_str(), times), "kvsim_error_operation");
}
void SimControl::answerNull(const std::string& method, int times) {
  check(api_->answerNull(method.c_str(), times), "kvsim_answer_null");
}
void SimControl::answerNotImplemented(const std::string& method, int times) {
  check(api_->answerNotImplemented(method.c_str(), times), "kvsim_answer_not_implemented");
}
void SimControl::neverAnswer(const std::string& method, int times) {
  check(api_->neverAnswer(method.c_str(), times), "kvsim_never_answer");
}
void SimControl::answerLate(const std::string& method, int delayMs, int times) {
  check(api_->answerLate(method.c_str(), delayMs, times), "kvsim_answer_late");
}
void SimControl::clearFaults() { api_->clearFaults(); }

// Unlike in reset(), an empty path is passed on as an empty string, which stands for every camera.
void SimControl::setFrameFault(const std::string& devicePath, int kind, int value, int times) {
  check(api_->setFrameFault(devicePath.c_str(), kind, value, times), "kvsim_set_frame_fault");
}
void SimControl::setUnpaced(bool unpaced) { api_->setUnpaced(unpaced ? 1 : 0); }
void SimControl::holdClock(bool hold) { api_->holdClock(hold ? 1 : 0); }
void SimControl::advanceClock(int milliseconds) { api_->advanceClock(milliseconds); }
void SimControl::setOption(const std::string& name, int value) {
  check(api_->setOption(name.c_str(), value), "kvsim_set_option");
}

namespace {
// Calls fn(buffer, capacity) until the text fits. fn returns the text's length without the
// terminator, or a negative number on failure, which gives an empty string.
template <class Fn>
std::string readText(Fn fn) {
  // A running camera's state can grow between asking for its length and reading it: read again.
  for (int capacity = fn(nullptr, 0) + 1;;) {
    // A length query that returned -1 makes the capacity 0 and ends here, before any buffer is
    // made.
    if (capacity <= 0) return {};
    std::string text(static_cast<size_t>(capacity), '\0');
    const int length = fn(text.data(), capacity);
    if (length < 0) return {};
    // A length equal to the capacity leaves no room for the terminator, so it counts as not
    // fitting. With 100 reported first, the capacity is 101: a read of 100 is accepted, a read of
    // 101 is repeated.
    if (length < capacity) {
      text.resize(static_cast<size_t>(length));
      return text;
    }
    // The spare 64 bytes leave room for further growth: a text that has reached 130 is read next
    // with a capacity of 194.
    capacity = length + 64;
  }
}
}  // namespace

// No text gives an empty array rather than null, so callers can loop over the result without a
// check.
json SimControl::callLog() {
  auto text = readText([this](char* out, int capacity) { return api_->callLog(out, capacity); });
  return text.empty() ? json::array() : json::parse(text);
}

std::vector<json> SimControl::callsOf(const std::string& method) {
  std::vector<json> result;
  for (const auto& entry : callLog()) {
    // A logged call without arguments still adds a null entry, so the size of the result equals
    // the number of calls of the method.
    if (entry.value("method", "") == method) result.push_back(entry.contains("args") ? entry["args"] : json());
  }
  return result;
}

void SimControl::clearCallLog() { api_->clearCallLog(); }

json SimControl::cameraState(const std::string& devicePath) {
  // The lambda adapts the three-argument function to the (buffer, capacity) form that readText()
  // calls, possibly several times.
  auto text = readText(
      [this, &devicePath](char* out, int capacity) { return api_->cameraState(devicePath.c_str(), out, capacity); });
  return text.empty() ? json() : json::parse(text);
}

int SimControl::handleOf(const std::string& devicePath) { return api_->handleOf(devicePath.c_str()); }
int SimControl::outstandingBuffers() { return api_->outstandingBuffers(); }
int SimControl::outstandingFds() { return api_->outstandingFds(); }
int SimControl::badReleases() { return api_->badReleases(); }

const SimFrameApi& SimFrameApi::get() {
  // The table is built once, on the first call; if a symbol is missing, the exception leaves it
  // unbuilt and the next call starts over. The pointer types are written out by hand in
  // SimFrameApi, so they must be kept in step with the library.
  static const SimFrameApi api = [] {
    SimFrameApi a;
    a.getImageFromCamera = need<GetImage>("getImageFromCamera");
    a.freeImageBuffer = need<FreeImage>("freeImageBuffer");
    a.getImageDMAFromCamera = need<GetDma>("getImageDMAFromCamera");
    a.releaseImageFd = need<ReleaseFd>("releaseImageFd");
    return a;
  }();
  return api;
}

}  // namespace kvtest
