/*
 * Keeps one folder listing as state and replaces it through coroutines that ask the directory use
 * case. A navigation takes a new number from lastRequest_ and hands it to navigate(), which alone
 * publishes a successful listing. After a wait whose result it uses, a coroutine goes on only if
 * the notifier still exists and its number is still the newest, so a slow old listing cannot
 * overwrite a newer one.
 */
#include "features/capture_tools/presentation/providers/file_navigation_provider.h"

#include <QPointer>

#include "core/platform/async.h"
#include "core/platform/service_locator.h"

namespace kv {

FileNavigationNotifier::FileNavigationNotifier(std::shared_ptr<const DirectoryNavigationUseCase> useCase,
                                               ExtensionList allowedExtensions)
    : StateNotifier(FileNavigationState{{}, {}, std::move(allowedExtensions), true, std::nullopt, std::nullopt}),
      useCase_(std::move(useCase)) {
  spawn(start());
}

QCoro::Task<> FileNavigationNotifier::start() {
  QPointer<FileNavigationNotifier> self(this);
  const quint64 request = ++lastRequest_;
  // The local shared pointer keeps the use case alive while the coroutine is suspended, even if
  // the notifier is destroyed meanwhile.
  auto useCase = useCase_;
  auto documents = co_await useCase->getDefaultDocumentsDirectory();
  if (!self || request != lastRequest_) co_return;
  if (documents.isLeft()) {
    setState(state().copyWith(false, QString::fromStdString(documents.leftValue().message())));
    co_return;
  }
  co_await navigate(documents.rightValue(), request, /*orNearestParent=*/true);
}

// The caller takes the request number, so that a lookup before the listing and the listing itself
// count as one navigation. The path is a value because it must outlive the suspensions.
QCoro::Task<> FileNavigationNotifier::navigate(QString path, quint64 request, bool orNearestParent) {
  QPointer<FileNavigationNotifier> self(this);
  setState(state().copyWith(true));
  auto useCase = useCase_;
  auto listed = co_await useCase->listDirectoriesAndFiles(path, state().allowedExtensions);
  // A starting folder that is not there (yet) gives way to its parents, up to the root.
  while (orNearestParent && self && request == lastRequest_ && listed.isLeft() &&
         DirectoryNavigationUseCase::isMissingDirectory(listed.leftValue()) && !useCase->isAtRoot(path)) {
    // With /a/b/c and /a/b missing and /a present, the loop lists three times and /a becomes the
    // current path. A failure of another kind, or at the root, ends the loop and is reported
    // below.
    path = DirectoryNavigationUseCase::parentOf(path);
    listed = co_await useCase->listDirectoriesAndFiles(path, state().allowedExtensions);
  }
  if (!self || request != lastRequest_) co_return;
  if (listed.isLeft()) {
    // The former path and items stay beside the error, so the user can go on from there.
    setState(state().copyWith(false, QString::fromStdString(listed.leftValue().message())));
    co_return;
  }
  setState(
      FileNavigationState{path, listed.rightValue(), state().allowedExtensions, false, std::nullopt, std::nullopt});
}

QCoro::Task<> FileNavigationNotifier::navigateToDirectory(QString path) {
  const quint64 request = ++lastRequest_;
  co_await navigate(std::move(path), request);
}

QCoro::Task<> FileNavigationNotifier::navigateToNearestDirectory(QString path) {
  const quint64 request = ++lastRequest_;
  co_await navigate(std::move(path), request, /*orNearestParent=*/true);
}

QCoro::Task<> FileNavigationNotifier::navigateUp() {
  if (state().isLoading) co_return;
  QPointer<FileNavigationNotifier> self(this);
  const quint64 request = ++lastRequest_;
  setState(state().copyWith(true));
  auto useCase = useCase_;
  auto parent = co_await useCase->navigateUp(state().currentPath);
  if (!self || request != lastRequest_) co_return;
  if (parent.isLeft()) {
    setState(state().copyWith(false, QString::fromStdString(parent.leftValue().message())));
    co_return;
  }
  co_await navigate(parent.rightValue(), request);
}

QCoro::Task<> FileNavigationNotifier::refresh() {
  // The path stays empty until a first listing succeeds, so there is nothing to list again before
  // that.
  if (state().currentPath.isEmpty()) co_return;
  co_await navigateToDirectory(state().currentPath);
}

void FileNavigationNotifier::selectFile(const QString& path) {
  // The first empty argument keeps isLoading, the second clears an earlier error.
  setState(state().copyWith(std::nullopt, std::nullopt, path));
}

bool FileNavigationNotifier::isAtRoot() const { return useCase_->isAtRoot(state().currentPath); }

const Provider<std::shared_ptr<const DirectoryNavigationUseCase>> directoryNavigationUseCaseProvider(
    "directoryNavigationUseCaseProvider",
    [](Ref&) -> std::shared_ptr<const DirectoryNavigationUseCase> { return sl.get<DirectoryNavigationUseCase>(); });

const ProviderFamily<NotifierProvider<FileNavigationNotifier>, ExtensionList> fileNavigationProvider(
    "fileNavigationProvider",
    [](const ExtensionList& extensions) {
      return [extensions](Ref& ref) {
        return std::make_shared<FileNavigationNotifier>(ref.read(directoryNavigationUseCaseProvider), extensions);
      };
    },
    /*autoDispose=*/false);

}  // namespace kv
