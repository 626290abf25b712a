#include "features/capture_tools/presentation/widgets/capture_snackbars.h"

#include <QPointer>
#include <QWidget>

#include "core/platform/state/provider.h"
#include "features/capture_tools/presentation/providers/image_capture_provider.h"
#include "features/capture_tools/presentation/providers/video_recording_provider.h"
#include "presentation/widgets/common/snackbar_service.h"

namespace kv {

CaptureSnackbars* CaptureSnackbars::install(QWidget* host) { return new CaptureSnackbars(host); }

CaptureSnackbars::CaptureSnackbars(QWidget* host) : QObject(host) {
  auto& container = ProviderContainer::root();
  QPointer<QWidget> page(host);
  auto capture = container.read(imageCaptureProvider);
  auto recording = container.read(videoRecordingProvider);
  connect(capture.get(), &ImageCaptureNotifier::snapshotSaved, this, [page](const QString& path) {
    if (page) SnackbarService::showSuccess(page, QStringLiteral("Snapshot saved: ") + path);
  });
  connect(capture.get(), &ImageCaptureNotifier::snapshotFailed, this, [page](const QString& error) {
    if (page) SnackbarService::showError(page, QStringLiteral("Snapshot failed: ") + error);
  });
  connect(recording.get(), &VideoRecordingNotifier::videoSaved, this, [page](const QString& path) {
    if (page) SnackbarService::showSuccess(page, QStringLiteral("Video saved: ") + path);
  });
  connect(recording.get(), &VideoRecordingNotifier::framesDropped, this, [page](qint64 dropped, qint64 received) {
    if (page) SnackbarService::showError(page, QString::fromStdString(droppedFramesWarning({received, dropped})));
  });
  connect(recording.get(), &VideoRecordingNotifier::recordingFailed, this, [page](const QString& error) {
    if (page) SnackbarService::showError(page, QStringLiteral("Recording failed: ") + error);
  });
}

}  // namespace kv
