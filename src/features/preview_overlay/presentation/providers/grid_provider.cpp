/*
 * Holds whether the grid is shown and which type it has, and mirrors both in the preference store.
 * The constructor loads the saved values; each setter publishes a changed state first and then
 * waits for the write. A failed write is logged and reported but does not undo the published
 * state. Without a store the grid still works, but nothing is saved.
 */
#include "features/preview_overlay/presentation/providers/grid_provider.h"

#include <vector>

#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/services/preference_save_failures.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {
constexpr const char* kTag = "GridProvider";
const char* boolText(bool value) { return value ? "true" : "false"; }

// Nothing without a saving (no store).
QCoro::Task<> reportGridSaved(std::optional<PreferenceStore::Saving> saving, std::string savedText) {
  // The parameters are taken by value because the coroutine can outlive the call that started it.
  if (!saving) co_return;
  const Either<PreferenceError, Unit> saved = co_await std::move(*saving);
  if (saved.isRight()) {
    devLogInfo(savedText, kTag);
    co_return;
  }
  devLogInfo("Failed to save grid preferences: " + saved.leftValue().message, kTag);
  PreferenceSaveFailures::instance().report("grid preferences", saved.leftValue().message);
}
}  // namespace

GridNotifier::GridNotifier(PreferenceStoreOpener openStore)
    : StateNotifier(GridState{}), openStore_(std::move(openStore)) {
  load();
}

// Leaves the default state (off, no type) on a failure. When the failure is a value of the wrong
// type, store_ is already set, so a later save replaces that value.
void GridNotifier::load() {
  try {
    store_ = openStore_ ? openStore_() : nullptr;
    if (!store_) throw Exception("preference store unavailable");
    // A key that exists but yields no boolean holds another type; an absent key is no error and
    // falls back to false below.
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
  if (enabled == state().isEnabled) co_return;
  // apply() is a plain function, so the state has changed and the writes are requested before the
  // wait begins.
  auto saving = apply(state().copyWith(enabled));
  co_await std::move(saving);
}

QCoro::Task<> GridNotifier::selectGridType(GridType type) {
  if (type == state().gridType) co_return;
  auto saving = apply(state().copyWith(std::nullopt, type));
  co_await std::move(saving);
}

QCoro::Task<> GridNotifier::apply(GridState next) {
  setState(next);
  return save();
}

QCoro::Task<> GridNotifier::save() {
  if (!store_) return reportGridSaved(std::nullopt, std::string());
  // Both keys are written even when one value changed, so the stored pair matches the state at
  // this moment.
  const GridState& s = state();
  std::vector<PreferenceStore::Saving> savings;
  savings.push_back(store_->setBool(kEnabledKey, s.isEnabled));
  savings.push_back(store_->setString(kTypeKey, gridTypeName(s.gridType)));
  return reportGridSaved(
      PreferenceStore::allSaved(std::move(savings)),
      std::string("Grid preferences saved: enabled=") + boolText(s.isEnabled) + ", type=" + gridTypeName(s.gridType));
}

const NotifierProvider<GridNotifier> gridProvider("gridProvider",
                                                  [](Ref&) { return std::make_shared<GridNotifier>(); });

}  // namespace kv
