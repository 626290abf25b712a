#include "core/platform/preferences/preference_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/platform/bounded_file_work.h"
#include "core/utils/app_log.h"
#include "core/utils/atomic_file_writer.h"
#include "core/utils/bounded_json.h"

namespace kv {

using ojson = nlohmann::ordered_json;

namespace {
constexpr const char* kTag = "PreferenceStore";
}  // namespace

PreferenceStore::PreferenceStore(QString filePath) : filePath_(std::move(filePath)) {}

QString PreferenceStore::defaultFilePath() {
  QString home = qEnvironmentVariable("HOME");
  return home + "/.local/share/KoviraViewer/shared_preferences.json";
}

namespace {
std::shared_ptr<PreferenceStore>& storeInstance() {
  static std::shared_ptr<PreferenceStore> store;
  return store;
}
}  // namespace

std::shared_ptr<PreferenceStore> PreferenceStore::instance() {
  auto& store = storeInstance();
  if (!store) {
    store = std::make_shared<PreferenceStore>(defaultFilePath());
    store->load();
  }
  return store;
}

QCoro::Task<> PreferenceStore::loadInstance() {
  const QString path = defaultFilePath();
  // A store of its own until loaded: the pool thread is the only one that touches it meanwhile.
  auto loading = runFileWork(path, [path] {
    auto store = std::make_shared<PreferenceStore>(path);
    store->load();
    return store;
  });
  const FileWorkResult<std::shared_ptr<PreferenceStore>> loaded = co_await std::move(loading);
  if (loaded.isRight()) {
    setInstance(loaded.rightValue());
    co_return;
  }
  const std::string reason = loaded.leftValue().message();
  devLogWarning("Preferences not loaded, defaults are used and changes are not stored: " + reason, kTag);
  auto store = std::make_shared<PreferenceStore>(path);
  store->unavailable_ = "Cannot write preferences file " + path.toStdString() + ": it was not read (" + reason + ")";
  setInstance(std::move(store));
}

void PreferenceStore::setInstance(std::shared_ptr<PreferenceStore> store) { storeInstance() = std::move(store); }

Either<PreferenceError, Unit> PreferenceStore::load() {
  values_ = ojson::object();
  QFile file(filePath_);
  if (!file.exists()) return Either<PreferenceError, Unit>::right({});
  if (!file.open(QIODevice::ReadOnly)) {
    return Either<PreferenceError, Unit>::left(
        {"Cannot read preferences file " + filePath_.toStdString() + ": " + file.errorString().toStdString()});
  }
  QByteArray bytes = file.readAll();
  file.close();
  ojson parsed;
  std::optional<std::string> unusable;
  try {
    parsed = parseBoundedJson<ojson>(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!parsed.is_object()) unusable = "the file holds no JSON object";
  } catch (const ojson::parse_error& e) {
    unusable = e.what();
  }
  if (unusable) {
    const std::optional<QString> kept = keepAside();
    const std::string where = kept ? " (the file was kept as " + kept->toStdString() + ")" : "";
    const std::string message =
        "Failed to read preferences " + filePath_.toStdString() + ": " + *unusable + where + "; defaults are used";
    devLogWarning(message, kTag);
    return Either<PreferenceError, Unit>::left({message});
  }
  for (auto& [key, value] : parsed.items()) {
    if (value.is_string() || value.is_boolean() || value.is_number_integer()) values_[key] = value;
  }
  return Either<PreferenceError, Unit>::right({});
}

std::optional<QString> PreferenceStore::keepAside() {
  QString aside = filePath_ + ".corrupt-" + QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz");
  if (!QFile::rename(filePath_, aside)) return std::nullopt;
  return aside;
}

std::optional<std::string> PreferenceStore::getString(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> PreferenceStore::getInt(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

std::optional<bool> PreferenceStore::getBool(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

bool PreferenceStore::containsKey(const std::string& key) const { return values_.contains(key); }

Either<PreferenceError, Unit> PreferenceStore::setString(const std::string& key, const std::string& value) {
  return set(key, value);
}
Either<PreferenceError, Unit> PreferenceStore::setInt(const std::string& key, int64_t value) { return set(key, value); }
Either<PreferenceError, Unit> PreferenceStore::setBool(const std::string& key, bool value) { return set(key, value); }

Either<PreferenceError, Unit> PreferenceStore::remove(const std::string& key) {
  if (!values_.contains(key)) return Either<PreferenceError, Unit>::right({});
  values_.erase(key);
  return save();
}

Either<PreferenceError, Unit> PreferenceStore::set(const std::string& key, ojson value) {
  // Like the platform's store, the value stays in memory even when writing it fails.
  values_[key] = std::move(value);
  return save();
}

Either<PreferenceError, Unit> PreferenceStore::save() {
  if (failWrites_) return Either<PreferenceError, Unit>::left({*failWrites_});
  if (unavailable_) return Either<PreferenceError, Unit>::left({*unavailable_});
  QFileInfo info(filePath_);
  if (!QDir().mkpath(info.absolutePath())) {
    return Either<PreferenceError, Unit>::left({"Cannot create folder " + info.absolutePath().toStdString()});
  }
  const std::string text = values_.dump(2);
  if (auto written = AtomicFileWriter::writeFile(filePath_, text); written.isLeft()) {
    return Either<PreferenceError, Unit>::left(
        {"Cannot write preferences file " + filePath_.toStdString() + ": " + written.leftValue().message});
  }
  return Either<PreferenceError, Unit>::right({});
}

}  // namespace kv
