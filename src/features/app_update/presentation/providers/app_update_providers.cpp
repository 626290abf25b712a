/*
 * Wires the version check into the provider graph. Watching appUpdateUIStateProvider builds the
 * version notifier, whose constructor starts a check through the use case; the result, or none,
 * becomes its state. A refresh changes the counter that the version provider watches, which leads
 * to a new notifier and a new check.
 */
#include "features/app_update/presentation/providers/app_update_providers.h"

#include <QPointer>

#include "core/config/app_version.h"
#include "core/platform/async.h"
#include "core/platform/service_locator.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "features/app_update/domain/usecases/check_app_version_usecase.h"
#include "features/app_update/domain/usecases/download_app_update_usecase.h"

namespace kv {

namespace {

constexpr const char* kTag = "RefreshableAppVersionProvider";

}  // namespace

// The use case comes from the global locator, so it must be registered before this provider is
// first read.
const Provider<std::shared_ptr<CheckAppVersionUseCase>> checkAppVersionUseCaseProvider(
    "checkAppVersionUseCaseProvider", [](Ref&) { return sl.get<CheckAppVersionUseCase>(); });

const Provider<std::shared_ptr<DownloadAppUpdateUseCase>> downloadAppUpdateUseCaseProvider(
    "downloadAppUpdateUseCaseProvider", [](Ref&) { return sl.get<DownloadAppUpdateUseCase>(); });

const NotifierProvider<AppVersionRefreshNotifier> appVersionRefreshProvider("appVersionRefreshProvider", [](Ref&) {
  return std::make_shared<AppVersionRefreshNotifier>();
});

RefreshableAppVersionNotifier::RefreshableAppVersionNotifier(std::shared_ptr<CheckAppVersionUseCase> useCase)
    : StateNotifier<AppVersionValue>(AppVersionValue::loading()), useCase_(std::move(useCase)) {
  // Comes after the initialisers because check reads useCase_; the state is already loading by
  // then.
  spawn(check());
}

QCoro::Task<> RefreshableAppVersionNotifier::check() {
  // The notifier may be destroyed while the check waits; the pointer is then null and the result
  // is dropped.
  QPointer<RefreshableAppVersionNotifier> self(this);
  // Stays empty on a failure or an exception, which is how watchers see a check without a result.
  std::optional<AppVersionEntity> latest;
  try {
    // The use case is not held while the check waits: when it goes away, its source ends the check.
    CheckAppVersionParams params{std::string(AppVersion::version)};
    auto pending = useCase_->call(std::move(params));
    const auto result = co_await std::move(pending);
    if (result.isLeft()) {
      devLogError("Failed to check app version", kTag, result.leftValue().message());
    } else {
      latest = result.rightValue();
    }
  } catch (...) {
    devLogError("Error checking app version", kTag, errorText(std::current_exception()));
  }
  // Reached after success, failure and exception alike, so the state does not stay at loading once
  // the check has ended.
  if (self) self->setState(AppVersionValue::data(std::move(latest)));
}

const NotifierProvider<RefreshableAppVersionNotifier> refreshableAppVersionProvider(
    "refreshableAppVersionProvider", [](Ref& ref) {
      // The counter's value is not used; watching it is what ties this provider to refresh().
      ref.watch(appVersionRefreshProvider);
      return std::make_shared<RefreshableAppVersionNotifier>(ref.watch(checkAppVersionUseCaseProvider));
    });

const NotifierProvider<AppUpdateNotifier> appUpdateProvider("appUpdateProvider", [](Ref& ref) {
  return std::make_shared<AppUpdateNotifier>(ref.watch(downloadAppUpdateUseCaseProvider));
});

const Provider<AppUpdateUIState> appUpdateUIStateProvider("appUpdateUIStateProvider", [](Ref& ref) {
  // Watched for the effect alone: this builds the version notifier and so starts the check.
  // AppUpdateUIState has no fields, so any two of its values are equal and none carries the
  // result.
  ref.watch(refreshableAppVersionProvider);
  ref.watch(appUpdateProvider);
  return AppUpdateUIState{};
});

}  // namespace kv
