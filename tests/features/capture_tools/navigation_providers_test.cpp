/*
 * Checks two folder browsers, mostly through a use case whose listings stay pending until the test
 * completes them. Building a browser already requests a listing of the start folder, so a
 * navigation made straight afterwards leaves two listings in flight. The tests finish these in a
 * chosen order and read the browser's state in between, with no event loop run needed after a
 * finish. One test uses the real use case on a temporary folder and holds its first listing with a
 * gate. Another goes through the service locator and a provider container to compare the browsers
 * handed out for equal and different keys.
 */
#include <gtest/gtest.h>

#include <future>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "core/platform/async.h"
#include "core/platform/service_locator.h"
#include "features/capture_tools/presentation/providers/directory_navigation_provider.h"
#include "features/capture_tools/presentation/providers/file_navigation_provider.h"
#include "support/event_loop.h"

namespace kv {
namespace {

using Listing = Result<std::vector<DirectoryItem>>;

// A use case whose listings finish when the test says so.
class ControlledUseCase : public DirectoryNavigationUseCase {
 public:
  // The null stands where the real use case takes its entry type check. The overridden listings
  // below go straight to wait() and never look at a path's type.
  ControlledUseCase() : DirectoryNavigationUseCase([] { return QString("/docs"); }, nullptr) {}

  // Both overrides feed the same pending map, so finish() serves the browser that lists files and
  // the one that lists folders only.
  QCoro::Task<Listing> listDirectoriesAndFiles(QString path, std::optional<std::vector<QString>>) const override {
    return wait(path);
  }
  QCoro::Task<Listing> listDirectories(QString path) const override { return wait(path); }

  // Finishes the oldest pending listing of `path`.
  void finish(const QString& path, Listing result) {
    auto it = pending_.find(path);
    // A fatal assertion leaves only this helper. The calling test goes on with the failure
    // recorded and nothing completed.
    ASSERT_NE(it, pending_.end()) << path.toStdString();
    // The completer is copied out and its entry erased before it completes. Completing can resume
    // the waiting browser at once, and that code may ask for another listing and so change the
    // map.
    auto completer = it->second;
    pending_.erase(it);
    completer.complete(std::move(result));
  }
  bool isPending(const QString& path) const { return pending_.count(path) != 0; }
  // Finishes every pending listing with an empty one, so no browser is left waiting.
  void finishAll() {
    while (!pending_.empty()) finish(pending_.begin()->first, success(std::vector<DirectoryItem>{}));
  }

