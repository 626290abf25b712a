#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace kv {

// Lets the user choose the media folder with the in-application folder picker of `context`'s
// page (ImageCaptureNotifier::browseDirectory of the root container); the outcome is in the
// snapshot state.
QCoro::Task<> browseMediaDirectory(QWidget* context);

}  // namespace kv
