#pragma once

#include <string>

#include "kv_channel_server.h"

namespace kv::sim {

// The "kovirasdk" channel server of the simulated SDK, created and registered on first use.
kvnative::ChannelServer& sdkServer();

enum class ReplyType { status, integer, text, list, map };
// The reply type of a channel method; false when the channel has no such method.
bool replyTypeOf(const std::string& method, ReplyType* type);

}  // namespace kv::sim
