/*
 * Runs the firmware file resolver end to end and checks which file it returns, where that file
 * lies and what it logs. Online mode downloads from a local HTTP server into the home's firmware
 * folder and, when the download fails, copies a bundled asset into the run's private temporary
 * folder; offline mode goes to the assets, and local mode accepts a picked path. The fixture
 * points these at a temporary home, a captured log and recorded delays. The private folder is
 * shared by the whole process, so it has to be removed between tests.
 */
#include "features/firmware_management/domain/services/firmware_file_resolver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "core/app_services/app_cleanup_service.h"
#include "core/services/network_http_client.h"
#include "core/utils/asset_paths.h"
#include "core/utils/run_temporary_folder.h"
#include "features/firmware_management/data/repositories/firmware_download_repository_impl.h"
#include "features/firmware_management/domain/usecases/download_firmware_usecase.h"
#include "features/firmware_management/domain/utils/firmware_file_name.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/local_http_server.h"
#include "support/log_capture.h"
#include "support/recorded_delays.h"
#include "support/started_task.h"
#include "support/temporary_home.h"

namespace kv {
namespace {

using kvtest::LocalHttpServer;

// Handed to the resolver as its log tag; the last test picks out the resolver's own warnings by
// it.
constexpr const char* kTag = "UvcFirmwareUpdateUseCase";
// Relative to the home folder, so it serves both as the tail of an absolute path and as the prefix
// of the entries in home.files().
constexpr const char* kFirmwareFolder = ".local/share/KoviraViewer/firmware";

// A file that can't be opened reads as empty, so two missing files would compare equal.
// Comparisons of two files therefore need a separate check that the bytes are not empty.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask keeps the special bits as well as the nine access bits, so equality with owner_all
// means exactly 0700: one bit for group or others fails the test.
std::filesystem::perms permissionsOf(const QString& path) {
  return std::filesystem::status(path.toStdString()).permissions() & std::filesystem::perms::mask;
}

// The version "1.0" shows up again in the warning about the bundled copy that the last test
// expects.
FirmwareItemEntity release(const std::string& url) { return {"1.0", url, "d", {}, std::nullopt, false}; }

TEST(FirmwareFileNameTest, NamesComeFromTheDecodedLastSegmentAndMustStayInTheirFolder) {
  struct Case {
    const char* url;
    std::optional<std::string> name;
  };
  // The query and fragment are dropped and the last segment is decoded once: "a%20b.img?token=1#x"
  // gives "a b.img". A URL with no path gets the default name, while "/fw/" has a path with an
  // empty last segment and gets none. "..%2F..%2F.profile" is one segment until decoding turns it
  // into "../../.profile", so the check has to follow the decoding. "%252E%252E%252F" decodes to
  // "%2E%2E%2F" and is still refused.
  const Case cases[] = {
      {"https://h/fw/KV0821_v1.7.0.bin", "KV0821_v1.7.0.bin"},
      {"https://h/fw/a%20b.img?token=1#x", "a b.img"},
      {"https://h", "firmware.bin"},
      {"https://h/", "firmware.bin"},
      {"https://h/fw/", std::nullopt},
      {"https://h/..%2F..%2F.profile", std::nullopt},
      {"https://h/%2E%2E", std::nullopt},
      {"https://h/.", std::nullopt},
      {"https://h/a%2Fb", std::nullopt},
      {"https://h/a%5Cb", std::nullopt},
      {"https://h/%00x", std::nullopt},
      {"https://h/a%0Ab", std::nullopt},
      {"https://h/%2Fx.img", std::nullopt},
      {"https://h/%252E%252E%252F", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(firmwareFileNameFromUrl(c.url), c.name) << c.url;
}

// Members are built in the order declared and destroyed in reverse: the home exists before the
// rest, and the resolver goes before the server and the delays that its repository was given.
class FirmwareFileResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FirmwareDownloadRepositoryImpl::Options options;
    options.delay = delays.function();
    options.downloadTimeoutMs = 20000;
    auto repository = std::make_shared<FirmwareDownloadRepositoryImpl>(options);
    resolver = std::make_unique<FirmwareFileResolver>(std::make_shared<DownloadFirmwareUseCase>(repository));
  }
  // Runs while the temporary home still exists. A folder left over from one test would break the
  // checks in others that no private folder was made.
  void TearDown() override { RunTemporaryFolder::remove(); }

  // The local path comes last here, unlike in the resolver, so that most calls can leave it out.
  // The limit of 60000 leaves room for a download that uses up its own 20000 ms timeout and for
  // the asset copy after it.
  std::optional<FirmwareFileResult> resolve(std::optional<FirmwareItemEntity> firmware, FirmwareType type,
                                            FirmwareUpdateMode mode,
                                            std::optional<std::string> sensorModule = std::nullopt,
                                            std::optional<std::string> localPath = std::nullopt) {
    return kvtest::run(resolver->resolveFirmwareFile(std::move(firmware), type, std::move(localPath), mode,
                                                     std::move(sensorModule), kTag),
                       60000);
  }
  QString firmwareFolder() const { return home.path() + "/" + kFirmwareFolder; }

  kvtest::TemporaryHome home;
  kvtest::LogCapture log;
  kvtest::RecordedDelays delays;
  LocalHttpServer server;
  std::unique_ptr<FirmwareFileResolver> resolver;
};

TEST_F(FirmwareFileResolverTest, OnlineDownloadsIntoTheOwnerOnlyFirmwareFolder) {
  server.on("/fw/KV0821_UVC_v24.04.18.img", LocalHttpServer::Response::ok("fresh image"));
  const auto result =
      resolve(release(server.url("/fw/KV0821_UVC_v24.04.18.img")), FirmwareType::uvcWrc, FirmwareUpdateMode::online);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->source, FirmwareFileSource::downloadedFromUrl);
  EXPECT_EQ(QString::fromStdString(result->filePath), firmwareFolder() + "/KV0821_UVC_v24.04.18.img");
  EXPECT_EQ(bytesOf(QString::fromStdString(result->filePath)), QByteArray("fresh image"));
  EXPECT_EQ(permissionsOf(firmwareFolder()), std::filesystem::perms::owner_all);
}

TEST_F(FirmwareFileResolverTest, OnlineWithoutAServerFallsBackToAPrivateCopyOfTheAsset) {
  // The server is destroyed at the end of the inner block, so the URL is well formed but nothing
  // listens on its port any more.
  std::string closedUrl;
  {
    LocalHttpServer closed;
    closedUrl = closed.url("/fw/KV0821_UVC_v24.04.18.img");
  }
  const auto result = resolve(release(closedUrl), FirmwareType::uvcWrc, FirmwareUpdateMode::online);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->source, FirmwareFileSource::assetFile);
  const QString copy = QString::fromStdString(result->filePath);
  // The copy lies directly in the private folder, not in a subfolder, so the folder's own
  // permissions guard it.
  EXPECT_EQ(QFileInfo(copy).path(), RunTemporaryFolder::path());
  EXPECT_EQ(bytesOf(copy), bytesOf(AssetPaths::filePath("assets/firmware/uvc_firmware/KV0821_UVC_v24.04.18.img")));
  // Without this, a missing asset and a missing copy would both read as empty and pass the
  // comparison above.
  EXPECT_FALSE(bytesOf(copy).isEmpty());
  EXPECT_EQ(permissionsOf(RunTemporaryFolder::path()), std::filesystem::perms::owner_all);
  EXPECT_TRUE(log.contains("Online mode failed, falling back to offline mode"));
  EXPECT_TRUE(log.contains("Using firmware from assets: assets/firmware/uvc_firmware/KV0821_UVC_v24.04.18.img"));

