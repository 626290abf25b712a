// The "kovirasdk" channel of the simulated camera SDK: one handler per method over the shared
// camera model. Integer-status methods answer statuses; value methods answer channel errors.

#include "sim_channel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "kv_bounded_json.h"
#include "kv_ending_threads.h"
#include "sim_model.h"

namespace kv::sim {

namespace {

using kvnative::Reply;

constexpr const char* kSdkVersion = "2.8.4";

// What a handler produces before anything goes out on the channel. `isError` picks the half that
// counts: send() reads either `value` or `code` and `message`, so the other half may stay empty.
struct Answer {
  bool isError = false;
  json value;
  std::string code;
  std::string message;
};

Answer value(json v) { return {false, std::move(v), {}, {}}; }
// A status, even a failing one, travels as an ordinary successful value. Only failures built with
// error() reach the caller as channel errors.
Answer status(int s) { return value(s); }
Answer error(std::string code, std::string message) { return {true, nullptr, std::move(code), std::move(message)}; }

// Gives the channel error code for a status in methods that answer values. kBusy reads as
// CAMERA_NOT_OPEN because withCamera() passes it to failure() for a closed camera; the refusals
// for a running stream or upgrade use the bare integer instead and never come through here.
const char* codeOf(int s) {
  switch (s) {
    case kInvalidHandle:
      return "INVALID_HANDLE";
    case kNoDevice:
      return "DEVICE_DISCONNECTED";
    case kBusy:
      return "CAMERA_NOT_OPEN";
    case kInvalidArgument:
      return "INVALID_ARGUMENT";
    case kNotSupported:
      return "NOT_SUPPORTED";
    default:
      return "OPERATION_FAILED";
  }
}

// Changes a first letter from a to z only, so "a USB hardware id" becomes "A USB hardware id",
// while "USB speed" and empty text come back as they are.
std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// Keeps the number in the text as well as the code, since several statuses can fall into
// OPERATION_FAILED and would otherwise look alike.
Answer failure(int s, const std::string& message) {
  return error(codeOf(s), capitalised(message) + " (status " + std::to_string(s) + ")");
}

using Done = std::function<void(Answer)>;
using Handler = std::function<void(const json& args, Done done)>;

// Reply type by method name, filled by add() and read by replyTypeOf(). The map is allocated once
// and not deleted, so no destructor runs on it while the process ends. It has no lock of its own:
// the entries are written while sdkServer() builds the server, and later calls only look them up.
std::map<std::string, ReplyType>& replyTypes() {
  static auto* types = new std::map<std::string, ReplyType>();
  return *types;
}

void send(const Reply& reply, const Answer& answer) {
  if (answer.isError) {
    reply.error(answer.code, answer.message);
  } else {
    reply.value(answer.value);
  }
}

// Registers a method: logs the call, applies a test fault, then runs the handler.
void add(kvnative::ChannelServer& server, const std::string& method, ReplyType type, Handler handler) {
  replyTypes()[method] = type;
  // The handler and its settings are captured by value because the registered callback outlives
  // this call.
  server.on(method, [method, type, handler](const json& args, const Reply& reply) {
    auto& model = Model::instance();
    ChannelFault fault;
    bool faulted;
    {
      // Logging the call and taking the fault happen under one lock, so concurrent calls cannot
      // mix the two. The scope closes before the handler runs, because handlers lock model.mutex
      // themselves.
      std::lock_guard lock(model.mutex);
      model.logCall(method, args);
      faulted = model.takeChannelFault(method, args, &fault);
    }
    int delayMs = 0;
    // Every fault kind except `late` ends the call here, before the handler, so the camera model
    // stays unchanged by a call that was made to fail.
    if (faulted) {
      switch (fault.kind) {
        case ChannelFault::Kind::status:
          // An integer method gets the raw fault status here too, although its own refusals are
          // channel errors. The other reply types cannot carry a status, so they get an error with
          // the number in its text.
          if (type == ReplyType::status || type == ReplyType::integer) {
            reply.value(fault.status);
          } else {
            reply.error("SIMULATED_ERROR", "Simulated failure (status " + std::to_string(fault.status) + ")");
          }
          return;
        case ChannelFault::Kind::error:
          reply.error(fault.code, fault.message);
          return;
        case ChannelFault::Kind::null:
          reply.value(nullptr);
          return;
        case ChannelFault::Kind::notImplemented:
          reply.notImplemented();
          return;
        case ChannelFault::Kind::never:
          return;
        case ChannelFault::Kind::late:
          // A late call still runs its handler at once. The model changes now and only the answer
          // waits.
          delayMs = fault.delayMs;
          break;
      }
    }
    // The handler may call this before it returns, as addSync() does, or later from another
    // thread, as the firmware upgrades do. `reply` is therefore copied into the callback.
    handler(args, [reply, delayMs](Answer answer) {
      if (delayMs <= 0) {
        send(reply, answer);
        return;
      }
      // The wait gets its own thread so that the thread delivering the answer is not held up.
      kvnative::startEndingThread([reply, answer = std::move(answer), delayMs] {
        // A false result means the process is ending, and the answer is then dropped.
        if (kvnative::sleepUnlessExiting(delayMs)) send(reply, answer);
      });
    });
  });
}

void addSync(kvnative::ChannelServer& server, const std::string& method, ReplyType type,
             std::function<Answer(const json&)> fn) {
  // For handlers that have their answer at once: `done` is called before the handler returns. Work
  // that finishes later has to register through add() directly.
  add(server, method, type, [fn](const json& args, Done done) { done(fn(args)); });
}

// ---- arguments ----

std::optional<int64_t> integer(const json& j) {
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_number_unsigned()) {
    auto v = j.get<uint64_t>();
    if (v <= static_cast<uint64_t>(INT64_MAX)) return static_cast<int64_t>(v);
  }
  // Anything that is not a JSON integer ends here, including text, booleans, null and a number
  // written with a fraction such as 3.0.
  return std::nullopt;
}

// A wrong argument shape is a channel error even for status methods, which keeps a malformed call
// apart from a camera that refused. The received arguments are echoed as JSON.
Answer badArguments(const std::string& method, const std::string& shape, const json& args) {
  return error("INVALID_ARGUMENT", "Invalid arguments for " + method + ": expected " + shape + ", got " + args.dump());
}

bool intList(const json& args, size_t count, std::vector<int64_t>* out) {
  // The count must match exactly; extra items are refused as well as missing ones. After a false
  // result `out` may hold the items read before the bad one, so use it only on true.
  if (!args.is_array() || args.size() != count) return false;
  out->clear();
  for (const auto& item : args) {
    auto v = integer(item);
    if (!v) return false;
    out->push_back(*v);
  }
  return true;
}

bool intAndText(const json& args, int64_t* number, std::string* text) {
  // Both items are checked before either output is written, so a refused call leaves `number` and
  // `text` untouched.
  if (!args.is_array() || args.size() != 2 || !integer(args[0]) || !args[1].is_string()) return false;
  *number = *integer(args[0]);
  *text = args[1].get<std::string>();
  return true;
}

bool intMap(const json& args, std::initializer_list<const char*> keys, std::map<std::string, int64_t>* out) {
  if (!args.is_object()) return false;
  // Only the listed keys are checked, and further ones are ignored; genericI2CWrite relies on that
  // and checks its "data" list itself. On success each listed key is in `out`, so the handlers can
  // read it with [] without creating a zero by accident.
  for (const char* key : keys) {
    if (!args.contains(key)) return false;
    auto v = integer(args[key]);
    if (!v) return false;
    (*out)[key] = *v;
  }
  return true;
}

// ---- camera access ----

struct Access {
  // Decides how a refusal is told: a bare integer for ReplyType::status, a channel error for the
  // rest.
  ReplyType type;
  bool needOpen;
};

// Runs `fn` on the camera of `handle` under the model lock, or answers why it cannot.
Answer withCamera(int64_t handle, Access access, const std::function<Answer(Model&, Camera&)>& fn) {
  auto& model = Model::instance();
  // The lock is held while `fn` runs, so its checks and changes appear as one step to other calls.
  // `fn` should stay short and leave long work to a thread.
  std::lock_guard lock(model.mutex);
  int s = kOk;
  std::string why;
  auto camera = model.cameraOf(handle, &s, &why);
  const bool statusReply = access.type == ReplyType::status;
  // An integer method takes the error path, since a bare status number would be read as its real
  // result.
  if (!camera) return statusReply ? status(s) : failure(s, why);
  // Tested after the handle, so an unknown handle is reported as such and not as a closed camera.
  if (access.needOpen && !camera->open) {
    return statusReply ? status(kBusy) : failure(kBusy, "camera " + camera->config.path + " is not open");
  }
  return fn(model, *camera);
}

// The refusal for a missing capability, in the form the reply type needs. `what` starts the
// sentence, so it must read well before "is not supported by".
Answer unsupported(const Camera& camera, const std::string& what, ReplyType type) {
  if (type == ReplyType::status) return status(kNotSupported);
  return failure(kNotSupported, what + " is not supported by " + camera.config.name);
}

// Handle-only methods: a bare integer.
void addHandleMethod(kvnative::ChannelServer& server, const std::string& method, ReplyType type, bool needOpen,
                     std::function<Answer(Model&, Camera&)> fn) {
  addSync(server, method, type, [method, type, needOpen, fn](const json& args) {
    // The checks run in a fixed order: argument shape, then handle, then open state, then whatever
    // `fn` itself refuses.
    auto handle = integer(args);
    if (!handle) return badArguments(method, "the camera handle as an integer", args);
    return withCamera(*handle, {type, needOpen}, fn);
  });
}

// Methods whose argument is the list [handleId].
void addHandleListMethod(kvnative::ChannelServer& server, const std::string& method, ReplyType type, bool needOpen,
                         std::function<Answer(Model&, Camera&)> fn) {
  addSync(server, method, type, [method, type, needOpen, fn](const json& args) {
    std::vector<int64_t> list;
    if (!intList(args, 1, &list)) return badArguments(method, "[handleId]", args);
    return withCamera(list[0], {type, needOpen}, fn);
  });
}

// ---- properties ----

int snap(const PropertySpec& limits, int64_t v) {
  // Clamps in 64 bits first, so a huge number from the channel is brought into range before it is
  // narrowed to int.
  int64_t clamped = std::clamp<int64_t>(v, limits.min, limits.max);
  if (limits.step > 1) {
    // Rounds to the nearest step counted from `min`, not from zero. With min 0, max 100 and step
    // 8, 13 gives (13 + 4) / 8 = 2 steps, so 16. For 100 it gives 13 steps, so 104, which the
    // min() below cuts back to 100; the maximum can thus be reached even when it is off the grid.
    int64_t steps = (clamped - limits.min + limits.step / 2) / limits.step;
    clamped = std::min<int64_t>(limits.min + steps * limits.step, limits.max);
  }
  return static_cast<int>(clamped);
}

json rangeOf(const PropertySpec& limits) {
  return {{"min", limits.min}, {"max", limits.max}, {"step", limits.step}, {"default", limits.def}};
}

// Tells whether a property is under automatic control, derived from the mode properties at each
// read and not stored. In exposure mode 2, for example, the gain has flag 1 and the exposure time
// flag 0. getCurrentExposure and getCurrentGain test the same modes and must stay in step with
// this.
int ispFlag(const Camera& camera, int id) {
  const int exposureMode = camera.isp[isp::exposureMode].value;
  switch (id) {
    case isp::whiteBalanceTemperature:
      return camera.isp[isp::whiteBalanceMode].value == 1 ? 1 : 0;
    case isp::exposureTime:
      return exposureMode == 1 ? 1 : 0;
    case isp::exposureGain:
      return exposureMode == 1 || exposureMode == 2 ? 1 : 0;
    default:
      return 0;
  }
}

// A value that moves with every read, inside [lo, hi].
int liveValue(Camera& camera, int lo, int hi) {
  if (hi < lo) std::swap(lo, hi);
  // The phase comes from a counter in the camera, not from a clock or random numbers, so the same
  // sequence of reads gives the same values.
  const double phase = static_cast<double>(++camera.liveReads) * 0.9;
  // The factor stays between 0.15 and 0.85, which keeps the result off both ends of a wide range.
  // For 0 to 100, a read with the counter at 1 gives 0.5 + 0.35 * sin(0.9), about 0.774, so 77.
  // When lo equals hi the result is that value.
  return lo + static_cast<int>(std::lround((hi - lo) * (0.5 + 0.35 * std::sin(phase))));
}

bool readableFile(const std::string& path) {
  std::error_code ec;
  // An empty file counts as unreadable. On an error file_size() returns a huge number and not 0,
  // so `ec` has to be tested as well.
  if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0 || ec) return false;
  // Opening the file is what shows whether this process may read it; the checks above do not.
  std::ifstream file(path, std::ios::binary);
  return static_cast<bool>(file);
}

