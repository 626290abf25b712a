#include "core/platform/preferences/preference_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"
#include "core/utils/atomic_file_writer.h"
#include "core/utils/bounded_json.h"

namespace kv {

using ojson = nlohmann::ordered_json;

namespace {
constexpr const char* kTag = "PreferenceStore";

using SaveOutcome = Either<PreferenceError, Unit>;

// Pool thread: writes `text` as the file at `path`.
SaveOutcome writePreferences(const QString& path, const std::string& text) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    return SaveOutcome::left({"Cannot create folder " + info.absolutePath().toStdString()});
  }
  if (auto written = AtomicFileWriter::writeFile(path, text); written.isLeft()) {
    return SaveOutcome::left(
        {"Cannot write preferences file " + path.toStdString() + ": " + written.leftValue().message});
  }
  return SaveOutcome::right({});
}

QCoro::Task<SaveOutcome> preferenceSaveOutcome(SaveOutcome outcome) { co_return outcome; }

QCoro::Task<SaveOutcome> awaitPreferenceSave(Completer<SaveOutcome> done) {
  SaveOutcome outcome = co_await done;
  co_return outcome;
}
}  // namespace

// One write of the file, shared by the changes that joined it and the pool thread that runs it.
struct PreferenceStore::PendingSave {
  std::mutex mutex;
  // The values to write; taken by the pool thread when the write starts.
  std::optional<std::string> text;
  Completer<SaveOutcome> done;
};

// What a read found, and the warning to log about it.
struct PreferenceStore::Loaded {
  Either<PreferenceError, Unit> result;
  std::optional<std::string> warning;
};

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
  struct Read {
    std::shared_ptr<PreferenceStore> store;
    std::optional<std::string> warning;
  };
  // A store of its own until loaded: the pool thread is the only one that touches it meanwhile.
  // Its warning is logged here, on the log's thread, so that it reaches the log file.
  auto loading = runFileWork(path, [path] {
    auto store = std::make_shared<PreferenceStore>(path);
    std::optional<std::string> warning = store->read().warning;
    return Read{std::move(store), std::move(warning)};
  });
  const FileWorkResult<Read> loaded = co_await std::move(loading);
  if (loaded.isRight()) {
    if (loaded.rightValue().warning) devLogWarning(*loaded.rightValue().warning, kTag);
    setInstance(loaded.rightValue().store);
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
  Loaded loaded = read();
  if (loaded.warning) devLogWarning(*loaded.warning, kTag);
  return std::move(loaded.result);
}

PreferenceStore::Loaded PreferenceStore::read() {
  values_ = ojson::object();
  QFile file(filePath_);
  if (!file.exists()) return {Either<PreferenceError, Unit>::right({}), std::nullopt};
  if (!file.open(QIODevice::ReadOnly)) {
    return {Either<PreferenceError, Unit>::left(
                {"Cannot read preferences file " + filePath_.toStdString() + ": " + file.errorString().toStdString()}),
            std::nullopt};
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
    return {Either<PreferenceError, Unit>::left({message}), message};
  }
  for (auto& [key, value] : parsed.items()) {
    if (value.is_string() || value.is_boolean() || value.is_number_integer()) values_[key] = value;
  }
  return {Either<PreferenceError, Unit>::right({}), std::nullopt};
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

PreferenceStore::Saving PreferenceStore::setString(const std::string& key, const std::string& value) {
  return set(key, value);
}
PreferenceStore::Saving PreferenceStore::setInt(const std::string& key, int64_t value) { return set(key, value); }
PreferenceStore::Saving PreferenceStore::setBool(const std::string& key, bool value) { return set(key, value); }

PreferenceStore::Saving PreferenceStore::remove(const std::string& key) {
  if (!values_.contains(key)) return preferenceSaveOutcome(SaveOutcome::right({}));
  values_.erase(key);
  return save();
}

PreferenceStore::Saving PreferenceStore::allSaved(std::vector<Saving> savings) {
  std::optional<PreferenceError> failed;
  for (Saving& saving : savings) {
    const SaveOutcome outcome = co_await std::move(saving);
    if (outcome.isLeft() && !failed) failed = outcome.leftValue();
  }
  if (failed) {
    const SaveOutcome outcome = SaveOutcome::left(*failed);
    co_return outcome;
  }
  const SaveOutcome outcome = SaveOutcome::right({});
  co_return outcome;
}

PreferenceStore::Saving PreferenceStore::set(const std::string& key, ojson value) {
  // Like the platform's store, the value stays in memory even when writing it fails.
  values_[key] = std::move(value);
  return save();
}

PreferenceStore::Saving PreferenceStore::save() {
  const std::optional<std::string> refused = failWrites_ ? failWrites_ : unavailable_;
  if (refused) return preferenceSaveOutcome(SaveOutcome::left({*refused}));
  // A text that is no UTF-8 is written with U+FFFD in place of its bad bytes.
  std::string text = values_.dump(2, ' ', false, ojson::error_handler_t::replace);
  if (queued_ && !queued_->done.isCompleted()) {
    std::lock_guard lock(queued_->mutex);
    if (queued_->text) {
      queued_->text = std::move(text);
      return awaitPreferenceSave(queued_->done);
    }
  }
  queued_ = std::make_shared<PendingSave>();
  queued_->text = std::move(text);
  spawn(runSave(saves_, filePath_, queued_));
  return awaitPreferenceSave(queued_->done);
}

QCoro::Task<> PreferenceStore::runSave(FileWorkSequence saves, QString path, std::shared_ptr<PendingSave> pending) {
  SaveOutcome outcome = SaveOutcome::right({});
  try {
    auto writing = saves.run(path, [pending, path] {
      std::string text;
      {
        std::lock_guard lock(pending->mutex);
        text = std::move(*pending->text);
        pending->text.reset();
      }
      return writePreferences(path, text);
    });
    const FileWorkResult<SaveOutcome> written = co_await std::move(writing);
    if (written.isLeft()) {
      outcome = SaveOutcome::left({written.leftValue().message()});
    } else {
      outcome = written.rightValue();
    }
  } catch (...) {
    outcome = SaveOutcome::left(
        {"Cannot write preferences file " + path.toStdString() + ": " + errorText(std::current_exception())});
  }
  pending->done.complete(outcome);
}

}  // namespace kv
