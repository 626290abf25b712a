#pragma once

#include <qcoro/qcorotask.h>

#include "core/errors/failures.h"
#include "features/property_controls/domain/entities/property_types.h"

namespace kv {

// Reads and writes of one kind of camera property; every operation gives a failure or a value.
class BasePropertyRepository {
 public:
  virtual ~BasePropertyRepository() = default;
  virtual QCoro::Task<Result<BasePropertyEntity>> getProperty(CameraEntity camera, PropertyType type) = 0;
  virtual QCoro::Task<Result<Unit>> setProperty(CameraEntity camera, BasePropertyEntity entity) = 0;
  virtual QCoro::Task<Result<PropertyRangeEntity>> getPropertyRange(CameraEntity camera, PropertyType type) = 0;
  virtual QCoro::Task<Result<Unit>> resetPropertyToDefault(CameraEntity camera, PropertyType type) = 0;
};

class UvcPropertyRepository : public BasePropertyRepository {};
class IspPropertyRepository : public BasePropertyRepository {};

}  // namespace kv