// What a firmware image says of itself (kvsim_control.h describes the header).
struct FirmwareImage {
  // Starts false, so the `return {}` exits of readFirmwareImage() all mean a refused image.
  bool valid = false;
  std::string kind;
  // May be empty when the header names no version. The upgrade handlers then keep the version the
  // camera had.
  std::string version;
};

// Checks the image at `path` for one of the `kinds`; bytes without the header are no image.
FirmwareImage readFirmwareImage(const std::string& path, std::initializer_list<const char*> kinds) {
  static const std::string marker = "KOVIRA SIMULATED FIRMWARE";
  std::ifstream file(path, std::ios::binary);
  std::string line;
  // The first line must equal the marker exactly. The file is opened in binary mode, so a carriage
  // return at the end of the line would make it differ.
  if (!std::getline(file, line) || line != marker) return {};
  std::map<std::string, std::string> fields;
  while (std::getline(file, line)) {
    const auto equals = line.find('=');
    // Each header line needs an equals sign, so a blank line before "length" also makes the image
    // invalid.
    if (equals == std::string::npos) return {};
    // Splits at the first equals sign, so a value may contain more of them. A repeated key keeps
    // its last value.
    fields[line.substr(0, equals)] = line.substr(equals + 1);
    // "length" closes the header and the payload starts right after its line. Fields such as kind
    // and version therefore count only when they come before it.
    if (line.compare(0, equals, "length") == 0) break;
  }
  // Reading an absent "kind" through [] yields empty text, which matches none of the kinds the
  // callers pass.
  const bool kindFits = std::any_of(kinds.begin(), kinds.end(), [&](const char* k) { return fields["kind"] == k; });
  const std::string& length = fields["length"];
  // Allowing digits only keeps signs, spaces and empty text away from the number conversion below.
  if (!kindFits || length.empty() || length.find_first_not_of("0123456789") != std::string::npos) return {};
  // The position just after the length line, or -1 when the stream has already failed, which the
  // check below refuses.
  const std::streamoff headerEnd = file.tellg();
  file.seekg(0, std::ios::end);
  // The payload must be at least as long as announced. With the header ending at byte 80 and
  // length 1000, the file needs 1080 bytes or more; extra bytes are accepted.
  if (headerEnd < 0 || file.tellg() - headerEnd < static_cast<std::streamoff>(std::stoll(length))) return {};
  return {true, fields["kind"], fields["version"]};
}

