#include <gtest/gtest.h>

#include "presentation/providers/developer_mode_provider.h"
#include "support/log_capture.h"

namespace kv {
namespace {

std::vector<QString> keysOf(const char* text) {
  std::vector<QString> keys;
  for (const char* c = text; *c; ++c) keys.push_back(QString(QChar(*c)));
  return keys;
}

class DeveloperModeTest : public ::testing::Test {
 protected:
  void type(const char* keys) {
    for (const auto& key : keysOf(keys)) notifier_.processKeyPress(key);
  }
  DeveloperModeNotifier notifier_;
  kvtest::LogCapture log_;
};

TEST_F(DeveloperModeTest, SequencesUseNoneOfTheEditingLetters) {
  const auto& on = DeveloperModeNotifier::enableSequence();
  const auto& off = DeveloperModeNotifier::disableSequence();
  ASSERT_EQ(on.size(), 3u);
  ASSERT_EQ(off.size(), 2u);
  for (const auto& key : on) EXPECT_FALSE(QString("CVXAZY").contains(key));
  for (const auto& key : off) EXPECT_FALSE(QString("CVXAZY").contains(key));
  EXPECT_FALSE(off[0] == on[0] && off[1] == on[1]);
}

TEST_F(DeveloperModeTest, SwitchesOnlyOnCleanSequences) {
  struct Case {
    const char* keys;
    bool startEnabled;
    bool enabled;
    std::vector<QString> recent;
  };
  const Case cases[] = {
      {"KDM", false, true, {}},
      {"kdm", false, true, {}},               // compared in upper case
      {"KXDM", false, false, keysOf("XDM")},  // interrupted
      {"KDXM", false, false, keysOf("DXM")},
      {"QKDM", false, true, {}},  // earlier keys drop out of the history
      {"KD", false, false, keysOf("KD")},
      {"OF", true, false, {}},
      {"of", true, false, {}},
      {"OXF", true, true, keysOf("OXF")},
      {"KOF", true, false, {}},  // the last two keys count
      {"KDM", true, true, {}},   // enabling again keeps it on
      {"OF", false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    DeveloperModeNotifier notifier;
    if (c.startEnabled) {
      for (const auto& key : DeveloperModeNotifier::enableSequence()) notifier.processKeyPress(key);
      ASSERT_TRUE(notifier.state().isEnabled);
    }
    for (const auto& key : keysOf(c.keys)) notifier.processKeyPress(key);
    EXPECT_EQ(notifier.state().isEnabled, c.enabled);
    EXPECT_EQ(notifier.state().recentKeys, c.recent);
  }
}

TEST_F(DeveloperModeTest, KeepsAtMostThreeKeysUpperCased) {
  type("abcde");
  EXPECT_EQ(notifier_.state().recentKeys, keysOf("CDE"));
  EXPECT_FALSE(notifier_.state().isEnabled);
}

TEST_F(DeveloperModeTest, HistoryIsClearedAfterASwitchSoTheNextSequenceStartsAfresh) {
  type("KDM");
  ASSERT_TRUE(notifier_.state().isEnabled);
  type("O");
  EXPECT_EQ(notifier_.state().recentKeys, keysOf("O"));
  type("F");
  EXPECT_FALSE(notifier_.state().isEnabled);
  EXPECT_TRUE(notifier_.state().recentKeys.empty());
  type("DM");  // the tail of the enable sequence alone does nothing
  EXPECT_FALSE(notifier_.state().isEnabled);
  EXPECT_EQ(log_.messages("DeveloperModeProvider"),
            (std::vector<std::string>{"Developer mode enabled!", "Developer mode reset/disabled!"}));
}

TEST_F(DeveloperModeTest, EveryKeyPublishesAndASwitchPublishesTwice) {
  std::vector<DeveloperModeState> published;
  notifier_.listen([&](const DeveloperModeState&, const DeveloperModeState& next) { published.push_back(next); });
  type("QQQQ");  // the history stays Q,Q,Q yet each key publishes
  EXPECT_EQ(published.size(), 4u);
  published.clear();
  type("KDM");
  ASSERT_EQ(published.size(), 4u);
  EXPECT_EQ(published[2], (DeveloperModeState{false, keysOf("KDM")}));
  EXPECT_EQ(published[3], (DeveloperModeState{true, {}}));
}

TEST_F(DeveloperModeTest, OffAtEveryStartAndReachedThroughTheProvider) {
  ProviderContainer container;
  EXPECT_FALSE(container.read(developerModeProvider)->state().isEnabled);
  for (const auto& key : DeveloperModeNotifier::enableSequence()) processDeveloperModeKey(container, key);
  EXPECT_TRUE(container.read(developerModeProvider)->state().isEnabled);
  ProviderContainer restarted;
  EXPECT_FALSE(restarted.read(developerModeProvider)->state().isEnabled);
}

}  // namespace
}  // namespace kv
