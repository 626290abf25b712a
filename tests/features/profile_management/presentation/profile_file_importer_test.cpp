/*
 * Exports a profile to a JSON file, runs it through ProfileFileImporter and checks what is stored,
 * applied and published. The import runs ImportProfileUseCase over the fixture's repository, while
 * applying to the camera is faked and the two hooks only record the cameras they receive. An
 * outcome is activated when the profile fits the camera and is applied, imported when it is stored
 * but not applied, and failed when the file is refused. A test sets the fake's answer before it
 * calls the importer.
 */
#include "features/profile_management/presentation/utils/profile_file_importer.h"

#include <gtest/gtest.h>

#include "../profile_test_support.h"
#include "features/profile_management/domain/usecases/apply_profile_use_case.h"
#include "features/profile_management/domain/usecases/export_profile_use_case.h"
#include "features/profile_management/domain/usecases/import_profile_use_case.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "features/profile_management/presentation/providers/profile_providers.h"
#include "support/event_loop.h"

namespace kv {
namespace {

using kvtest::run;
using kvtest::savedProfile;

// Answers with the camera switched to UVC mode, or with a prepared failure.
class FakeApply : public ApplyProfileUseCase {
 public:
  // The base class can take null dependencies because call() is overridden below and uses none of
  // them.
  FakeApply() : ApplyProfileUseCase(nullptr, nullptr, nullptr) {}
  QCoro::Task<Result<CameraEntity>> call(CameraEntity camera, ProfileEntity profile) override {
    // Recorded before the failure check, so a refused application still counts as an attempt.
    applied.push_back(profile);
    if (answer) co_return failure<CameraEntity>(*answer);
    co_return success(camera.copyWith({.controlMode = ControlMode::uvc}));
  }
  std::vector<ProfileEntity> applied;
  std::optional<Failure> answer;
};

class ProfileFileImporterTest : public kvtest::ProfileStoreFixture {
 protected:
  void SetUp() override {
    ProfileStoreFixture::SetUp();
    container.overrideProvider(importProfileUseCaseProvider,
                               [this](Ref&) { return std::make_shared<ImportProfileUseCase>(repository); });
    overrideProfileUseCases(container);
    // Hands out the same FakeApply the test holds, so an answer set in a test body reaches the
    // importer and its calls show up in apply->applied.
    container.overrideProvider(applyProfileUseCaseProvider, [this](Ref&) { return apply; });
    importer = std::make_unique<ProfileFileImporter>(
        &container,
        ProfileFileImporter::Hooks{
            .publishCamera = [this](ProviderContainer&, const CameraEntity& camera) { published.push_back(camera); },
            .refreshProperties = [this](ProviderContainer&, const CameraEntity& camera) -> QCoro::Task<> {
              refreshed.push_back(camera);
              co_return;
            }});
    CameraFields fields;
    // Tests use this name as the store key, and the product name of a profile has to fit it for
    // the import to activate that profile.
    fields.deviceName = "KV-0821-C12";
    fields.devicePath = "/dev/video0";
    fields.isInitialized = true;
    main = CameraEntity(fields);
  }

  std::string exportFile(const ProfileEntity& profile) {
    const std::string file = folder.filePath("export.json").toStdString();
    // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and cannot be used in
    // a function that returns a string.
    EXPECT_TRUE(run(ExportProfileUseCase().call(profile, file)).isRight());
    return file;
  }

  ProviderContainer container;
  std::shared_ptr<FakeApply> apply = std::make_shared<FakeApply>();
  // Holds a pointer to container, so it is declared after it: members are destroyed in reverse
  // order and the importer goes first.
  std::unique_ptr<ProfileFileImporter> importer;
  std::vector<CameraEntity> published;
  std::vector<CameraEntity> refreshed;
  CameraEntity main{CameraFields{}};
};

TEST_F(ProfileFileImporterTest, AProfileOfThisCameraIsSelectedAppliedAndPublished) {
  // Puts Profile_1 in the set first, so the imported profile lands at index 1 and the selection
  // visibly moves to it.
  run(repository->addProfile(main.deviceName()));
  const ProfileEntity profile = savedProfile("Night");
  const ProfileImportOutcome outcome = run(importer->importProfile(exportFile(profile), main));

  EXPECT_EQ(outcome.kind, ProfileImportOutcome::Kind::activated);
  EXPECT_EQ(outcome.profileName, "Night");
  EXPECT_FALSE(outcome.activationFailure);
  ASSERT_EQ(apply->applied.size(), 1u);
  EXPECT_EQ(apply->applied[0].profileName, "Night");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0].controlMode(), ControlMode::uvc);
  EXPECT_EQ(refreshed, published);
  // The holder shows the camera's set with the imported profile selected.
  const ProfileSetState& state = container.read(profileNotifierProvider)->state();
  ASSERT_TRUE(state.profileSet());
  EXPECT_EQ(state.profileSet()->profileNames(), (std::vector<std::string>{"Profile_1", "Night"}));
  EXPECT_EQ(state.profileSet()->defaultProfileIndex, 1);
}

TEST_F(ProfileFileImporterTest, AProfileOfAnotherCameraIsOnlyStored) {
  ProfileEntity profile = savedProfile("Other");
  // Changing the product name alone is enough to turn an activation into a plain import.
  profile.settings->productName = "KV-0822-X";
  const ProfileImportOutcome outcome = run(importer->importProfile(exportFile(profile), main));
  EXPECT_EQ(outcome.kind, ProfileImportOutcome::Kind::imported);
  EXPECT_FALSE(outcome.activationFailure);
  EXPECT_TRUE(apply->applied.empty());
  EXPECT_TRUE(published.empty());
  EXPECT_EQ(container.read(profileNotifierProvider)->state().profileSet()->profileNames(),
            std::vector<std::string>{"Other"});
}

TEST_F(ProfileFileImporterTest, AFailedApplicationIsReportedBesideTheImport) {
  apply->answer = ProfileFailure("Profile format is not supported by this camera.");
  const ProfileImportOutcome outcome = run(importer->importProfile(exportFile(savedProfile("Night")), main));
  // The profile stays stored, so the kind is imported; the reason goes to activationFailure and
  // not to failure.
  EXPECT_EQ(outcome.kind, ProfileImportOutcome::Kind::imported);
  EXPECT_EQ(outcome.activationFailure,
            QString("Failed to apply imported profile: Profile format is not supported by this camera."));
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(refreshed.empty());
}

TEST_F(ProfileFileImporterTest, ABadFileFailsWithTheImportMessageAndStoresNothing) {
  QFile file(folder.filePath("bad.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // ProfileModel::fromJson would give a missing ControlMode the default "ISP"; the importer is
  // stricter and refuses the file.
  file.write(R"({"CameraProfile": {}})");
  // Closing flushes the buffered text to disk before the importer opens the same path.
  file.close();
  const ProfileImportOutcome outcome = run(importer->importProfile(file.fileName().toStdString(), main));
  EXPECT_EQ(outcome.kind, ProfileImportOutcome::Kind::failed);
  EXPECT_EQ(outcome.failure, "Missing required field: ControlMode");
  // No value means that no set exists for the camera, which is different from a set without
  // profiles.
  EXPECT_TRUE(run(repository->getProfilesForCamera(main.deviceName())).rightValue() == std::nullopt);
}

}  // namespace
}  // namespace kv