bool hasYamlExtension(const std::string& path) {
  auto lower = std::filesystem::path(path).extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == ".yaml" || lower == ".yml";
}

// A route file must hold at least one "key:" line and no tab indentation.
bool plausibleYaml(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  bool mapping = false;
  while (std::getline(file, line)) {
    // Tested before comments are skipped, so a comment line that starts with a tab also refuses
    // the file.
    if (!line.empty() && line[0] == '\t') return false;
    auto first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] == '#') continue;
    auto colon = line.find(':');
    // The colon needs something before it: "  : x" does not count, "- name: x" does. The loop goes
    // on after a hit because a later line may still start with a tab.
    if (colon != std::string::npos && colon > first) mapping = true;
  }
  return mapping;
}

// Applies what fits and passes over the rest: an unknown key, a value that is no integer or an
// unsupported property skips that entry without failing the profile. The caller must hold the
// model lock.
void applyProfile(Camera& camera, const json& profile) {
  if (camera.config.hasIsp && profile.contains("ISPProfiles") && profile["ISPProfiles"].is_object()) {
    for (const auto& [key, v] : profile["ISPProfiles"].items()) {
      const int id = ispIdOfProfileKey(key);
      auto number = integer(v);
      if (id < 0 || !number) continue;
      const auto& limits = camera.config.isp[static_cast<size_t>(id)];
      // A mode outside its range is skipped, because clamping would select a different mode. A
      // plain number is snapped instead: with a range of 0 to 100, 130 becomes 100.
      if (!limits.supported || (limits.enumerated && (*number < limits.min || *number > limits.max))) continue;
      camera.isp[static_cast<size_t>(id)].value = snap(limits, *number);
    }
  }
  if (profile.contains("UVCProfiles") && profile["UVCProfiles"].is_object()) {
    for (const auto& [key, v] : profile["UVCProfiles"].items()) {
      bool isMode = false;
      // One UVC property can appear under two keys, one for its mode and one for its value.
      // `isMode` tells which of them this is, and each changes only its own field.
      const int id = uvcIdOfProfileKey(key, &isMode);
      auto number = integer(v);
      if (id < 0 || !number) continue;
      const auto& limits = camera.config.uvc[static_cast<size_t>(id)];
      if (!limits.supported) continue;
      auto& state = camera.uvc[static_cast<size_t>(id)];
      if (isMode) {
        // Only the number 1 turns automatic control on, and only where the property can do it.
        state.autoMode = limits.autoCapable && *number == 1;
      } else {
        // A profile value outside the range is clamped, whereas setUVCImageProcessing refuses one.
        state.value = snap(limits, *number);
      }
    }
  }
}

// ---- firmware upgrades ----

struct UpgradePlan {
  // The number of progress reports. The plan is copied from the model when the upgrade starts, so
  // later changes to the model's settings do not affect one under way.
  int steps;
  int stepMs;
  // The progress at which the upgrade fails; a negative number means it is not made to fail.
  int failAt;
};

// Reports progress 0..100, then answers. Runs on its own thread; `finish` runs under the model
// lock after the last report and gives the final status; `stillThere` is checked before each report.
// An upgrade under way when the process ends stops without an answer.
void runUpgrade(kvnative::ChannelServer* server, const std::string& type, UpgradePlan plan,
                std::function<bool(Model&)> stillThere, std::function<int(Model&, bool ok)> finish, Done done) {
  // Everything is captured by value, since runUpgrade() returns while the thread is still working.
  kvnative::startEndingThread([=] {
    auto& model = Model::instance();
    int result = kOk;
    for (int i = 0; i < plan.steps; ++i) {
      // Spreads the reports evenly: 5 steps give 0, 25, 50, 75, 100, and 4 steps give 0, 33, 66,
      // 100. A single step reports 100 directly, which also avoids dividing by zero.
      const int progress = plan.steps > 1 ? i * 100 / (plan.steps - 1) : 100;
      {
        // The lock covers only this check. The report and the pause run without it, so other calls
        // can go on, and can also unplug or release the camera between two steps.
        std::lock_guard lock(model.mutex);
        if (!stillThere(model)) {
          result = kNoDevice;
          break;
        }
      }
      server->invokeApplication("onProgressUpdate", {{"type", type}, {"progress", progress}});
      // Tested after the report, so the application still sees the progress at which it failed.
      // With 5 steps and failAt 60, that is 75.
      if (plan.failAt >= 0 && progress >= plan.failAt) {
        result = kFailed;
        break;
      }
      // No pause follows the last report. When the process is ending, the return skips both
      // `finish` and `done`.
      if (plan.stepMs > 0 && i + 1 < plan.steps && !kvnative::sleepUnlessExiting(plan.stepMs)) return;
    }
    int final;
    {
      std::lock_guard lock(model.mutex);
      // Runs after a failure too, with `ok` false, because this is where the callers clear their
      // upgrading flag.
      final = finish(model, result == kOk);
    }
    // Called after the lock is released. A failure met on the way takes precedence over the status
    // from `finish`.
    done(status(result == kOk ? final : result));
  });
}

// ---- the methods ----