  // The end of the run takes the private folder with it.
  AppCleanupService& cleanup = AppCleanupService::instance();
  // Starts at -1 so that the 0 expected below proves that the exit function ran.
  int exitCode = -1;
  cleanup.setFinalFlush([] {});
  // Takes the place of the real exit, which would end the test process. It refers to the local
  // exitCode, so the shared service is reset before this test returns.
  cleanup.setExitFunction([&](int code) { exitCode = code; });
  cleanup.exitProcess(0);
  cleanup.resetForTesting();
  EXPECT_EQ(exitCode, 0);
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(RunTemporaryFolder::exists());
}

TEST_F(FirmwareFileResolverTest, UnsafeNamesWriteNothingAnywhere) {
  const char* hostile[] = {"/..%2F..%2F.profile", "/%2E%2E",         "/a%2Fb", "/a%5Cb", "/%00x",
                           "/%2Fx.img",           "/%252E%252E%252F"};
  for (const char* path : hostile) {
    // Both modes take the file name from the URL, so the same refusal has to stop the download and
    // the asset lookup alike.
    for (auto mode : {FirmwareUpdateMode::online, FirmwareUpdateMode::offline}) {
      EXPECT_FALSE(resolve(release(server.url(path)), FirmwareType::uvcWrc, mode)) << path;
    }
    EXPECT_TRUE(log.contains("Unsafe firmware file name in URL: " + server.url(path))) << path;
  }
  // A plain name served by the same server shows that the refusals above came from the names and
  // not from a broken setup.
  server.on("/fw/good.img", LocalHttpServer::Response::ok("payload"));
  ASSERT_TRUE(resolve(release(server.url("/fw/good.img")), FirmwareType::uvcWrc, FirmwareUpdateMode::online));

  // Seven names in two modes make fourteen refused calls, yet the server saw one request, the one
  // for good.img. The names are refused before the network is used.
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(home.files(), QStringList{QString(kFirmwareFolder) + "/good.img"});
  // A refused name doesn't fall back to the assets either: that would have created this folder.
  EXPECT_FALSE(RunTemporaryFolder::exists());
}

