#include "core/utils/run_temporary_folder.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "core/platform/text_forms.h"

namespace kv {

namespace {

std::unique_ptr<QTemporaryDir>& folder() {
  static std::unique_ptr<QTemporaryDir> instance;
  return instance;
}

}  // namespace

QString RunTemporaryFolder::path() {
  auto& current = folder();
  if (!current || !QDir(current->path()).exists()) {
    // mkdtemp: a new folder that only its owner can enter.
    auto made = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/KoviraViewer-XXXXXX");
    if (!made->isValid())
      throw Exception("Unable to create a private temporary folder: " + made->errorString().toStdString());
    current = std::move(made);
  }
  return current->path();
}

bool RunTemporaryFolder::exists() { return folder() && QDir(folder()->path()).exists(); }

void RunTemporaryFolder::remove() {
  if (folder()) folder()->remove();
  folder().reset();
}

}  // namespace kv