void addLifecycle(kvnative::ChannelServer& s) {
  addSync(s, "discoverCameraDevices", ReplyType::list, [](const json&) {
    auto& model = Model::instance();
    std::lock_guard lock(model.mutex);
    json list = json::array();
    // The position in this list is the index that initializeCameraDevice takes.
    for (const auto& camera : model.discoverable())
      list.push_back(camera->config.name + " (" + camera->config.path + ")");
    return value(list);
  });

  addSync(s, "initializeCameraDevice", ReplyType::integer, [](const json& args) {
    auto index = integer(args);
    if (!index) return badArguments("initializeCameraDevice", "the discovery index as an integer", args);
    auto& model = Model::instance();
    std::lock_guard lock(model.mutex);
    // The list is built anew here, so the index refers to the cameras discoverable now. If they
    // changed since discoverCameraDevices, the same index may mean another camera.
    auto list = model.discoverable();
    // An index outside the list answers the value -1, not a channel error.
    if (*index < 0 || *index >= static_cast<int64_t>(list.size())) return value(-1);
    auto& camera = *list[static_cast<size_t>(*index)];
    // A camera that already has a handle keeps it, so initializing it twice gives the same number.
    // Zero or less means that it has none.
    if (camera.handle <= 0) camera.handle = model.nextHandle++;
    return value(camera.handle);
  });

  // Registered without the need for an open camera, so opening one twice also answers kOk.
  addHandleMethod(s, "openCamera", ReplyType::status, false, [](Model&, Camera& c) {
    c.open = true;
    return status(kOk);
  });
  addHandleMethod(s, "closeCamera", ReplyType::status, false, [](Model& m, Camera& c) {
    // The stream is stopped first, so a closed camera is not left streaming. Closing a closed
    // camera answers kOk.
    if (c.streaming) m.stopStream(c);
    c.open = false;
    return status(kOk);
  });
  addHandleMethod(s, "releaseCameraHandle", ReplyType::status, false, [](Model& m, Camera& c) {
    m.dropHandle(c, "was released");
    return status(kOk);
  });
}

void addInformation(kvnative::ChannelServer& s) {
  addHandleMethod(s, "getDeviceName", ReplyType::text, false, [](Model&, Camera& c) { return value(c.config.name); });
  addHandleMethod(s, "getDeviceInterfaceType", ReplyType::text, false,
                  [](Model&, Camera& c) { return value(c.config.interfaceType); });
  addHandleMethod(s, "isKoviraCamera", ReplyType::integer, false,
                  [](Model&, Camera& c) { return value(c.config.maker ? 1 : 0); });
  addHandleMethod(s, "getUSBDeviceSpeed", ReplyType::integer, false, [](Model&, Camera& c) {
    return c.config.isUsb() ? value(c.config.usbSpeed) : unsupported(c, "USB speed", ReplyType::integer);
  });
  addHandleMethod(s, "getHardwareID", ReplyType::text, false, [](Model&, Camera& c) {
    return c.config.isUsb() ? value(c.config.hardwareId) : unsupported(c, "a USB hardware id", ReplyType::text);
  });
  // Registers both header methods, but a camera answers only the one that equals its configured
  // header version and refuses the other as unsupported.
  for (int version : {2, 3}) {
    const std::string method = "getBootdataHeaderV" + std::to_string(version);
    addHandleMethod(s, method, ReplyType::map, false, [version](Model&, Camera& c) {
      if (!c.config.maker || c.config.headerVersion != version) {
        return unsupported(c, "boot data header V" + std::to_string(version), ReplyType::map);
      }
      return value(c.config.header);
    });
  }
  // A camera without `maker` answers 0 here, where getOSPProfileFlag refuses it with an error.
  addHandleMethod(s, "getHeaderVersion", ReplyType::integer, false,
                  [](Model&, Camera& c) { return value(c.config.maker ? c.config.headerVersion : 0); });
  addHandleMethod(s, "getOSPProfileFlag", ReplyType::integer, false, [](Model&, Camera& c) {
    return c.config.maker ? value(c.ospFlag) : unsupported(c, "the on-sensor profile", ReplyType::integer);
  });
  addHandleMethod(s, "getMaxFPS", ReplyType::integer, false, [](Model&, Camera& c) { return value(c.maxFps()); });
  addHandleMethod(s, "getRAVNFirmwareVersion", ReplyType::text, false, [](Model&, Camera& c) {
    // An empty version stands for a camera without the RAVN processor; upgradeSensorFW uses the
    // same test before it accepts a RAVN image.
    if (!c.config.maker || c.ravnVersion.empty()) return unsupported(c, "a RAVN processor", ReplyType::text);
    return value(c.ravnVersion);
  });
  addHandleMethod(s, "getSensorFirmwareVersion", ReplyType::text, false, [](Model&, Camera& c) {
    if (!c.config.maker || !c.config.hasIsp) return unsupported(c, "sensor firmware", ReplyType::text);
    // After cleanSensorFW the version reads as empty text, not as an error, until an ISP image is
    // installed. The stored version itself is kept.
    return value(c.sensorCleaned ? std::string() : c.sensorVersion);
  });
  addHandleMethod(s, "getUSBFirmwareVersion", ReplyType::text, false, [](Model&, Camera& c) {
    if (!c.config.maker || !c.config.isUsb()) return unsupported(c, "USB controller firmware", ReplyType::text);
    return value(c.usbVersion);
  });
  addSync(s, "getKoviraSDKVersion", ReplyType::text, [](const json&) { return value(kSdkVersion); });
}

void addStreaming(kvnative::ChannelServer& s) {
  addHandleMethod(s, "getFormatList", ReplyType::list, false, [](Model&, Camera& c) {
    json list = json::array();
    // The entries keep the order of the configuration, because setFormat selects by position in
    // this list.
    for (const auto& f : c.config.formats) {
      list.push_back({{"mediatypeIdx", f.mediatypeIdx},
                      {"width", f.width},
                      {"height", f.height},
                      {"framerate", f.framerate},
                      {"format", f.format}});
    }
    return value(list);
  });

  addSync(s, "setFormat", ReplyType::status, [](const json& args) {
    std::vector<int64_t> a;
    if (!intList(args, 2, &a)) return badArguments("setFormat", "[handleId, formatIndex]", args);
    return withCamera(a[0], {ReplyType::status, true}, [&](Model&, Camera& c) {
      // The index is checked before the stream, so a bad index answers kInvalidArgument even while
      // streaming.
      if (a[1] < 0 || a[1] >= static_cast<int64_t>(c.config.formats.size())) return status(kInvalidArgument);
      // The selection is fixed while a stream runs; the caller has to stop it first.
      if (c.streaming) return status(kBusy);
      c.selectedFormat = static_cast<int>(a[1]);
      return status(kOk);
    });
  });

  addSync(s, "startStreaming", ReplyType::status, [](const json& args) {
    std::vector<int64_t> a;
    if (!intList(args, 4, &a)) return badArguments("startStreaming", "[handleId, format, width, height]", args);
    return withCamera(a[0], {ReplyType::status, true}, [&](Model& m, Camera& c) {
      const auto& formats = c.config.formats;
      const FormatEntry* entry = nullptr;
      auto matches = [&](const FormatEntry& f) { return f.format == a[1] && f.width == a[2] && f.height == a[3]; };
      // kFormatNone means the entry chosen with setFormat; the width and height passed with it are
      // ignored.
      if (a[1] == kFormatNone) {
        if (c.selectedFormat < static_cast<int>(formats.size()))
          entry = &formats[static_cast<size_t>(c.selectedFormat)];
      } else if (c.selectedFormat < static_cast<int>(formats.size()) &&
                 matches(formats[static_cast<size_t>(c.selectedFormat)])) {
        // The selected entry is preferred when it matches, because entries can differ in frame
        // rate alone. If two entries share format and size at 60 and 30 frames, selecting the
        // second gives 30, where a plain search would stop at the first.
        entry = &formats[static_cast<size_t>(c.selectedFormat)];
      } else {
        // The selection does not match the request, so the first entry that does is taken.
        // `selectedFormat` stays as it was.
        for (const auto& f : formats) {
          if (matches(f)) {
            entry = &f;
            break;
          }
        }
      }
      if (!entry) return status(kInvalidArgument);
      if (c.streaming) {
        // Starting again with the same entry succeeds without restarting the stream; another
        // entry, even one that differs only in frame rate, is refused as busy.
        const bool same = entry->format == c.stream.format && entry->width == c.stream.width &&
                          entry->height == c.stream.height && entry->framerate == c.stream.framerate;
        return status(same ? kOk : kBusy);
      }
      c.stream = *entry;
      c.streaming = true;
      // Generation, start time and frame counter are renewed together before the notification. All
      // of it happens under the model lock, so whoever wakes and takes the lock sees a complete
      // new stream.
      ++c.generation;
      c.streamStart = m.now();
      c.lastFrame = -1;
      m.changed.notify_all();
      return status(kOk);
    });
  });

  addHandleMethod(s, "stopStreaming", ReplyType::status, false, [](Model& m, Camera& c) {
    if (c.streaming) m.stopStream(c);
    return status(kOk);
  });
}

