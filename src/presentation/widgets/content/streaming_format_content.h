#pragma once

// The "Streaming Format" section's panel: resolution, format and frame rate of the main camera,
// built from its format list; a choice applies the matching entry of that list.

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "presentation/controllers/camera_format_selector.h"
#include "presentation/controllers/main_camera_access.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

class QLabel;

namespace kv {

class StreamingFormatContent : public QWidget {
  Q_OBJECT
 public:
  explicit StreamingFormatContent(QWidget* parent = nullptr);
  ~StreamingFormatContent() override;

  ThemedDropdown<std::string>* resolutionDropdown() const { return resolution_; }
  ThemedDropdown<std::string>* formatDropdown() const { return format_; }
  ThemedDropdown<int>* frameRateDropdown() const { return frameRate_; }
  // The red box under the dropdowns; visible while the main camera is in error.
  QWidget* errorBox() const { return errorBox_; }
  QString errorText() const;
  const CameraFormatSelector* selector() const { return selector_.get(); }

  // The change handlers of the three dropdowns.
  void onFormatChanged(const std::string& format);
  void onResolutionChanged(const std::string& resolution);
  void onFrameRateChanged(int frameRate);

 private:
  void refresh();
  void apply(std::optional<int> index);
  static QCoro::Task<> applyIndex(QPointer<StreamingFormatContent> self, MainCameraAccess access, int index);

  MainCameraAccess access_;
  std::shared_ptr<void> subscription_;
  MainCameraValue value_ = MainCameraValue::data(std::nullopt);
  std::unique_ptr<CameraFormatSelector> selector_;
  std::optional<std::string> currentFormat_;
  std::optional<std::string> currentResolution_;
  std::optional<int> currentFrameRate_;

  ThemedDropdown<std::string>* resolution_ = nullptr;
  ThemedDropdown<std::string>* format_ = nullptr;
  ThemedDropdown<int>* frameRate_ = nullptr;
  QWidget* errorBox_ = nullptr;
  QLabel* errorLabel_ = nullptr;
};

}  // namespace kv
