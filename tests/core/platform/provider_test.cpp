/*
 * Checks providers, whose values are built on demand and kept per container, and the AsyncValue
 * states. A subscription keeps a family member alive; after the last one ends, the member is
 * disposed in a later turn of the event loop, so these tests have to run the loop. A provider that
 * watches another is computed again when that one changes. The providers and the two counts are
 * globals, so tests that count start from zero, and each test has its own container to keep values
 * apart.
 */
#include <gtest/gtest.h>

#include "core/platform/state/async_value.h"
#include "core/platform/state/provider.h"
#include "support/event_loop.h"

namespace {

// Passes every value straight to setState, so it is StateNotifier that decides whether an equal
// value is published.
class Counter : public kv::StateNotifier<int> {
 public:
  Counter() : kv::StateNotifier<int>(0) {}
  void set(int v) { setState(v); }
};

int g_created = 0;
int g_disposed = 0;

// The outer function receives the key, ignored here, and returns the one that builds the holder.
// The dispose callback is registered during the build, so each disposal counted belongs to one
// creation.
kv::ProviderFamily<kv::NotifierProvider<Counter>, std::string> counterFamily("counterFamily", [](const std::string&) {
  return [](kv::Ref& ref) {
    ++g_created;
    ref.onDispose([] { ++g_disposed; });
    return std::make_shared<Counter>();
  };
});

kv::NotifierProvider<Counter> counterProvider("counterProvider", [](kv::Ref&) { return std::make_shared<Counter>(); });

// Watching, rather than just reading, is what makes this value follow the counter: a state of 3
// gives 6.
kv::Provider<int> doubledProvider("doubledProvider",
                                  [](kv::Ref& ref) { return ref.watch(counterProvider)->state() * 2; });

kv::Provider<std::string> greetingProvider("greetingProvider", [](kv::Ref&) { return std::string("hello"); });

TEST(ProviderTest, FamilyMemberIsCreatedOncePerEqualKeyAndDisposedWhenUnwatched) {
  g_created = g_disposed = 0;
  kv::ProviderContainer container;
  {
    auto first = container.listen(counterFamily("/dev/video0"), [] {});
    auto second = container.listen(counterFamily(std::string("/dev/video0")), [] {});
    // The family returns the very same provider object for equal keys, so the addresses match.
    EXPECT_EQ(&counterFamily("/dev/video0"), &counterFamily("/dev/video0"));
    EXPECT_EQ(container.read(counterFamily("/dev/video0")), container.read(counterFamily("/dev/video0")));
    EXPECT_EQ(g_created, 1);
    auto other = container.listen(counterFamily("/dev/video2"), [] {});
    EXPECT_EQ(g_created, 2);
  }
  // Disposal waits for the next event-loop turn.
  EXPECT_EQ(g_disposed, 0);
  // Three subscriptions ended but two members are disposed, because the first two shared
  // "/dev/video0".
  ASSERT_TRUE(kvtest::waitUntil([] { return g_disposed == 2; }, 1000));
  EXPECT_FALSE(container.exists(counterFamily("/dev/video0")));

  auto again = container.listen(counterFamily("/dev/video0"), [] {});
  EXPECT_EQ(g_created, 3);
}

TEST(ProviderTest, RewatchBeforeTheNextTurnKeepsTheMember) {
  g_created = g_disposed = 0;
  kv::ProviderContainer container;
  // Held by pointer so that the subscription can be ended at a chosen point, before the next
  // listen.
  auto sub = std::make_unique<kv::ProviderSubscription>(container.listen(counterFamily("a"), [] {}));
  auto holder = container.read(counterFamily("a"));
  sub.reset();
  auto rewatched = container.listen(counterFamily("a"), [] {});
  // Lets the loop turn, so that a disposal still pending from the ended subscription would run and
  // be counted.
  kvtest::pump(20);
  EXPECT_EQ(g_disposed, 0);
  EXPECT_EQ(container.read(counterFamily("a")), holder);
}

TEST(ProviderTest, DisposedHolderIsNoLongerMountedAndPublishesNothing) {
  kv::ProviderContainer container;
  std::shared_ptr<Counter> holder;
  {
    auto sub = container.listen(counterFamily("gone"), [] {});
    // This reference keeps the object in memory after the container has let go of it, so its
    // behaviour when unmounted can be tested.
    holder = container.read(counterFamily("gone"));
  }
  ASSERT_TRUE(kvtest::waitUntil([&] { return !holder->mounted(); }, 1000));
  int seen = 0;
  holder->listen([&](const int&, const int&) { ++seen; });
  holder->set(5);
  EXPECT_EQ(seen, 0);
}

TEST(ProviderTest, OverrideReplacesTheProvidersValue) {
  kv::ProviderContainer container;
  container.overrideProvider(greetingProvider, [](kv::Ref&) { return std::string("overridden"); });
  EXPECT_EQ(container.read(greetingProvider), "overridden");
  // An override belongs to its container, so a second container still gets the original value.
  kv::ProviderContainer plain;
  EXPECT_EQ(plain.read(greetingProvider), "hello");
}

TEST(ProviderTest, FamilyOverrideReceivesTheArgument) {
  kv::ProviderContainer container;
  container.overrideFamily(counterFamily, [](const std::string& key) {
    // The key is copied into the inner function, which runs after the outer call and its reference
    // are gone. The state becomes the key's length, 4 for "abcd".
    return [key](kv::Ref&) {
      auto c = std::make_shared<Counter>();
      c->set(static_cast<int>(key.size()));
      return c;
    };
  });
  auto sub = container.listen(counterFamily("abcd"), [] {});
  EXPECT_EQ(container.read(counterFamily("abcd"))->state(), 4);
}

TEST(ProviderTest, ListenersSeePreviousAndNextValues) {
  kv::ProviderContainer container;
  std::vector<std::pair<int, int>> holderChanges;
  std::vector<std::pair<int, int>> derivedChanges;
  auto counter = container.read(counterProvider);
  counter->listen([&](const int& previous, const int& next) { holderChanges.emplace_back(previous, next); });
  // Listening computes the doubled value while the counter is still 0, which is why the first
  // derived change starts from 0.
  auto sub = container.listen<int>(
      doubledProvider, [&](const int& previous, const int& next) { derivedChanges.emplace_back(previous, next); });
  counter->set(1);
  counter->set(1);  // unchanged: not published
  counter->set(3);
  EXPECT_EQ(holderChanges, (std::vector<std::pair<int, int>>{{0, 1}, {1, 3}}));
  // The derived listener sees doubled values: 0 to 1 becomes 0 to 2, and 1 to 3 becomes 2 to 6.
  // The repeated 1 adds nothing.
  EXPECT_EQ(derivedChanges, (std::vector<std::pair<int, int>>{{0, 2}, {2, 6}}));
  EXPECT_EQ(container.read(doubledProvider), 6);
}

TEST(ProviderTest, InvalidateRecreatesOnNextRead) {
  kv::ProviderContainer container;
  auto first = container.read(counterProvider);
  first->set(9);
  container.invalidate(counterProvider);
  EXPECT_EQ(container.read(counterProvider)->state(), 0);
  // The test still holds the old counter, so the new one cannot have been given the same address
  // by chance.
  EXPECT_NE(container.read(counterProvider), first);
}

TEST(AsyncValueTest, StatesKeepThePreviousValue) {
  auto data = kv::AsyncValue<int>::data(4);
  EXPECT_TRUE(data.hasData());
  EXPECT_EQ(data.value(), 4);
  auto loading = kv::AsyncValue<int>::loading(data.valueOrNull());
  EXPECT_TRUE(loading.isLoading());
  EXPECT_EQ(loading.valueOrNull(), 4);
  auto error = kv::AsyncValue<int>::error("CameraFailure", 4);
  EXPECT_TRUE(error.hasError());
  EXPECT_EQ(error.errorText(), "CameraFailure");
  EXPECT_EQ(error.valueOrNull(), 4);
  // The state picks the handler, not the presence of a value: the error handler runs although the
  // earlier 4 is still there.
  EXPECT_EQ(error.when([](int) { return 1; }, [] { return 2; }, [](const std::string&) { return 3; }), 3);
}

}  // namespace
