#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "features/camera_management/presentation/widgets/camera_selection_source.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

class QLabel;

namespace kv {

class ActionButton;
class ExpandableSection;
class SvgLoadingIndicator;

using CameraStatusField = std::pair<QString, QString>;

// The rules of the camera information panel, without widgets.
struct CameraInformationRules {
  // The status fields of a camera, by how it is attached.
  static std::vector<CameraStatusField> statusFields(const CameraEntity& camera);
  // "1.5Mbit/s" ... "10Gbit/s", "0Gbit/s" for unknown, "N/A" when absent.
  static QString usbSpeedText(const std::optional<KyUsbDeviceSpeed>& speed);
  static QString dropdownHint(bool isSelecting, bool isLoading, bool hasCameras);
};

// Label-and-value rows in two columns: the first half (rounded up) left, the rest right.
class CameraStatusView : public QWidget {
  Q_OBJECT
 public:
  explicit CameraStatusView(QWidget* parent = nullptr);
  void setFields(const std::vector<CameraStatusField>& fields);
  const std::vector<CameraStatusField>& fields() const { return fields_; }
  // The labels of the left and right columns, top to bottom.
  std::vector<QString> leftLabels() const;
  std::vector<QString> rightLabels() const;

 private:
  std::vector<CameraStatusField> fields_;
  QWidget* left_ = nullptr;
  QWidget* right_ = nullptr;
};

// The hint over the routing configuration button: a white box with an orange border.
class RouteConfigTooltip : public QWidget {
  Q_OBJECT
 public:
  explicit RouteConfigTooltip(QWidget* parent);
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* label_ = nullptr;
};

// The panel at the top of the first column: choosing and changing the main camera and reading
// its status.
class CameraInformation : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 490;
  static constexpr int kSelectionTimeoutMs = 3000;

  // `source` null: the root container's camera state.
  explicit CameraInformation(std::shared_ptr<CameraSelectionSource> source = nullptr, QWidget* parent = nullptr);
  explicit CameraInformation(QWidget* parent) : CameraInformation(nullptr, parent) {}
  ~CameraInformation() override;

  // The limit on stopping the old stream and freeing the new camera (tests shorten it).
  void setSelectionTimeoutMs(int ms) { timeoutMs_ = ms; }
  bool isSelecting() const { return isSelecting_; }

  // The camera change of the dropdown.
  QCoro::Task<> handleCameraSelectionByDevicePath(std::string devicePath, std::vector<std::string> discoveryStrings);

  ThemedDropdown<std::string>* dropdown() const { return dropdown_; }
  ActionButton* refreshButton() const { return refresh_; }
  SvgLoadingIndicator* refreshSpinner() const { return spinner_; }
  // Null while no camera is shown.
  ExpandableSection* statusSection() const;
  CameraStatusView* statusView() const { return statusView_; }
  QWidget* errorBox() const { return errorBox_; }
  QLabel* errorLabel() const { return errorLabel_; }
  // Embedded Linux only: opens the routing configuration dialog (null elsewhere).
  ActionButton* routeConfigButton() const { return routeButton_; }
  RouteConfigTooltip* routeConfigTooltip() const { return routeTooltip_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void refreshDropdown();
  QCoro::Task<std::optional<std::string>> runSelectionSteps(std::string devicePath);
  ActionButton* createRouteConfigButton(QWidget* parent);
  void showRouteTooltip(bool shown);

  std::shared_ptr<CameraSelectionSource> source_;
  std::shared_ptr<void> discoveryWatch_;
  std::shared_ptr<void> selectionWatch_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool isSelecting_ = false;
  int timeoutMs_ = kSelectionTimeoutMs;

  QWidget* background_ = nullptr;
  ActionButton* refresh_ = nullptr;
  SvgLoadingIndicator* spinner_ = nullptr;
  ThemedDropdown<std::string>* dropdown_ = nullptr;
  ExpandableSection* section_ = nullptr;
  CameraStatusView* statusView_ = nullptr;
  QWidget* errorBox_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  ActionButton* routeButton_ = nullptr;
  QPointer<RouteConfigTooltip> routeTooltip_;
};

}  // namespace kv
