/*
 * Answers the SDK version text from a replaceable reader or the SDK service, falling back to the
 * application's own version.
 */
#include "core/config/app_version.h"

#include <exception>

#include "core/app_services/kovira_sdk_service.h"

namespace kv {

#ifdef KOVIRA_APP_VERSION
static_assert(std::string_view(KOVIRA_APP_VERSION) == AppVersion::version, "project and application versions differ");
#endif

namespace {
AppVersion::SdkVersionReader& sdkVersionReader() {
  static AppVersion::SdkVersionReader reader;
  return reader;
}
}  // namespace

void AppVersion::setSdkVersionReader(SdkVersionReader reader) { sdkVersionReader() = std::move(reader); }

QCoro::Task<std::string> AppVersion::getKoviraSdkVersion() {
  // The copy keeps the reader alive while it is awaited, even if setSdkVersionReader() replaces
  // it.
  auto reader = sdkVersionReader();
  std::optional<std::string> text;
  try {
    if (reader) {
      text = co_await reader();
    } else {
      KyResult<std::string> result = co_await KoviraSDKService::getKoviraSDKVersion();
      // A success without data counts as unreadable; an empty text is still returned.
      if (result.isSuccess() && result.data()) text = *result.data();
    }
  } catch (...) {
    text.reset();
  }
  co_return text ? *text : std::string(version);
}

}  // namespace kv
