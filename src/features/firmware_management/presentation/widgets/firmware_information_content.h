#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/firmware_management/domain/entities/firmware_info_entity.h"
#include "features/firmware_management/domain/entities/firmware_type.h"
#include "features/firmware_management/presentation/providers/firmware_load_params.h"

class QLabel;
class QVBoxLayout;

namespace kv {

class ThemedTextButton;

// One firmware row of the panel: its label, version text and firmware kind.
struct FirmwareRow {
  QString label;
  QString version;
  FirmwareType firmwareType = FirmwareType::uvcWrc;
  bool operator==(const FirmwareRow&) const = default;
};

// The rows a camera's versions give: RAVN (MIPI), Sensor (USB), then UVC ("N/A" when empty).
std::vector<FirmwareRow> firmwareRows(const FirmwareInfoEntity& info, const std::optional<CameraEntity>& camera);

// One row: "<label>: ", the version (with " (latest)" once the catalogue has nothing newer) and
// "Update", enabled while the main camera is ready and releases are available, highlighted when
// a newer release exists.
class FirmwareRowView : public QWidget {
  Q_OBJECT
 public:
  FirmwareRowView(FirmwareRow row, std::optional<CameraEntity> camera, bool developerMode,
                  std::function<void(FirmwareRow)> onUpdate, QWidget* parent = nullptr);

  const FirmwareRow& row() const { return row_; }
  QLabel* versionLabel() const { return version_; }
  ThemedTextButton* updateButton() const { return button_; }
  std::optional<FirmwareLoadParams> key() const { return key_; }
  // None while the latest check runs.
  std::optional<bool> isLatest() const { return latest_; }
  FirmwareAvailability availability() const { return availability_; }

 private:
  QCoro::Task<> checkLatest();
  void watchAvailability();
  void refresh();

  FirmwareRow row_;
  std::optional<CameraEntity> camera_;
  std::function<void(FirmwareRow)> onUpdate_;
  std::optional<FirmwareLoadParams> key_;
  std::optional<bool> latest_;
  FirmwareAvailability availability_ = FirmwareAvailability::unavailable;
  QLabel* version_ = nullptr;
  QVBoxLayout* buttonSlot_ = nullptr;
  ThemedTextButton* button_ = nullptr;
  std::optional<std::pair<bool, bool>> buttonLook_;
  ProviderSubscription availabilitySubscription_;
};

// The "Firmware Information" section: the main camera's firmware versions, one row per kind.
class FirmwareInformationContent : public QWidget {
  Q_OBJECT
 public:
  explicit FirmwareInformationContent(QWidget* parent = nullptr);
  ~FirmwareInformationContent() override;

  // "loading", "noData" or "rows".
  QString shownState() const { return shownState_; }
  QLabel* messageLabel() const { return message_; }
  std::vector<FirmwareRowView*> rows() const { return rows_; }

  // Clears the catalogue and the key's members, loads the releases afresh behind a loading
  // overlay and opens the release list.
  QCoro::Task<> showFirmwareDialog(FirmwareRow row);

 private:
  void refresh();

  QVBoxLayout* column_ = nullptr;
  QWidget* loading_ = nullptr;
  QLabel* message_ = nullptr;
  std::vector<FirmwareRowView*> rows_;
  QString shownState_;
  std::optional<std::tuple<std::optional<FirmwareInfoEntity>, std::optional<CameraEntity>, bool>> shownInput_;
  std::vector<ProviderSubscription> subscriptions_;
};

}  // namespace kv
