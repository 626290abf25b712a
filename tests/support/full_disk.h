#pragma once

// A full disk for a scope, without privileges: the process's file size limit (RLIMIT_FSIZE) is
// lowered, so that a write that would make a file longer than the limit fails (EFBIG, "File too
// large") the way a write to a full disk fails (ENOSPC), and SIGXFSZ, which would end the
// process, is ignored. The limit and the signal's handler come back at the end of the scope.
// Every thread of the process is limited meanwhile.

#include <sys/resource.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

namespace kvtest {

class ScopedFullDisk {
 public:
  // No file can grow beyond `maxFileBytes` (0: no write succeeds).
  explicit ScopedFullDisk(rlim_t maxFileBytes = 0) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved_;
    limited.rlim_cur = std::min(maxFileBytes, saved_.rlim_max);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~ScopedFullDisk() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, savedHandler_);
  }
  ScopedFullDisk(const ScopedFullDisk&) = delete;
  ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;

  bool active() const { return active_; }
  // The system's reason for a write that the limit refuses, as Qt words it.
  static std::string reason() { return qt_error_string(EFBIG).toStdString(); }

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = SIG_DFL;
  bool active_ = false;
};

}  // namespace kvtest
