#pragma once

namespace kv {

// Places the firmware panel in its section.
void registerFirmwareViews();

}  // namespace kv
