#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/platform/state/provider.h"
#include "features/camera_management/domain/entities/camera_entity.h"
#include "features/property_controls/domain/entities/property_types.h"
#include "presentation/widgets/dropdowns/themed_dropdown.h"

namespace kv {

class ElidedLabel;

// One entry of an ISP enumeration: its SDK value and its text.
struct IspEnumEntry {
  int sdkValue;
  QString text;
  bool operator==(const IspEnumEntry&) const = default;
};

// What an ISP enumeration dropdown shows: label, hint, entries in menu order, the entry shown for
// a value that matches none, and the menu's height limit (none: the dropdown's default).
struct IspEnumDropdownDefinition {
  IspPropertyType type;
  QString label;
  QString hint;
  std::vector<IspEnumEntry> entries;
  int fallbackValue;
  std::optional<double> maxHeight;

  static IspEnumDropdownDefinition filter();
  static IspEnumDropdownDefinition flickMode();
  static IspEnumDropdownDefinition flipMode();

  // The SDK value of the entry shown for the property's value: the first entry with that value,
  // else the fallback entry.
  int selectedValue(std::optional<int> value) const;
};

// An ISP enumeration property as a row aligned to the end: its label, a gap 24 wide and a
// dropdown 160 x 45. A user's choice writes the entry's SDK value; a value that matches no entry
// shows the fallback entry and writes nothing.
class IspEnumDropdown : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGap = 24;
  static constexpr int kDropdownWidth = 160;
  static constexpr int kDropdownHeight = 45;

  IspEnumDropdown(CameraEntity camera, IspEnumDropdownDefinition definition, QWidget* parent = nullptr);

  // Filter, Flick Mode and Flip Mode.
  static IspEnumDropdown* filter(const CameraEntity& camera, QWidget* parent = nullptr);
  static IspEnumDropdown* flickMode(const CameraEntity& camera, QWidget* parent = nullptr);
  static IspEnumDropdown* flipMode(const CameraEntity& camera, QWidget* parent = nullptr);

  const IspEnumDropdownDefinition& definition() const { return definition_; }
  QString labelText() const;
  ThemedDropdown<int>* dropdown() const { return dropdown_; }

 private:
  void refresh();
  void choose(int sdkValue);

  CameraEntity camera_;
  IspEnumDropdownDefinition definition_;
  ElidedLabel* label_ = nullptr;
  ThemedDropdown<int>* dropdown_ = nullptr;
  ProviderSubscription stateSubscription_;
};

}  // namespace kv
