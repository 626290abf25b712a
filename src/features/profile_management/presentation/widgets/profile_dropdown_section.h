#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_state.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

namespace kv {

class SvgLoadingIndicator;

// The profile choice of the add and edit camera dialog: the dialog camera's profile names while
// the configuration type is profile, else an empty inactive dropdown.
class ProfileDropdownSection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;
  static constexpr int kHeight = 45;

  ProfileDropdownSection(AddCameraDialogState state, bool enabled,
                         std::function<void(std::optional<int>)> onProfileSelected, QWidget* parent = nullptr);

  // A rebuild by the dialog.
  void setInputs(AddCameraDialogState state, bool enabled);

  ThemedDropdown<int>* dropdown() const { return dropdown_; }
  // Shown instead of the dropdown while the names load.
  QWidget* loadingBox() const { return loadingBox_; }
  QSize sizeHint() const override { return {kWidth, kHeight}; }

 private:
  void refresh();
  void watchNames(bool watch);
  void picked(int index);

  AddCameraDialogState state_;
  bool enabled_;
  std::function<void(std::optional<int>)> onProfileSelected_;
  std::vector<std::string> names_;
  bool namesLoading_ = false;
  ThemedDropdown<int>* dropdown_ = nullptr;
  QWidget* loadingBox_ = nullptr;
  SvgLoadingIndicator* spinner_ = nullptr;
  ProviderSubscription namesSubscription_;
  ProviderSubscription loadingSubscription_;
};

}  // namespace kv