void addProperties(kvnative::ChannelServer& s) {
  // Each pass registers a get, a range and a set method for one family, such as
  // getUVCImageProcessing, getUVCImageProcessingRange and setUVCImageProcessing. The handlers copy
  // `lookup` and their names, since these locals end with the pass.
  for (const bool isIsp : {false, true}) {
    const std::string kind = isIsp ? "ISP" : "UVC";
    const int count = isIsp ? kIspCount : kUvcCount;

    // Checks the id; on success `limits` is the property's.
    auto lookup = [isIsp, kind, count](Camera& c, int64_t id, ReplyType type,
                                       const PropertySpec** limits) -> std::optional<Answer> {
      if (isIsp && !c.config.hasIsp) return unsupported(c, "ISP image processing", type);
      // The range is checked before the id is used as an index into the property tables.
      if (id < 0 || id >= count) {
        if (type == ReplyType::status) return status(kInvalidArgument);
        return failure(kInvalidArgument, "unknown " + kind + " property id " + std::to_string(id));
      }
      *limits = isIsp ? &c.config.isp[static_cast<size_t>(id)] : &c.config.uvc[static_cast<size_t>(id)];
      if (!(*limits)->supported) {
        return unsupported(c,
                           std::string(kind) + " control " +
                               (isIsp ? kIspNames[static_cast<size_t>(id)] : kUvcNames[static_cast<size_t>(id)]),
                           type);
      }
      // No answer means that the caller may go on, and only then is `limits` set.
      return std::nullopt;
    };

    const std::string get = "get" + kind + "ImageProcessing";
    addSync(s, get, ReplyType::map, [get, isIsp, lookup](const json& args) {
      std::vector<int64_t> a;
      if (!intList(args, 2, &a)) return badArguments(get, "[handleId, propertyId]", args);
      return withCamera(a[0], {ReplyType::map, true}, [&](Model&, Camera& c) {
        const PropertySpec* limits = nullptr;
        if (auto refused = lookup(c, a[1], ReplyType::map, &limits)) return *refused;
        const auto id = static_cast<size_t>(a[1]);
        // The ISP flag is worked out from the mode properties, while a UVC property stores its own
        // automatic state.
        if (isIsp) return value({{"value", c.isp[id].value}, {"flag", ispFlag(c, static_cast<int>(id))}});
        return value({{"value", c.uvc[id].value}, {"flag", c.uvc[id].autoMode ? 1 : 0}});
      });
    });

    const std::string range = get + "Range";
    addSync(s, range, ReplyType::map, [range, lookup](const json& args) {
      std::vector<int64_t> a;
      if (!intList(args, 2, &a)) return badArguments(range, "[handleId, propertyId]", args);
      return withCamera(a[0], {ReplyType::map, true}, [&](Model&, Camera& c) {
        const PropertySpec* limits = nullptr;
        if (auto refused = lookup(c, a[1], ReplyType::map, &limits)) return *refused;
        return value(rangeOf(*limits));
      });
    });

    const std::string set = "set" + kind + "ImageProcessing";
    addSync(s, set, ReplyType::status, [set, isIsp, lookup](const json& args) {
      std::vector<int64_t> a;
      // Only the UVC form carries a flag. For the ISP, automatic control is itself a property, set
      // through its mode ids.
      const size_t arity = isIsp ? 3 : 4;
      if (!intList(args, arity, &a)) {
        return badArguments(set, isIsp ? "[handleId, propertyId, value]" : "[handleId, propertyId, value, flag]", args);
      }
      return withCamera(a[0], {ReplyType::status, true}, [&](Model& m, Camera& c) {
        const PropertySpec* limits = nullptr;
        if (auto refused = lookup(c, a[1], ReplyType::status, &limits)) return *refused;
        const auto id = static_cast<size_t>(a[1]);
        if (isIsp) {
          // The ISP clamps numbers into range but refuses unknown modes.
          if (limits->enumerated && (a[2] < limits->min || a[2] > limits->max)) return status(kFailed);
          // A number outside the range is accepted and clamped here, so reading it back can give
          // another value than the one sent.
          c.isp[id].value = snap(*limits, a[2]);
        } else {
          // A UVC control stalls on values outside its range.
          if (a[2] < limits->min || a[2] > limits->max) return status(kFailed);
          // The value is in range by now, but it is still rounded to the property's step.
          c.uvc[id].value = snap(*limits, a[2]);
          // Any flag other than 1 means manual, and so does 1 on a property that cannot run
          // automatically. The value above is stored in either case.
          c.uvc[id].autoMode = limits->autoCapable && a[3] == 1;
        }
        m.changed.notify_all();
        return status(kOk);
      });
    });
  }

  addSync(s, "setISPImageProcessingDefault", ReplyType::status, [](const json& args) {
    std::vector<int64_t> a;
    if (!intList(args, 1, &a)) return badArguments("setISPImageProcessingDefault", "[handleId]", args);
    return withCamera(a[0], {ReplyType::status, true}, [](Model&, Camera& c) {
      if (!c.config.hasIsp) return status(kNotSupported);
      // Replaces all ISP states at once, the modes included, so the flags from ispFlag() follow.
      c.isp = defaultIspStates(c.config);
      return status(kOk);
    });
  });
  addHandleMethod(s, "resetUVC", ReplyType::status, true, [](Model&, Camera& c) {
    c.uvc = defaultUvcStates(c.config);
    return status(kOk);
  });

  addHandleListMethod(s, "getCurrentExposure", ReplyType::integer, true, [](Model&, Camera& c) {
    if (c.config.hasIsp) {
      const auto& limits = c.config.isp[isp::exposureTime];
      // Outside mode 1 the exposure time is manual, and the stored value is the current one.
      if (c.isp[isp::exposureMode].value != 1) return value(c.isp[isp::exposureTime].value);
      // The automatic time stays within both the property's limits and the configured minimum and
      // maximum times. With limits 10 to 10000 and times 500 and 2000, readings fall between 500
      // and 2000. If the maximum lies below the minimum, the range shrinks to `lo`.
      const int lo = std::max(limits.min, c.isp[isp::exposureMinTime].value);
      const int hi = std::min(limits.max, c.isp[isp::exposureMaxTime].value);
      return value(liveValue(c, lo, std::max(lo, hi)));
    }
    const auto& limits = c.config.uvc[uvc::exposure];
    if (!limits.supported) return unsupported(c, "exposure control", ReplyType::integer);
    const auto& state = c.uvc[uvc::exposure];
    // UVC exposure counts 100 microseconds.
    return value(100 * (state.autoMode ? liveValue(c, limits.min, limits.max) : state.value));
  });
  addHandleListMethod(s, "getCurrentGain", ReplyType::integer, true, [](Model&, Camera& c) {
    if (c.config.hasIsp) {
      const auto& limits = c.config.isp[isp::exposureGain];
      const int mode = c.isp[isp::exposureMode].value;
      // Gain is automatic in modes 1 and 2, exposure time in mode 1 alone, so in mode 2 only this
      // reading moves.
      if (mode != 1 && mode != 2) return value(c.isp[isp::exposureGain].value);
      return value(liveValue(c, limits.min, limits.max));
    }
    const auto& limits = c.config.uvc[uvc::gain];
    if (!limits.supported) return unsupported(c, "gain control", ReplyType::integer);
    // The UVC gain follows the automatic state of the exposure control; its own `autoMode` is not
    // consulted here.
    const bool automatic = c.config.uvc[uvc::exposure].supported && c.uvc[uvc::exposure].autoMode;
    return value(automatic ? liveValue(c, limits.min, limits.max) : c.uvc[uvc::gain].value);
  });
}

