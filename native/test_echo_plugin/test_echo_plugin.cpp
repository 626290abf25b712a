// Channel "kv_test_echo": echo, null, fail, progress (sends N calls before its reply).
#include "kv_channel_server.h"
#include "kv_ending_threads.h"

namespace {

kvnative::ChannelServer& server() {
  // Built once, on the first call, and never deleted, so the handlers' captured pointer stays
  // valid.
  static kvnative::ChannelServer* instance = [] {
    auto* s = new kvnative::ChannelServer("kv_test_echo");
    s->on("echo", [](const kvnative::json& args, const kvnative::Reply& reply) { reply.value(args); });
    s->on("null", [](const kvnative::json&, const kvnative::Reply& reply) { reply.value(nullptr); });
    s->on("fail",
          [](const kvnative::json& args, const kvnative::Reply& reply) { reply.error("E42", "it failed", args); });
    s->on("progress", [s](const kvnative::json& args, const kvnative::Reply& reply) {
      // Without a count, three calls go out with percent 1, 2 and 3 before the reply; zero or less
      // sends none.
      int count = args.value("count", 3);
      for (int i = 1; i <= count; ++i) s->invokeApplication("onProgressUpdate", {{"percent", i}});
      reply.value("done");
    });
    s->on("lateFromOtherThread", [](const kvnative::json&, const kvnative::Reply& reply) {
      // The reply is captured by value, because the thread outlives this handler's reference.
      kvnative::startEndingThread([reply] {
        if (kvnative::sleepUnlessExiting(30)) reply.value(1);
      });
    });
    kvnative::addServer(s);
    return s;
  }();
  return *instance;
}

// Its constructor runs when the library loads, which registers the server before a caller needs
// it.
struct Init {
  Init() { server(); }
} init;

}  // namespace

KV_EXPORT_CHANNEL_ENTRY_POINTS()
