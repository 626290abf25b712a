#pragma once

// How the grid's slots open the add and edit camera dialog: one place, replaceable in tests.

#include <functional>
#include <optional>

#include "features/simulation/domain/entities/camera_config.h"

class QWidget;

namespace kv::simulation_grid {

struct AddCameraDialogRequest {
  int slotIndex = 0;
  // Edit only: the camera's position in the discovery result (none when it is not listed).
  std::optional<int> editCameraIndex;
  std::optional<CameraConfigType> editConfigType;
  std::optional<int> editProfileIndex;

  bool isEdit() const { return editConfigType.has_value(); }
  bool operator==(const AddCameraDialogRequest&) const = default;
};

class AddCameraDialogOpener {
 public:
  using Opener = std::function<void(const AddCameraDialogRequest& request, QWidget* anchor)>;
  // Opens the dialog without waiting for it; `anchor` is a widget of the window it belongs to.
  static void open(const AddCameraDialogRequest& request, QWidget* anchor);
  // Replaces the opener; an empty one restores the default.
  static void setOpener(Opener opener);
};

}  // namespace kv::simulation_grid
