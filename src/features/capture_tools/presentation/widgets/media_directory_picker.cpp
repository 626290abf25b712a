#include "features/capture_tools/presentation/widgets/media_directory_picker.h"

#include <QPointer>
#include <QWidget>

#include "core/platform/state/provider.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "presentation/widgets/dialogs/file_picker_dialog.h"

namespace kv {

QCoro::Task<> browseMediaDirectory(QWidget* context) {
  QPointer<QWidget> page(context);
  auto notifier = ProviderContainer::root().read(imageCaptureProvider);
  ImageCaptureNotifier::DirectoryPicker picker =
      [page](std::string startFolder) -> QCoro::Task<std::optional<std::string>> {
    if (!page) co_return std::nullopt;
    std::optional<QString> start = QString::fromStdString(startFolder);
    std::optional<QString> chosen = co_await FilePickerDialogFactory::showDirectoryPicker(page, start);
    if (!chosen) co_return std::nullopt;
    co_return chosen->toStdString();
  };
  co_await notifier->browseDirectory(std::move(picker));
}

}  // namespace kv