TEST_F(FirmwareFileResolverTest, SensorReleasesUseTheProductFolderOfTheAssets) {
  QTemporaryDir assets;
  QDir(assets.path()).mkpath("assets/firmware/isp_firmware/M");
  QFile image(assets.path() + "/assets/firmware/isp_firmware/M/M_ISP_v2.0.bin");
  ASSERT_TRUE(image.open(QIODevice::WriteOnly));
  image.write("sensor image");
  image.close();
  // Offline mode doesn't download, so no use case is needed. The asset root is a scratch tree
  // holding one image, which keeps the result independent of the bundled files.
  FirmwareFileResolver local(nullptr, {.assetRoot = assets.path()});
  auto resolveWith = [&](FirmwareType type, std::optional<std::string> module) {
    return kvtest::run(local.resolveFirmwareFile(release("https://h/fw/M_ISP_v2.0.bin"), type, std::nullopt,
                                                 FirmwareUpdateMode::offline, std::move(module), kTag));
  };

  // Module "M-C" finds the image in folder "M": the part after the dash doesn't count for the
  // folder. Plain "M" below reaches the same file.
  const auto ravn = resolveWith(FirmwareType::ravn, "M-C");
  ASSERT_TRUE(ravn);
  EXPECT_EQ(ravn->source, FirmwareFileSource::assetFile);
  EXPECT_EQ(bytesOf(QString::fromStdString(ravn->filePath)), QByteArray("sensor image"));
  EXPECT_TRUE(log.contains("Found firmware asset: assets/firmware/isp_firmware/M/M_ISP_v2.0.bin"));
  EXPECT_TRUE(resolveWith(FirmwareType::sensor, "M"));

  EXPECT_FALSE(resolveWith(FirmwareType::sensor, std::nullopt));
  EXPECT_TRUE(log.contains("Sensor module is required for ISP/RAVN firmware offline mode"));
  EXPECT_FALSE(resolveWith(FirmwareType::sensor, "../M"));
  EXPECT_FALSE(resolveWith(FirmwareType::sensor, "Other"));
  // The module goes into the path as the folder, while the file name still comes from the URL. The
  // expected text stops at "(error: " because the cause that follows is not fixed here.
  EXPECT_TRUE(log.contains("Asset not found: assets/firmware/isp_firmware/Other/M_ISP_v2.0.bin (error: "));
}

