#pragma once

// The logo SVG files that the logo views show, each read once on a pool thread (with a time limit)
// and shared by every view of the same path.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QtGlobal>
#include <map>

#include "core/platform/async.h"
#include "core/platform/state/notifier.h"
#include "core/platform/state/provider.h"
#include "presentation/providers/custom_logo_svg_file.h"

namespace kv {

class CustomLogoSvgNotifier : public NotifierBase {
  Q_OBJECT
 public:
  // Read documents kept beside those being read; the least recently asked for goes first.
  static constexpr int kKeptDocuments = 4;

  explicit CustomLogoSvgNotifier(CustomLogoSvgReader reader = readCustomLogoSvgFile);

  // The document of `path` as far as it is read (loading until the read ends). The first request
  // of a path starts its read; `changed` follows when a read ends.
  CustomLogoSvgDocument document(const QString& path);
  // The document of `path` once it is read.
  QCoro::Task<CustomLogoSvgDocument> load(QString path);
  // Drops the documents already read, so that the next request reads the file as it is then;
  // reads under way go on.
  void forgetReadDocuments();

 private:
  struct Entry {
    CustomLogoSvgDocument document;
    Completer<CustomLogoSvgDocument> finished;
    quint64 lastUse = 0;
  };

  Entry& entryFor(const QString& path);
  static QCoro::Task<> read(QPointer<CustomLogoSvgNotifier> self, CustomLogoSvgReader reader, QString path,
                            Completer<CustomLogoSvgDocument> finished);
  void finish(const QString& path, CustomLogoSvgDocument document);
  void dropOldDocuments();

  CustomLogoSvgReader reader_;
  std::map<QString, Entry> entries_;
  quint64 uses_ = 0;
};

extern const NotifierProvider<CustomLogoSvgNotifier> customLogoSvgProvider;

}  // namespace kv
