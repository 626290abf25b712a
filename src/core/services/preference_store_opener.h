#pragma once

#include <functional>
#include <memory>

namespace kv {

class PreferenceStore;

// Opens the application's preference store; may throw when it cannot be opened. Holders that
// keep preferences take one so tests can hand in their own store or a failing opener.
using PreferenceStoreOpener = std::function<std::shared_ptr<PreferenceStore>()>;

// PreferenceStore::instance().
PreferenceStoreOpener defaultPreferenceStoreOpener();

}  // namespace kv
