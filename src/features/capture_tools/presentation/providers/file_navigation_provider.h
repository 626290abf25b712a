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

using ExtensionList = std::optional<std::vector<QString>>;

struct FileNavigationState {
  QString currentPath;
  std::vector<DirectoryItem> items;
  ExtensionList allowedExtensions;
  bool isLoading = true;
  std::optional<QString> error;
  std::optional<QString> selectedFilePath;

  // `isLoading` keeps its value when not given; `error` and `selectedFilePath` take exactly
  // what is given (so leaving them out clears them).
  FileNavigationState copyWith(std::optional<bool> isLoading = std::nullopt,
                               std::optional<QString> error = std::nullopt,
                               std::optional<QString> selectedFilePath = std::nullopt) const {
    return {currentPath,       items,
            allowedExtensions, isLoading.value_or(this->isLoading),
            std::move(error),  std::move(selectedFilePath)};
  }
  bool operator==(const FileNavigationState&) const = default;
};

// Browses folders and the files with one extension list; the navigation asked for last wins.
class FileNavigationNotifier : public StateNotifier<FileNavigationState> {
  Q_OBJECT
 public:
  // Starts listing the default documents folder (or its nearest existing parent) at once.
  FileNavigationNotifier(std::shared_ptr<const DirectoryNavigationUseCase> useCase, ExtensionList allowedExtensions);

  QCoro::Task<> navigateToDirectory(QString path);
  // As navigateToDirectory, but a folder that does not exist gives way to its nearest existing
  // parent: a starting folder that is not there yet is no dead end.
  QCoro::Task<> navigateToNearestDirectory(QString path);
  // Ignored while a listing runs.
  QCoro::Task<> navigateUp();
  QCoro::Task<> refresh();
  void selectFile(const QString& path);
  bool isAtRoot() const;

 private:
  QCoro::Task<> start();
  QCoro::Task<> navigate(QString path, quint64 request, bool orNearestParent = false);

  std::shared_ptr<const DirectoryNavigationUseCase> useCase_;
  quint64 lastRequest_ = 0;
};

// The use case of the service locator.
extern const Provider<std::shared_ptr<const DirectoryNavigationUseCase>> directoryNavigationUseCaseProvider;

// One browser per extension list, keyed by value (equal lists share one browser); never released.
extern const ProviderFamily<NotifierProvider<FileNavigationNotifier>, ExtensionList> fileNavigationProvider;

}  // namespace kv
