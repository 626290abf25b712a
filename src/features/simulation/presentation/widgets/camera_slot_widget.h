#pragma once

#include <QWidget>
#include <optional>

#include "core/platform/state/provider.h"
#include "features/simulation/domain/entities/simulation_layout_type.h"
#include "features/simulation/domain/entities/simulation_slot.h"

namespace kv::simulation_grid {

class CameraInfoSection;
class CameraPreviewSection;
class EmptySlotSection;
struct AddCameraDialogRequest;

// One grid slot, long-lived: follows its slot provider (falling back to the slot it was given)
// and shows the camera button when empty, else the preview with the information beside it
// (simulation4) or below it. Parts are made once and only shown, hidden and moved.
class CameraSlotWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSideInfoWidth = 400;
  static constexpr int kBottomInfoHeight = 185;
  static constexpr int kMinWidth = 200;
  static constexpr int kMinHeight = 150;

  CameraSlotWidget(SimulationSlot slot, SimulationLayoutType layout, QWidget* parent = nullptr);

  int slotIndex() const { return index_; }
  void setLayoutType(SimulationLayoutType layout);
  // The slot as shown.
  const SimulationSlot& shownSlot() const { return slot_; }

  EmptySlotSection* emptySection() const { return empty_; }
  CameraPreviewSection* previewSection() const { return preview_; }
  CameraInfoSection* infoSection() const { return info_; }

  // What the edit button asks for: the slot, the camera's discovery position, type and profile.
  AddCameraDialogRequest editRequest() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showSlot(std::optional<SimulationSlot> slot);
  void place();
  void openAdd();
  void openEdit();
  void remove();

  int index_;
  SimulationSlot given_;
  SimulationSlot slot_;
  SimulationLayoutType layout_;
  EmptySlotSection* empty_ = nullptr;
  CameraPreviewSection* preview_ = nullptr;
  CameraInfoSection* info_ = nullptr;
  ProviderSubscription slotSub_;
};

}  // namespace kv::simulation_grid
