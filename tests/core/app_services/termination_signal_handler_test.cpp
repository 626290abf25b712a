#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "core/app_services/termination_signal_handler.h"
#include "support/event_loop.h"
#include "support/log_capture.h"

namespace kv {
namespace {

TEST(TerminationSignalHandlerTest, EachSignalReachesTheCallbackOnTheEventLoopAndIsLogged) {
  kvtest::LogCapture log;
  std::vector<int> received;
  TerminationSignalHandler::install([&](int signal) { received.push_back(signal); });
  std::raise(SIGTERM);
  EXPECT_TRUE(received.empty()) << "not from inside the signal handler";
  ASSERT_TRUE(kvtest::waitUntil([&] { return received.size() == 1; }));
  std::raise(SIGINT);
  ASSERT_TRUE(kvtest::waitUntil([&] { return received.size() == 2; }));
  TerminationSignalHandler::uninstall();

  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT}));
  EXPECT_EQ(log.messages("TerminationSignalHandler"),
            (std::vector<std::string>{"Received SIGTERM, closing the application",
                                      "Received SIGINT, closing the application"}));
}

}  // namespace
}  // namespace kv
