#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The application's version and the camera SDK's version text.
class AppVersion {
 public:
  static constexpr std::string_view version = "25.12.1";

  // Reads the SDK's version text; nothing (or an exception) when the read failed.
  using SdkVersionReader = std::function<QCoro::Task<std::optional<std::string>>()>;

  // Replaces the camera SDK service as the source of the SDK version (tests). UI thread only.
  static void setSdkVersionReader(SdkVersionReader reader);

  // The SDK's version text from KoviraSDKService, or `version` when it cannot be read. Never fails.
  static QCoro::Task<std::string> getKoviraSdkVersion();
};

}  // namespace kv
