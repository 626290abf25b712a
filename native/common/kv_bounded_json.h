#pragma once

// JSON decoding with a bound on nesting for the stand-in libraries. Copying, comparing and
// encoding a value recurse once per level: a document nested thousands of levels deep would
// exhaust the stack, so every document a stand-in reads goes through here.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kvnative {

// The deepest nesting of arrays and objects accepted in a document read; far above any real one.
inline constexpr int kMaxJsonNestingDepth = 128;

// `text` decoded, or a discarded value (is_discarded()) when it is malformed or nested deeper
// than kMaxJsonNestingDepth; no deeper level is ever built. `why` (when given) then says which.
nlohmann::ordered_json parseBoundedJson(std::string_view text, std::string* why = nullptr);

}  // namespace kvnative
