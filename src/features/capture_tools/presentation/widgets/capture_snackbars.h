#pragma once

#include <QObject>

class QWidget;

namespace kv {

// Shows every snapshot and recording outcome once as a snack bar of `host`'s page:
// "Snapshot saved: ", "Snapshot failed: ", "Video saved: " (followed, in red, by "<N> of <M>
// frames were dropped: the encoder could not keep up" when the encoder fell behind) and
// "Recording failed: ". Reads the holders of the root container; lives as a child of `host`.
class CaptureSnackbars : public QObject {
  Q_OBJECT
 public:
  static CaptureSnackbars* install(QWidget* host);

 private:
  explicit CaptureSnackbars(QWidget* host);
};

}  // namespace kv
