/*
 * Checks the values derived from a profile set state, then the two holders that publish such
 * states: the main one and the one of the add-camera dialog. A holder operation publishes loading,
 * works on the store and then publishes the stored set or an error; derived providers such as the
 * default index follow that state. Both holders share one store but keep separate states. When
 * loads overlap, the latest request decides what is shown.
 */
#include "features/profile_management/presentation/providers/profile_providers.h"

#include <gtest/gtest.h>

#include "../profile_test_support.h"
#include "features/profile_management/domain/usecases/profile_usecases.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

using kvtest::run;
using kvtest::savedProfile;

// A profile with a name but no settings, which is what makes it impossible to activate.
ProfileEntity unsaved(const std::string& name) { return {.profileName = name}; }

TEST(ProfileStateRulesTest, DerivedValuesFollowTheState) {
  const CameraProfileEntity set{
      .deviceName = "CamA", .defaultProfileIndex = 1, .profiles = {unsaved("Profile_1"), savedProfile("Day")}};
  // Changes nothing but the index, so differences between the cases below come from the selection
  // alone.
  auto withIndex = [&](int index) {
    CameraProfileEntity copy = set;
    copy.defaultProfileIndex = index;
    return ProfileSetState::data(copy);
  };
  struct Case {
    const char* what;
    ProfileSetState state;
    int index;
    bool activatable;
    std::vector<std::string> names;
  };
  const std::vector<std::string> both{"Profile_1", "Day"};
  // States without a set give -1, no names and nothing to activate. With a set, the stored index
  // is passed on unchecked: index 2 with two profiles still reads as 2. Activation does check it,
  // so it needs an index inside the list and a profile with settings, as with index 1, "Day".
  const std::vector<Case> cases{
      {"no set yet", ProfileSetState::data(std::nullopt), -1, false, {}},
      {"loading", ProfileSetState::loading(), -1, false, {}},
      {"error", ProfileSetState::error(ProfileFailure("broken")), -1, false, {}},
      {"saved profile selected", withIndex(1), 1, true, both},
      {"unsaved profile selected", withIndex(0), 0, false, both},
      {"index past the end", withIndex(2), 2, false, both},
      {"negative index", withIndex(-1), -1, false, both},
      {"empty set", ProfileSetState::data(CameraProfileEntity{.deviceName = "CamA"}), 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(profile_state::defaultProfileIndex(c.state), c.index);
    EXPECT_EQ(profile_state::selectedProfileActivatable(c.state), c.activatable);
    EXPECT_EQ(profile_state::profileNames(c.state), c.names);
  }
}

// The holders over the real store in a temporary folder.
class ProfileHoldersTest : public kvtest::ProfileStoreFixture {
 protected:
  void SetUp() override {
    ProfileStoreFixture::SetUp();
    overrideProfileUseCases(container);
  }
  // Reads the provider on each call. The tests rely on getting the same holder back, since a
  // listener added through one call must hear operations started through another.
  std::shared_ptr<ProfileNotifier> holder() { return container.read(profileNotifierProvider); }

  ProviderContainer container;
};

TEST_F(ProfileHoldersTest, OperationsPublishLoadingThenTheStoredSet) {
  // Nothing has been loaded yet, so the derived values already have their fallbacks and the holder
  // has no device name.
  EXPECT_EQ(container.read(defaultProfileIndexProvider), -1);
  EXPECT_FALSE(container.read(selectedProfileActivatableProvider));
  EXPECT_FALSE(holder()->deviceName());

  std::vector<ProfileSetState::Kind> seen;
  // Listening starts after the reads above, so the initial state is not recorded.
  holder()->listen([&](const ProfileSetState&, const ProfileSetState& next) { seen.push_back(next.kind()); });
  run(holder()->loadProfiles("CamA"));
  // A camera that is not in the store is no error: the load succeeds with no set.
  EXPECT_EQ(holder()->state(), ProfileSetState::data(std::nullopt));
  run(holder()->addProfile("CamA"));
  run(holder()->addProfile("CamA"));
  EXPECT_EQ(holder()->state().profileSet()->profileNames(), (std::vector<std::string>{"Profile_1", "Profile_2"}));
  // Adding a profile also selects it, so the index follows the second profile to 1.
  EXPECT_EQ(container.read(defaultProfileIndexProvider), 1);
  // A new profile has no settings yet.
  EXPECT_FALSE(container.read(selectedProfileActivatableProvider));

  run(holder()->updateProfileName("CamA", 0, "Day"));
  // Moves the selection from index 1 back to 0. The renamed profile keeps its place, as profiles
  // are addressed by index.
  run(holder()->activateProfile("CamA", 0));
  EXPECT_EQ(holder()->state().profileSet()->profileNames(), (std::vector<std::string>{"Day", "Profile_2"}));
  EXPECT_EQ(container.read(defaultProfileIndexProvider), 0);
  EXPECT_EQ(holder()->deviceName(), "CamA");

  // A save's result is published as it is.
  CameraProfileEntity saved = *holder()->state().profileSet();
  // Settings are added to a copy of the published set, so the holder learns of them only through
  // updateProfileState.
  saved.profiles[0] = savedProfile("Day");
  holder()->updateProfileState(saved);
  EXPECT_TRUE(container.read(selectedProfileActivatableProvider));

  using K = ProfileSetState::Kind;
  // Five operations (one load, two adds, a rename and an activation) give a loading and data pair
  // each. updateProfileState adds a single data without loading, which makes 11 entries.
  EXPECT_EQ(seen, (std::vector<K>{K::loading, K::data, K::loading, K::data, K::loading, K::data, K::loading, K::data,
                                  K::loading, K::data, K::data}));
}

// Another camera chosen while the store is read: only the set asked for last is shown.
TEST_F(ProfileHoldersTest, ASetAskedForBeforeAnotherIsNeverShown) {
  run(holder()->addProfile("CamA"));
  // CamB gets two profiles and CamA one, so the size checked at the end also tells the sets apart.
  run(holder()->addProfile("CamB"));
  run(holder()->addProfile("CamB"));
  std::vector<std::string> shown;
  holder()->listen([&](const ProfileSetState&, const ProfileSetState& next) {
    if (next.profileSet()) shown.push_back(next.profileSet()->deviceName);
  });
  // A QCoro task starts running when it is created, so both loads are under way before either is
  // waited for.
  QCoro::Task<> first = holder()->loadProfiles("CamA");
  QCoro::Task<> second = holder()->loadProfiles("CamB");
  // The overtaken load is still run to its end. It has to finish quietly, without publishing CamA.
  run(std::move(first));
  run(std::move(second));
  EXPECT_EQ(shown, (std::vector<std::string>{"CamB"}));
  EXPECT_EQ(holder()->deviceName(), "CamB");
  EXPECT_EQ(holder()->state().profileSet()->profiles.size(), 2u);

  // The add-camera dialog's holder too, and a clear drops a load under way.
  auto dialog = container.read(dialogProfileProvider);
  std::vector<std::string> dialogShown;
  dialog->listen([&](const ProfileSetState&, const ProfileSetState& next) {
    if (next.kind() == ProfileSetState::Kind::loading) {
      dialogShown.push_back("loading");
    } else {
      dialogShown.push_back(next.profileSet() ? next.profileSet()->deviceName : "none");
    }
  });
  QCoro::Task<> dialogFirst = dialog->loadProfiles("CamA");
  QCoro::Task<> dialogSecond = dialog->loadProfiles("CamB");
  run(std::move(dialogFirst));
  run(std::move(dialogSecond));
  QCoro::Task<> cleared = dialog->loadProfiles("CamA");
  dialog->clearProfiles();
  run(std::move(cleared));
  // The second load adds no "loading" of its own because the state is loading already. The third
  // load shows "loading", then the clear gives "none", and the late CamA result is dropped.
  EXPECT_EQ(dialogShown, (std::vector<std::string>{"loading", "CamB", "loading", "none"}));
}

TEST_F(ProfileHoldersTest, AStoreFailureLeavesTheErrorUntilTheNextSuccess) {
  run(holder()->addProfile("CamA"));
  run(holder()->addProfile("CamA"));
  // Set after both adds, so the store has two profiles that the failed delete must leave in place.
  dataSource->setWriteFailureForTesting("disk full");
  run(holder()->deleteProfile("CamA", 0));
  ASSERT_TRUE(holder()->state().hasError());
  EXPECT_EQ(holder()->state().failure()->kind(), Failure::Kind::profileFailure);
  EXPECT_NE(holder()->state().failure()->message().find("disk full"), std::string::npos);
  // An error state carries no set, so the index falls back to -1 although the stored one is still
  // 1.
  EXPECT_EQ(container.read(defaultProfileIndexProvider), -1);

  dataSource->setWriteFailureForTesting(std::nullopt);
  run(holder()->loadProfiles("CamA"));
  // Both profiles are still there: the failed write left the stored set as it was.
  EXPECT_EQ(holder()->state().profileSet()->profiles.size(), 2u);
  EXPECT_EQ(container.read(defaultProfileIndexProvider), 1);
}

TEST_F(ProfileHoldersTest, DialogHolderLoadsClearsAndLogs) {
  kvtest::LogCapture log;
  // Added through the use case and not through a holder, so the dialog holder's state and the log
  // lines counted below are not affected.
  run(container.read(addProfileUseCaseProvider)->call("CamA"));
  auto dialog = container.read(dialogProfileProvider);
  EXPECT_TRUE(container.read(dialogProfileNamesProvider).empty());

  // The flag is up while the load runs.
  std::vector<bool> loadingFlags;
  auto subscription = container.listen(isDialogProfileLoadingProvider,
                                       std::function<void(const bool&, const bool&)>(
                                           [&](const bool&, const bool& next) { loadingFlags.push_back(next); }));
  run(dialog->loadProfiles("CamA"));
  // The initial false is not reported; the listener hears only the changes, up when the load
  // starts and down when it ends.
  EXPECT_EQ(loadingFlags, (std::vector<bool>{true, false}));
  EXPECT_EQ(container.read(dialogProfileNamesProvider), (std::vector<std::string>{"Profile_1"}));

  // CamB has no profiles, so the names of CamA must disappear instead of staying on screen.
  run(dialog->loadProfiles("CamB"));
  EXPECT_EQ(dialog->state(), ProfileSetState::data(std::nullopt));
  EXPECT_TRUE(container.read(dialogProfileNamesProvider).empty());

  run(dialog->loadProfiles("CamA"));
  dialog->clearProfiles();
  EXPECT_TRUE(container.read(dialogProfileNamesProvider).empty());

  // Overwrites the store with text that is not JSON. The load has to notice it, which means that
  // it goes back to the stored file.
  writeFile("{bad");
  run(dialog->loadProfiles("CamA"));
  EXPECT_TRUE(dialog->state().hasError());
  // The loading flag must also come down after a failure.
  EXPECT_FALSE(container.read(isDialogProfileLoadingProvider));

  const auto messages = log.messages("DialogProfileProvider");
  // Four loads log two lines each and the clear logs one: 0 and 1 for CamA, 2 and 3 for CamB, 4
  // and 5 for CamA again, 6 for the clear, 7 and 8 for the failed load.
  ASSERT_EQ(messages.size(), 9u);
  EXPECT_EQ(messages[0], "Loading profiles for camera: CamA");
  EXPECT_EQ(messages[1], "Profiles loaded successfully - 1 profiles found");
  EXPECT_EQ(messages[3], "Profiles loaded successfully - 0 profiles found");
  EXPECT_EQ(messages[6], "Clearing profile data");
  EXPECT_EQ(messages[7], "Loading profiles for camera: CamA");
  // A search from position 0 that returns 0 is a prefix test; the end of the message depends on
  // the underlying read error.
  EXPECT_EQ(messages[8].rfind("Failed to load profiles - Failed to read profiles: ", 0), 0u) << messages[8];
}

}  // namespace
}  // namespace kv
