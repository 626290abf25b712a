// The add and edit camera dialog's state, its holder, the validation rules and the error texts.
#include <gtest/gtest.h>

#include "core/platform/gcc_false_warnings.h"
#include "core/platform/text_forms.h"
#include "features/camera_management/domain/services/camera_configuration_validator.h"
#include "features/camera_management/presentation/providers/add_camera_dialog_provider.h"
#include "features/camera_management/presentation/services/error_handling_service.h"
#include "support/log_capture.h"

namespace kv {
namespace {

using Changes = AddCameraDialogState::Changes;

// The name is what the compatibility check compares with a profile's productName, and maker
// decides whether the on-sensor type draws a warning. The remaining fields keep the defaults of
// CameraFields.
CameraEntity listedCamera(const std::string& name, bool maker = true) {
  CameraFields fields;
  fields.deviceName = name;
  fields.devicePath = "/dev/video0";
  fields.isKoviraCamera = maker;
  return CameraEntity(fields);
}

// Each entry becomes one profile, and an empty entry leaves its settings unset, which stands for a
// profile that was never saved. So {"Cam", "Other", nullopt} gives p0 for Cam, p1 for Other and p2
// without settings.
CameraProfileEntity profileSet(std::vector<std::optional<std::string>> productNames) {
  CameraProfileEntity set;
  set.deviceName = "Cam";
  for (size_t i = 0; i < productNames.size(); ++i) {
    ProfileEntity profile{"p" + std::to_string(i), std::nullopt};
    if (productNames[i]) {
      // The optional has to hold a value before productName is written through it, because
      // dereferencing an empty one is undefined.
      profile.settings = ProfileSettingsEntity{};
      profile.settings->productName = *productNames[i];
    }
    set.profiles.push_back(profile);
  }
  return set;
}

// The table's nested optionals draw GCC 12's false warning at -O2 when they are destroyed.
KV_GCC_FALSE_MAYBE_UNINITIALIZED_BEGIN
TEST(AddCameraDialogStateTest, CopyWithKeepsTheModeAndTheClearFlagsWin) {
  // The base has a camera, a type and a profile that all differ from a fresh state, so a choice
  // lost by copyWith can't pass unnoticed as a default.
  const auto edit = AddCameraDialogState::editMode(2, CameraConfigType::profile, 1);
  struct Case {
    const char* name;
    // The camera index needs two layers of optional. An empty outer layer means "not given" and
    // keeps camera 2, while a given but empty inner value means "set to no camera". The profile
    // and the error are removed through their clear flags here.
    Changes changes;
    std::optional<int> camera;
    CameraConfigType type;
    std::optional<int> profile;
    bool loading;
    std::optional<std::string> error;
  } cases[] = {
      {"nothing given keeps everything", {}, 2, CameraConfigType::profile, 1, false, std::nullopt},
      {"values given replace",
       {.selectedCameraIndex = 0,
        .selectedConfigType = CameraConfigType::ospProfile,
        .isLoading = true,
        .errorMessage = std::string("bad")},
       0,
       CameraConfigType::ospProfile,
       1,
       true,
       "bad"},
      {"a camera can be unset",
       {.selectedCameraIndex = std::optional<int>()},
       std::nullopt,
       CameraConfigType::profile,
       1,
       false,
       std::nullopt},
      {"clearSelectedProfile beats a given profile",
       {.selectedProfileIndex = 3, .clearSelectedProfile = true},
       2,
       CameraConfigType::profile,
       std::nullopt,
       false,
       std::nullopt},
      {"clearError beats a given error",
       {.errorMessage = std::string("bad"), .clearError = true},
       2,
       CameraConfigType::profile,
       1,
       false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same const edit state, so the order of the table has no influence
    // and a case can be added anywhere.
    const auto next = edit.copyWith(c.changes);
    EXPECT_EQ(next.selectedCameraIndex(), c.camera);
    EXPECT_EQ(next.selectedConfigType(), c.type);
    EXPECT_EQ(next.selectedProfileIndex(), c.profile);
    EXPECT_EQ(next.isLoading(), c.loading);
    EXPECT_EQ(next.errorMessage(), c.error);
    // The mode and the original choice must survive whatever the changes were. If a copy took the
    // new choice as its original, hasChanges would compare the state with itself and report an
    // edited camera as unchanged.
    EXPECT_TRUE(next.isEditMode());
    EXPECT_EQ(next.originalCameraIndex(), 2);
    EXPECT_EQ(next.originalConfigType(), CameraConfigType::profile);
    EXPECT_EQ(next.originalProfileIndex(), 1);
  }
}
KV_GCC_FALSE_MAYBE_UNINITIALIZED_END

TEST(AddCameraDialogStateTest, HasChangesOnlyWhenAnEditLeavesItsOriginalChoice) {
  // A fresh state is in add mode and has no original to compare with, so it counts as changed even
  // before a camera is chosen.
  const AddCameraDialogState add;
  EXPECT_TRUE(add.hasChanges());
  EXPECT_FALSE(add.isEditMode());
  EXPECT_EQ(add.selectedConfigType(), CameraConfigType::defaultConfig);
  const auto edit = AddCameraDialogState::editMode(2, CameraConfigType::profile, 1);
  EXPECT_FALSE(edit.hasChanges());
  // Loading and the error text lie outside the comparison. Otherwise a failed attempt alone would
  // make an untouched edit look modified.
  EXPECT_FALSE(edit.copyWith({.isLoading = true, .errorMessage = std::string("e")}).hasChanges());
  EXPECT_TRUE(edit.copyWith({.selectedCameraIndex = 0}).hasChanges());
  EXPECT_TRUE(edit.copyWith({.selectedConfigType = CameraConfigType::defaultConfig}).hasChanges());
  // An emptied profile differs from the original index 1, so clearing is a change just as picking
  // another index is.
  EXPECT_TRUE(edit.copyWith({.clearSelectedProfile = true}).hasChanges());
  // The comparison works on values and is no flag that sticks after the first change: going from 1
  // to 3 and back to 1 ends unchanged.
  EXPECT_FALSE(edit.copyWith({.selectedProfileIndex = 3}).copyWith({.selectedProfileIndex = 1}).hasChanges());
}

TEST(AddCameraDialogStateTest, EqualityHashAndText) {
  const auto a = AddCameraDialogState::editMode(2, CameraConfigType::profile, 1);
  // copyWith on an add state stays in add mode, so b reaches the same three selections as a but
  // has neither the edit mode nor the originals.
  auto b = AddCameraDialogState().copyWith(
      {.selectedCameraIndex = 2, .selectedConfigType = CameraConfigType::profile, .selectedProfileIndex = 1});
  EXPECT_NE(a, b);  // same choice, but not an edit
  EXPECT_EQ(a, AddCameraDialogState::editMode(2, CameraConfigType::profile, 1));
  // Equal states must have equal hashes. The inequality further down asks more than a hash
  // promises in general, since unequal values may collide, but it holds for these fixed inputs.
  EXPECT_EQ(a.hash(), AddCameraDialogState::editMode(2, CameraConfigType::profile, 1).hash());
  EXPECT_NE(a.hash(), b.hash());
  // The selections still match the originals, so hasChanges reads false although an error was
  // added. The error text is printed without quotes.
  EXPECT_EQ(a.copyWith({.errorMessage = std::string("bad")}).toString(),
            "AddCameraDialogState(selectedCameraIndex: 2, selectedConfigType: CameraConfigType.profile, "
            "selectedProfileIndex: 1, isLoading: false, errorMessage: bad, isEditMode: true, hasChanges: false)");
  // Empty optionals print as null, and the add mode makes hasChanges read true.
  EXPECT_EQ(AddCameraDialogState().toString(),
            "AddCameraDialogState(selectedCameraIndex: null, selectedConfigType: CameraConfigType.defaultConfig, "
            "selectedProfileIndex: null, isLoading: false, errorMessage: null, isEditMode: false, hasChanges: true)");
}

TEST(AddCameraDialogNotifierTest, OperationsChangeTheStateAndLogAsTheDialogShows) {
  // The capture is created ahead of the notifier so that the full message list at the end of the
  // test starts with the first operation.
  kvtest::LogCapture log;
  AddCameraDialogNotifier notifier;
  notifier.initializeEditMode(1, CameraConfigType::profile, 0);
  EXPECT_TRUE(notifier.state().isEditMode());
  notifier.setError("Boom");
  EXPECT_EQ(notifier.state().errorMessage(), "Boom");
  // Ending a load touches the error in neither direction, so a failure reported just before the
  // load ends stays visible to the user.
  notifier.setLoading(false);
  EXPECT_EQ(notifier.state().errorMessage(), "Boom") << "ending a load keeps the error";
  notifier.setLoading(true);
  EXPECT_FALSE(notifier.state().errorMessage()) << "starting a load clears it";
  // The state is loading at this point from the call above, which is what makes the following
  // check on isLoading meaningful.
  notifier.setError("Again");
  EXPECT_FALSE(notifier.state().isLoading()) << "an error ends loading";
  // The type is already profile, yet the update drops profile index 0 and the error "Again". A
  // caller therefore has to choose the profile after the type, even when the type does not change.
  notifier.updateConfigType(CameraConfigType::profile);
  EXPECT_FALSE(notifier.state().selectedProfileIndex()) << "the same type still clears the profile";
  EXPECT_FALSE(notifier.state().errorMessage());
  // The profile is set first so that the camera update has something to clear; in the other order
  // index 2 would remain.
  notifier.updateSelectedProfile(2);
  notifier.updateSelectedCamera(0);
  EXPECT_EQ(notifier.state().selectedCameraIndex(), 0);
  EXPECT_FALSE(notifier.state().selectedProfileIndex());
  // Going back to add mode must leave no trace of the edit: equality with a default state also
  // covers the mode and the remembered originals.
  notifier.initializeAddMode();
  EXPECT_EQ(notifier.state(), AddCameraDialogState());
  // An error is logged as its bare text, with no prefix, and the config type appears under its
  // display name "Profile". The order is that of the calls above.
  EXPECT_EQ(log.messages("AddCameraDialogNotifier"),
            (std::vector<std::string>{"Dialog initialized for edit mode", "Boom", "Loading state changed to: false",
                                      "Loading state changed to: true", "Again", "Config type changed to: Profile",
                                      "Profile selection changed to index: 2", "Camera selection changed to index: 0",
                                      "Dialog initialized for add mode"}));
  // Entry 0 is the edit mode message, so entry 1 is "Boom", the first setError.
  EXPECT_EQ(log.entries()[1].level, LogLevel::error);
}

TEST(AddCameraDialogNotifierTest, ConfirmNeedsACameraReadyAndForProfilesAProfile) {
  struct Case {
    const char* name;
    Changes changes;
    // Readiness is passed in by the caller and is not part of the dialog state, so the same
    // selections can be confirmable at one moment and not at another.
    bool ready;
    bool confirmable;
  } cases[] = {
      {"default with a camera", {.selectedCameraIndex = 0}, true, true},
      {"camera not ready", {.selectedCameraIndex = 0}, false, false},
      {"no camera", {}, true, false},
      {"loading with everything chosen", {.selectedCameraIndex = 0, .isLoading = true}, true, false},
      {"profile without a profile",
       {.selectedCameraIndex = 0, .selectedConfigType = CameraConfigType::profile},
       true,
       false},
      {"profile with a profile",
       {.selectedCameraIndex = 0, .selectedConfigType = CameraConfigType::profile, .selectedProfileIndex = 0},
       true,
       true},
      {"on-sensor profile", {.selectedCameraIndex = 0, .selectedConfigType = CameraConfigType::ospProfile}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddCameraDialogNotifier notifier;
    // Only the holder's own operations set its state; these follow the case's changes.
    if (c.changes.selectedConfigType) notifier.updateConfigType(*c.changes.selectedConfigType);
    if (c.changes.selectedCameraIndex) notifier.updateSelectedCamera(*c.changes.selectedCameraIndex);
    // Type and camera updates both clear the profile, so the profile has to follow them. Set
    // earlier, index 0 of "profile with a profile" would be lost and the case would fail.
    if (c.changes.selectedProfileIndex) notifier.updateSelectedProfile(*c.changes.selectedProfileIndex);
    if (c.changes.isLoading) notifier.setLoading(*c.changes.isLoading);
    // Confirming takes a chosen camera, a ready camera and no load under way. A profile index is
    // demanded for the profile type alone; the default and on-sensor types pass without one.
    EXPECT_EQ(notifier.isValidForConfirmation(c.ready), c.confirmable);
  }
}

TEST(CameraConfigurationValidatorTest, CameraSelection) {
  // The validator gets nothing but these label texts, so the state of a camera is read from its
  // suffix: "in use" leads to a warning, "unavailable" to a failure. Changing the wording of the
  // labels would change the validation.
  const std::vector<std::string> labels = {"Cam A (/dev/video0)", "Cam B (/dev/video2) (in use - slot 3)",
                                           "Cam C (/dev/video4) (unavailable)"};
  // With 101 entries, index 100 exists in the list and is still refused. This shows that the upper
  // limit of 99 is separate from the length of the list.
  const std::vector<std::string> hundredAndOne(101, "Cam (/dev/video0)");
  struct Case {
    const char* name;
    // The table points at the lists instead of copying 101 strings per case; both vectors outlive
    // the loop.
    const std::vector<std::string>* labels;
    std::optional<int> index;
    ValidationResult expected;
  } cases[] = {
      {"none", &labels, std::nullopt, ValidationResult::failure("Please select a camera")},
      {"negative", &labels, -1, ValidationResult::failure("Camera index out of valid range")},
      {"100 in a long list", &hundredAndOne, 100, ValidationResult::failure("Camera index out of valid range")},
      {"99 in a long list", &hundredAndOne, 99, ValidationResult::success()},
      {"past the end", &labels, 3, ValidationResult::failure("Selected camera is no longer available")},
      {"free", &labels, 0, ValidationResult::success()},
      {"in use", &labels, 1, ValidationResult::success({"Selected camera is currently in use by another slot"})},
      {"unavailable", &labels, 2, ValidationResult::failure("Selected camera is currently unavailable")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CameraConfigurationValidator::validateCameraSelection(*c.labels, c.index), c.expected);
  }
  const std::vector<std::string> empty;
  // An empty list has no text of its own: index 0 is already past its end, just as index 3 is for
  // three labels.
  EXPECT_EQ(CameraConfigurationValidator::validateCameraSelection(empty, 0).errorMessage,
            "Selected camera is no longer available");
}

TEST(CameraConfigurationValidatorTest, TypeAndProfileSelection) {
  const std::string osp = "OSP Profile may not be available for non-Kovira cameras";
  // A camera of another maker does not block the on-sensor type; the result stays valid and
  // carries the warning.
  EXPECT_EQ(
      CameraConfigurationValidator::validateConfigurationType(CameraConfigType::ospProfile, listedCamera("X", false)),
      ValidationResult::success({osp}));
  EXPECT_EQ(CameraConfigurationValidator::validateConfigurationType(CameraConfigType::ospProfile, listedCamera("X")),
            ValidationResult::success());
  // Without a camera the maker is unknown, and no warning is given.
  EXPECT_EQ(CameraConfigurationValidator::validateConfigurationType(CameraConfigType::ospProfile),
            ValidationResult::success());
  EXPECT_EQ(
      CameraConfigurationValidator::validateConfigurationType(CameraConfigType::profile, listedCamera("X", false)),
      ValidationResult::success());

  const std::vector<std::string> names = {"Day", "Night", "Lab"};
  // Names and profiles run in parallel, so one index selects both. Index 0 matches the camera
  // "Cam", index 1 has another product and index 2 has no settings.
  const auto set = profileSet({"Cam", "Other", std::nullopt});
  struct Case {
    const char* name;
    std::optional<int> index;
    // When false, neither the profile set nor the camera is passed and just the range is checked.
    // That is why index 1 passes there although its product is "Other".
    bool withSetAndCamera;
    std::optional<std::string> error;
  } cases[] = {
      {"none", std::nullopt, true, "Please select a profile"},
      {"negative", -1, true, "Profile index out of valid range"},
      {"past the names", 3, true, "Selected profile is no longer available"},
      {"same model", 0, true, std::nullopt},
      {"another model", 1, true, "Profile is not compatible with current camera.\nProfile: Other\nCamera: Cam"},
      {"another model, range only", 1, false, std::nullopt},
      {"never saved", 2, true, "Selected profile has no configuration settings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result =
        c.withSetAndCamera
            ? CameraConfigurationValidator::validateProfileSelection(names, set, c.index, listedCamera("Cam"))
            : CameraConfigurationValidator::validateProfileSelection(names, std::nullopt, c.index, std::nullopt);
    // A case is valid exactly when it names no error, so the table needs no separate flag.
    EXPECT_EQ(result.isValid, !c.error);
    EXPECT_EQ(result.errorMessage, c.error);
  }
  // Called directly, the compatibility check has no earlier range check in front of it and must
  // refuse index 1 of a single profile itself, with a text of its own.
  EXPECT_EQ(CameraConfigurationValidator::validateProfileCompatibility(profileSet({"Cam"}), 1, listedCamera("Cam"))
                .errorMessage,
            "Profile index exceeds available profiles");
}

TEST(CameraConfigurationValidatorTest, ConfirmChecksCameraThenTheProfileRangeWithWarningsGathered) {
  const std::vector<std::string> labels = {"Cam A (/dev/video0)", "Cam B (/dev/video2) (in use - slot 3)"};
  const std::vector<std::string> names = {"Day"};
  const std::string inUse = "Selected camera is currently in use by another slot";
  struct Case {
    const char* name;
    std::optional<int> camera;
    CameraConfigType type;
    std::optional<int> profile;
    // The whole result is compared, so a warning found before a failure has to be carried into
    // that failure: camera 1 without a profile gives the profile error together with the in-use
    // warning.
    ValidationResult expected;
  } cases[] = {
      {"no camera", std::nullopt, CameraConfigType::profile, 0, ValidationResult::failure("Please select a camera")},
      {"default", 0, CameraConfigType::defaultConfig, std::nullopt, ValidationResult::success()},
      {"on-sensor gives no warning here", 0, CameraConfigType::ospProfile, std::nullopt, ValidationResult::success()},
      {"profile missing, after a warning", 1, CameraConfigType::profile, std::nullopt,
       ValidationResult::failure("Please select a profile", {inUse})},
      {"profile out of range", 0, CameraConfigType::profile, 1,
       ValidationResult::failure("Selected profile is no longer available")},
      {"profile ignored for the default type", 1, CameraConfigType::defaultConfig, 7,
       ValidationResult::success({inUse})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The call passes names but neither a profile set nor a camera entity, so product
    // compatibility and the maker's warning can't be judged here. Index 7 with the default type is
    // not looked at, though there is one name.
    EXPECT_EQ(CameraConfigurationValidator::validateConfiguration(labels, names, c.camera, c.type, c.profile),
              c.expected);
  }
  // Warnings are joined with a comma inside brackets, and the brackets stay when there are none.
  EXPECT_EQ(ValidationResult::failure("bad", {"a", "b"}).toString(),
            "ValidationResult(isValid: false, errorMessage: bad, warnings: [a, b])");
  EXPECT_EQ(ValidationResult::success().toString(),
            "ValidationResult(isValid: true, errorMessage: null, warnings: [])");
}

TEST(ErrorHandlingServiceTest, RecoverableErrorsGetTheirSuggestion) {
  // This text serves two groups: recoverable errors without a more specific hint, and errors that
  // are not recoverable.
  const std::string generic = "Please try again or contact support if the problem persists.";
  struct Case {
    const char* error;
    // Recoverability and suggestion are separate answers. "Failed to open" still gets a
    // suggestion, so a caller must ask isRecoverableError before showing one.
    bool recoverable;
    std::string suggestion;
  } cases[] = {
      {"Operation TIMEOUT", true, "Please try again. The operation may have timed out."},
      {"device busy", true, "Camera is currently in use. Please try a different camera or wait."},
      {"camera in use by another slot", true, "Camera is currently in use. Please try a different camera or wait."},
      {"Permission denied", true, "Please check camera permissions and try again."},
      {"network down", true, "Please check your connection and try again."},
      {"Connection refused", true, "Please check your connection and try again."},
      {"Access denied", true, generic},
      {"timeout while busy", true, "Please try again. The operation may have timed out."},
      {"Failed to open", false, generic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ErrorHandlingService::isRecoverableError(c.error), c.recoverable);
    // Words are matched regardless of case and the first matching rule wins: "timeout while busy"
    // gets the timeout text. "Access denied" is recoverable but gets the generic text, so the
    // permission hint does not follow from "denied".
    EXPECT_EQ(ErrorHandlingService::getRecoverySuggestion(c.error), c.suggestion);
  }
}

TEST(ErrorHandlingServiceTest, UserTextsAndTheirLog) {
  kvtest::LogCapture log;
  // The suggestion is appended after a blank line because a timeout is recoverable; the next error
  // is not and gets no second paragraph. The context "Confirm action" goes to the log and not to
  // the user.
  EXPECT_EQ(ErrorHandlingService::formatErrorForUser("Read timeout", "Confirm action"),
            "An error occurred: Read timeout\n\nPlease try again. The operation may have timed out.");
  EXPECT_EQ(ErrorHandlingService::formatErrorForUser("Failed to open", "Confirm action"),
            "An error occurred: Failed to open");
  // The pointer keeps the exception alive beyond its catch block, so it can be handed to the
  // service as a caught error would be.
  std::exception_ptr raised;
  try {
    throw Exception("Failed to initialize camera");
  } catch (...) {
    raised = std::current_exception();
  }
  // The "Exception: " prefix belongs to the text of the exception itself and therefore shows up in
  // the log line as well.
  EXPECT_EQ(ErrorHandlingService::handleGeneralError(raised, "Dialog initialization"),
            "An error occurred: Exception: Failed to initialize camera");
  EXPECT_EQ(log.messages("ErrorHandlingService"),
            (std::vector<std::string>{"Confirm action: Read timeout", "Confirm action: Failed to open",
                                      "Dialog initialization: Exception: Failed to initialize camera"}));
  EXPECT_EQ(log.entries().back().level, LogLevel::error);
}

}  // namespace
}  // namespace kv
