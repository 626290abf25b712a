/*
 * Checks how YAML route files are listed from a folder tree and how one of them is copied into a
 * private folder for a run. Each test writes its own tree under a temporary directory and hands
 * real paths to the code. The copy tests look at the run folder after removals and refusals, so
 * anything left behind shows up.
 */
#include "presentation/controllers/route_config_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/platform/text_forms.h"
#include "support/file_bytes.h"
#include "support/hostile_files.h"

namespace kv {
namespace {

class RouteConfigFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.isValid()); }
  // Keeps the route files one level below temp, so that a run folder beside them stays outside the
  // tree that is listed.
  QString at(const QString& relative) const { return temp.filePath("route_config/" + relative); }
  QTemporaryDir temp;
};

TEST_F(RouteConfigFilesTest, YamlFilesOfTheFolderAndItsSubfoldersInCodeUnitOrder) {
  kvtest::writeFileBytes(at("b_single.yaml"), "routes: []\n");
  kvtest::writeFileBytes(at("Z_upper.yml"), "routes: []\n");
  kvtest::writeFileBytes(at("gmsl/a_quad.yml"), "routes: []\n");
  kvtest::writeFileBytes(at("gmsl/readme.txt"), "not a route file\n");
  // Has the ending only in the middle of its name, which must not be enough to be listed.
  kvtest::writeFileBytes(at("notes.YAML.bak"), "no\n");

  const auto files = RouteConfigFiles::list(temp.filePath("route_config"));
  QStringList shown;
  for (const auto& file : files) shown << file.shownName;
  // Capitals come before small letters in code units, so Z_upper.yml is first. The shown name
  // decides, not the path: by path, gmsl/a_quad.yml would come after b_single.yaml.
  EXPECT_EQ(shown, (QStringList{"Z_upper.yml", "a_quad.yml", "b_single.yaml"}));
  EXPECT_EQ(files[1].path, at("gmsl/a_quad.yml"));
  // The key keeps the subfolder even though the shown name leaves it out.
  EXPECT_EQ(files[1].assetKey, "assets/route_config/gmsl/a_quad.yml");
  EXPECT_TRUE(RouteConfigFiles::list(temp.filePath("missing")).empty());
}

TEST_F(RouteConfigFilesTest, FilesOfOneNameAreBothListedByTheirPlace) {
  kvtest::writeFileBytes(at("routes.yaml"), "top: 1\n");
  kvtest::writeFileBytes(at("gmsl/routes.yaml"), "gmsl: 1\n");
  const auto files = RouteConfigFiles::list(temp.filePath("route_config"));
  ASSERT_EQ(files.size(), 2u);
  // A name that occurs twice is shown with its place below the folder, and the order follows that
  // longer text: g comes before r.
  EXPECT_EQ(files[0].shownName, "gmsl/routes.yaml");
  EXPECT_EQ(files[0].path, at("gmsl/routes.yaml"));
  EXPECT_EQ(files[1].shownName, "routes.yaml");
  EXPECT_EQ(files[1].path, at("routes.yaml"));
}

TEST_F(RouteConfigFilesTest, EachCopyIsPrivateAndGoesWithItsFolder) {
  const QString run = temp.filePath("run");
  kvtest::writeFileBytes(at("gmsl/quad.yaml"), "first: 1\n");
  const QString copy = RouteConfigFiles::copyToPrivateFolder(at("gmsl/quad.yaml"), run);
  EXPECT_EQ(QFileInfo(copy).fileName(), "quad.yaml");
  EXPECT_EQ(kvtest::readFileBytes(copy), QByteArray("first: 1\n"));
  // The copy sits in a folder of its own directly under run, and none of the group or other
  // permission bits may be set on that folder.
  const QFileInfo folder(QFileInfo(copy).absolutePath());
  EXPECT_EQ(folder.absolutePath(), run);
  EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther |
                                    QFile::ExeGroup | QFile::ExeOther),
            QFileDevice::Permissions());

  // The source changes between the copies, so the second must be read anew. It also has its own
  // folder, so removing the first copy leaves it alone.
  kvtest::writeFileBytes(at("gmsl/quad.yaml"), "second: 2\n");
  const QString again = RouteConfigFiles::copyToPrivateFolder(at("gmsl/quad.yaml"), run);
  EXPECT_EQ(kvtest::readFileBytes(again), QByteArray("second: 2\n"));
  RouteConfigFiles::removeCopy(copy);
  EXPECT_FALSE(QFileInfo::exists(folder.filePath()));
  EXPECT_TRUE(QFileInfo::exists(again));
  RouteConfigFiles::removeCopy(again);
  EXPECT_TRUE(QDir(run).isEmpty());
  // The run folder is empty before this call, so a folder left over from the failed copy would be
  // seen.
  EXPECT_THROW(RouteConfigFiles::copyToPrivateFolder(at("missing.yaml"), run), Exception);
  EXPECT_TRUE(QDir(run).isEmpty());
}

TEST_F(RouteConfigFilesTest, AFileThatIsNoDocumentIsRefusedAndNotCopied) {
  const QString run = temp.filePath("run");
  kvtest::writeFileBytes(at("known.yaml"), "routes: []\n");
  // One good copy is made first; the count of 1 in the loop then means that the refused file added
  // nothing and the earlier copy survived.
  RouteConfigFiles::copyToPrivateFolder(at("known.yaml"), run);
  // Declared outside the loop so that the objects behind the pipe cases live until the last file
  // has been tried.
  std::vector<std::unique_ptr<kvtest::FifoWithWriter>> fifos;
  for (const kvtest::HostileFile& file : kvtest::makeHostileFiles(temp.filePath("route_config"), "yaml", fifos)) {
    SCOPED_TRACE(file.what);
    try {
      RouteConfigFiles::copyToPrivateFolder(file.path, run);
      ADD_FAILURE() << "copied";
    } catch (const Exception& e) {
      EXPECT_EQ(e.message(), file.refusal);
    }
    EXPECT_EQ(QDir(run).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
  }
}

}  // namespace
}  // namespace kv
