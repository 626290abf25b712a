#pragma once

// Runs blocks of register commands against the main camera, one line after the other, and
// keeps the result lines of the last block (or why it could not run).

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <string>

#include "core/platform/state/notifier.h"
#include "presentation/controllers/i2c_controller_state.h"

namespace kv {

class ProviderContainer;

class I2CController : public StateNotifier<I2CControllerState> {
  Q_OBJECT
 public:
  // Reads the main camera (i2cMainCameraProvider) once per block and the camera handle service
  // (cameraHandleServiceProvider) for every line, from `container`.
  explicit I2CController(ProviderContainer& container);

  // Runs every non-empty line of `text` in order, each awaited; the outcome goes to the state.
  // Lines read "<line> -> TRUE, 0x<hex>;", "<line> -> SUCCESS;" or "<line> -> FALSE;".
  QCoro::Task<> executeCommand(std::string text);
  // Empties the result and the error.
  void clearResult();

 private:
  static QCoro::Task<> execute(QPointer<I2CController> self, std::string text);
  // The result text of one line, or nothing when it failed (its reason is logged).
  static QCoro::Task<std::optional<std::string>> runLine(QPointer<I2CController> self, std::string line,
                                                         std::string devicePath);
  void publish(I2CControllerState next) { setState(std::move(next)); }

  ProviderContainer* container_;
};

}  // namespace kv
