#include "features/simulation/presentation/widgets/add_camera_dialog_opener.h"

#include <QWidget>

#include "core/utils/app_log.h"

namespace kv::simulation_grid {

namespace {

void openDefault(const AddCameraDialogRequest& request, QWidget*) {
  devLogInfo("Add camera dialog requested for slot " + std::to_string(request.slotIndex), "CameraSlotWidget");
}

AddCameraDialogOpener::Opener& opener() {
  static AddCameraDialogOpener::Opener current;
  return current;
}

}  // namespace

void AddCameraDialogOpener::open(const AddCameraDialogRequest& request, QWidget* anchor) {
  if (opener()) {
    opener()(request, anchor);
    return;
  }
  openDefault(request, anchor);
}

void AddCameraDialogOpener::setOpener(Opener replacement) { opener() = std::move(replacement); }

}  // namespace kv::simulation_grid
