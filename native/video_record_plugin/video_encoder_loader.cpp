// Finds libvideo_record_encoder.so beside this plugin and opens encoders through it.
#include <dlfcn.h>

#include <mutex>

#include "video_encoder.h"

namespace kv {

namespace {

using OpenEncoderFn = VideoEncoder* (*)(const char* path, int width, int height, int fps, int codec,
                                        int64_t maxFileBytes, std::string* error);

constexpr const char* kEncoderLibrary = "libvideo_record_encoder.so";

struct Loaded {
  OpenEncoderFn open = nullptr;
  std::string error;
};

// The folder of this plugin, with a trailing slash; empty when unknown.
std::string ownFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownFolder), &info) == 0 || !info.dli_fname) return {};
  std::string path = info.dli_fname;
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const Loaded& loaded() {
  static Loaded result;
  static std::once_flag once;
  std::call_once(once, [] {
    // Never unloaded: encoders and their threads may outlive any caller.
    void* library = dlopen((ownFolder() + kEncoderLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen(kEncoderLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      result.error = std::string("cannot load ") + kEncoderLibrary + (why ? std::string(": ") + why : "");
      return;
    }
    result.open = reinterpret_cast<OpenEncoderFn>(dlsym(library, "kv_open_video_encoder"));
    if (!result.open) result.error = std::string(kEncoderLibrary) + " has no kv_open_video_encoder";
  });
  return result;
}

}  // namespace

bool VideoEncoder::preload(std::string* error) {
  const Loaded& library = loaded();
  if (!library.open && error) *error = library.error;
  return library.open != nullptr;
}

std::unique_ptr<VideoEncoder> VideoEncoder::open(const std::string& path, int width, int height, int fps,
                                                 VideoCodec codec, int64_t maxFileBytes, std::string* error) {
  const Loaded& library = loaded();
  if (!library.open) {
    if (error) *error = library.error;
    return nullptr;
  }
  std::string why;
  std::unique_ptr<VideoEncoder> encoder(
      library.open(path.c_str(), width, height, fps, static_cast<int>(codec), maxFileBytes, &why));
  if (!encoder && error) *error = why;
  return encoder;
}

}  // namespace kv
