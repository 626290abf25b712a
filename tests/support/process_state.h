#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

namespace kvtest {

// The scheduling state of the main thread of `pid` ('R', 'S', 'D', ...), from /proc/<pid>/stat;
// '?' when it cannot be read.
inline char mainThreadState(qint64 pid) {
  QFile stat("/proc/" + QString::number(pid) + "/stat");
  if (!stat.open(QIODevice::ReadOnly)) return '?';
  const QByteArray text = stat.readAll();
  const int close = text.lastIndexOf(')');
  return close >= 0 && close + 2 < text.size() ? text[close + 2] : '?';
}

// The threads of this process named `name` (as a thread's name shows in /proc, at most 15 bytes).
inline int threadsNamed(const QByteArray& name) {
  int count = 0;
  const QDir tasks("/proc/self/task");
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(task) + "/comm");
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) ++count;
  }
  return count;
}

// Kept by a thread as its thread_local: the thread's end, after its work has returned, takes half a
// second more, and `ended` is set at the last of it.
struct SlowThreadEnd {
  std::atomic<bool>* ended = nullptr;
  ~SlowThreadEnd() {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (ended) ended->store(true);
  }
};

}  // namespace kvtest
