/*
 * Reads the fontconfig configuration once, on a detached thread that nothing joins.
 */
#include "app/font_configuration_load.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace kv {

void startFontConfigurationLoad() {
  std::thread([] { FcInit(); }).detach();
}

}  // namespace kv
