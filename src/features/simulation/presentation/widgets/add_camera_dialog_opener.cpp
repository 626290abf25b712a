/*
 * Routes a dialog request to a replacement opener when one is set, else to the camera dialog
 * itself. open and setOpener share one process-wide function object held by opener().
 */
#include "features/simulation/presentation/widgets/add_camera_dialog_opener.h"

#include <QWidget>

#include "features/camera_management/presentation/widgets/add_camera_dialog_clean.h"

namespace kv::simulation_grid {

namespace {

void openDefault(const AddCameraDialogRequest& request, QWidget* anchor) {
  AddCameraDialogClean::showDialog(anchor, request.slotIndex, request.editCameraIndex, request.editConfigType,
                                   request.editProfileIndex);
}

AddCameraDialogOpener::Opener& opener() {
  // Built empty on the first call, and empty means that open uses openDefault.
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