TEST_F(FirmwareFileResolverTest, LocalFilesAndMissingReleases) {
  QTemporaryDir picked;
  const QString path = picked.path() + "/mine.img";
  // Created empty: local mode accepts a file without content, so the resolver doesn't judge the
  // image itself.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  // The picked path comes back unchanged, which shows that a local file is used in place and not
  // copied.
  EXPECT_EQ(resolve(std::nullopt, FirmwareType::uvcWrc, FirmwareUpdateMode::local, {}, path.toStdString()),
            (FirmwareFileResult{path.toStdString(), FirmwareFileSource::localFile}));
  EXPECT_FALSE(resolve(std::nullopt, FirmwareType::uvcWrc, FirmwareUpdateMode::local, {}, path.toStdString() + "x"));
  EXPECT_TRUE(log.contains("Local firmware file not found: " + path.toStdString() + "x"));
  EXPECT_FALSE(resolve(std::nullopt, FirmwareType::uvcWrc, FirmwareUpdateMode::local));
  EXPECT_TRUE(log.contains("Local file path is required for local mode"));

  // Online without a release: nothing, and no attempt at the assets.
  EXPECT_FALSE(resolve(std::nullopt, FirmwareType::uvcWrc, FirmwareUpdateMode::online));
  EXPECT_TRUE(log.contains("Firmware entity is required for online mode"));
  // The log is not cleared in this test, so this also covers the local mode calls above: none of
  // them turned to the assets.
  EXPECT_FALSE(log.contains("Attempting to use firmware from assets"));
}

TEST_F(FirmwareFileResolverTest, APickedFileThatDoesNotAnswerIsLookedAtOffTheWindowThreadAndNamed) {
  QTemporaryDir picked;
  const QString path = picked.path() + "/mine.img";
  // The file is never created. With access to its path held, the outcome has to come from the
  // expired wait, not from a finding that the file is missing.
  kvtest::HeldFileSystem held({path});
  kvtest::StartedTask<std::optional<FirmwareFileResult>> resolving(resolver->resolveFirmwareFile(
      std::nullopt, FirmwareType::uvcWrc, path.toStdString(), FirmwareUpdateMode::local, std::nullopt, kTag));
  // The work must already be stuck on the path before it is expired below; otherwise there might
  // be nothing to expire yet.
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  // Ends the 10 s wait at once, so the test doesn't have to sit through it.
  expireFileWorkForTesting();
  ASSERT_TRUE(resolving.waitDone());
  EXPECT_FALSE(resolving.value());
  // "Not readable" is kept apart from the "not found" of a missing file, so the log tells a silent
  // file system from a wrong path.
  EXPECT_TRUE(log.contains("Local firmware file not readable: " + path.toStdString() +
                           ": the file system did not answer within 10 s"));
}

