/*
 * Keeps one logo choice in memory and mirrors it to the preference store under three keys. Loading
 * checks all three stored values before it takes over any of them; a change is validated first,
 * then set, handed to the store and announced. Saving runs detached, so its failures reach the log
 * and PreferenceSaveFailures, not the result of updateLogo. initialize has to run first, because
 * it opens the store that save needs.
 */
#include "presentation/providers/logo_provider.h"

#include <QFileInfo>
#include <QPointer>
#include <vector>

#include "core/platform/async.h"
#include "core/platform/bounded_file_work.h"
#include "core/platform/preferences/preference_store.h"
#include "core/platform/text_forms.h"
#include "core/services/preference_save_failures.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

constexpr const char* kTag = "LogoProvider";

// Tells a missing key, a normal empty result, from a value of another type, which throws and makes
// initialize drop the whole load.
std::optional<QString> readLogoText(const PreferenceStore& store, const char* key) {
  if (!store.containsKey(key)) return std::nullopt;
  auto value = store.getString(key);
  if (!value) throw Exception(std::string("The value stored under ") + key + " is not a text");
  return QString::fromStdString(*value);
}

// Takes the saving by value because it runs on after save has returned, and uses no provider
// member, so it may outlive the provider.
QCoro::Task<> reportLogoSaved(PreferenceStore::Saving saving) {
  const Either<PreferenceError, Unit> saved = co_await std::move(saving);
  if (saved.isRight()) co_return;
  // Worded as a raised error, like the failures of the change itself.
  const std::string reason = errorText(std::make_exception_ptr(Exception(saved.leftValue().message)));
  devLogInfo("Failed to save logo settings: " + reason, kTag);
  PreferenceSaveFailures::instance().report("logo settings", reason);
}

}  // namespace

LogoProvider::LogoProvider(PreferenceStoreOpener openStore) : openStore_(std::move(openStore)) {}

QCoro::Task<> LogoProvider::initialize() {
  try {
    store_ = openStore_();
    if (!store_) throw Exception("preference store unavailable");
  } catch (...) {
    store_.reset();
    devLogInfo("Failed to initialize logo provider: " + errorText(std::current_exception()), kTag);
    co_return;
  }
  try {
    int64_t index = 0;
    if (store_->containsKey(kModeKey)) {
      auto stored = store_->getInt(kModeKey);
      if (!stored) throw Exception("The value stored under logo_mode is not an integer");
      index = *stored;
    }
    // The range check has to come before the cast: a stored 4 would otherwise become a LogoMode
    // without a name. A missing key leaves index 0, the defaultLogo.
    if (index < 0 || index > 3) {
      throw Exception("Invalid value: Not in inclusive range 0..3: " + std::to_string(index));
    }
    // Both reads can throw, so they come before the first assignment; an unreadable path then
    // leaves the mode and the text unchanged too.
    auto text = readLogoText(*store_, kCustomTextKey);
    auto path = readLogoText(*store_, kCustomSvgPathKey);
    mode_ = static_cast<LogoMode>(index);
    customText_ = std::move(text);
    customSvgPath_ = std::move(path);
    Q_EMIT changed();
  } catch (...) {
    devLogInfo("Failed to load logo settings: " + errorText(std::current_exception()), kTag);
  }
}

std::optional<QString> LogoProvider::validate(const std::optional<QString>& customSvgPath,
                                              const std::optional<QString>& customText, LogoMode mode) {
  switch (mode) {
    case LogoMode::defaultLogo:
    case LogoMode::hide:
      return std::nullopt;
    case LogoMode::customSvg:
      if (!customSvgPath || customSvgPath->isEmpty()) return QString("SVG file path cannot be empty");
      if (!QFileInfo(*customSvgPath).isFile()) return QString("SVG file does not exist");
      if (!customSvgPath->toLower().endsWith(".svg")) return QString("File must be an SVG");
      return std::nullopt;
    case LogoMode::customText:
      if (!customText || customText->trimmed().isEmpty()) return QString("Custom text cannot be empty");
      // Counts the text before trimming, in UTF-16 units: ten letters plus one leading space make
      // 11 and are refused.
      if (customText->length() > kMaxCustomTextLength) return QString("Custom text exceeds maximum length");
      return std::nullopt;
  }
  return std::nullopt;
}

QCoro::Task<bool> LogoProvider::updateLogo(std::optional<QString> customSvgPath, std::optional<QString> customText,
                                           LogoMode mode) {
  std::optional<QString> message;
  if (mode == LogoMode::customSvg && customSvgPath && !customSvgPath->isEmpty()) {
    // The file is looked at on a pool thread: it may be on a file system that does not answer.
    QPointer<LogoProvider> self(this);
    const QString path = *customSvgPath;
    auto checking =
        runFileWork(path, [customSvgPath, customText, mode] { return validate(customSvgPath, customText, mode); });
    const FileWorkResult<std::optional<QString>> checked = co_await std::move(checking);
    // The provider can be destroyed during the wait, so no member may be touched before this
    // check.
    if (!self) co_return false;
    if (checked.isLeft()) {
      message = QString::fromStdString(checked.leftValue().message());
    } else {
      message = checked.rightValue();
    }
  } else {
    // Nothing here reaches the disk: customSvg with a missing or empty path is refused before
    // QFileInfo, and the other modes ignore the path.
    message = validate(customSvgPath, customText, mode);
  }
  if (message) {
    devLogInfo("Logo validation failed: " + message->toStdString(), kTag);
    co_return false;
  }
  mode_ = mode;
  customText_ = std::nullopt;
  // Blank text counts as none, and " Hi " is kept as "Hi"; the path is kept as passed, whatever
  // the mode.
  if (customText && !customText->trimmed().isEmpty()) customText_ = customText->trimmed();
  customSvgPath_ = std::move(customSvgPath);
  save();
  Q_EMIT changed();
  co_return true;
}

void LogoProvider::save() {
  if (!store_) return;
  try {
    std::vector<PreferenceStore::Saving> savings;
    savings.push_back(store_->setInt(kModeKey, static_cast<int>(mode_)));
    // An absent value removes its key, so that the next load does not bring back an earlier text.
    savings.push_back(customText_ ? store_->setString(kCustomTextKey, customText_->toStdString())
                                  : store_->remove(kCustomTextKey));
    savings.push_back(customSvgPath_ ? store_->setString(kCustomSvgPathKey, customSvgPath_->toStdString())
                                     : store_->remove(kCustomSvgPathKey));
    spawn(reportLogoSaved(PreferenceStore::allSaved(std::move(savings))));
  } catch (...) {
    const std::string reason = errorText(std::current_exception());
    devLogInfo("Failed to save logo settings: " + reason, kTag);
    PreferenceSaveFailures::instance().report("logo settings", reason);
  }
}

const NotifierProvider<LogoProvider> logoProvider("logoProvider",
                                                  [](Ref&) { return std::make_shared<LogoProvider>(); });

}  // namespace kv