void addProfiles(kvnative::ChannelServer& s) {
  addSync(s, "setOSPProfileFlag", ReplyType::status, [](const json& args) {
    std::vector<int64_t> a;
    if (!intList(args, 2, &a)) return badArguments("setOSPProfileFlag", "[handleId, flag]", args);
    return withCamera(a[0], {ReplyType::status, true}, [&](Model&, Camera& c) {
      if (!c.config.maker) return status(kNotSupported);
      if (a[1] < 0 || a[1] > 2) return status(kInvalidArgument);
      // Flag 2 also writes the stored profile before the flag is set; 0 and 1 leave that profile
      // alone.
      if (a[1] == 2) {
        // Saving stores the camera's current settings (not the last loaded text).
        const FormatEntry format =
            c.config.formats.empty() ? FormatEntry{} : c.config.formats[static_cast<size_t>(c.selectedFormat)];
        c.storedProfile = makeProfileText(c.config, c.uvc, c.isp, format, c.maxFps(), "On-sensor profile");
      }
      c.ospFlag = static_cast<int>(a[1]);
      return status(kOk);
    });
  });
  addHandleMethod(s, "getOSPProfileConfig", ReplyType::text, true, [](Model&, Camera& c) {
    return c.config.maker ? value(c.storedProfile) : unsupported(c, "the on-sensor profile", ReplyType::text);
  });
  addSync(s, "loadProfileConfig", ReplyType::status, [](const json& args) {
    int64_t handle = 0;
    std::string text;
    if (!intAndText(args, &handle, &text)) return badArguments("loadProfileConfig", "[handleId, profile JSON]", args);
    return withCamera(handle, {ReplyType::status, true}, [&](Model&, Camera& c) {
      // Parsed here only to refuse bad text early. The text itself is kept, and no property
      // changes until activateProfileImageProcessing. Refused text leaves an earlier loaded
      // profile in place.
      json profile = kvnative::parseBoundedJson(text);
      if (profile.is_discarded() || !profile.is_object()) return status(kInvalidArgument);
      c.loadedProfile = text;
      return status(kOk);
    });
  });
  addHandleMethod(s, "activateProfileImageProcessing", ReplyType::status, true, [](Model& m, Camera& c) {
    // Empty means that no profile has been loaded yet.
    if (c.loadedProfile.empty()) return status(kFailed);
    applyProfile(c, kvnative::parseBoundedJson(c.loadedProfile));
    m.changed.notify_all();
    return status(kOk);
  });
}

