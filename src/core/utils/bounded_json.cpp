#include "core/utils/bounded_json.h"

#include <string>

namespace kv {

namespace {

// Called by the parser for every event with the number of arrays and objects around it; throws
// at the opening of one level too many, so that no deeper value is ever built.
template <class Json>
typename Json::parser_callback_t nestingGuard() {
  return [](int depth, typename Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonNestingDepth) {
      throw Json::parse_error::create(
          101, 0,
          "the document nests arrays and objects deeper than " + std::to_string(kMaxJsonNestingDepth) + " levels",
          nullptr);
    }
    return true;
  };
}

}  // namespace

template <class Json>
Json parseBoundedJson(std::string_view text) {
  return Json::parse(text.begin(), text.end(), nestingGuard<Json>());
}

template <class Json>
Json parseBoundedJsonOrDiscarded(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end(), nestingGuard<Json>(), false);
  } catch (const typename Json::parse_error&) {
    return Json(Json::value_t::discarded);
  }
}

template nlohmann::json parseBoundedJson<nlohmann::json>(std::string_view);
template nlohmann::ordered_json parseBoundedJson<nlohmann::ordered_json>(std::string_view);
template nlohmann::json parseBoundedJsonOrDiscarded<nlohmann::json>(std::string_view);
template nlohmann::ordered_json parseBoundedJsonOrDiscarded<nlohmann::ordered_json>(std::string_view);

}  // namespace kv
