/*
 * Defers the lookup of the shared store until the opener is called.
 */
#include "core/services/preference_store_opener.h"

#include "core/platform/preferences/preference_store.h"

namespace kv {

PreferenceStoreOpener defaultPreferenceStoreOpener() {
  return [] { return PreferenceStore::instance(); };
}

}  // namespace kv
