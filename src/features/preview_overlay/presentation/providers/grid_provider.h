#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>

#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "core/services/preference_store_opener.h"
#include "features/preview_overlay/domain/entities/grid_type.h"

namespace kv {

class PreferenceStore;

struct GridState {
  bool isEnabled = false;
  GridType gridType = GridType::off;

  GridState copyWith(std::optional<bool> enabled = std::nullopt, std::optional<GridType> type = std::nullopt) const {
    return GridState{enabled.value_or(isEnabled), type.value_or(gridType)};
  }
  bool operator==(const GridState&) const = default;
};

// The grid over the preview; loaded from and saved to the preference store.
class GridNotifier : public StateNotifier<GridState> {
  Q_OBJECT
 public:
  static constexpr const char* kEnabledKey = "grid_enabled_preference";
  static constexpr const char* kTypeKey = "grid_type_preference";

  // Opens the store and loads the saved grid at once; a failure is only logged.
  explicit GridNotifier(PreferenceStoreOpener openStore = defaultPreferenceStoreOpener());

  // Each sets the new state when it differs from the current one, then ends once it is saved.
  QCoro::Task<> setEnabled(bool enabled);
  QCoro::Task<> selectGridType(GridType type);

 private:
  void load();
  // Publishes `next` at once; ends once it is stored (off the window's thread).
  QCoro::Task<> apply(GridState next);
  QCoro::Task<> save();

  PreferenceStoreOpener openStore_;
  std::shared_ptr<PreferenceStore> store_;
};

extern const NotifierProvider<GridNotifier> gridProvider;

}  // namespace kv
