#pragma once

namespace kv {

// Installs the settings menu's dialogs and the "File" section's panel. Called once at start-up.
void registerToolDialogs();

}  // namespace kv