 private:
  // The path is taken by value because a coroutine keeps its parameters in its frame, where a
  // reference could outlive the caller's string.
  QCoro::Task<Listing> wait(QString path) const {
    Completer<Listing> done;
    // The entry goes in before the wait, so finish() can find the listing as soon as the caller
    // gets its task back. The map holds a copy of the completer, and completing that copy wakes
    // the one awaited here.
    pending_.emplace(path, done);
    co_return co_await done;
  }
  // Mutable because the listing calls are const. A multimap, because the same folder can be asked
  // for again while an earlier listing of it is pending.
  mutable std::multimap<QString, Completer<Listing>> pending_;
};

Listing items(std::vector<DirectoryItem> list) { return success(std::move(list)); }

// googletest builds a new fixture for each test, so no pending listing carries over from one test
// to the next.
class FileNavigationNotifierTest : public ::testing::Test {
 protected:
  std::shared_ptr<ControlledUseCase> useCase_ = std::make_shared<ControlledUseCase>();
};

TEST_F(FileNavigationNotifierTest, StartsLoadingTheDocumentsFolder) {
  FileNavigationNotifier notifier(useCase_, std::vector<QString>{"json"});
  // The constructor has asked for "/docs" by now, but the path stays empty until that listing
  // succeeds.
  EXPECT_TRUE(notifier.state().isLoading);
  EXPECT_EQ(notifier.state().currentPath, "");
  EXPECT_EQ(notifier.state().allowedExtensions, (std::vector<QString>{"json"}));
  useCase_->finish("/docs", items({{"a", "/docs/a", true}}));
  EXPECT_FALSE(notifier.state().isLoading);
  EXPECT_EQ(notifier.state().currentPath, "/docs");
  EXPECT_EQ(notifier.state().items.size(), 1u);
}

TEST_F(FileNavigationNotifierTest, TheNavigationAskedForLastWinsInEitherFinishingOrder) {
  for (bool laterFinishesFirst : {true, false}) {
    SCOPED_TRACE(laterFinishesFirst);
    // Each round takes its own use case instead of the fixture's, so it starts with just the
    // "/docs" listing of its own notifier.
    auto useCase = std::make_shared<ControlledUseCase>();
    FileNavigationNotifier notifier(useCase, std::nullopt);
    // The task is kept, not run to its end: it waits for a listing that is finished only further
    // down.
    auto task = notifier.navigateToDirectory("/wanted");
    if (laterFinishesFirst) {
      useCase->finish("/wanted", items({{"w", "/wanted/w", false}}));
      // This late result belongs to a navigation that has been overtaken, so it must not replace
      // the folder already shown.
      useCase->finish("/docs", items({{"d", "/docs/d", false}}));
    } else {
      useCase->finish("/docs", items({{"d", "/docs/d", false}}));
      EXPECT_TRUE(notifier.state().isLoading);  // the earlier result is dropped
      useCase->finish("/wanted", items({{"w", "/wanted/w", false}}));
    }
    EXPECT_EQ(notifier.state().currentPath, "/wanted");
    ASSERT_EQ(notifier.state().items.size(), 1u);
    EXPECT_EQ(notifier.state().items[0].name, "w");
    EXPECT_FALSE(notifier.state().isLoading);
  }
}

TEST_F(FileNavigationNotifierTest, FailureKeepsTheFolderShownAndRefreshListsItAgain) {
  FileNavigationNotifier notifier(useCase_, std::nullopt);
  useCase_->finish("/docs", items({{"a", "/docs/a", false}}));
  notifier.selectFile("/docs/a");
  auto task = notifier.navigateToDirectory("/missing");
  // The selection is cleared when the navigation begins, before its result is known. It therefore
  // stays cleared although the navigation fails.
  EXPECT_FALSE(notifier.state().selectedFilePath.has_value());
  useCase_->finish("/missing",
                   failure<std::vector<DirectoryItem>>(ValidationFailure("Directory does not exist: /missing")));
  EXPECT_EQ(notifier.state().currentPath, "/docs");
  EXPECT_EQ(notifier.state().items.size(), 1u);
  EXPECT_EQ(notifier.state().error, QString("Directory does not exist: /missing"));
  EXPECT_FALSE(notifier.state().isLoading);

  // Selecting a file also clears the error left by the failed navigation.
  notifier.selectFile("/docs/a");
  EXPECT_FALSE(notifier.state().error.has_value());
  EXPECT_EQ(notifier.state().selectedFilePath, QString("/docs/a"));

  // Refresh lists the folder still shown, "/docs", and not the "/missing" that was asked for last.
  auto refresh = notifier.refresh();
  EXPECT_TRUE(useCase_->isPending("/docs"));
  EXPECT_FALSE(notifier.state().selectedFilePath.has_value());
  useCase_->finish("/docs", items({}));
  EXPECT_TRUE(notifier.state().items.empty());
}

TEST(FileNavigationNotifierRealTest, NavigateUpIsIgnoredWhileLoadingAndRefusedAtTheRoot) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir("sub");
  // Opening for writing creates the empty file. It lies inside "sub", so the listing of the parent
  // further down holds "sub" alone.
  QFile(dir.path() + "/sub/a.txt").open(QIODevice::WriteOnly);
  // The first listing waits at its entry until the gate opens, so it is surely still running.
  std::promise<void> gate;
  // A shared future can be copied into the callback and waited on repeatedly. Once the gate is
  // open, later calls pass straight through.
  std::shared_future<void> opened = gate.get_future().share();
  auto useCase = std::make_shared<DirectoryNavigationUseCase>(
      [&] { return dir.path() + "/sub"; },
      [opened](const QString& p) {
        opened.wait();
        return QFileInfo(p).isDir() ? DirectoryNavigationUseCase::EntryType::directory
                                    : DirectoryNavigationUseCase::EntryType::file;
      });
  FileNavigationNotifier notifier(useCase, std::nullopt);
  ASSERT_TRUE(notifier.state().isLoading);
  // That this returns while the gate is shut shows that navigateUp does not queue behind the
  // running listing.
  kvtest::run(notifier.navigateUp());  // ignored: the first listing still runs
  gate.set_value();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !notifier.state().isLoading; }));
  EXPECT_EQ(notifier.state().currentPath, dir.path() + "/sub");

  kvtest::run(notifier.navigateUp());
  EXPECT_EQ(notifier.state().currentPath, dir.path());
  EXPECT_EQ(notifier.state().items, (std::vector<DirectoryItem>{{"sub", dir.path() + "/sub", true}}));

  // At the root there is no parent to list, so navigateUp keeps the path and puts the refusal into
  // the state's error.
  kvtest::run(notifier.navigateToDirectory("/"));
  EXPECT_TRUE(notifier.isAtRoot());
  kvtest::run(notifier.navigateUp());
  EXPECT_EQ(notifier.state().currentPath, "/");
  EXPECT_EQ(notifier.state().error, QString("Already at root directory"));
}

