/*
 * Builds the shared ground for the profile tests: a fully filled profile and a fixture that keeps
 * a real profile store in a temporary folder. SetUp joins path, data source and repository in that
 * order, and the use cases handed to a provider container work on that same repository. A test can
 * therefore act through the repository or a use case and then compare the raw bytes on disk
 * through the file helpers.
 */
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "features/profile_management/data/datasources/profile_local_data_source.h"
#include "features/profile_management/data/repositories/profile_repository_impl.h"
#include "features/profile_management/domain/entities/camera_profile_entity.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "features/profile_management/presentation/providers/profile_providers.h"

namespace kvtest {

using Json = nlohmann::ordered_json;

// A profile as the application saves it: every value present, both value sets.
inline kv::ProfileEntity savedProfile(const std::string& name, int brightness = 50) {
  kv::ProfileSettingsEntity settings;
  settings.cameraProfile = {.framerate = 30, .height = 720, .pixelFormat = "MJPG", .width = 1280};
  settings.controlMode = "ISP";
  settings.generateDate = kv::makeProfileDateTime(2025, 3, 4, 9, 5, 7, 250000);
  settings.productName = "KV-0821-C12";
  kv::IspProfileSettingsEntity isp;
  int n = 1;
  // Counting up gives the fields different values, so two swapped fields would break an equality
  // check. Brightness is overwritten afterwards and may repeat another field's number.
  for (const auto& field : kv::IspProfileSettingsEntity::fields()) isp.*field.member = n++;
  isp.brightness = brightness;
  kv::UvcProfileSettingsEntity uvc;
  // The count runs on from the ISP fields, so a UVC value cannot be mistaken for the numbered ISP
  // value of the same name.
  for (const auto& field : kv::UvcProfileSettingsEntity::fields()) uvc.*field.member = n++;
  settings.ispProfiles = isp;
  settings.uvcProfiles = uvc;
  return {.profileName = name, .settings = settings};
}

// Json is an ordered_json, so the keys come back in document order and not sorted.
inline std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The store in a temporary folder, through the real data source and repository.
class ProfileStoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    path = folder.filePath("profiles.json");
    // The lambda captures this and reads path when it is called, so the data source must not be
    // used after the fixture is gone.
    dataSource = std::make_shared<kv::ProfileLocalDataSourceImpl>([this] { return path; });
    repository = std::make_shared<kv::ProfileRepositoryImpl>(dataSource);
  }

  // The use cases of the profile list in `container`, over this store.
  void overrideProfileUseCases(kv::ProviderContainer& container) {
    // Each factory builds a new use case, but all of them share the fixture's repository.
    container.overrideProvider(kv::getProfilesUseCaseProvider,
                               [this](kv::Ref&) { return std::make_shared<kv::GetProfiles>(repository); });
    container.overrideProvider(kv::addProfileUseCaseProvider,
                               [this](kv::Ref&) { return std::make_shared<kv::AddProfile>(repository); });
    container.overrideProvider(kv::deleteProfileUseCaseProvider,
                               [this](kv::Ref&) { return std::make_shared<kv::DeleteProfile>(repository); });
    container.overrideProvider(kv::activateProfileUseCaseProvider,
                               [this](kv::Ref&) { return std::make_shared<kv::ActivateProfile>(repository); });
    container.overrideProvider(kv::updateProfileUseCaseProvider,
                               [this](kv::Ref&) { return std::make_shared<kv::UpdateProfile>(repository); });
  }

  QByteArray fileBytes() const {
    QFile file(path);
    // The marker keeps a store that was not created apart from one that exists but is empty.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
  }
  void writeFile(const QByteArray& bytes) const {
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  // Every file in the folder, by name.
  QStringList folderEntries() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

  QTemporaryDir folder;
  QString path;
  std::shared_ptr<kv::ProfileLocalDataSourceImpl> dataSource;
  std::shared_ptr<kv::ProfileRepositoryImpl> repository;
};

}  // namespace kvtest
