#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <optional>
#include <string>

#include "core/platform/async.h"
#include "core/platform/state/provider.h"
#include "features/firmware_management/domain/entities/firmware_item_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"
#include "features/firmware_management/domain/entities/firmware_update_enums.h"
#include "features/firmware_management/domain/entities/firmware_update_progress_entity.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace kv {

class FirmwareProgressRing;
class SvgIcon;

// The modal dialog in which one firmware update is confirmed, runs and ends. It shows the update
// notifier's state and cannot be closed while the update runs. Enter presses the top button
// shown, Escape is the system's close action.
class FirmwareUpdateDialog : public OverlayDialog {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 400;

  struct Request {
    FirmwareType firmwareType = FirmwareType::uvcWrc;
    FirmwareUpdateMode mode = FirmwareUpdateMode::online;
    std::optional<FirmwareItemEntity> firmware;
    std::optional<std::string> localFilePath;
  };

  FirmwareUpdateDialog(QWidget* context, Request request);
  ~FirmwareUpdateDialog() override;

  // True after success and "OK", false on "Cancel", none when closed otherwise.
  static QCoro::Task<std::optional<bool>> show(QWidget* context, FirmwareType firmwareType, FirmwareUpdateMode mode,
                                               std::optional<FirmwareItemEntity> firmware = std::nullopt,
                                               std::optional<std::string> localFilePath = std::nullopt);
  Completer<std::optional<bool>> result() const { return result_; }

  QLabel* headerLabel() const { return header_; }
  QLabel* subheaderLabel() const { return subheader_; }
  FirmwareProgressRing* progressRing() const { return ring_; }
  SvgIcon* stateIcon() const { return icon_; }
  // The buttons shown now, top to bottom.
  std::vector<QWidget*> buttons() const;
  // The first of them, or none.
  QAbstractButton* topButton() const;
  // The system's close or back action: closes with none unless an update runs.
  void requestClose();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dismissed() override {}

 private:
  void refresh();
  // Sizes the panel to what its content needs now, wrapped texts included.
  void fitPanel();
  void rebuildButtons(FirmwareUpdateState state);
  void startUpdate();
  void finish(std::optional<bool> result);

  Request request_;
  Completer<std::optional<bool>> result_;
  QLabel* header_ = nullptr;
  QLabel* subheader_ = nullptr;
  SvgIcon* icon_ = nullptr;
  FirmwareProgressRing* ring_ = nullptr;
  QWidget* buttonBox_ = nullptr;
  QVBoxLayout* buttonColumn_ = nullptr;
  std::optional<FirmwareUpdateState> shownButtons_;
  ProviderSubscription updateSubscription_;
};

}  // namespace kv
