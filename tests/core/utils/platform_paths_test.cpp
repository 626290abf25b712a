/*
 * Checks how the folders for logs, profiles, firmware, media, downloads and documents are derived
 * from HOME, the kind of build and the platform's documents folder. The fixture points HOME into a
 * temporary folder, and tests replace the build kind and the documents lookup through static
 * setters that are reset afterwards. Environment variables are changed through scoped objects,
 * which can be nested to override the fixture's values within one test. Failures are compared by
 * the message of the thrown exception.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <string>

#include "core/platform/text_forms.h"
#include "core/utils/firmware_paths.h"
#include "core/utils/platform_paths.h"
#include "core/utils/platform_utils.h"
#include "support/log_capture.h"

namespace {

using kv::FirmwarePaths;
using kv::PlatformPaths;
using kv::PlatformUtils;

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is read in the initialiser list, before the body changes the variable. The
  // separate flag is needed because qgetenv returns an empty array both for an unset variable and
  // for an empty one.
  ScopedEnv(const char* name, std::optional<QString> value)
      : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
    if (value) {
      qputenv(name, value->toUtf8());
    } else {
      qunsetenv(name);
    }
  }
  // Nested objects for the same variable are destroyed in reverse order, so each puts back the
  // value set by the one around it.
  ~ScopedEnv() {
    if (had_) {
      qputenv(name_, previous_);
    } else {
      qunsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  bool had_;
  QByteArray previous_;
};

// The message of the exception that `call` throws.
std::string thrownMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const kv::Exception& e) {
    return e.message();
  }
  // Returned when nothing was thrown, so that a missing exception shows up as a readable mismatch.
  return "<nothing thrown>";
}

class PlatformPathsTest : public ::testing::Test {
 protected:
  // Both overrides are static and would carry over into later tests. Empty values bring back the
  // real build detection and the platform's own documents lookup.
  void TearDown() override {
    PlatformUtils::setElinuxBuildForTesting(std::nullopt);
    PlatformPaths::setDocumentsDirectoryLocatorForTesting({});
  }
  // An empty folder stands for a platform that has no documents folder.
  void useDocuments(QString folder) {
    PlatformPaths::setDocumentsDirectoryLocatorForTesting([folder] { return folder; });
  }

  QTemporaryDir root;
  // Only the root exists on disk. This folder is not created here, so a test can tell which calls
  // create folders. It must be declared before `homeEnv`, whose initialiser reads it.
  QString home = root.path() + "/home/u";
  ScopedEnv homeEnv{"HOME", home};
  // Unset so that a value from the machine running the tests cannot serve as a fallback.
  ScopedEnv profileEnv{"USERPROFILE", std::nullopt};
};

TEST(PlatformUtilsTest, ElinuxBuildIsToldByTheExecutablePath) {
  EXPECT_TRUE(PlatformUtils::isElinuxExecutablePath("/opt/viewer-elinux/bin/viewer"));
  EXPECT_FALSE(PlatformUtils::isElinuxExecutablePath("/usr/bin/viewer"));
  EXPECT_FALSE(PlatformUtils::isElinuxExecutablePath(""));
  PlatformUtils::setElinuxBuildForTesting(true);
  EXPECT_TRUE(PlatformUtils::isElinuxBuild());
  // This test does not use the fixture, so it has to remove the override itself.
  PlatformUtils::setElinuxBuildForTesting(std::nullopt);
}

TEST_F(PlatformPathsTest, FoldersPerBuild) {
  struct Case {
    bool elinux;
    QString build;
  };
  for (const Case& c : {Case{false, "linux"}, Case{true, "elinux"}}) {
    PlatformUtils::setElinuxBuildForTesting(c.elinux);
    const QString buildFolder = home + "/.local/share/KoviraViewer/" + c.build;
    EXPECT_EQ(PlatformPaths::getLogDirectoryPath(), buildFolder + "/logs");
    EXPECT_FALSE(QFileInfo::exists(buildFolder + "/logs"));  // the log creates it
    // Asking for the profiles file creates the build folder as a side effect, while asking for the
    // log path leaves the logs folder missing.
    EXPECT_EQ(PlatformPaths::getProfilesFilePath(), buildFolder + "/profiles.json");
    EXPECT_TRUE(QFileInfo(buildFolder).isDir());
    // The firmware folder is shared by both builds.
    EXPECT_EQ(FirmwarePaths::getFirmwareDownloadPath(), home + "/.local/share/KoviraViewer/firmware");
  }
}

TEST_F(PlatformPathsTest, TheLogFolderIsLoggedWhenItIsFirstDeterminedNotOnEveryCall) {
  PlatformUtils::setElinuxBuildForTesting(false);
  kvtest::LogCapture log;
  const auto logged = [&] {
    std::vector<std::string> lines;
    for (const auto& message : log.messages("PlatformPaths")) {
      if (message.find("Log directory path determined") != std::string::npos) lines.push_back(message);
    }
    return lines;
  };
  const QString first = home + "/.local/share/KoviraViewer/linux/logs";
  // The temporary root differs from that of any earlier test, so this path is new to the process
  // and the first of the three calls must log it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(PlatformPaths::getLogDirectoryPath(), first);
  EXPECT_EQ(logged(),
            (std::vector<std::string>{"PlatformPaths: Log directory path determined as: " + first.toStdString()}));

  // Another HOME is another folder: logged once more.
  ScopedEnv otherHome("HOME", home + "/other");
  for (int i = 0; i < 3; ++i) PlatformPaths::getLogDirectoryPath();
  // An ASSERT, because the next line reads the second element and must not run without it.
  ASSERT_EQ(logged().size(), 2u);
  EXPECT_NE(logged()[1].find(home.toStdString() + "/other/.local/share/KoviraViewer/linux/logs"), std::string::npos);
}

TEST_F(PlatformPathsTest, JoiningKeepsOneSeparatorButFirmwarePartsAreJoinedAsGiven) {
  ScopedEnv trailing("HOME", home + "/");
  PlatformUtils::setElinuxBuildForTesting(false);
  EXPECT_EQ(PlatformPaths::getProfilesFilePath(), home + "/.local/share/KoviraViewer/linux/profiles.json");
  // HOME ends in a slash here and the firmware path is put together as plain text, so both slashes
  // remain.
  EXPECT_EQ(FirmwarePaths::getFirmwareDownloadPath(), home + "//.local/share/KoviraViewer/firmware");
  // An absolute part discards what came before it, an empty part adds nothing, and a slash at the
  // end is kept: "/c" replaces "/a/b", then "d/" follows.
  EXPECT_EQ(PlatformPaths::join({"/a/", "b", "", "/c", "d/"}), "/c/d/");
  // A slash at the end is ignored before the last part is taken off. The parent of a top-level
  // folder is the root, and a bare name gives ".".
  EXPECT_EQ(PlatformPaths::parentOf("/a/b/"), "/a");
  EXPECT_EQ(PlatformPaths::parentOf("/a"), "/");
  EXPECT_EQ(PlatformPaths::parentOf("a"), ".");
}

TEST_F(PlatformPathsTest, FirmwareFolderIsCreatedWhenAFileIsAskedFor) {
  const QString folder = home + "/.local/share/KoviraViewer/firmware";
  // Asking for a file path is enough to create the folder. The file itself need not exist.
  EXPECT_EQ(FirmwarePaths::getFirmwareFilePath("fw.img"), folder + "/fw.img");
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_EQ(FirmwarePaths::ensureFirmwareDownloadDirectory(), folder);
}

TEST_F(PlatformPathsTest, WithoutHomeThePathsThatNeedItFail) {
  ScopedEnv noHome("HOME", std::nullopt);
  const std::string expected = "HOME environment variable not found";
  // In this build the media folder is HOME itself, so the media path has to fail along with the
  // others.
  PlatformUtils::setElinuxBuildForTesting(true);
  EXPECT_EQ(thrownMessage([] { PlatformPaths::getLogDirectoryPath(); }), expected);
  EXPECT_EQ(thrownMessage([] { PlatformPaths::getProfilesFilePath(); }), expected);
  EXPECT_EQ(thrownMessage([] { PlatformPaths::getDefaultMediaDirectoryPath(); }), expected);
  EXPECT_EQ(thrownMessage([] { FirmwarePaths::getFirmwareFilePath("x"); }), expected);
  // The fallbacks still try USERPROFILE.
  ScopedEnv profile("USERPROFILE", QString("/profile"));
  // With no documents folder and no HOME, USERPROFILE is the only source left for both fallbacks.
  useDocuments("");
  EXPECT_EQ(PlatformPaths::getApplicationDocumentsDirectoryWithFallback(), "/profile");
  EXPECT_EQ(PlatformPaths::getDownloadsDirectoryWithFallback(), "/profile");
}

TEST_F(PlatformPathsTest, MediaFolderPerBuild) {
  useDocuments(home + "/Documents");
  PlatformUtils::setElinuxBuildForTesting(false);
  // Pictures is returned although nothing under HOME has been created, so the caller cannot take
  // its existence for granted.
  EXPECT_EQ(PlatformPaths::getDefaultMediaDirectoryPath(), home + "/Pictures");
  PlatformUtils::setElinuxBuildForTesting(true);
  EXPECT_EQ(PlatformPaths::getDefaultMediaDirectoryPath(), home);
}

TEST_F(PlatformPathsTest, DownloadsAndDocumentsFallBack) {
  struct Case {
    const char* name;
    std::optional<QString> documents;  // nothing: the platform gives none
    bool downloadsExists;
    QString downloads;
    QString documentsAnswer;
  };
  const QString docs = home + "/Documents";
  const Case cases[] = {
      {"downloads beside documents", docs, true, home + "/Downloads", docs},
      {"downloads missing: HOME itself", docs, false, home, docs},
      {"no documents folder", std::nullopt, false, home, home},
  };
  for (const Case& c : cases) {
    // The cases share one HOME, so the Downloads folder made for the first case must be gone
    // before the second, which expects HOME itself.
    QDir(home + "/Downloads").removeRecursively();
    if (c.downloadsExists) QDir().mkpath(home + "/Downloads");
    useDocuments(c.documents.value_or(QString()));
    EXPECT_EQ(PlatformPaths::getDownloadsDirectoryWithFallback(), c.downloads) << c.name;
    EXPECT_EQ(PlatformPaths::getApplicationDocumentsDirectoryWithFallback(), c.documentsAnswer) << c.name;
  }
}

TEST_F(PlatformPathsTest, NeitherHomeNorUserProfileGivesTheClearErrors) {
  // The fixture has already unset USERPROFILE, so removing HOME leaves both fallbacks without a
  // source.
  ScopedEnv noHome("HOME", std::nullopt);
  useDocuments("");
  EXPECT_EQ(thrownMessage([] { PlatformPaths::getApplicationDocumentsDirectoryWithFallback(); }),
            "Unable to determine documents directory: getApplicationDocumentsDirectory failed and HOME/USERPROFILE "
            "environment variable not found");
  EXPECT_EQ(thrownMessage([] { PlatformPaths::getDownloadsDirectoryWithFallback(); }),
            "Unable to determine Downloads directory: Downloads folder not found and HOME/USERPROFILE environment "
            "variable not found");
}

TEST_F(PlatformPathsTest, PlatformDocumentsFolderFollowsHome) {
  // Without an injected lookup the platform's documents folder is used.
  PlatformPaths::setDocumentsDirectoryLocatorForTesting({});
  // A config folder set outside HOME could hold user folder settings that name a documents folder
  // elsewhere.
  ScopedEnv noXdg("XDG_CONFIG_HOME", std::nullopt);
  // Only the start is compared, because the name of the documents folder is up to the platform.
  EXPECT_TRUE(PlatformPaths::getApplicationDocumentsDirectoryWithFallback().startsWith(home));
}

}  // namespace
