// One profile store operation (add, then delete) on a store of 200 cameras with 10 saved
// profiles each: the whole file is read, changed and written atomically on the UI thread, so the
// goal is well below one frame (16 ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "features/profile_management/data/datasources/profile_local_data_source.h"
#include "features/profile_management/data/models/camera_profile_model.h"
#include "features/profile_management/data/repositories/profile_repository_impl.h"
#include "features/profile_management/domain/entities/camera_profile_entity.h"
#include "support/event_loop.h"

namespace {

constexpr int kCameras = 200;
constexpr int kProfilesPerCamera = 10;

kv::ProfileEntity savedProfile(int n) {
  kv::ProfileSettingsEntity settings;
  settings.cameraProfile = {.framerate = 30, .height = 1080, .pixelFormat = "MJPG", .width = 1920};
  settings.generateDate = kv::makeProfileDateTime(2025, 3, 4, 9, 5, 7, 250000);
  settings.productName = "KV-0821-C12";
  kv::IspProfileSettingsEntity isp;
  for (const auto& field : kv::IspProfileSettingsEntity::fields()) isp.*field.member = n++;
  kv::UvcProfileSettingsEntity uvc;
  for (const auto& field : kv::UvcProfileSettingsEntity::fields()) uvc.*field.member = n++;
  settings.ispProfiles = isp;
  settings.uvcProfiles = uvc;
  return {.profileName = "Profile_" + std::to_string(n), .settings = settings};
}

// Writes the store of 200 cameras to `path`.
void writeLargeStore(const QString& path) {
  nlohmann::ordered_json store = nlohmann::ordered_json::object();
  for (int c = 0; c < kCameras; ++c) {
    kv::CameraProfileModel set;
    set.deviceName = "Camera-" + std::to_string(c);
    for (int p = 0; p < kProfilesPerCamera; ++p) set.profiles.push_back(savedProfile(p));
    store[set.deviceName] = set.toJson();
  }
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(QByteArray::fromStdString(store.dump(2)));
}

// Arg 0: a folder on disk (the write waits for the disk); arg 1: a folder in memory (/dev/shm),
// which leaves the work of the store itself.
void BM_StoreAddThenDelete(benchmark::State& state) {
  const bool inMemory = state.range(0) != 0;
  QTemporaryDir folder(inMemory ? QStringLiteral("/dev/shm/kv-profiles-XXXXXX") : QString());
  if (!folder.isValid()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const QString path = folder.filePath("profiles.json");
  writeLargeStore(path);
  state.counters["file_KiB"] = static_cast<double>(QFile(path).size()) / 1024.0;

  kv::ProfileRepositoryImpl repository(std::make_shared<kv::ProfileLocalDataSourceImpl>([path] { return path; }));
  const std::string camera = "Camera-" + std::to_string(kCameras / 2);
  // The first operation after start decodes the whole file; the loop measures the later ones.
  kvtest::run(repository.getProfilesForCamera(camera));
  for (auto _ : state) {
    auto added = kvtest::run(repository.addProfile(camera));
    auto removed = kvtest::run(repository.deleteProfile(camera, kProfilesPerCamera));
    if (added.isLeft() || removed.isLeft()) {
      state.SkipWithError("store operation failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * 2);
  state.SetLabel(inMemory ? "in memory; one item = one operation" : "on disk; one item = one operation");
}

// The first read after start, which decodes the whole file.
void BM_StoreFirstRead(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.filePath("profiles.json");
  writeLargeStore(path);
  for (auto _ : state) {
    kv::ProfileRepositoryImpl repository(std::make_shared<kv::ProfileLocalDataSourceImpl>([path] { return path; }));
    benchmark::DoNotOptimize(kvtest::run(repository.getProfilesForCamera("Camera-100")));
  }
}

}  // namespace

BENCHMARK(BM_StoreFirstRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreAddThenDelete)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
