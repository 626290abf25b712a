#include "core/widgets/child_visibility.h"

#include <QWidget>

namespace kv {

void setChildVisible(QWidget* child, bool visible) {
  if (!visible) {
    child->hide();
  } else if (child->isHidden()) {
    child->show();
  }
}

}  // namespace kv
