#include "presentation/providers/custom_logo_svg_provider.h"

#include <QPointer>
#include <algorithm>
#include <vector>

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"

namespace kv {

CustomLogoSvgNotifier::CustomLogoSvgNotifier(CustomLogoSvgReader reader) : reader_(std::move(reader)) {}

CustomLogoSvgNotifier::Entry& CustomLogoSvgNotifier::entryFor(const QString& path) {
  auto found = entries_.find(path);
  if (found != entries_.end()) {
    found->second.lastUse = ++uses_;
    return found->second;
  }
  Entry& entry = entries_[path];
  entry.lastUse = ++uses_;
  spawn(read(QPointer<CustomLogoSvgNotifier>(this), reader_, path, entry.finished));
  return entry;
}

QCoro::Task<> CustomLogoSvgNotifier::read(QPointer<CustomLogoSvgNotifier> self, CustomLogoSvgReader reader,
                                          QString path, Completer<CustomLogoSvgDocument> finished) {
  // Read with the other file work, off the window's thread: the window never waits on the file system.
  auto reading = runFileWork(path, [reader, path] {
    try {
      return reader(path);
    } catch (...) {
      return CustomLogoSvgDocument::refused(QString::fromStdString(errorText(std::current_exception())));
    }
  });
  const FileWorkResult<CustomLogoSvgDocument> got = co_await std::move(reading);
  CustomLogoSvgDocument document;
  if (got.isLeft()) {
    document = CustomLogoSvgDocument::refused(QString::fromStdString(got.leftValue().message()));
  } else {
    document = got.rightValue();
  }
  if (self) self->finish(path, document);
  // The waiters go on whatever became of the holder meanwhile; each looks after its own view.
  finished.complete(std::move(document));
}

CustomLogoSvgDocument CustomLogoSvgNotifier::document(const QString& path) { return entryFor(path).document; }

QCoro::Task<CustomLogoSvgDocument> CustomLogoSvgNotifier::load(QString path) {
  Entry& entry = entryFor(path);
  if (entry.document.isFinished()) {
    // A copy: the document stays for the other views of the path.
    CustomLogoSvgDocument document = entry.document;
    co_return document;
  }
  const Completer<CustomLogoSvgDocument> finished = entry.finished;
  co_return co_await finished;
}

void CustomLogoSvgNotifier::forgetReadDocuments() {
  std::erase_if(entries_, [](const auto& item) { return item.second.document.isFinished(); });
}

void CustomLogoSvgNotifier::finish(const QString& path, CustomLogoSvgDocument document) {
  auto found = entries_.find(path);
  if (found == entries_.end() || found->second.document.isFinished()) return;
  found->second.document = document;
  // Kept at least until the views waiting for it have taken it.
  found->second.lastUse = ++uses_;
  dropOldDocuments();
  if (mounted()) Q_EMIT changed();
}

void CustomLogoSvgNotifier::dropOldDocuments() {
  std::vector<std::pair<quint64, QString>> read;
  for (const auto& [path, entry] : entries_) {
    if (entry.document.isFinished()) read.emplace_back(entry.lastUse, path);
  }
  if (static_cast<int>(read.size()) <= kKeptDocuments) return;
  std::sort(read.begin(), read.end());
  for (size_t i = 0; i + kKeptDocuments < read.size(); ++i) entries_.erase(read[i].second);
}

const NotifierProvider<CustomLogoSvgNotifier> customLogoSvgProvider("customLogoSvgProvider", [](Ref&) {
  return std::make_shared<CustomLogoSvgNotifier>();
});

}  // namespace kv
