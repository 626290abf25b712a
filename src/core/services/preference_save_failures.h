#pragma once

#include <QObject>
#include <QString>
#include <string>

namespace kv {

// Preference changes that could not be stored: the state holders that save them report here, and
// the home screen tells the user. The change itself stays in effect for this run.
class PreferenceSaveFailures : public QObject {
  Q_OBJECT
 public:
  static PreferenceSaveFailures& instance();

  // `setting` names what was changed ("theme"), `reason` is the store's error text.
  void report(const std::string& setting, const std::string& reason);

  // "Failed to save <setting>: <reason>".
  static QString messageFor(const std::string& setting, const std::string& reason);

 Q_SIGNALS:
  void failed(const QString& message);
};

}  // namespace kv
