/*
 * Shows one grid slot by switching between a fill-in button for an empty slot and a preview with
 * an information panel for an occupied one. Slot updates from the provider go through showSlot,
 * which picks the visible parts, hands them the slot and ends in place; resizing and layout
 * changes also end in place, so the geometry is worked out in one spot. Button presses leave
 * through the dialog opener or the simulation provider, and this widget does not edit its own
 * slot.
 */
#include "features/simulation/presentation/widgets/camera_slot_widget.h"

#include <QPainter>
#include <QPointer>

#include "core/platform/async.h"
#include "features/camera_management/presentation/providers/camera_discovery_provider.h"
#include "features/simulation/presentation/providers/simulation_provider_refactored.h"
#include "features/simulation/presentation/widgets/add_camera_dialog_opener.h"
#include "features/simulation/presentation/widgets/camera_info_section.h"
#include "features/simulation/presentation/widgets/camera_preview_section.h"
#include "features/simulation/presentation/widgets/empty_slot_section.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv::simulation_grid {

// The three parts are created before the subscription and the first showSlot, because showSlot
// dereferences all of them. The closing read shows the slot as it is now, without waiting for a
// change.
CameraSlotWidget::CameraSlotWidget(SimulationSlot slot, SimulationLayoutType layout, QWidget* parent)
    : QWidget(parent), index_(slot.index), given_(slot), slot_(slot), layout_(layout) {
  empty_ = new EmptySlotSection([this] { openAdd(); }, this);
  preview_ = new CameraPreviewSection(
      index_, [this] { openEdit(); }, [this] { remove(); }, this);
  info_ = new CameraInfoSection(layout_ != SimulationLayoutType::simulation4, this);
  bindTheme(this, [this](const ThemeColors&) { update(); });
  slotSub_ = ProviderContainer::root().listen<std::optional<SimulationSlot>>(
      simulationSlotProviderRefactored(index_),
      [this](const std::optional<SimulationSlot>&, const std::optional<SimulationSlot>& next) { showSlot(next); });
  showSlot(ProviderContainer::root().read(simulationSlotProviderRefactored(index_)));
}

void CameraSlotWidget::setLayoutType(SimulationLayoutType layout) {
  if (layout == layout_) return;
  layout_ = layout;
  info_->setStacked(layout_ != SimulationLayoutType::simulation4);
  place();
}

// A slot without a value falls back to given_. The minimum size holds only while a camera is
// shown, so an empty slot may shrink freely. place runs last, after visibility and content are
// settled.
void CameraSlotWidget::showSlot(std::optional<SimulationSlot> slot) {
  slot_ = slot ? *slot : given_;
  const bool occupied = slot_.hasCamera();
  empty_->setVisible(!occupied);
  preview_->setVisible(occupied);
  info_->setVisible(occupied);
  setMinimumSize(occupied ? QSize(kMinWidth, kMinHeight) : QSize(0, 0));
  if (occupied) {
    preview_->setSlot(slot_);
    info_->setSlot(slot_);
  }
  place();
}

// The inset of 1 keeps the children off the border drawn in paintEvent. For a 1002x402 widget,
// simulation4 gives the information 400 px at x = 1 and the preview 600 px at x = 401; other
// layouts give the preview the top 215 px and the information the 185 px from y = 216. The min
// calls let the information take what there is when space is short, leaving the preview nothing.
void CameraSlotWidget::place() {
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  empty_->setGeometry(inner);
  if (layout_ == SimulationLayoutType::simulation4) {
    const int infoWidth = std::min(kSideInfoWidth, inner.width());
    info_->setGeometry(inner.x(), inner.y(), infoWidth, inner.height());
    preview_->setGeometry(inner.x() + infoWidth, inner.y(), inner.width() - infoWidth, inner.height());
  } else {
    const int infoHeight = std::min(kBottomInfoHeight, inner.height());
    preview_->setGeometry(inner.x(), inner.y(), inner.width(), inner.height() - infoHeight);
    info_->setGeometry(inner.x(), inner.y() + inner.height() - infoHeight, inner.width(), infoHeight);
  }
}

AddCameraDialogRequest CameraSlotWidget::editRequest() const {
  AddCameraDialogRequest request;
  request.slotIndex = index_;
  if (slot_.camera) {
    // Without a camera, or before a discovery result exists, editCameraIndex keeps its default.
    if (auto discovery = ProviderContainer::root().read(cameraDiscoveryProvider)->discovery())
      request.editCameraIndex = discovery->getDeviceIndexFromPath(slot_.camera->devicePath());
  }
  request.editConfigType = slot_.config.type;
  request.editProfileIndex = slot_.config.profileIndex;
  return request;
}

void CameraSlotWidget::openAdd() {
  AddCameraDialogRequest request;
  request.slotIndex = index_;
  AddCameraDialogOpener::open(request, this);
}

void CameraSlotWidget::openEdit() { AddCameraDialogOpener::open(editRequest(), this); }

void CameraSlotWidget::remove() {
  auto holder = ProviderContainer::root().read(simulationProviderRefactored);
  // Not awaited: the view changes when the slot provider reports the new slot.
  spawn(holder->removeCamera(index_));
}

void CameraSlotWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(themeColors().primaryColor, 1));
  // A 1 px pen paints one pixel beyond the rectangle's width and height, hence the -1.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CameraSlotWidget::resizeEvent(QResizeEvent*) { place(); }

}  // namespace kv::simulation_grid
