// C interface between the application's MethodChannel and a plugin library.
//
// The host loads the library by file name and, per channel, calls kv_channel_open once
// and then kv_channel_call for each method call, always from that channel's own serial
// thread. The plugin answers each call exactly once through the reply callback, from any
// thread and at any time (or never). Calls from the plugin to the application go through
// the invoke callback. Strings are UTF-8 JSON texts, valid only during the callback.
#ifndef KV_CHANNEL_ABI_H
#define KV_CHANNEL_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum KvReplyKind {
  KV_REPLY_VALUE = 0,           // payload: the JSON value ("null" = missing reply)
  KV_REPLY_ERROR = 1,           // payload: {"code": text, "message": text|null, "details": any}
  KV_REPLY_NOT_IMPLEMENTED = 2  // payload: ignored
};

typedef void (*KvReplyFn)(void* host, int64_t call_id, int kind, const char* payload_json);
// Native-to-application call on the channel: method name and JSON arguments.
typedef void (*KvInvokeFn)(void* host, const char* method, const char* args_json);

// Returns 0 when the library serves the channel; the host pointer is passed back verbatim.
typedef int (*KvChannelOpenFn)(const char* channel, void* host, KvReplyFn reply, KvInvokeFn invoke);
typedef void (*KvChannelCallFn)(const char* channel, int64_t call_id, const char* method, const char* args_json);
// Called once when the host no longer uses the channel; no callback may follow.
typedef void (*KvChannelCloseFn)(const char* channel);

#define KV_CHANNEL_OPEN_SYMBOL "kv_channel_open"
#define KV_CHANNEL_CALL_SYMBOL "kv_channel_call"
#define KV_CHANNEL_CLOSE_SYMBOL "kv_channel_close"

#ifdef __cplusplus
}
#endif

#endif
