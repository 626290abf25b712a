/*
 * Builds the text forms of the update state and its entity, with "null" for absent texts.
 */
#include "features/app_update/domain/entities/app_update_entity.h"

#include "core/platform/text_forms.h"

namespace kv {

// The argument is ignored while the enum has one value; a second one needs a choice here.
std::string toString(AppUpdateState) { return enumText("AppUpdateState", "idle"); }

std::string AppUpdateEntity::toString() const {
  // Qualified because the member toString hides the free function.
  return "AppUpdateEntity(state: " + kv::toString(state) + ", message: " + message.value_or("null") +
         ", errorMessage: " + errorMessage.value_or("null") + ")";
}

}  // namespace kv
