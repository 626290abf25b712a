#pragma once

#include <vector>

class QWidget;

namespace kv {

// `controls` (widgets inside `root`) in the order the screen shows them, whatever order they were
// made in: a widget comes before the widgets inside it; widgets side by side (whose heights
// overlap) go left to right, each with what it holds, and those one under another top to bottom.
// So a row of buttons is read left to right, and columns one after the other, each from its top.
std::vector<QWidget*> inScreenOrder(const QWidget* root, const std::vector<QWidget*>& controls);

}  // namespace kv