void addFirmware(kvnative::ChannelServer& s) {
  // The upgrade handlers need the server to send progress events, and they run after this function
  // has returned, so they capture this pointer.
  kvnative::ChannelServer* server = &s;
  addHandleMethod(s, "cleanSensorFW", ReplyType::status, true, [](Model&, Camera& c) {
    if (!c.config.maker || !c.config.hasIsp) return status(kNotSupported);
    if (c.sensorUpgrading) return status(kBusy);
    // Only a mark: the version text stays, and an ISP image installed later clears the mark.
    c.sensorCleaned = true;
    return status(kOk);
  });
  addHandleMethod(s, "gotoFX3ProgramMode", ReplyType::status, false, [](Model& m, Camera& c) {
    if (!c.config.maker || !c.config.isUsb()) return status(kNotSupported);
    // The controller re-enumerates as its boot loader: the camera leaves the list and its handle.
    c.programMode = true;
    m.dropHandle(c, "re-enumerated in FX3 program mode (disconnected)");
    return status(kOk);
  });

  // Registered with add() because the answer comes from the upgrade thread at the end; only
  // refusals are answered at once.
  add(s, "upgradeSensorFW", ReplyType::status, [server](const json& args, Done done) {
    int64_t handle = 0;
    std::string path;
    if (!intAndText(args, &handle, &path)) {
      done(badArguments("upgradeSensorFW", "[handleId, firmware path]", args));
      return;
    }
    auto& model = Model::instance();
    std::shared_ptr<Camera> camera;
    UpgradePlan plan{};
    FirmwareImage image;
    {
      // All checks and the setting of the flag share one lock, so two calls cannot both start an
      // upgrade on the same camera.
      std::lock_guard lock(model.mutex);
      int st = kOk;
      camera = model.cameraOf(handle, &st, nullptr);
      if (!camera) return done(status(st));
      if (!camera->open) return done(status(kBusy));
      if (!camera->config.maker || !camera->config.hasIsp) return done(status(kNotSupported));
      if (camera->sensorUpgrading) return done(status(kBusy));
      if (!readableFile(path)) return done(status(kFailed));
      image = readFirmwareImage(path, {"ISP", "RAVN"});
      // A RAVN image needs the RAVN processor of a MIPI camera.
      if (!image.valid || (image.kind == "RAVN" && camera->ravnVersion.empty())) return done(status(kFailed));
      // Set only after the last possible refusal, since from here on nothing but the `finish` step
      // of runUpgrade() clears it.
      camera->sensorUpgrading = true;
      plan = {model.upgradeSteps, model.upgradeStepMs, model.upgradeFailAt};
    }
    const std::string version = image.version;
    const bool ravn = image.kind == "RAVN";
    // The shared pointer keeps the camera object alive for the thread. Comparing the handle ends
    // the upgrade with kNoDevice once the camera was released or got another handle. Closing the
    // camera does not end it, as `open` is not checked.
    runUpgrade(
        server, "sensor_upgrade_progress", plan,
        [camera, handle](Model&) { return camera->handle == handle && camera->plugged && !camera->retired; },
        [camera, version, ravn](Model&, bool ok) {
          // Cleared for success and failure alike, so that a failed upgrade can be tried again.
          camera->sensorUpgrading = false;
          if (ok) {
            // Each image kind is reported by its own version read.
            if (ravn) {
              if (!version.empty()) camera->ravnVersion = version;
            } else {
              // An ISP image ends the cleaned state even when it names no version; the earlier
              // version text is then reported again.
              camera->sensorCleaned = false;
              if (!version.empty()) camera->sensorVersion = version;
            }
          }
          return kOk;
        },
        done);
  });

  // Takes an image kind and no camera handle, because gotoFX3ProgramMode has already dropped the
  // handle. The camera is found by its state instead.
  add(s, "upgradeFX3FW", ReplyType::status, [server](const json& args, Done done) {
    int64_t kind = 0;
    std::string path;
    if (!intAndText(args, &kind, &path)) {
      done(badArguments("upgradeFX3FW", "[image kind, firmware path]", args));
      return;
    }
    auto& model = Model::instance();
    std::shared_ptr<Camera> camera;
    UpgradePlan plan{};
    FirmwareImage image;
    {
      std::lock_guard lock(model.mutex);
      if (kind < 1 || kind > 3) return done(status(kInvalidArgument));
      if (!readableFile(path)) return done(status(kFailed));
      image = readFirmwareImage(path, {"UVC"});
      if (!image.valid) return done(status(kFailed));
      bool anyInProgramMode = false;
      // Takes the first plugged camera in program mode that is not being upgraded, so with two of
      // them waiting, two calls can run side by side.
      for (auto& c : model.cameras) {
        if (c->retired || !c->plugged || !c->programMode) continue;
        anyInProgramMode = true;
        if (!c->fx3Upgrading) {
          camera = c;
          break;
        }
      }
      // Tells a camera that is already being upgraded (kBusy) from having none in program mode
      // (kNoDevice).
      if (!camera) return done(status(anyInProgramMode ? kBusy : kNoDevice));
      camera->fx3Upgrading = true;
      plan = {model.upgradeSteps, model.upgradeStepMs, model.upgradeFailAt};
    }
    const std::string version = image.version;
    runUpgrade(
        server, "fx3_upgrade_progress", plan,
        [camera](Model&) { return camera->plugged && !camera->retired && camera->programMode; },
        [camera, version](Model& m, bool ok) {
          // After a failure `programMode` stays set, so the camera can still be found by the next
          // upgradeFX3FW.
          camera->fx3Upgrading = false;
          if (ok) {
            // The new image boots: the camera is back on the discovery list.
            if (!version.empty()) camera->usbVersion = version;
            camera->programMode = false;
            m.changed.notify_all();
          }
          return kOk;
        },
        done);
  });
}

