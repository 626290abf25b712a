#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace kvtest {

// HOME in a fresh temporary folder for the object's lifetime.
class TemporaryHome {
 public:
  TemporaryHome() : saved_(qgetenv("HOME")), hadHome_(qEnvironmentVariableIsSet("HOME")) {
    qputenv("HOME", folder_.path().toUtf8());
  }
  ~TemporaryHome() {
    if (hadHome_) {
      qputenv("HOME", saved_);
    } else {
      qunsetenv("HOME");
    }
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

  QString path() const { return folder_.path(); }
  // Every file below the folder, as paths relative to it, sorted.
  QStringList files() const {
    QStringList found;
    QDirIterator it(folder_.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(folder_.path()).relativeFilePath(it.next());
    found.sort();
    return found;
  }

 private:
  QTemporaryDir folder_;
  QByteArray saved_;
  bool hadHome_;
};

}  // namespace kvtest
