#pragma once

#include <qcoro/qcorotask.h>
#include <functional>

class QWidget;

namespace kv {

class ProviderContainer;

// The start-up camera selection: respects the user's preference, discovers the cameras and opens
// the camera selection dialog or the no-camera dialog. Stateless; failures are logged only.
class CameraSelectionDialogService {
 public:
  static constexpr int kInitializationWaitMs = 500;

  // Called once by the home screen, 500 ms after its first frame.
  static QCoro::Task<> showAtStartupIfNeeded(QWidget* context, ProviderContainer& ref);
  static QCoro::Task<> enableDialog(ProviderContainer& ref);
  static QCoro::Task<> disableDialog(ProviderContainer& ref);

  // The wait for a preference that is not read yet (default: kv::delay); tests install their own.
  using Wait = std::function<QCoro::Task<>(int ms)>;
  static void setWaitForTesting(Wait wait);

 private:
  static QCoro::Task<> runSelectionFlow(QWidget* context);
};

}  // namespace kv
