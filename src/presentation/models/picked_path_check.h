#pragma once

#include <QString>
#include <optional>

#include "presentation/models/file_picker_config.h"

namespace kv {

// Why the path a picker is about to return cannot be used, or nothing when it can: the folder (or
// the save file's folder) must still exist and take a new file; a file to open must still be a
// file. Touches the file system (a save or folder choice creates and removes a probe file), so
// callers run it off the window's thread.
std::optional<QString> pickedPathProblem(FilePickerMode mode, const QString& path);

}  // namespace kv
