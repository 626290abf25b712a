/*
 * Checks that the service locator builds each registered type once, at its first get, and that
 * reset destroys the instances, newest registration first, and forgets the registrations. The test
 * types write to the shared g_log in their destructors, so each test clears it just before reset
 * and reads the order from it.
 */
#include <gtest/gtest.h>

#include "core/platform/service_locator.h"

namespace {

std::vector<std::string> g_log;

struct First {
  ~First() { g_log.push_back("~First"); }
};
struct Second {
  explicit Second(std::shared_ptr<First> f) : first(std::move(f)) {}
  ~Second() { g_log.push_back("~Second"); }
  std::shared_ptr<First> first;
};

TEST(ServiceLocatorTest, LazyOneInstancePerTypeResetNewestFirst) {
  kv::ServiceLocator locator;
  int created = 0;
  locator.registerLazySingleton<First>([&] {
    ++created;
    return std::make_shared<First>();
  });
  // This factory asks the locator for First, so getting Second is enough to create both.
  locator.registerLazySingleton<Second>([&] { return std::make_shared<Second>(locator.get<First>()); });
  EXPECT_TRUE(locator.isRegistered<First>());
  EXPECT_EQ(created, 0);
  auto a = locator.get<Second>();
  EXPECT_EQ(created, 1);
  EXPECT_EQ(locator.get<First>(), locator.get<First>());
  EXPECT_EQ(a->first, locator.get<First>());
  // The test's own reference has to go, or Second would outlive the reset and log nothing.
  a.reset();

  g_log.clear();
  locator.reset();
  EXPECT_EQ(g_log, (std::vector<std::string>{"~Second", "~First"}));
  EXPECT_FALSE(locator.isRegistered<First>());
  EXPECT_THROW(locator.get<First>(), std::logic_error);
}

// Each letter makes a separate type, which the locator needs to hold several of them.
template <char Name>
struct Logged {
  ~Logged() { g_log.push_back(std::string(1, Name)); }
};

TEST(ServiceLocatorTest, ResetDisposesTheMostRecentlyRegisteredFirstWhateverTheCreationOrder) {
  kv::ServiceLocator locator;
  locator.registerLazySingleton<Logged<'A'>>([] { return std::make_shared<Logged<'A'>>(); });
  locator.registerLazySingleton<Logged<'B'>>([] { return std::make_shared<Logged<'B'>>(); });
  locator.registerLazySingleton<Logged<'C'>>([] { return std::make_shared<Logged<'C'>>(); });
  // Creation runs C, A, B, so its reverse would be B, A, C; the expected C, B, A can come only
  // from the registration order.
  locator.get<Logged<'C'>>();
  locator.get<Logged<'A'>>();
  locator.get<Logged<'B'>>();
  EXPECT_EQ(locator.createdCount(), 3);

  g_log.clear();
  locator.reset();
  EXPECT_EQ(g_log, (std::vector<std::string>{"C", "B", "A"}));
  EXPECT_EQ(locator.createdCount(), 0);
}

TEST(ServiceLocatorTest, UnregisteredLookupNamesTheProblem) {
  kv::ServiceLocator locator;
  try {
    locator.get<int>();
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("no registration"), std::string::npos);
  }
}

}  // namespace
