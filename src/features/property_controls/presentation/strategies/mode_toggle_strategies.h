#pragma once

// How each control section builds the toggle it opens with, and what a choice writes. The rules
// live here (no widgets); buildModeToggle makes the view that follows them.

#include <qcoro/qcorotask.h>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/domain/entities/property_types.h"
#include "features/property_controls/presentation/widgets/mode_toggle_button_config.h"

class QWidget;

namespace kv {

// What a strategy's toggle shows and follows.
struct ModeToggleModel {
  // The holders whose changes rebuild the toggle (watched while the view lives).
  std::vector<PropertyKey> watchedKeys;
  // The toggle for the holders' current states.
  std::function<ModeToggleButtonConfig()> config;
};

class ModeToggleStrategy {
 public:
  virtual ~ModeToggleStrategy() = default;

  // None: the section has no toggle. `ref` outlives what the model hands out.
  virtual std::optional<ModeToggleModel> model(ProviderContainer& ref, const CameraEntity& camera) const = 0;

  // The toggle view, refreshed in place while it lives; null when the section has no toggle.
  QWidget* buildModeToggle(ProviderContainer& ref, const CameraEntity& camera, QWidget* parent = nullptr) const;
};

// "Auto" / "Manual" of one UVC property.
class UvcModeToggleStrategy : public ModeToggleStrategy {
 public:
  explicit UvcModeToggleStrategy(UvcPropertyType type) : type_(type) {}
  std::optional<ModeToggleModel> model(ProviderContainer& ref, const CameraEntity& camera) const override;

 private:
  UvcPropertyType type_;
};

// "Auto" / "Manual" of a UVC group, shown from its first property; a choice writes the mode of
// every property of the group, back to back.
class UvcGroupModeToggleStrategy : public ModeToggleStrategy {
 public:
  explicit UvcGroupModeToggleStrategy(UvcPropertyGroup group) : group_(group) {}
  std::optional<ModeToggleModel> model(ProviderContainer& ref, const CameraEntity& camera) const override;

 private:
  UvcPropertyGroup group_;
};

// "Auto" (1) / "Manual" (0) of the ISP white balance; a choice also re-reads the colour temperature.
class IspWhiteBalanceModeToggleStrategy : public ModeToggleStrategy {
 public:
  std::optional<ModeToggleModel> model(ProviderContainer& ref, const CameraEntity& camera) const override;
};

// "Auto" (1) / "AGC" (2) / "Manual" (0) of the ISP exposure. Turning manual first keeps the
// exposure time and gain that the automatic mode left.
class IspExposureModeToggleStrategy : public ModeToggleStrategy {
 public:
  std::optional<ModeToggleModel> model(ProviderContainer& ref, const CameraEntity& camera) const override;

  // Writes the camera's current exposure time and gain (clamped to 1..64) to their holders.
  // Never raises: every failure is logged.
  static QCoro::Task<> preserveExposureAndGain(ProviderContainer& ref, CameraEntity camera);
};

// Fixed labels, nothing selected, disabled; reads no state.
class DisabledModeToggleStrategy : public ModeToggleStrategy {
 public:
  explicit DisabledModeToggleStrategy(std::vector<QString> labels) : labels_(std::move(labels)) {}
  std::optional<ModeToggleModel> model(ProviderContainer& ref, const CameraEntity& camera) const override;

 private:
  std::vector<QString> labels_;
};

// The section has no toggle.
class NoModeToggleStrategy : public ModeToggleStrategy {
 public:
  std::optional<ModeToggleModel> model(ProviderContainer&, const CameraEntity&) const override { return std::nullopt; }
};

}  // namespace kv
