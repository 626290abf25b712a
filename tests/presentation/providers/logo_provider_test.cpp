/*
 * Checks how LogoProvider validates a logo choice, applies it, stores it and loads it again, using
 * a real PreferenceStore over a temporary folder. A test usually gets a provider that has already
 * loaded, runs updateLogo to its end, and then compares the provider's state, the store's keys and
 * the lines logged under "LogoProvider". All the tests share one rule: a choice that fails
 * validation leaves state and store as they were, while a choice that only fails to be saved is
 * still applied.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "presentation/providers/logo_provider.h"
#include "support/event_loop.h"
#include "support/held_file_system.h"
#include "support/log_capture.h"
#include "support/started_task.h"

namespace kv {
namespace {

class LogoProviderTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test works with paths in a folder
  // that was never created.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    store_ = std::make_shared<PreferenceStore>(dir_.filePath("prefs.json"));
  }
  // The choices are stored in the background.
  void TearDown() override { kvtest::waitUntilFileWorkEnded(); }
  // Runs initialize() to its end, so the provider has its loaded state when the caller gets it.
  // The lambda holds its own shared pointer to the fixture's store. A second call therefore gives
  // a new provider over the same store, which is how a test reloads what an earlier provider
  // saved.
  std::unique_ptr<LogoProvider> makeProvider() {
    auto store = store_;
    auto provider = std::make_unique<LogoProvider>([store] { return store; });
    kvtest::run(provider->initialize());
    return provider;
  }
  // Returns the full path of a small file that really exists. The QFile closes itself when it
  // leaves scope, so the content is written out before a test passes the path on.
  QString touch(const QString& name) {
    QFile file(dir_.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write("<svg/>");
    return file.fileName();
  }

  // Members are destroyed in reverse order, so the fixture lets go of its store before the folder
  // is removed.
  QTemporaryDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  kvtest::LogCapture log_;
};

TEST_F(LogoProviderTest, ValidationGivesTheFirstFailingTestsMessage) {
  const QString svg = touch("logo.svg");
  const QString upper = touch("LOGO.SVG");
  const QString png = touch("logo.png");
  const QString missing = dir_.filePath("missing.svg");
  struct Case {
    LogoMode mode;
    std::optional<QString> path;
    std::optional<QString> text;
    std::optional<QString> message;
  };
  // The rows fix the order of the tests. The folder's path exists and has no svg ending, yet it
  // gets "does not exist", so being a file is checked before the ending. For text, ten characters
  // pass and eleven fail. " 0123456789" has ten after trimming but eleven as given and is refused,
  // so the length is taken before trimming, while "   " counts as empty. The hide row shows that
  // empty strings do no harm in a mode that uses neither.
  const std::vector<Case> cases = {
      {LogoMode::defaultLogo, std::nullopt, std::nullopt, std::nullopt},
      {LogoMode::hide, QString(""), QString(""), std::nullopt},
      {LogoMode::customSvg, std::nullopt, std::nullopt, QString("SVG file path cannot be empty")},
      {LogoMode::customSvg, QString(""), std::nullopt, QString("SVG file path cannot be empty")},
      {LogoMode::customSvg, missing, std::nullopt, QString("SVG file does not exist")},
      {LogoMode::customSvg, dir_.path(), std::nullopt, QString("SVG file does not exist")},
      {LogoMode::customSvg, png, std::nullopt, QString("File must be an SVG")},
      {LogoMode::customSvg, svg, std::nullopt, std::nullopt},
      {LogoMode::customSvg, upper, std::nullopt, std::nullopt},
      {LogoMode::customText, std::nullopt, std::nullopt, QString("Custom text cannot be empty")},
      {LogoMode::customText, std::nullopt, QString("   "), QString("Custom text cannot be empty")},
      {LogoMode::customText, std::nullopt, QString("0123456789"), std::nullopt},
      {LogoMode::customText, std::nullopt, QString("0123456789A"), QString("Custom text exceeds maximum length")},
      {LogoMode::customText, std::nullopt, QString(" 0123456789"), QString("Custom text exceeds maximum length")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.value_or("-").toStdString() + " / " + c.text.value_or("-").toStdString());
    EXPECT_EQ(LogoProvider::validate(c.path, c.text, c.mode), c.message);
  }
}

TEST_F(LogoProviderTest, InvalidUpdateChangesNothingAndLogsTheMessage) {
  auto provider = makeProvider();
  // Attached after makeProvider(), so a notification sent while loading is not counted.
  QSignalSpy spy(provider.get(), &NotifierBase::changed);
  EXPECT_FALSE(kvtest::run(provider->updateLogo(std::nullopt, QString("  "), LogoMode::customText)));
  EXPECT_EQ(provider->logoMode(), LogoMode::defaultLogo);
  EXPECT_EQ(spy.count(), 0);
  // The default mode is not written either: after a refused update the key is still absent.
  EXPECT_FALSE(store_->containsKey("logo_mode"));
  EXPECT_EQ(log_.messages("LogoProvider"),
            std::vector<std::string>{"Logo validation failed: Custom text cannot be empty"});
}

TEST_F(LogoProviderTest, TheSvgFileIsLookedAtOffTheWindowThreadAndOneThatDoesNotAnswerIsRefused) {
  auto provider = makeProvider();
  const QString svg = touch("held.svg");
  // Only the SVG is held, so the preference file still answers and the wait can come from the look
  // at the chosen file alone.
  kvtest::HeldFileSystem held({svg});
  kvtest::StartedTask<bool> updating(provider->updateLogo(svg, std::nullopt, LogoMode::customSvg));
  // One waiter means the check has reached the held file. Expiring the work before that would
  // leave nothing to time out.
  ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
  EXPECT_FALSE(held.touchedOnWindowThread());
  EXPECT_FALSE(updating.done());
  // Ends the wait at once instead of letting the test run for the 10 s named in the message.
  expireFileWorkForTesting();
  ASSERT_TRUE(updating.waitDone());
  EXPECT_FALSE(updating.value());
  EXPECT_EQ(provider->logoMode(), LogoMode::defaultLogo);
  EXPECT_FALSE(store_->containsKey("logo_mode"));
  EXPECT_EQ(log_.messages("LogoProvider"), std::vector<std::string>{"Logo validation failed: " + svg.toStdString() +
                                                                    ": the file system did not answer within 10 s"});
}

TEST_F(LogoProviderTest, TextIsTrimmedAndStoredAndThePathKeptWhateverTheMode) {
  auto provider = makeProvider();
  const QString svg = touch("mine.svg");
  // A path is given although the mode is customText, to show that it is stored whatever the mode.
  ASSERT_TRUE(kvtest::run(provider->updateLogo(svg, QString("  ab "), LogoMode::customText)));
  EXPECT_EQ(provider->customText(), QString("ab"));
  // The mode is stored as a number, so these numbers must stay the same for existing preference
  // files. The bad-value test below refuses 4 and -1, the neighbours of the accepted range.
  EXPECT_EQ(store_->getInt("logo_mode"), 3);
  EXPECT_EQ(store_->getString("logo_custom_text"), "ab");
  EXPECT_EQ(store_->getString("logo_custom_svg_path"), svg.toStdString());

  // Back to the default logo: the blank text removes its key, the given path stays stored.
  ASSERT_TRUE(kvtest::run(provider->updateLogo(svg, QString(" "), LogoMode::defaultLogo)));
  EXPECT_FALSE(provider->customText().has_value());
  EXPECT_FALSE(store_->containsKey("logo_custom_text"));
  EXPECT_EQ(store_->getString("logo_custom_svg_path"), svg.toStdString());

  // Built over the same store, so it shows what a later start would load from these keys.
  auto reloaded = makeProvider();
  EXPECT_EQ(reloaded->logoMode(), LogoMode::defaultLogo);
  EXPECT_EQ(reloaded->customSvgPath(), svg);
  EXPECT_FALSE(reloaded->customText().has_value());
}

// Loading is all or nothing: one bad value also discards the good ones, so a half-read choice
// never shows.
TEST_F(LogoProviderTest, BadStoredValuesLoadTheDefaultsWithOneLine) {
  struct Case {
    const char* what;
    std::function<void(PreferenceStore&)> write;
  };
  const Case cases[] = {
      {"mode 4", [](PreferenceStore& s) { s.setInt("logo_mode", 4); }},
      {"mode -1", [](PreferenceStore& s) { s.setInt("logo_mode", -1); }},
      {"mode as text", [](PreferenceStore& s) { s.setString("logo_mode", "2"); }},
      {"text as number", [](PreferenceStore& s) { s.setInt("logo_custom_text", 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::run(store_->remove("logo_mode"));
    kvtest::run(store_->remove("logo_custom_text"));
    // A valid path is stored beside the bad value, so the missing customSvgPath() below proves
    // that good values are dropped too.
    kvtest::run(store_->setString("logo_custom_svg_path", "/x.svg"));
    // The write is started but not awaited. The provider built next must already see the value in
    // the store.
    c.write(*store_);
    // Drops the lines of earlier rounds, since the check below expects exactly one.
    log_.clear();
    auto provider = makeProvider();
    EXPECT_EQ(provider->logoMode(), LogoMode::defaultLogo);
    EXPECT_FALSE(provider->customSvgPath().has_value());
    const auto lines = log_.messages("LogoProvider");
    ASSERT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the reason, which differs by case, open.
    EXPECT_EQ(lines[0].rfind("Failed to load logo settings: ", 0), 0u) << lines[0];
  }
}

TEST_F(LogoProviderTest, FailedStoreStillAppliesTheChoice) {
  auto provider = makeProvider();
  // Set after the provider has loaded, so only the save of the new choice fails.
  store_->setWriteFailureForTesting("read-only");
  QSignalSpy spy(provider.get(), &NotifierBase::changed);
  // The result tells whether the choice was accepted, not whether it reached the disk, so a failed
  // save still gives true.
  EXPECT_TRUE(kvtest::run(provider->updateLogo(std::nullopt, std::nullopt, LogoMode::hide)));
  EXPECT_EQ(provider->logoMode(), LogoMode::hide);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(log_.messages("LogoProvider"),
            std::vector<std::string>{"Failed to save logo settings: Exception: read-only"});
}

TEST_F(LogoProviderTest, UnopenableStoreKeepsDefaultsAndWritesNothing) {
  // The opener throws instead of returning a store, and initialize() has to turn that into a log
  // line rather than let it escape.
  LogoProvider provider([]() -> std::shared_ptr<PreferenceStore> { throw Exception("no folder"); });
  kvtest::run(provider.initialize());
  EXPECT_TRUE(kvtest::run(provider.updateLogo(std::nullopt, QString("Hi"), LogoMode::customText)));
  EXPECT_EQ(provider.customText(), QString("Hi"));
  // The single line shows that the later update did not try to save: without a store there is no
  // second failure to log.
  EXPECT_EQ(log_.messages("LogoProvider"),
            std::vector<std::string>{"Failed to initialize logo provider: Exception: no folder"});
}

}  // namespace
}  // namespace kv
