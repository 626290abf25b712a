#include "features/simulation/domain/entities/simulation_slot.h"

namespace kv {

SimulationSlot SimulationSlot::copyWith(std::optional<int> newIndex, std::optional<CameraEntity> newCamera,
                                        std::optional<CameraConfig> newConfig,
                                        std::optional<bool> newIsStreaming) const {
  SimulationSlot next = *this;
  if (newIndex) next.index = *newIndex;
  if (newCamera) next.camera = std::move(newCamera);
  if (newConfig) next.config = std::move(*newConfig);
  if (newIsStreaming) next.isStreaming = *newIsStreaming;
  return next;
}

std::string SimulationSlot::toString() const {
  return "SimulationSlot(index: " + std::to_string(index) + ", hasCamera: " + (hasCamera() ? "true" : "false") +
         ", streaming: " + (isStreaming ? "true" : "false") + ", config: " + kv::toString(config.type) + ")";
}

}  // namespace kv
