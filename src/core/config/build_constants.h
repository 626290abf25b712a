#pragma once

// Fixed names of the application's folders and files.

namespace kv::build {

// <home>/.local/share/KoviraViewer
inline constexpr const char kLocalFolder[] = ".local";
inline constexpr const char kShareFolder[] = "share";
inline constexpr const char kDataFolderName[] = "KoviraViewer";
// Subfolder of the data folder per build kind.
inline constexpr const char kDesktopBuildFolder[] = "linux";
inline constexpr const char kElinuxBuildFolder[] = "elinux";
inline constexpr const char kLogFolderName[] = "logs";
inline constexpr const char kProfilesFileName[] = "profiles.json";
inline constexpr const char kFirmwareFolderName[] = "firmware";
// Marker in the executable's path of the embedded-Linux build.
inline constexpr const char kElinuxMarker[] = "elinux";

}  // namespace kv::build
