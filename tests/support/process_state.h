#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

}  // namespace kvtest
