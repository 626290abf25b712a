#include "features/property_controls/domain/usecases/property_usecases.h"

namespace kv {

QCoro::Task<Result<std::vector<BasePropertyEntity>>> BaseBulkPropertyUseCase::getMultipleProperties(
    CameraEntity camera, std::vector<PropertyType> types) {
  std::vector<BasePropertyEntity> entities;
  for (const PropertyType& type : types) {
    Result<BasePropertyEntity> read = co_await get_->call(camera, type);
    if (read.isRight()) entities.push_back(read.rightValue());
  }
  co_return success(std::move(entities));
}

}  // namespace kv
