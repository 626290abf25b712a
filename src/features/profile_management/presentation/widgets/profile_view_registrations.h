#pragma once

namespace kv {

// Installs the profile views where the application reaches them: the file panel's profile
// import and its export-profile dialog, and the profile section's panel.
void registerProfileViews();

}  // namespace kv
