/*
 * Lets tests script a media plugin and see which calls reached it. The fixture first redirects the
 * media clients to the plugin by file name, then clears the plugin's state; a test sets results,
 * runs a client and reads back the last call.
 */
#pragma once

// The scriptable media plugin (libkv_test_media_plugin.so) and a fixture that points every
// media client at it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/channel/plugin_library.h"
#include "image_capture/image_capture.h"
#include "pxpconverter/pxpconverter.h"
#include "video_output/plugin_symbol.h"
#include "video_output/video_output.h"
#include "video_record/video_record.h"

namespace kvtest {

class TestMediaLibrary {
 public:
  static constexpr const char* kFileName = "libkv_test_media_plugin.so";

  struct Call {
    int count = 0;
    std::vector<std::int64_t> arguments;
  };

  static void reset() { symbol<void (*)()>("kvtest_media_reset")(); }
  static void setResult(const char* name, std::int64_t result) {
    symbol<void (*)(const char*, std::int64_t)>("kvtest_media_set_result")(name, result);
  }
  // A count of 0 or less leaves `arguments` empty, so check `count` before indexing. Otherwise
  // there are eight values, however many the function takes, and slots the plugin does not fill
  // stay 0.
  static Call lastCall(const char* name) {
    Call call;
    std::int64_t arguments[8] = {};
    call.count = symbol<int (*)(const char*, std::int64_t*, int)>("kvtest_media_last_call")(name, arguments, 8);
    if (call.count > 0) call.arguments.assign(arguments, arguments + 8);
    return call;
  }

 private:
  // Looks the symbol up again on each use and throws the loader's reason when it is missing.
  template <class Fn>
  static Fn symbol(const char* name) {
    std::string error;
    Fn fn = kv::PluginLibrary::resolveAs<Fn>(kFileName, name, &error);
    if (!fn) throw std::runtime_error(error);
    return fn;
  }
};

// Every media client talks to the scriptable library during the test.
class TestMediaLibraryFixture : public ::testing::Test {
 protected:
  // A derived fixture with its own SetUp must call this one, or its clients are not redirected.
  void SetUp() override {
    for (auto* library : libraries()) library->set(TestMediaLibrary::kFileName);
    TestMediaLibrary::reset();
  }
  // GoogleTest runs this after a failed test body too, so the redirection does not reach the next
  // test.
  void TearDown() override {
    for (auto* library : libraries()) library->reset();
  }
  // SetUp and TearDown share this list, so a client added here is both redirected and reset.
  static std::vector<kv::PluginLibraryName*> libraries() {
    return {&kv::VideoOutput::library(), &kv::VideoRecord::library(), &kv::ImageCapture::library(),
            &kv::Pxpconverter::library()};
  }
};

// True when a stand-in plugin sits beside the test executable.
inline bool standInPresent(const char* fileName) {
  // Looks beside the executable, not in the working directory, and needs a QCoreApplication to
  // exist. It tells only that the file is there, not that it loads.
  return QFileInfo::exists(QCoreApplication::applicationDirPath() + "/" + fileName);
}

}  // namespace kvtest