void addRegisters(kvnative::ChannelServer& s) {
  addSync(s, "ap1302I2CWrite", ReplyType::status, [](const json& args) {
    std::map<std::string, int64_t> a;
    if (!intMap(args, {"handleId", "regAddr", "data"}, &a))
      return badArguments("ap1302I2CWrite", "{handleId, regAddr, data}", args);
    return withCamera(a["handleId"], {ReplyType::status, true}, [&](Model&, Camera& c) {
      if (!c.config.hasIsp) return status(kNotSupported);
      // Register addresses have 16 bits and data 32 bits, so 0xFFFFFFFF is the largest value
      // accepted.
      if (a["regAddr"] < 0 || a["regAddr"] > 0xFFFF || a["data"] < 0 || a["data"] > 0xFFFFFFFFLL)
        return status(kInvalidArgument);
      if (a["regAddr"] == 0x0000 || a["regAddr"] == 0x0002) return status(kFailed);  // read-only id registers
      c.ap1302[a["regAddr"]] = a["data"];
      return status(kOk);
    });
  });
  addSync(s, "ap1302I2CRead", ReplyType::integer, [](const json& args) {
    std::map<std::string, int64_t> a;
    if (!intMap(args, {"handleId", "regAddr"}, &a)) return badArguments("ap1302I2CRead", "{handleId, regAddr}", args);
    return withCamera(a["handleId"], {ReplyType::integer, true}, [&](Model&, Camera& c) {
      if (!c.config.hasIsp) return unsupported(c, "AP1302 register access", ReplyType::integer);
      if (a["regAddr"] < 0 || a["regAddr"] > 0xFFFF) {
        return failure(kInvalidArgument, "AP1302 register address out of range");
      }
      // Uses find() so that a read does not create an entry. An address without one reads as 0.
      auto it = c.ap1302.find(a["regAddr"]);
      return value(it == c.ap1302.end() ? 0 : it->second);
    });
  });
  addSync(s, "sensorRegisterWrite", ReplyType::status, [](const json& args) {
    std::map<std::string, int64_t> a;
    if (!intMap(args, {"handleId", "sid", "addr", "data"}, &a))
      return badArguments("sensorRegisterWrite", "{handleId, sid, addr, data}", args);
    return withCamera(a["handleId"], {ReplyType::status, true}, [&](Model&, Camera& c) {
      if (!c.config.maker) return status(kNotSupported);
      for (const char* key : {"sid", "addr", "data"}) {
        if (a[key] < 0 || a[key] > 0xFFFF) return status(kInvalidArgument);
      }
      c.sensorRegisters[{a["sid"], a["addr"]}] = a["data"];
      return status(kOk);
    });
  });
  addSync(s, "sensorRegisterRead", ReplyType::integer, [](const json& args) {
    std::map<std::string, int64_t> a;
    if (!intMap(args, {"handleId", "sid", "addr"}, &a))
      return badArguments("sensorRegisterRead", "{handleId, sid, addr}", args);
    return withCamera(a["handleId"], {ReplyType::integer, true}, [&](Model&, Camera& c) {
      if (!c.config.maker) return unsupported(c, "sensor register access", ReplyType::integer);
      if (a["sid"] < 0 || a["sid"] > 0xFFFF || a["addr"] < 0 || a["addr"] > 0xFFFF) {
        return failure(kInvalidArgument, "sensor id or register address out of range");
      }
      auto it = c.sensorRegisters.find({a["sid"], a["addr"]});
      // An entry under sensor id 0 serves as the fallback for the other ids. A read of id 0x10 at
      // address 0x300A looks for that pair first, then for id 0 at 0x300A, and then answers 0.
      if (it == c.sensorRegisters.end()) it = c.sensorRegisters.find({0, a["addr"]});
      return value(it == c.sensorRegisters.end() ? 0 : it->second);
    });
  });

  // The ranges of a generic transfer (7-bit and 10-bit slave addresses); kOk or kInvalidArgument.
  auto transferRanges = [](std::map<std::string, int64_t>& a, int64_t minDataLen) -> int {
    const int64_t regLen = a["regLen"];
    // The address must fit into `regLen` bytes: 1 byte allows up to 0xFF, and 0 bytes allows only
    // address 0. `regLen` is tested before the shift, which keeps the shift between 0 and 32 bits.
    // Writes pass a minimum length of 1, reads 0.
    if (a["slvAddr"] < 0 || a["slvAddr"] > 0x3FF || regLen < 0 || regLen > 4 || a["dataLen"] < minDataLen ||
        a["dataLen"] > 256 || a["regAddr"] < 0 || a["regAddr"] >= (int64_t{1} << (8 * regLen)))
      return kInvalidArgument;
    return kOk;
  };
  addSync(s, "genericI2CWrite", ReplyType::status, [transferRanges](const json& args) {
    std::map<std::string, int64_t> a;
    if (!intMap(args, {"handleId", "slvAddr", "regLen", "regAddr", "dataLen"}, &a) || !args.contains("data") ||
        !args["data"].is_array())
      return badArguments("genericI2CWrite", "{handleId, slvAddr, regLen, regAddr, dataLen, data: [bytes]}", args);
    std::vector<int64_t> bytes;
    for (const auto& item : args["data"]) {
      // An item that is no integer is a channel error, found before the camera is looked up. An
      // integer that is not a byte is answered below as a status.
      auto v = integer(item);
      if (!v) return badArguments("genericI2CWrite", "data as a list of integers", args);
      bytes.push_back(*v);
    }
    return withCamera(a["handleId"], {ReplyType::status, true}, [&](Model&, Camera& c) {
      if (!c.config.maker) return status(kNotSupported);
      if (transferRanges(a, 1) != kOk) return status(kInvalidArgument);
      if (static_cast<int64_t>(bytes.size()) != a["dataLen"]) return status(kInvalidArgument);
      // All bytes are checked before the first is stored, so a refused transfer changes nothing.
      for (int64_t b : bytes) {
        if (b < 0 || b > 0xFF) return status(kInvalidArgument);
      }
      // Asked with count() first, because [] would create the device and the address would
      // acknowledge from then on.
      if (!c.i2cDevices.count(a["slvAddr"])) return status(kFailed);  // no acknowledge
      // The bytes go to consecutive registers: three bytes at 0x10 fill 0x10, 0x11 and 0x12.
      auto& device = c.i2cDevices[a["slvAddr"]];
      for (size_t i = 0; i < bytes.size(); ++i)
        device[a["regAddr"] + static_cast<int64_t>(i)] = static_cast<uint8_t>(bytes[i]);
      return status(kOk);
    });
  });
  addSync(s, "genericI2CRead", ReplyType::list, [transferRanges](const json& args) {
    std::map<std::string, int64_t> a;
    if (!intMap(args, {"handleId", "slvAddr", "regLen", "regAddr", "dataLen"}, &a))
      return badArguments("genericI2CRead", "{handleId, slvAddr, regLen, regAddr, dataLen}", args);
    return withCamera(a["handleId"], {ReplyType::list, true}, [&](Model&, Camera& c) {
      if (!c.config.maker) return unsupported(c, "generic I2C access", ReplyType::list);
      if (transferRanges(a, 0) != kOk) return failure(kInvalidArgument, "I2C transfer parameters out of range");
      if (!c.i2cDevices.count(a["slvAddr"])) {
        // The address is at most 0x3FF after the range check, so the text takes up to five
        // characters and its terminator.
        char slave[8];
        std::snprintf(slave, sizeof slave, "0x%02llX", static_cast<unsigned long long>(a["slvAddr"]));
        return error("I2C_ERROR", std::string("No acknowledge from I2C slave ") + slave);
      }
      const auto& device = c.i2cDevices[a["slvAddr"]];
      json bytes = json::array();
      for (int64_t i = 0; i < a["dataLen"]; ++i) {
        // A register without an entry reads as 0, and a length of 0 gives an empty list.
        auto it = device.find(a["regAddr"] + i);
        bytes.push_back(it == device.end() ? 0 : it->second);
      }
      return value(bytes);
    });
  });
}

void addRoutes(kvnative::ChannelServer& s) {
  addSync(s, "setYamlRoutes", ReplyType::status, [](const json& args) {
    if (!args.is_object() || !args.contains("yamlPath") || !args["yamlPath"].is_string())
      return badArguments("setYamlRoutes", "{yamlPath: text}", args);
    const std::string path = args["yamlPath"].get<std::string>();
    // A wrong extension is a bad argument, while a file that cannot be used answers kFailed. The
    // comparison ignores case, so ".YML" passes.
    if (!hasYamlExtension(path)) return status(kInvalidArgument);
    // The file is read before the lock is taken, so other calls do not wait for the disk.
    if (!readableFile(path) || !plausibleYaml(path)) return status(kFailed);
    auto& model = Model::instance();
    std::lock_guard lock(model.mutex);
    // Only the path is kept, not the content, and a refused file leaves the earlier routes active.
    model.activeRoutes = path;
    return status(kOk);
  });
  addSync(s, "resetActiveRoutes", ReplyType::status, [](const json&) {
    auto& model = Model::instance();
    std::lock_guard lock(model.mutex);
    model.activeRoutes.clear();
    return status(kOk);
  });
}

}  // namespace

kvnative::ChannelServer& sdkServer() {
  // The initializer runs once, even when several threads make the first call. The server is not
  // deleted, which matters because upgrade threads hold a plain pointer to it.
  static kvnative::ChannelServer* server = [] {
    auto* s = new kvnative::ChannelServer("kovirasdk");
    addLifecycle(*s);
    addInformation(*s);
    addStreaming(*s);
    addProperties(*s);
    addProfiles(*s);
    addFirmware(*s);
    addRegisters(*s);
    addRoutes(*s);
    // Comes after all methods are registered, so the server is not made known while its method
    // table is incomplete.
    kvnative::addServer(s);
    return s;
  }();
  return *server;
}

bool replyTypeOf(const std::string& method, ReplyType* type) {
  // Builds the server if that has not happened yet; without it the table of reply types would
  // still be empty on an early call.
  sdkServer();
  auto it = replyTypes().find(method);
  if (it == replyTypes().end()) return false;
  // `type` may be null when the caller only wants to know whether the method exists.
  if (type) *type = it->second;
  return true;
}

}  // namespace kv::sim
