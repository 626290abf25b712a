#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "features/camera_management/presentation/providers/add_camera_dialog_state.h"
#include "presentation/theme/theme_colors.h"

class QLabel;

namespace kv {

class ProfileDropdownSection;

// One configuration choice: a radio mark and the type's display name, 292 wide.
class ConfigTypeTile : public QAbstractButton {
  Q_OBJECT
 public:
  static constexpr int kWidth = 292;

  ConfigTypeTile(CameraConfigType type, QWidget* parent = nullptr);
  CameraConfigType type() const { return type_; }
  void setLook(const ThemeColors& theme, bool enabled, bool checked);
  bool isTileEnabled() const { return enabled_; }
  bool isTileChecked() const { return checked_; }
  QColor markColor() const;
  QLabel* label() const { return label_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  CameraConfigType type_;
  ThemeColors theme_;
  bool enabled_ = false;
  bool checked_ = false;
  bool hovered_ = false;
  QLabel* label_ = nullptr;
};

// The configuration part of the add and edit camera dialog: heading, line, the three tiles and
// the profile choice.
class ConfigTypeSection : public QWidget {
  Q_OBJECT
 public:
  ConfigTypeSection(AddCameraDialogState state, bool isCameraReady,
                    std::function<void(CameraConfigType)> onConfigTypeChanged,
                    std::function<void(std::optional<int>)> onProfileSelectionChanged, QWidget* parent = nullptr);

  // A rebuild by the dialog.
  void setInputs(AddCameraDialogState state, bool isCameraReady);

  const std::vector<ConfigTypeTile*>& tiles() const { return tiles_; }
  ConfigTypeTile* tile(CameraConfigType type) const { return tiles_.at(static_cast<size_t>(type)); }
  ProfileDropdownSection* profileSection() const { return profile_; }

 private:
  void refresh();

  AddCameraDialogState state_;
  bool isCameraReady_;
  std::function<void(CameraConfigType)> onConfigTypeChanged_;
  ThemeColors theme_;
  std::vector<ConfigTypeTile*> tiles_;
  ProfileDropdownSection* profile_ = nullptr;
};

}  // namespace kv
