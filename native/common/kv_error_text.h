#pragma once

// English texts of system error numbers for the messages the stand-ins hand to the application,
// whose window is in English whatever the process's locale (strerror follows LC_MESSAGES).

#include <string>

namespace kvnative {

// "No space left on device" for ENOSPC, ...; "error <n>" for a number the system does not know.
std::string systemErrorText(int errorNumber);

}  // namespace kvnative
