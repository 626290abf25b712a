/*
 * Checks how ThemeProvider picks its starting theme from the stored name and how it applies,
 * announces and saves a new one. The provider starts with Ocean Blue, initialize() replaces that
 * only when the stored text matches a known theme, and changeTheme() shows the choice before the
 * write ends. Failures to load, save or open the store are compared through the log or the
 * PreferenceSaveFailures signal, and the chosen theme stays applied in each failing case.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/services/preference_save_failures.h"
#include "presentation/providers/theme_provider.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/log_capture.h"
#include "support/started_task.h"

namespace kv {
namespace {

class ThemeProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<PreferenceStore>(dir_.filePath("prefs.json"));
  }
  // A write released at the end of a test ends after it.
  void TearDown() override { kvtest::waitUntilFileWorkEnded(); }
  // Returns the provider before initialize() has run, so that a test can attach a spy first and
  // count the notification that loading sends.
  std::unique_ptr<ThemeProvider> makeProvider() {
    auto store = store_;
    return std::make_unique<ThemeProvider>(PredefinedThemes::oceanBlue(), [store] { return store; });
  }

  QTemporaryDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  kvtest::LogCapture log_;
};

TEST_F(ThemeProviderTest, LoadsTheThemeWhoseNameMatchesExactly) {
  struct Case {
    std::optional<std::string> stored;
    QString expected;
  };
  // The match is exact: another case, a trailing space, an unknown name and the empty text all
  // fall back to Ocean Blue without an error.
  const Case cases[] = {
      {std::nullopt, "Ocean Blue"},
      {"Dream Purple", "Dream Purple"},
      {"Mountain Green", "Mountain Green"},
      {"dream purple", "Ocean Blue"},
      {"Dream Purple ", "Ocean Blue"},
      {"Sunset Red", "Ocean Blue"},
      {"", "Ocean Blue"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<absent>"));
    // Removes the name left by the round before, otherwise the absent case would depend on the
    // order of the rows.
    kvtest::run(store_->remove(ThemeProvider::kThemeKey));
    if (c.stored) store_->setString(ThemeProvider::kThemeKey, *c.stored);
    auto provider = makeProvider();
    QSignalSpy spy(provider.get(), &NotifierBase::changed);
    kvtest::run(provider->initialize());
    EXPECT_EQ(provider->currentTheme().name, c.expected);
    // One notification comes even when the default stays, so listeners can rely on it as the sign
    // that loading has ended.
    EXPECT_EQ(spy.count(), 1);
  }
}

TEST_F(ThemeProviderTest, AStoredThemeThatIsNoTextIsLoggedAndTheDefaultStays) {
  // A number under a key that should hold text makes the read fail, unlike an unknown name, which
  // is simply passed over.
  kvtest::run(store_->setInt(ThemeProvider::kThemeKey, 2));
  ThemeProvider provider(PredefinedThemes::oceanBlue(), [store = store_] { return store; });
  kvtest::run(provider.initialize());
  EXPECT_EQ(provider.currentTheme().name, "Ocean Blue");
  EXPECT_EQ(
      log_.messages("ThemeProvider"),
      std::vector<std::string>{"Failed to load theme: Exception: The value stored under selected_theme is not a text"});
  // The store stays usable: the next choice replaces the bad value.
  kvtest::run(provider.changeTheme(PredefinedThemes::mountainGreen()));
  EXPECT_EQ(store_->getString(ThemeProvider::kThemeKey), "Mountain Green");
}

TEST_F(ThemeProviderTest, ChangeStoresTheNameAndNotifiesEvenWhenUnchanged) {
  auto provider = makeProvider();
  kvtest::run(provider->initialize());
  QSignalSpy spy(provider.get(), &NotifierBase::changed);

  kvtest::run(provider->changeTheme(PredefinedThemes::mountainGreen()));
  EXPECT_EQ(provider->currentTheme(), PredefinedThemes::mountainGreen());
  EXPECT_EQ(store_->getString("selected_theme"), "Mountain Green");
  kvtest::run(provider->changeTheme(PredefinedThemes::mountainGreen()));
  // Choosing the same theme twice gives two notifications: the provider does not compare the new
  // theme with the current one.
  EXPECT_EQ(spy.count(), 2);

  // A fresh holder over the same file starts in the stored theme.
  PreferenceStore reread(store_->filePath());
  // A second store reads the file itself, so this proves the name reached the disk and not just
  // the first store's memory.
  ASSERT_TRUE(reread.load().isRight());
  EXPECT_EQ(reread.getString("selected_theme"), "Mountain Green");
}

TEST_F(ThemeProviderTest, FailedStoreStillAppliesAndNotifiesTheChoice) {
  auto provider = makeProvider();
  kvtest::run(provider->initialize());
  store_->setWriteFailureForTesting("disk full");
  QSignalSpy spy(provider.get(), &NotifierBase::changed);

  kvtest::run(provider->changeTheme(PredefinedThemes::dreamPurple()));

  EXPECT_EQ(provider->currentTheme().name, "Dream Purple");
  EXPECT_EQ(spy.count(), 1);
  // The line carries the bare reason "disk full", without the "Exception: " that a failed load has
  // in front of its reason.
  EXPECT_EQ(log_.messages("ThemeProvider"), std::vector<std::string>{"Failed to save theme: disk full"});
  store_->setWriteFailureForTesting(std::nullopt);
  PreferenceStore reread(store_->filePath());
  reread.load();
  // The refused write left nothing in the file, so the next start would show the default again.
  EXPECT_FALSE(reread.getString("selected_theme").has_value());
}

// The real store over a file that does not answer: the choice shows at once, the window's thread
// never waits on the file, and the window hears that the theme was not saved.
TEST_F(ThemeProviderTest, AChoiceWhoseFileDoesNotAnswerShowsAtOnceAndIsReportedAsNotSaved) {
  auto provider = makeProvider();
  kvtest::run(provider->initialize());
  QSignalSpy changed(provider.get(), &NotifierBase::changed);
  QSignalSpy failed(&PreferenceSaveFailures::instance(), &PreferenceSaveFailures::failed);
  // Placed after initialize(), so that only the save, and not the load, meets the held file.
  kvtest::HeldFileSystem held({store_->filePath()});
  // The provider goes in as a parameter because a coroutine keeps its parameters in its own frame.
  // A capture would live in the temporary lambda, which is gone before the coroutine resumes. The
  // task returns true only to give StartedTask<bool> a value.
  kvtest::StartedTask<bool> choosing([](ThemeProvider* theme) -> QCoro::Task<bool> {
    co_await theme->changeTheme(PredefinedThemes::mountainGreen());
    co_return true;
  }(provider.get()));
  // Checked before any event loop turn, so the theme must be applied and announced before the
  // coroutine first suspends.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(provider->currentTheme().name, "Mountain Green");
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  EXPECT_FALSE(choosing.done());
  // Nothing is reported while the write is still pending. The failure is sent only once the wait
  // has run out.
  EXPECT_EQ(failed.count(), 0);

  kv::expireFileWorkForTesting();
  ASSERT_TRUE(choosing.waitDone());
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString().toStdString(), "Failed to save theme: " + store_->filePath().toStdString() +
                                                             ": the file system did not answer within 10 s");
  EXPECT_EQ(provider->currentTheme().name, "Mountain Green") << "the theme is still applied for this run";
  // The failed save neither undoes the theme nor announces it again.
  EXPECT_EQ(changed.count(), 1);
  // Lets the blocked write go on, and TearDown waits for it to end before the folder is removed.
  held.release();
}

TEST_F(ThemeProviderTest, StoreThatCannotBeOpenedKeepsOceanBlueAndSavesNothing) {
  ThemeProvider provider(PredefinedThemes::oceanBlue(),
                         []() -> std::shared_ptr<PreferenceStore> { throw Exception("no data folder"); });
  kvtest::run(provider.initialize());
  EXPECT_EQ(provider.currentTheme().name, "Ocean Blue");
  kvtest::run(provider.changeTheme(PredefinedThemes::dreamPurple()));
  EXPECT_EQ(provider.currentTheme().name, "Dream Purple");
  // One line in all: the later change is applied without a save being tried, so no save failure
  // follows.
  EXPECT_EQ(log_.messages("ThemeProvider"),
            std::vector<std::string>{"Failed to initialize theme: Exception: no data folder"});
}

}  // namespace
}  // namespace kv
