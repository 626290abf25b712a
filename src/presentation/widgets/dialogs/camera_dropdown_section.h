#pragma once

#include <qcoro/qcorotask.h>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_state.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

namespace kv {

// The camera choice of the add and edit camera dialog: the labelled discovery list, entries in use
// by a grid slot disabled (the slot's own camera stays selectable in edit mode).
class CameraDropdownSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 470;
  static constexpr int kHeight = 45;
  using OnCameraSelected = std::function<QCoro::Task<>(int index)>;

  CameraDropdownSection(AddCameraDialogState state, bool isLoading, OnCameraSelected onCameraSelected,
                        QWidget* parent = nullptr);
  ~CameraDropdownSection() override;

  // A rebuild by the dialog.
  void setInputs(AddCameraDialogState state, bool isLoading);

  bool isSelecting() const { return selecting_; }
  const std::vector<std::string>& entries() const { return entries_; }
  ThemedDropdown<int>* dropdown() const { return dropdown_; }

  // An entry is selectable unless it is in use; in edit mode the original camera always is.
  static bool isSelectable(const std::string& entry, int index, const AddCameraDialogState& state);

 private:
  void readEntries();
  void refresh();
  void picked(int index);
  static QCoro::Task<> select(QPointer<CameraDropdownSection> self, OnCameraSelected onCameraSelected, int index);

  AddCameraDialogState state_;
  bool isLoading_;
  OnCameraSelected onCameraSelected_;
  bool selecting_ = false;
  std::vector<std::string> entries_;
  ThemedDropdown<int>* dropdown_ = nullptr;
  ProviderSubscription entriesSubscription_;
};

}  // namespace kv
