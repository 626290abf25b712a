#pragma once

#include <QString>

namespace kv {

// One listed entry of a folder.
struct DirectoryItem {
  QString name;  // the text after the last "/" of `path`
  QString path;
  bool isDirectory = false;
  bool operator==(const DirectoryItem&) const = default;
};

}  // namespace kv
