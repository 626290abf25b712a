#include "core/platform/file_work_pool.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace kv {

namespace {
constexpr int kMinFileWorkThreads = 4;
}  // namespace

QThreadPool* fileWorkPool() {
  // Never destroyed: work may still wait on a file system when the process ends.
  static QThreadPool* pool = [] {
    auto* threads = new QThreadPool;
    threads->setObjectName("fileWorkPool");
    threads->setMaxThreadCount(std::max(kMinFileWorkThreads, QThread::idealThreadCount()));
    return threads;
  }();
  return pool;
}

}  // namespace kv
