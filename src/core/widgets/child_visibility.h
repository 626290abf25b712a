#pragma once

class QWidget;

namespace kv {

// Shows or hides a child widget. A child that is not hidden on its own appears with its parent,
// so while the parent is still hidden nothing is done now: showing it early would polish and lay
// out its subtree once here and again when the parent shows.
void setChildVisible(QWidget* child, bool visible);

}  // namespace kv
