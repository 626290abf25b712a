#pragma once

#include <memory>
#include <optional>

#include "core/platform/state/async_value.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/app_update/domain/entities/app_update_entity.h"
#include "features/app_update/domain/entities/app_version_entity.h"

namespace kv {

class CheckAppVersionUseCase;
class DownloadAppUpdateUseCase;

// The service locator's use cases.
extern const Provider<std::shared_ptr<CheckAppVersionUseCase>> checkAppVersionUseCaseProvider;
extern const Provider<std::shared_ptr<DownloadAppUpdateUseCase>> downloadAppUpdateUseCaseProvider;

// An integer, 0 at start; each change makes the version check run again.
class AppVersionRefreshNotifier : public StateNotifier<int> {
  Q_OBJECT
 public:
  AppVersionRefreshNotifier() : StateNotifier<int>(0) {}
  void refresh() { setState(state() + 1); }
};
extern const NotifierProvider<AppVersionRefreshNotifier> appVersionRefreshProvider;

using AppVersionValue = AsyncValue<std::optional<AppVersionEntity>>;

// The newest application version: loading while the check runs, then the entity, or none when
// the check failed (the failure is logged, never shown).
class RefreshableAppVersionNotifier : public StateNotifier<AppVersionValue> {
  Q_OBJECT
 public:
  // Starts the check of the running version at once.
  explicit RefreshableAppVersionNotifier(std::shared_ptr<CheckAppVersionUseCase> useCase);

 private:
  QCoro::Task<> check();

  std::shared_ptr<CheckAppVersionUseCase> useCase_;
};
// Runs the check when first watched and again when appVersionRefreshProvider changes; kept for
// the life of the process.
extern const NotifierProvider<RefreshableAppVersionNotifier> refreshableAppVersionProvider;

// Holds the idle update state; offers no operation.
class AppUpdateNotifier : public StateNotifier<AppUpdateEntity> {
  Q_OBJECT
 public:
  explicit AppUpdateNotifier(std::shared_ptr<DownloadAppUpdateUseCase> downloadAppUpdate)
      : StateNotifier<AppUpdateEntity>(AppUpdateEntity{}), downloadAppUpdate_(std::move(downloadAppUpdate)) {}

 private:
  std::shared_ptr<DownloadAppUpdateUseCase> downloadAppUpdate_;
};
extern const NotifierProvider<AppUpdateNotifier> appUpdateProvider;

// What the about dialog's version row watches; watching it starts the version check.
struct AppUpdateUIState {
  bool operator==(const AppUpdateUIState&) const = default;
};
extern const Provider<AppUpdateUIState> appUpdateUIStateProvider;

}  // namespace kv
