/*
 * Checks the error values: how a Failure prints and compares, and how a data exception keeps its
 * message when it is turned into a Failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/errors/exceptions.h"
#include "core/errors/failures.h"

namespace {

using kv::Failure;

TEST(FailureTest, TextFormIsTheKindAlone) {
  struct Case {
    Failure failure;
    const char* text;
  };
  const Case cases[] = {
      {kv::CacheFailure("m"), "CacheFailure"},
      {kv::CameraFailure("m"), "CameraFailure"},
      {kv::CameraHandleFailure("m"), "CameraHandleFailure"},
      {kv::ProfileFailure("m"), "ProfileFailure"},
      {kv::ServerFailure("m"), "ServerFailure"},
      {kv::SimulationFailure("m"), "SimulationFailure"},
      {kv::ValidationFailure("m"), "ValidationFailure"},
  };
  for (const auto& c : cases) {
    // One message for all the cases shows that the text form carries the kind and nothing of the
    // message, and a failure made from a message alone has no code.
    EXPECT_EQ(c.failure.toString(), c.text);
    EXPECT_EQ(c.failure.message(), "m");
    EXPECT_FALSE(c.failure.code().has_value());
  }
}

TEST(FailureTest, EqualByKindMessageAndCode) {
  EXPECT_EQ(kv::CameraFailure("lost"), kv::CameraFailure("lost"));
  EXPECT_NE(kv::CameraFailure("lost"), kv::ServerFailure("lost"));
  EXPECT_NE(kv::CameraFailure("lost"), kv::CameraFailure("gone"));
  // Same kind and message, but code 3 against none: the code takes part in the comparison too.
  EXPECT_NE(Failure(Failure::Kind::cameraFailure, "lost", 3), kv::CameraFailure("lost"));
}

TEST(DataExceptionTest, RepositoriesKeepTheMessage) {
  const kv::ServerException server("Failed to load camera modules.");
  const kv::CacheException cache("Profiles file is not valid JSON");
  EXPECT_EQ(server.message(), "Failed to load camera modules.");
  // what() puts the kind before the message, while message() stays bare.
  EXPECT_STREQ(server.what(), "ServerException: Failed to load camera modules.");
  EXPECT_STREQ(cache.what(), "CacheException: Profiles file is not valid JSON");
  EXPECT_EQ(kv::failureFromDataException(server), kv::ServerFailure("Failed to load camera modules."));
  // A cache exception becomes a ProfileFailure, not a CacheFailure, while a server exception keeps
  // its kind.
  EXPECT_EQ(kv::failureFromDataException(cache), kv::ProfileFailure("Profiles file is not valid JSON"));
  // Both are caught as data exceptions.
  try {
    throw kv::CacheException("x");
  } catch (const kv::DataException& e) {
    EXPECT_EQ(e.message(), "x");
  }
}

}  // namespace
