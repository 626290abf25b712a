#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"

class QLabel;

namespace kv {

// The camera controls panel: the main camera's properties as a column of collapsible sections
// (three UVC or five ISP ones, grey placeholders without a camera), or the loading row or the error
// box of the selected-camera state. Sections are made anew only when the camera, its control mode
// or its eHDR support changes; every other change of the camera reaches the shown ones.
class ControlModeContent : public QWidget {
  Q_OBJECT
 public:
  enum class View { loading, error, placeholders, uvc, isp };

  explicit ControlModeContent(QWidget* parent = nullptr);
  ~ControlModeContent() override;

  // The camera the placeholder sections are made for.
  static CameraEntity placeholderCamera();

  View view() const { return shown_.view; }
  // The sections in order (empty while loading or in error).
  const std::vector<QWidget*>& sections() const { return sections_; }
  // "Error: <error>" while in error, else empty.
  QString errorText() const;

 private:
  struct Shown {
    View view = View::loading;
    std::string devicePath;
    ControlMode controlMode = ControlMode::uvc;
    bool supportsEhdr = false;
    bool operator==(const Shown&) const = default;
  };

  void refresh();
  void showBody(const Shown& next, const std::optional<CameraEntity>& camera, const std::string& error);
  QWidget* buildLoadingRow();
  QWidget* buildErrorBox(const std::string& error);
  QWidget* buildSections(const std::vector<QWidget*>& sections);
  // Lets go of the property views' state of the camera the removed sections showed.
  void releaseUnwatchedStates(const CameraEntity& camera);

  Shown shown_;
  bool hasShown_ = false;
  std::optional<CameraEntity> shownCamera_;
  QWidget* body_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  std::vector<QWidget*> sections_;
  ProviderSubscription cameraSubscription_;
};

}  // namespace kv
