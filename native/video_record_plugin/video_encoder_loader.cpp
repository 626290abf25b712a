// Finds libvideo_record_encoder.so beside this plugin and opens encoders through it.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "video_encoder.h"

namespace kv {

namespace {

using OpenEncoderFn = VideoEncoder* (*)(int fd, const char* path, int width, int height, int fps, int codec,
                                        int64_t maxFileBytes, std::string* error);

constexpr const char* kEncoderLibrary = "libvideo_record_encoder.so";

// How long the process's exit waits for a load under way.
constexpr auto kExitWaitForLoad = std::chrono::seconds(10);

// The folder of this plugin, with a trailing slash; empty when unknown.
std::string ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The encoder library, loaded once by the first thread that needs it; the others wait for that
// load. Once the process exits, no load starts: exit() runs the libraries' destructors with the
// loader's lock let go, and a library loaded then would run the constructors of libraries already
// torn down once more (libgomp, which FFmpeg needs, aborts on that).
class EncoderLibrary {
 public:
  // Never destroyed: detached threads may ask for it while the process exits.
  static EncoderLibrary& instance() {
    static auto* library = new EncoderLibrary();
    return *library;
  }

  OpenEncoderFn load(std::string* error) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stage_ != Stage::loading; });
    if (stage_ == Stage::idle && !exiting_) {
      stage_ = Stage::loading;
      lock.unlock();
      std::string why;
      OpenEncoderFn open = openLibrary(&why);
      lock.lock();
      open_ = open;
      error_ = why;
      stage_ = Stage::loaded;
      changed_.notify_all();
    }
    if (stage_ == Stage::idle) {
      if (error) *error = std::string("not loading ") + kEncoderLibrary + ": the process is exiting";
      return nullptr;
    }
    if (!open_ && error) *error = error_;
    return open_;
  }

  // False, with `error`, once the process exits or after a load that failed.
  bool mayLoad(std::string* error) {
    std::lock_guard lock(mutex_);
    if (exiting_) {
      if (error) *error = std::string("not loading ") + kEncoderLibrary + ": the process is exiting";
      return false;
    }
    if (stage_ == Stage::loaded && !open_) {
      if (error) *error = error_;
      return false;
    }
    return true;
  }

  // From here on no load starts; one under way is waited for, a while at most.
  void closeForExit() {
    std::unique_lock lock(mutex_);
    exiting_ = true;
    changed_.wait_for(lock, kExitWaitForLoad, [&] { return stage_ != Stage::loading; });
  }

 private:
  enum class Stage { idle, loading, loaded };

  EncoderLibrary() = default;

  static OpenEncoderFn openLibrary(std::string* error) {
    // Never unloaded: encoders and their threads may outlive any caller.
    void* library = dlopen((ownFolder() + kEncoderLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen(kEncoderLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      *error = std::string("cannot load ") + kEncoderLibrary + (why ? std::string(": ") + why : "");
      return nullptr;
    }
    auto open = reinterpret_cast<OpenEncoderFn>(dlsym(library, "kv_open_video_encoder"));
    if (!open) *error = std::string(kEncoderLibrary) + " has no kv_open_video_encoder";
    return open;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  Stage stage_ = Stage::idle;
  bool exiting_ = false;
  OpenEncoderFn open_ = nullptr;
  std::string error_;
};

// Run by exit() before it unloads the libraries (this plugin is loaded after their handler).
struct EncoderLoadExitGate {
  ~EncoderLoadExitGate() { EncoderLibrary::instance().closeForExit(); }
} encoderLoadExitGate;

}  // namespace

bool VideoEncoder::preload(std::string* error) { return EncoderLibrary::instance().load(error) != nullptr; }

bool VideoEncoder::mayOpen(std::string* error) { return EncoderLibrary::instance().mayLoad(error); }

std::unique_ptr<VideoEncoder> VideoEncoder::open(int fd, const std::string& path, int width, int height, int fps,
                                                 VideoCodec codec, int64_t maxFileBytes, std::string* error) {
  const OpenEncoderFn openEncoder = EncoderLibrary::instance().load(error);
  if (!openEncoder) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  std::string why;
  std::unique_ptr<VideoEncoder> encoder(
      openEncoder(fd, path.c_str(), width, height, fps, static_cast<int>(codec), maxFileBytes, &why));
  if (!encoder && error) *error = why;
  return encoder;
}

}  // namespace kv
