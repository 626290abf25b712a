#pragma once

#include <string>

namespace kv {

// The system's English text of an errno value ("Read-only file system"), whatever the process's
// locale, as the rest of the window is in English; "error <n>" for a value the system does not
// know. Safe to call from any thread.
std::string systemErrorText(int errorNumber);

}  // namespace kv
