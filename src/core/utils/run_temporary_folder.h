#pragma once

#include <QString>

namespace kv {

// A private folder (owner only) in the temporary folder for the files this run of the
// application makes for itself, such as copies of firmware assets. Made at first use; removed
// with everything in it when the process ends (exit clean-up) or by remove(). UI thread only.
class RunTemporaryFolder {
 public:
  // The folder's path, made when missing; raises kv::Exception when it cannot be made.
  static QString path();
  static bool exists();
  static void remove();
};

}  // namespace kv
