#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/platform/channel/plugin_library.h"
#include "core/platform/text_forms.h"

namespace kv {

// The file name of one media plugin library. Tests may point it at another library; every
// symbol of that library is then looked up again.
class PluginLibraryName {
 public:
  explicit PluginLibraryName(const char* defaultName) : default_(defaultName), name_(defaultName) {}

  std::string get() const {
    std::lock_guard lock(mutex_);
    return name_;
  }
  void set(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
    generation_.fetch_add(1, std::memory_order_release);
  }
  void reset() { set(default_); }
  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  const char* default_;
  mutable std::mutex mutex_;
  std::string name_;
  std::atomic<std::uint64_t> generation_{1};
};

// One C symbol of a plugin library, looked up on first use (through PluginLibrary, so the
// library is shared with its channel side) and kept; safe to call from any thread.
template <class Fn>
class PluginSymbol {
 public:
  PluginSymbol(PluginLibraryName& library, const char* symbol) : library_(library), symbol_(symbol) {}

  // The function, or nullptr when the library or the symbol is missing (`errorText` says why).
  Fn get(std::string* errorText = nullptr) const {
    const std::uint64_t generation = library_.generation();
    if (resolvedAt_.load(std::memory_order_acquire) == generation) {
      Fn fn = fn_.load(std::memory_order_acquire);
      if (!fn && errorText) {
        std::lock_guard lock(errorMutex_);
        *errorText = error_;
      }
      return fn;
    }
    std::string error;
    const std::string fileName = library_.get();
    Fn fn = PluginLibrary::resolveAs<Fn>(fileName, symbol_, &error);
    if (!fn) {
      std::lock_guard lock(errorMutex_);
      error_ = "Failed to look up symbol '" + std::string(symbol_) + "' in " + fileName +
               (error.empty() ? std::string() : ": " + error);
      if (errorText) *errorText = error_;
    }
    fn_.store(fn, std::memory_order_release);
    resolvedAt_.store(generation, std::memory_order_release);
    return fn;
  }

  // The function; raises kv::Exception when the library or the symbol is missing.
  Fn require() const {
    std::string error;
    Fn fn = get(&error);
    if (!fn) throw Exception(error);
    return fn;
  }

 private:
  PluginLibraryName& library_;
  const char* symbol_;
  mutable std::atomic<Fn> fn_{nullptr};
  mutable std::atomic<std::uint64_t> resolvedAt_{0};
  mutable std::mutex errorMutex_;
  mutable std::string error_;
};

}  // namespace kv
