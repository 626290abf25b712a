#include "features/preview_overlay/presentation/providers/grid_provider.h"

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/services/preference_save_failures.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {
constexpr const char* kTag = "GridProvider";
const char* boolText(bool value) { return value ? "true" : "false"; }
}  // namespace

GridNotifier::GridNotifier(PreferenceStoreOpener openStore)
    : StateNotifier(GridState{}), openStore_(std::move(openStore)) {
  load();
}

void GridNotifier::load() {
  try {
    store_ = openStore_ ? openStore_() : nullptr;
    if (!store_) throw Exception("preference store unavailable");
    if (store_->containsKey(kEnabledKey) && !store_->getBool(kEnabledKey)) {
      throw Exception(std::string("The value stored under ") + kEnabledKey + " is not a boolean");
    }
    if (store_->containsKey(kTypeKey) && !store_->getString(kTypeKey)) {
      throw Exception(std::string("The value stored under ") + kTypeKey + " is not a text");
    }
    const bool enabled = store_->getBool(kEnabledKey).value_or(false);
    const std::string typeText = store_->getString(kTypeKey).value_or("off");
    setState(GridState{enabled, gridTypeFromString(typeText)});
    devLogInfo(std::string("Grid preferences loaded: enabled=") + boolText(enabled) + ", type=" + typeText, kTag);
  } catch (...) {
    devLogInfo("Failed to load grid preferences: " + errorText(std::current_exception()), kTag);
  }
}

QCoro::Task<> GridNotifier::setEnabled(bool enabled) {
  if (enabled != state().isEnabled) apply(state().copyWith(enabled));
  co_return;
}

QCoro::Task<> GridNotifier::selectGridType(GridType type) {
  if (type != state().gridType) apply(state().copyWith(std::nullopt, type));
  co_return;
}

void GridNotifier::apply(GridState next) {
  setState(next);
  save();
}

void GridNotifier::save() {
  if (!store_) return;
  const GridState& s = state();
  auto flag = store_->setBool(kEnabledKey, s.isEnabled);
  if (flag.isLeft()) {
    devLogInfo("Failed to save grid preferences: " + flag.leftValue().message, kTag);
    PreferenceSaveFailures::instance().report("grid preferences", flag.leftValue().message);
    return;
  }
  auto type = store_->setString(kTypeKey, gridTypeName(s.gridType));
  if (type.isLeft()) {
    devLogInfo("Failed to save grid preferences: " + type.leftValue().message, kTag);
    PreferenceSaveFailures::instance().report("grid preferences", type.leftValue().message);
    return;
  }
  devLogInfo(
      std::string("Grid preferences saved: enabled=") + boolText(s.isEnabled) + ", type=" + gridTypeName(s.gridType),
      kTag);
}

const NotifierProvider<GridNotifier> gridProvider("gridProvider",
                                                  [](Ref&) { return std::make_shared<GridNotifier>(); });

}  // namespace kv
