#include "features/profile_management/presentation/utils/osp_profile_rules.h"

#include <algorithm>

#include "features/profile_management/presentation/utils/profile_button_rules.h"

namespace kv::osp_panel {

OspPanelControls controls(const AsyncValue<std::optional<CameraEntity>>& camera, bool streaming) {
  OspPanelControls out;
  const std::optional<CameraEntity> ready = profile_panel::readyCamera(camera);
  if (!ready) return out;
  out.switchUsable = true;
  out.switchOn = ready->ospProfileFlag() != KyOspProfileFlag::disabled;
  out.buttons = out.switchOn && streaming;
  out.streamingHint = out.switchOn && !streaming;
  return out;
}

std::vector<UvcPropertyType> uvcResetOrder() {
  std::vector<UvcPropertyType> order = {UvcPropertyType::exposure, UvcPropertyType::gain};
  for (auto group : {UvcPropertyGroup::whiteBalance, UvcPropertyGroup::exposure, UvcPropertyGroup::imageAdjust}) {
    for (UvcPropertyType type : properties(group)) {
      if (isDisabled(type) || std::find(order.begin(), order.end(), type) != order.end()) continue;
      order.push_back(type);
    }
  }
  return order;
}

}  // namespace kv::osp_panel
