/*
 * Lays out the strip without gaps or margins; the draggable area alone has a stretch factor, so it
 * takes the width that the buttons and the optional reserve leave over.
 */
#include "presentation/widgets/dialogs/dialog_title_bar.h"

#include <QHBoxLayout>

#include "presentation/widgets/window/custom_title_bar.h"

namespace kv {

DialogTitleBar::DialogTitleBar(bool reserveTrailingSpace, std::function<void()> onCloseDialog, QWidget* parent)
    : QWidget(parent), reserveTrailingSpace_(reserveTrailingSpace) {
  setFixedHeight(40);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  draggableArea_ = new DraggableArea(this);
  row->addWidget(draggableArea_, 1);
  windowButtons_ = new WindowControlButtons(/*dialogMode=*/true, this);
  windowButtons_->setOnDialogClose(std::move(onCloseDialog));
  row->addWidget(windowButtons_);
  // Added last, so the reserve lies beyond the window buttons.
  if (reserveTrailingSpace_) row->addSpacing(50);
}

}  // namespace kv
