/*
 * Keeps one QLibrary per requested file name in a process-wide map that is never freed, so
 * resolved addresses stay valid. resolve() goes through load(), which returns the stored library
 * or tries the candidates in order.
 */
#include "core/platform/channel/plugin_library.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <map>
#include <memory>
#include <mutex>

namespace kv {

namespace {
std::mutex& libraryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, std::unique_ptr<QLibrary>>& libraries() {
  static auto* loaded = new std::map<std::string, std::unique_ptr<QLibrary>>();
  return *loaded;
}
}  // namespace

QLibrary* PluginLibrary::load(const std::string& fileName, std::string* errorText) {
  // Held during the whole load, so two threads asking for the same name cannot both load it.
  std::lock_guard lock(libraryMutex());
  auto& loaded = libraries();
  if (auto it = loaded.find(fileName); it != loaded.end()) return it->second.get();

  QString name = QString::fromStdString(fileName);
  QStringList candidates;
  if (QCoreApplication::instance()) {
    candidates << QCoreApplication::applicationDirPath() + "/" + name;
  }
  candidates << name;
  QString lastError;
  for (const QString& candidate : candidates) {
    // A missing path is skipped so that lastError comes from a real load attempt; a bare name has
    // no slash and goes to the system's library search.
    if (candidate.contains('/') && !QFileInfo::exists(candidate)) continue;
    auto library = std::make_unique<QLibrary>(candidate);
    library->setLoadHints(QLibrary::ExportExternalSymbolsHint);
    if (library->load()) {
      QLibrary* result = library.get();
      loaded.emplace(fileName, std::move(library));
      return result;
    }
    lastError = library->errorString();
  }
  if (errorText) *errorText = lastError.isEmpty() ? "Cannot load " + fileName : lastError.toStdString();
  return nullptr;
}

void* PluginLibrary::resolve(const std::string& fileName, const char* symbol, std::string* errorText) {
  QLibrary* library = load(fileName, errorText);
  if (!library) return nullptr;
  void* address = reinterpret_cast<void*>(library->resolve(symbol));
  if (!address && errorText) *errorText = library->errorString().toStdString();
  return address;
}

}  // namespace kv
