#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>

namespace kv {

// A private folder (owner only) in the temporary folder for the files this run of the
// application makes for itself, such as copies of firmware assets. Made at first use, with a file
// inside that names the process that owns it; removed with everything in it when the process ends
// (exit clean-up) or by remove(). A run that could not remove it (a forced exit, a removal that
// the file system held) leaves it behind, and a later start removes it once its process no longer
// runs. Every call but removeLeftByEndedRuns touches the file system: pool threads (or a thread
// of its own at exit), never the window's.
class RunTemporaryFolder {
 public:
  // The file inside a run's folder that names its process.
  static constexpr const char* kOwnerFileName = ".owner";

  // The folder's path, made when missing; raises kv::Exception when it cannot be made.
  static QString path();
  static bool exists();
  static void remove();

  // Removes, in `parent`, the run folders whose process no longer runs; a folder of a process that
  // runs, one of another user and one without the owner file stay. The paths removed.
  static QStringList removeFoldersOfEndedRuns(const QString& parent);
  // The same for the temporary folder, on the file work pool within its time limit; logs what it
  // removed. Window's thread.
  static QCoro::Task<> removeLeftByEndedRuns();
};

}  // namespace kv
