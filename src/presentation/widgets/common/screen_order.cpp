#include "presentation/widgets/common/screen_order.h"

#include <QWidget>
#include <algorithm>
#include <map>
#include <set>

namespace kv {

namespace {

struct OrderTree {
  std::set<const QWidget*> controls;
  // The children on the way to the controls, per parent, in the order they were met.
  std::map<const QWidget*, std::vector<QWidget*>> children;
};

// `children` ordered in rows: a child whose top lies above the bottom of the row so far joins it;
// each row left to right, the rows top to bottom.
std::vector<QWidget*> inRows(std::vector<QWidget*> children) {
  std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
    if (a->geometry().top() != b->geometry().top()) return a->geometry().top() < b->geometry().top();
    return a->geometry().left() < b->geometry().left();
  });
  std::vector<QWidget*> ordered;
  ordered.reserve(children.size());
  size_t rowStart = 0;
  int rowBottom = 0;
  const auto endRow = [&](size_t rowEnd) {
    std::stable_sort(children.begin() + static_cast<std::ptrdiff_t>(rowStart),
                     children.begin() + static_cast<std::ptrdiff_t>(rowEnd),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
    ordered.insert(ordered.end(), children.begin() + static_cast<std::ptrdiff_t>(rowStart),
                   children.begin() + static_cast<std::ptrdiff_t>(rowEnd));
    rowStart = rowEnd;
  };
  for (size_t i = 0; i < children.size(); ++i) {
    const QRect area = children[i]->geometry();
    if (i > rowStart && area.top() > rowBottom) endRow(i);
    rowBottom = i == rowStart ? area.bottom() : std::max(rowBottom, area.bottom());
  }
  endRow(children.size());
  return ordered;
}

void appendInOrder(const OrderTree& tree, const QWidget* at, std::vector<QWidget*>& out) {
  const auto found = tree.children.find(at);
  if (found == tree.children.end()) return;
  for (QWidget* child : inRows(found->second)) {
    if (tree.controls.count(child)) out.push_back(child);
    appendInOrder(tree, child, out);
  }
}

}  // namespace

std::vector<QWidget*> inScreenOrder(const QWidget* root, const std::vector<QWidget*>& controls) {
  OrderTree tree;
  std::vector<QWidget*> outside;
  for (QWidget* control : controls) {
    if (!root || !root->isAncestorOf(control)) {
      outside.push_back(control);
      continue;
    }
    if (!tree.controls.insert(control).second) continue;
    for (QWidget* w = control; w != root; w = w->parentWidget()) {
      std::vector<QWidget*>& siblings = tree.children[w->parentWidget()];
      if (std::find(siblings.begin(), siblings.end(), w) != siblings.end()) break;
      siblings.push_back(w);
    }
  }
  std::vector<QWidget*> ordered;
  ordered.reserve(controls.size());
  appendInOrder(tree, root, ordered);
  // Controls elsewhere keep their order, after these.
  ordered.insert(ordered.end(), outside.begin(), outside.end());
  return ordered;
}

}  // namespace kv
