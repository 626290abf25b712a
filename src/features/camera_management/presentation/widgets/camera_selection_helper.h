#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

namespace kv {

class CameraSelectionButton;

enum class CameraButtonState { normal, hovered, selected, disabled };

// The background picture of a camera button in one displayed state.
struct CameraButtonLook {
  QString svgName;
  std::optional<QColor> tint;
  bool operator==(const CameraButtonLook&) const = default;
};

// Paging of the selection dialog: eight cameras a page, two rows of four.
struct CameraSelectionPaging {
  static constexpr int kPerPage = 8;
  static constexpr int kColumns = 4;
  static constexpr int kRows = 2;

  // Pages of the arrows and the title bar: n / 8 rounded up.
  static int pageCount(int cameraCount) { return (cameraCount + kPerPage - 1) / kPerPage; }
  // Pages of the button grid: one for an empty list.
  static int gridPageCount(int cameraCount) { return cameraCount == 0 ? 1 : pageCount(cameraCount); }
  static bool showsBack(int cameraCount, int page) { return pageCount(cameraCount) >= 2 && page != 0; }
  static bool showsNext(int cameraCount, int page) {
    return pageCount(cameraCount) > 1 && page != pageCount(cameraCount) - 1;
  }
  // The camera index of a slot.
  static int slotIndex(int page, int row, int column) { return page * kPerPage + row * kColumns + column; }
  // The page to go back to when `page` no longer exists, else nothing.
  static std::optional<int> pulledBackPage(int cameraCount, int page) {
    const int pages = gridPageCount(cameraCount);
    if (page < pages) return std::nullopt;
    return pages > 0 ? pages - 1 : 0;
  }
};

class CameraSelectionHelper {
 public:
  // "deviceName" and "cameraId" of a discovery string "<name> (<device path>)".
  static std::map<QString, QString> parseCameraInfo(const QString& text);
  // A button in state normal with the two parts of `text`.
  static CameraSelectionButton* fromCameraString(const QString& text, std::function<void()> onPressed,
                                                 QWidget* parent = nullptr);

  // disabled for a disabled button; else selected while pressed, hovered while hovered, normal.
  static CameraButtonState displayedState(CameraButtonState state, bool isPressed, bool isHovered);
  static CameraButtonLook lookOf(CameraButtonState displayed);
};

}  // namespace kv
