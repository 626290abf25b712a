#pragma once

// JSON decoding with a bound on nesting. Parsing itself does not recurse, but copying, comparing
// and encoding a value do: a document nested thousands of levels deep would exhaust the stack at
// its first copy. Every JSON document the application reads goes through here.

#include <nlohmann/json.hpp>
#include <string_view>

namespace kv {

// The deepest nesting of arrays and objects accepted in a document read; far above any real one.
inline constexpr int kMaxJsonNestingDepth = 128;

// Decodes `text` as Json::parse does, and refuses a document nested deeper than
// kMaxJsonNestingDepth before its deeper levels are built. Throws Json::parse_error for malformed
// and for too deeply nested text alike.
template <class Json>
Json parseBoundedJson(std::string_view text);

// The same without exceptions: a discarded value (is_discarded()) for malformed or too deeply
// nested text.
template <class Json>
Json parseBoundedJsonOrDiscarded(std::string_view text);

extern template nlohmann::json parseBoundedJson<nlohmann::json>(std::string_view);
extern template nlohmann::ordered_json parseBoundedJson<nlohmann::ordered_json>(std::string_view);
extern template nlohmann::json parseBoundedJsonOrDiscarded<nlohmann::json>(std::string_view);
extern template nlohmann::ordered_json parseBoundedJsonOrDiscarded<nlohmann::ordered_json>(std::string_view);

}  // namespace kv
