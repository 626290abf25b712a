#pragma once

// Keeps a test program's HTTP requests on this machine. The test main calls install() first: unless
// the environment names one already, the download server becomes a loopback address that refuses
// every connection (a bound port that never listens), and the HTTP client's request guard lets
// through loopback hosts only, refusing and counting every other one. The test main fails the
// program at exit when any was counted.

#include <string>
#include <vector>

namespace kvtest {

class LocalRequestsOnly {
 public:
  static void install();
  // The address the test main gave KOVIRA_DOWNLOAD_SERVER ("http://127.0.0.1:<port>"), or empty
  // when the environment had one.
  static std::string refusingServerUrl();
  // The host of each refused request, in order.
  static std::vector<std::string> refusedHosts();
  // Every request the guard saw, allowed or not.
  static int seenRequests();
};

}  // namespace kvtest