TEST(FileNavigationFamilyTest, EqualExtensionListsShareOneBrowserThatIsNeverReleased) {
  sl.reset();
  auto useCase = std::make_shared<ControlledUseCase>();
  // The locator hands out the same object the test holds, so finishAll() reaches the listings of
  // the browsers made by the container.
  sl.registerLazySingleton<DirectoryNavigationUseCase>([useCase] { return useCase; });
  {
    // The inner scope destroys the container before the locator is reset, so the browsers are gone
    // before their use case is unregistered.
    ProviderContainer container;
    const std::vector<QString> first{"json"};
    const std::vector<QString> second{"json"};  // built separately, equal by value
    auto a = container.read(fileNavigationProvider(ExtensionList(first)));
    kvtest::pump(20);  // a deferred disposal would run here
    auto b = container.read(fileNavigationProvider(ExtensionList(second)));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, container.read(fileNavigationProvider(ExtensionList(std::vector<QString>{"yaml"}))));
    EXPECT_NE(a, container.read(fileNavigationProvider(std::nullopt)));
    // Equal lists lead to the very same provider object, not just to equal ones, which is why the
    // addresses are compared.
    EXPECT_EQ(&fileNavigationProvider(ExtensionList(first)), &fileNavigationProvider(ExtensionList(second)));
    useCase->finishAll();
  }
  sl.reset();
}

TEST(DirectoryNavigationNotifierTest, ListsFoldersAndTheLastNavigationWins) {
  auto useCase = std::make_shared<ControlledUseCase>();
  DirectoryNavigationNotifier notifier(useCase);
  auto task = notifier.navigateToDirectory("/wanted");
  useCase->finish("/wanted", items({{"x", "/wanted/x", true}}));
  useCase->finish("/docs", items({}));
  // Comparing the whole state also shows that the late, empty "/docs" result left no trace in the
  // folders, the loading flag or the error.
  EXPECT_EQ(notifier.state(), (DirectoryNavigationState{"/wanted", {{"x", "/wanted/x", true}}, false, std::nullopt}));

  auto failing = notifier.navigateToDirectory("/nope");
  useCase->finish("/nope", failure<std::vector<DirectoryItem>>(CacheFailure("Failed to list directories: boom")));
  EXPECT_EQ(notifier.state().currentPath, "/wanted");
  EXPECT_EQ(notifier.state().directories.size(), 1u);
  EXPECT_EQ(notifier.state().error, QString("Failed to list directories: boom"));
}

}  // namespace
}  // namespace kv
