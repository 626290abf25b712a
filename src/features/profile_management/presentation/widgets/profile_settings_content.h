#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/either.h"
#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/profile_management/domain/entities/camera_profile_entity.h"
#include "features/profile_management/presentation/utils/profile_button_rules.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

#include <QLineEdit>

namespace kv {

class ActionButton;
class Failure;
class ProfileNotifier;
class ThemedTextButton;

// The "Profile Settings" section: the main camera's profiles in a dropdown with an inline rename
// field, and Add, Delete, Activate and Save. Drives the profile holder; keeps no profile data.
class ProfileSettingsContent : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDropdownWidth = 190;
  static constexpr int kDropdownHeight = 35;

  // What the panel reaches outside itself; every field left empty gets the application's own.
  struct Environment {
    ProviderContainer* container = nullptr;
    std::function<QCoro::Task<Result<CameraProfileEntity>>(CameraEntity camera, std::string profileName)>
        saveCurrentSettings;
    std::function<void(ProviderContainer&, const CameraEntity&)> publishCamera;
    std::function<QCoro::Task<>(ProviderContainer&, const CameraEntity&)> refreshProperties;
  };

  explicit ProfileSettingsContent(QWidget* parent = nullptr) : ProfileSettingsContent(Environment{}, parent) {}
  explicit ProfileSettingsContent(Environment environment, QWidget* parent = nullptr);
  ~ProfileSettingsContent() override;

  QWidget* inactiveBox() const { return inactive_; }
  ThemedDropdown<int>* profileDropdown() const { return dropdown_; }
  ActionButton* renameButton() const { return rename_; }
  // The rename field while it is open, else null.
  QLineEdit* renameField() const { return editField_; }
  ThemedTextButton* addButton() const { return add_; }
  ThemedTextButton* deleteButton() const { return delete_; }
  ThemedTextButton* activateButton() const { return activate_; }
  ThemedTextButton* saveButton() const { return save_; }
  ProfilePanelControls controls() const;

  // The button actions.
  QCoro::Task<> addProfile();
  QCoro::Task<> deleteProfile();
  QCoro::Task<> activateProfile();
  QCoro::Task<> saveProfile();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AsyncValue<std::optional<CameraEntity>> cameraState() const;
  std::shared_ptr<ProfileNotifier> holder() const;
  bool editing() const;
  void refresh();
  void onCameraChanged();
  void showFailure(const Failure& failure);
  void openOrCloseEditField(bool open);
  // Loads the ready camera's set when the holder holds another camera's.
  QCoro::Task<> loadWhenStale();
  QCoro::Task<> choose(int index);
  QCoro::Task<> submitName(QString text);

  Environment env_;
  std::shared_ptr<void> cameraSubscription_;
  ProviderSubscription profileSubscription_;
  ProviderSubscription editingSubscription_;
  std::weak_ptr<ProfileNotifier> listenedHolder_;
  int errorListener_ = 0;
  std::optional<std::string> lastDevicePath_;

  QWidget* inactive_ = nullptr;
  QWidget* dropdownBox_ = nullptr;
  ThemedDropdown<int>* dropdown_ = nullptr;
  ActionButton* rename_ = nullptr;
  QPointer<QLineEdit> editField_;
  ThemedTextButton* add_ = nullptr;
  ThemedTextButton* delete_ = nullptr;
  ThemedTextButton* activate_ = nullptr;
  ThemedTextButton* save_ = nullptr;
};

}  // namespace kv
