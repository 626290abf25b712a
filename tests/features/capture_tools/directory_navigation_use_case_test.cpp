#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

#include "core/platform/text_forms.h"
#include "features/capture_tools/domain/usecases/directory_navigation/directory_navigation_use_case.h"
#include "support/event_loop.h"

namespace kv {
namespace {

void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

std::vector<QString> namesOf(const Result<std::vector<DirectoryItem>>& listed) {
  std::vector<QString> names;
  if (listed.isLeft()) return {"<failure: " + QString::fromStdString(listed.leftValue().message()) + ">"};
  for (const auto& item : listed.rightValue()) names.push_back(item.name + (item.isDirectory ? "/" : ""));
  return names;
}

class DirectoryNavigationUseCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path();
    QDir(root_).mkdir("b");
    QDir(root_).mkdir("A");
    touch(root_ + "/z.TXT");
    touch(root_ + "/a.txt");
    touch(root_ + "/readme");
  }
  QTemporaryDir dir_;
  QString root_;
  DirectoryNavigationUseCase useCase_;
};

TEST_F(DirectoryNavigationUseCaseTest, ListsFoldersFirstSortedCaseInsensitivelyAndFiltersByExtension) {
  struct Case {
    const char* what;
    std::optional<std::vector<QString>> extensions;
    std::vector<QString> expected;
  };
  const Case cases[] = {
      {"txt only", std::vector<QString>{"txt"}, {"A/", "b/", "a.txt", "z.TXT"}},
      {"no list", std::nullopt, {"A/", "b/", "a.txt", "readme", "z.TXT"}},
      {"empty list", std::vector<QString>{}, {"A/", "b/", "a.txt", "readme", "z.TXT"}},
      {"name without dot is its own extension", std::vector<QString>{"readme"}, {"A/", "b/", "readme"}},
      {"entries are compared as given", std::vector<QString>{"TXT"}, {"A/", "b/"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(namesOf(kvtest::run(useCase_.listDirectoriesAndFiles(root_, c.extensions))), c.expected);
  }
  EXPECT_EQ(namesOf(kvtest::run(useCase_.listDirectories(root_))), (std::vector<QString>{"A/", "b/"}));
}

TEST_F(DirectoryNavigationUseCaseTest, OrdersByCodeUnitAfterLowerCasingAndListsHiddenEntries) {
  QTemporaryDir other;
  for (const char* name : {"_x", "Zeta", "alpha", ".hidden", "10", "9"}) touch(other.path() + "/" + name);
  // '.' < digits < '_' < letters by code unit once lower-cased.
  EXPECT_EQ(namesOf(kvtest::run(useCase_.listDirectoriesAndFiles(other.path()))),
            (std::vector<QString>{".hidden", "10", "9", "_x", "alpha", "Zeta"}));
}

TEST_F(DirectoryNavigationUseCaseTest, ItemsCarryFullPathsAndFollowLinks) {
  QFile::link(root_ + "/A", root_ + "/linkdir");
  QFile::link(root_ + "/a.txt", root_ + "/link.txt");
  QFile::link(root_ + "/nowhere", root_ + "/broken.txt");
  auto listed = kvtest::run(useCase_.listDirectoriesAndFiles(root_ + "/", std::vector<QString>{"txt"}));
  EXPECT_EQ(namesOf(listed), (std::vector<QString>{"A/", "b/", "linkdir/", "a.txt", "link.txt", "z.TXT"}));
  ASSERT_TRUE(listed.isRight());
  EXPECT_EQ(listed.rightValue()[0], (DirectoryItem{"A", root_ + "/A", true}));
}

TEST_F(DirectoryNavigationUseCaseTest, AnEntryWhoseStatusCannotBeReadIsLeftOut) {
  DirectoryNavigationUseCase useCase([] { return QString("/"); },
                                     [](const QString& path) {
                                       if (path.endsWith("/a.txt")) throw std::runtime_error("permission denied");
                                       return QFileInfo(path).isDir() ? DirectoryNavigationUseCase::EntryType::directory
                                                                      : DirectoryNavigationUseCase::EntryType::file;
                                     });
  EXPECT_EQ(namesOf(kvtest::run(useCase.listDirectoriesAndFiles(root_))),
            (std::vector<QString>{"A/", "b/", "readme", "z.TXT"}));
}

TEST_F(DirectoryNavigationUseCaseTest, MissingFolderOrFileIsNoDirectory) {
  for (const QString& path : {root_ + "/missing", root_ + "/a.txt"}) {
    auto listed = kvtest::run(useCase_.listDirectoriesAndFiles(path));
    ASSERT_TRUE(listed.isLeft());
    EXPECT_EQ(listed.leftValue(), ValidationFailure("Directory does not exist: " + path.toStdString()));
    auto folders = kvtest::run(useCase_.listDirectories(path));
    ASSERT_TRUE(folders.isLeft());
    EXPECT_EQ(folders.leftValue(), ValidationFailure("Directory does not exist: " + path.toStdString()));
  }
}

TEST_F(DirectoryNavigationUseCaseTest, ParentAndRootRules) {
  struct Case {
    QString path;
    QString parent;
    bool atRoot;
  };
  const Case cases[] = {
      {"/home/user", "/home", false},  {"/home", "/", false}, {"/", "/", true},
      {"/home/user/", "/home", false}, {"//", "/", false},    {"/a//b", "/a", false},
      {"relative", ".", false},        {"a/b", "a", false},   {"", ".", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(DirectoryNavigationUseCase::parentOf(c.path), c.parent);
    EXPECT_EQ(useCase_.isAtRoot(c.path), c.atRoot);
  }
}

TEST_F(DirectoryNavigationUseCaseTest, NavigateUpGivesTheParentOrAFailure) {
  EXPECT_EQ(kvtest::run(useCase_.navigateUp(root_ + "/A")), success(root_));
  EXPECT_EQ(kvtest::run(useCase_.navigateUp("/")), failure<QString>(ValidationFailure("Already at root directory")));
  EXPECT_EQ(kvtest::run(useCase_.navigateUp(root_ + "/gone/child")),
            failure<QString>(ValidationFailure("Parent directory does not exist")));
}

TEST_F(DirectoryNavigationUseCaseTest, DefaultDocumentsFolderOrACacheFailure) {
  DirectoryNavigationUseCase ok([] { return QString("/docs"); }, nullptr);
  EXPECT_EQ(kvtest::run(ok.getDefaultDocumentsDirectory()), success(QString("/docs")));
  DirectoryNavigationUseCase failing([]() -> QString { throw Exception("no HOME"); }, nullptr);
  EXPECT_EQ(kvtest::run(failing.getDefaultDocumentsDirectory()),
            failure<QString>(CacheFailure("Failed to get default documents directory: Exception: no HOME")));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

QCoro::Task<> listInto(DirectoryNavigationUseCase* useCase, QString path, std::shared_ptr<std::optional<bool>> listed) {
  Result<std::vector<DirectoryItem>> result = co_await useCase->listDirectories(path);
  *listed = result.isRight();
}

// Qt paints large areas with the global pool's threads: file work that waits there behind a stalled
// file system would freeze the window, so it has threads of its own.
TEST_F(DirectoryNavigationUseCaseTest, AListingRunsWhileEveryThreadOfTheGlobalPoolWaits) {
  QThreadPool* global = QThreadPool::globalInstance();
  const int threads = global->maxThreadCount();
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto waiting = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < threads; ++i) {
    global->start([gate, waiting] {
      ++*waiting;
      gate.wait();
    });
  }
  ASSERT_TRUE(kvtest::waitUntil([&] { return waiting->load() == threads; }));

  auto listed = std::make_shared<std::optional<bool>>();
  auto listing = listInto(&useCase_, root_, listed);
  const bool listedWhileTaken = kvtest::waitUntil([&] { return listed->has_value(); }, 5000);
  release.set_value();
  ASSERT_TRUE(kvtest::waitUntil([&] { return listed->has_value() && global->activeThreadCount() == 0; }));
  EXPECT_TRUE(listedWhileTaken) << "the listing waited for a thread of the global pool";
  EXPECT_EQ(*listed, std::optional<bool>(true));
}

}  // namespace
}  // namespace kv
