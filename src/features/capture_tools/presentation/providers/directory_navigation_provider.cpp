/*
 * Browses folders through asynchronous use case calls and publishes path, entries, loading flag
 * and error as one state. A navigation takes a new number from lastRequest_, and after an await it
 * publishes only if the notifier still exists and its number is still the latest, so a slow older
 * listing cannot overwrite a newer one. The entry points lead to navigate(), which does the
 * listing. A failure keeps the last path and entries and adds the message.
 */
#include "features/capture_tools/presentation/providers/directory_navigation_provider.h"

#include <QPointer>

#include "core/platform/async.h"
#include "features/capture_tools/presentation/providers/file_navigation_provider.h"

namespace kv {

DirectoryNavigationNotifier::DirectoryNavigationNotifier(std::shared_ptr<const DirectoryNavigationUseCase> useCase)
    : StateNotifier(DirectoryNavigationState{}), useCase_(std::move(useCase)) {
  // The constructor cannot await. The default state already has isLoading true, so start() need
  // not publish it.
  spawn(start());
}

QCoro::Task<> DirectoryNavigationNotifier::start() {
  QPointer<DirectoryNavigationNotifier> self(this);
  const quint64 request = ++lastRequest_;
  // The local copy keeps the use case alive during the await even if the notifier is destroyed.
  auto useCase = useCase_;
  auto documents = co_await useCase->getDefaultDocumentsDirectory();
  if (!self || request != lastRequest_) co_return;
  if (documents.isLeft()) {
    setState(state().copyWith(false, QString::fromStdString(documents.leftValue().message())));
    co_return;
  }
  co_await navigate(documents.rightValue(), request, /*orNearestParent=*/true);
}

QCoro::Task<> DirectoryNavigationNotifier::navigate(QString path, quint64 request, bool orNearestParent) {
  QPointer<DirectoryNavigationNotifier> self(this);
  setState(state().copyWith(true));
  auto useCase = useCase_;
  auto listed = co_await useCase->listDirectories(path);
  // A starting folder that is not there (yet) gives way to its parents, up to the root.
  while (orNearestParent && self && request == lastRequest_ && listed.isLeft() &&
         DirectoryNavigationUseCase::isMissingDirectory(listed.leftValue()) && !useCase->isAtRoot(path)) {
    // If only /a exists, /a/b/c leads to /a/b and then /a, which is listed. An error other than a
    // missing folder ends the climb, as do the root and a newer request; self is tested before
    // lastRequest_ because that read needs a living object.
    path = DirectoryNavigationUseCase::parentOf(path);
    listed = co_await useCase->listDirectories(path);
  }
  if (!self || request != lastRequest_) co_return;
  if (listed.isLeft()) {
    setState(state().copyWith(false, QString::fromStdString(listed.leftValue().message())));
    co_return;
  }
  // Path and entries change together and only on success, so they belong to the same folder. The
  // fresh state also clears an earlier error.
  setState(DirectoryNavigationState{path, listed.rightValue(), false, std::nullopt});
}

QCoro::Task<> DirectoryNavigationNotifier::navigateToDirectory(QString path) {
  const quint64 request = ++lastRequest_;
  co_await navigate(std::move(path), request);
}

QCoro::Task<> DirectoryNavigationNotifier::navigateToNearestDirectory(QString path) {
  const quint64 request = ++lastRequest_;
  co_await navigate(std::move(path), request, /*orNearestParent=*/true);
}

QCoro::Task<> DirectoryNavigationNotifier::navigateUp() {
  // While a listing runs, currentPath still names the folder shown before it, so going up would
  // start from the wrong place.
  if (state().isLoading) co_return;
  QPointer<DirectoryNavigationNotifier> self(this);
  const quint64 request = ++lastRequest_;
  setState(state().copyWith(true));
  auto useCase = useCase_;
  auto parent = co_await useCase->navigateUp(state().currentPath);
  if (!self || request != lastRequest_) co_return;
  if (parent.isLeft()) {
    setState(state().copyWith(false, QString::fromStdString(parent.leftValue().message())));
    co_return;
  }
  // Reuses the number taken above, so finding the parent and listing it count as one navigation.
  co_await navigate(parent.rightValue(), request);
}

QCoro::Task<> DirectoryNavigationNotifier::refresh() {
  // The path is empty until a first listing succeeds, so there is nothing to list again.
  if (state().currentPath.isEmpty()) co_return;
  co_await navigateToDirectory(state().currentPath);
}

bool DirectoryNavigationNotifier::isAtRoot() const { return useCase_->isAtRoot(state().currentPath); }

const NotifierProvider<DirectoryNavigationNotifier> directoryNavigationProvider(
    "directoryNavigationProvider", [](Ref& ref) {
      return std::make_shared<DirectoryNavigationNotifier>(ref.read(directoryNavigationUseCaseProvider));
    });

}  // namespace kv