// The run's private folder is made, and the asset copied into it, on a pool thread: a temporary
// folder that does not answer never holds the window's thread.
TEST_F(FirmwareFileResolverTest, TheCopyOfAnAssetIsMadeOffTheWindowThread) {
  // Builds a new task on each call, as the two blocks below each need a resolve of their own.
  const auto offline = [&] {
    return resolver->resolveFirmwareFile(release("https://h/fw/KV0821_UVC_v24.04.18.img"), FirmwareType::uvcWrc,
                                         std::nullopt, FirmwareUpdateMode::offline, std::nullopt, kTag);
  };
  {
    kvtest::HeldFileSystem held({QDir::tempPath()});
    kvtest::StartedTask<std::optional<FirmwareFileResult>> resolving(offline());
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    EXPECT_FALSE(held.touchedOnWindowThread());
    // The task must still be pending here; a finished one would mean that the copy didn't wait for
    // the temporary folder.
    EXPECT_FALSE(resolving.done());
    held.release();
    ASSERT_TRUE(resolving.waitDone(30000));
    ASSERT_TRUE(resolving.value());
    EXPECT_EQ(resolving.value()->source, FirmwareFileSource::assetFile);
    EXPECT_EQ(QFileInfo(QString::fromStdString(resolving.value()->filePath)).path(), RunTemporaryFolder::path());
  }
  // Takes away the folder that the first block made, so the second has to create it again and
  // meets the held path once more.
  RunTemporaryFolder::remove();
  {
    kvtest::HeldFileSystem held({QDir::tempPath()});
    kvtest::StartedTask<std::optional<FirmwareFileResult>> resolving(offline());
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    expireFileWorkForTesting();
    ASSERT_TRUE(resolving.waitDone());
    EXPECT_FALSE(resolving.value());
    // The message names the temporary directory and not the asset, because creating the private
    // folder is the step that got no answer.
    EXPECT_TRUE(log.contains("Error copying asset to temp: Exception: " + QDir::tempPath().toStdString() +
                             ": the file system did not answer within 10 s"));
    // Expiry ended the wait but not the held work. It is released first and then waited for, so
    // that it can't run on into the next test.
    held.release();
    kvtest::waitUntilFileWorkEnded();
  }
}

TEST_F(FirmwareFileResolverTest, ARefusedDownloadNamesItsCauseAndTheBundledCopyThatTookItsPlace) {
  FirmwareDownloadRepositoryImpl::Options options;
  options.delay = delays.function();
  options.downloadTimeoutMs = 20000;
  // The first response generates 5000 bytes, which is over 4096 and is reported as "limit 4 KiB".
  // The fixture's resolver sets no such limit, hence a separate one here.
  options.maxFirmwareBytes = 4096;
  FirmwareFileResolver limited(
      std::make_shared<DownloadFirmwareUseCase>(std::make_shared<FirmwareDownloadRepositoryImpl>(options)));
  LocalHttpServer::Response tooLarge;
  tooLarge.generatedBytes = 5000;
  // Plain http to another host. The test server is also plain http but on this machine, which the
  // redirect rule allows, so only the redirect target is refused.
  const std::string away = "http://example.com/fw/KV0821_UVC_v24.04.18.img";
  struct Case {
    LocalHttpServer::Response response;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {tooLarge, "Firmware file is too large (limit 4 KiB)"},
      {LocalHttpServer::Response::redirect(QByteArray::fromStdString(away)),
       "HTTP error during firmware download: Redirect refused (only https, or http to this machine): " + away},
  };
  for (const auto& c : cases) {
    // Both cases share one log, and the exact comparison below would otherwise see the first
    // case's warnings in the second.
    log.clear();
    server.on("/fw/KV0821_UVC_v24.04.18.img", c.response);
    const auto result = kvtest::run(
        limited.resolveFirmwareFile(release(server.url("/fw/KV0821_UVC_v24.04.18.img")), FirmwareType::uvcWrc,
                                    std::nullopt, FirmwareUpdateMode::online, std::nullopt, kTag),
        60000);
    ASSERT_TRUE(result) << c.cause;
    EXPECT_EQ(result->source, FirmwareFileSource::assetFile) << c.cause;

    std::vector<std::string> warnings;
    for (const auto& entry : log.entries()) {
      if (entry.tag == kTag && entry.level == LogLevel::warning) warnings.push_back(entry.message);
    }
    // Compares the whole list: the cause comes first, then the notice about the bundled copy, and
    // no further warning under this tag. The user of the log can thus tell that the installed file
    // is not the downloaded one.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Download failed: " + c.cause,
                            "Using the bundled copy of firmware version 1.0 in place of the failed download",
                        }));
  }
}

}  // namespace
}  // namespace kv
