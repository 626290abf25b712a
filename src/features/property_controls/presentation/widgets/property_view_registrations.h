#pragma once

namespace kv {

// Installs the control mode panel as the content of its layout section.
void registerPropertyViews();

}  // namespace kv
