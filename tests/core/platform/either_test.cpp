/*
 * Checks that folding an Either runs the handler for the side that is set, and pins the exact
 * texts that exceptions, enumeration values and exception pointers turn into.
 */
#include <gtest/gtest.h>

#include "core/platform/either.h"
#include "core/platform/text_forms.h"

namespace {

TEST(EitherTest, FoldTakesTheBranchThatIsSet) {
  auto left = kv::Either<std::string, int>::left("bad");
  auto right = kv::Either<std::string, int>::right(7);
  auto describe = [](const kv::Either<std::string, int>& e) {
    return e.fold([](const std::string& f) { return "failure " + f; },
                  [](int v) { return "value " + std::to_string(v); });
  };
  EXPECT_EQ(describe(left), "failure bad");
  EXPECT_EQ(describe(right), "value 7");
  EXPECT_TRUE(left.isLeft());
  EXPECT_TRUE(right.isRight());
  EXPECT_NE(left, right);
}

TEST(TextFormsTest, ExceptionAndEnumerationTexts) {
  EXPECT_EQ(kv::exceptionText("Camera busy"), "Exception: Camera busy");
  EXPECT_STREQ(kv::Exception("Camera busy").what(), "Exception: Camera busy");
  // message() gives the bare text, without the prefix that what() carries.
  EXPECT_EQ(kv::Exception("x").message(), "x");
  EXPECT_EQ(kv::enumText("ControlMode", "uvc"), "ControlMode.uvc");
  EXPECT_EQ(kv::errorText(std::make_exception_ptr(kv::Exception("boom"))), "Exception: boom");
  // A thrown int has no message to show, so the result is a fixed text in which the 42 does not
  // appear.
  EXPECT_EQ(kv::errorText(std::make_exception_ptr(42)), "Instance of 'Object'");
}

}  // namespace
