#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"

namespace kv {

struct DirectoryNavigationState {
  QString currentPath;
  std::vector<DirectoryItem> directories;
  bool isLoading = true;
  std::optional<QString> error;

  // Sets `isLoading` and `error` to the given values and keeps the rest.
  DirectoryNavigationState copyWith(bool isLoading, std::optional<QString> error = std::nullopt) const {
    return {currentPath, directories, isLoading, std::move(error)};
  }
  bool operator==(const DirectoryNavigationState&) const = default;
};

// Browses folders only; the navigation asked for last wins.
class DirectoryNavigationNotifier : public StateNotifier<DirectoryNavigationState> {
  Q_OBJECT
 public:
  // Starts listing the default documents folder (or its nearest existing parent) at once.
  explicit DirectoryNavigationNotifier(std::shared_ptr<const DirectoryNavigationUseCase> useCase);

  QCoro::Task<> navigateToDirectory(QString path);
  // As navigateToDirectory, but a folder that does not exist gives way to its nearest existing
  // parent: a starting folder that is not there yet is no dead end.
  QCoro::Task<> navigateToNearestDirectory(QString path);
  // Ignored while a listing runs.
  QCoro::Task<> navigateUp();
  QCoro::Task<> refresh();
  bool isAtRoot() const;

 private:
  QCoro::Task<> start();
  QCoro::Task<> navigate(QString path, quint64 request, bool orNearestParent = false);

  std::shared_ptr<const DirectoryNavigationUseCase> useCase_;
  quint64 lastRequest_ = 0;
};

// The single folder browser of the application; never released.
extern const NotifierProvider<DirectoryNavigationNotifier> directoryNavigationProvider;

}  // namespace kv
