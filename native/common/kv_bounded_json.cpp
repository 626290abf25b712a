/*
 * Parses JSON through a callback that throws at the opening of one level too many; that and a
 * syntax error both end as a discarded value.
 */
#include "kv_bounded_json.h"

namespace kvnative {

namespace {

// Thrown by the parser callback at the opening of one level too many.
struct NestedTooDeeply {};

}  // namespace

nlohmann::ordered_json parseBoundedJson(std::string_view text, std::string* why) {
  using Json = nlohmann::ordered_json;
  const Json::parser_callback_t guard = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost value opens at depth 0, so 128 nested arrays open at depths 0 to 127 and pass,
    // and the 129th throws.
    if (opens && depth >= kMaxJsonNestingDepth) throw NestedTooDeeply{};
    return true;
  };
  try {
    Json decoded = Json::parse(text.begin(), text.end(), guard, false);
    if (why && decoded.is_discarded()) *why = "not valid JSON";
    return decoded;
  } catch (const NestedTooDeeply&) {
    if (why) *why = "nested deeper than " + std::to_string(kMaxJsonNestingDepth) + " levels";
    return Json(Json::value_t::discarded);
  }
}

}  // namespace kvnative
