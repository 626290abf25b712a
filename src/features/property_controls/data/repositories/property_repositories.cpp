/*
 * Carries out property reads, writes, range queries and resets for a camera, turning exceptions
 * into failure results. A call finds the camera's handle, checks that the property type is of the
 * repository's kind, maps it to the SDK member and awaits the data source. The reply is then
 * converted to a domain entity. A reset is composed from the repository's own range query and
 * write, so it passes through the same checks. UVC and ISP differ in the type check, the source
 * method and the mode, which only UVC writes send.
 */
#include "features/property_controls/data/repositories/property_repositories.h"

#include "core/app_services/camera_handle_service.h"
#include "core/platform/text_forms.h"
#include "features/property_controls/data/models/sdk_property_members.h"

namespace kv {
namespace {

// The type's SDK member; a type without one raises, naming its id, before anything is sent.
KyUvcImageProperties sdkMember(UvcPropertyType type) {
  // The optional is tested in the condition, so it is dereferenced only when a member exists.
  if (auto member = sdkPropertyOf(type)) return *member;
  throw Exception("No SDK property for UVC property id " + std::to_string(value(type)));
}
KyIspImageProperties sdkMember(IspPropertyType type) {
  if (auto member = sdkPropertyOf(type)) return *member;
  throw Exception("No SDK property for ISP property id " + std::to_string(value(type)));
}

// The kind is checked before std::get so that a mismatch gives a readable message instead of
// std::bad_variant_access. The check matters because the two enumerations number properties
// differently: saturation is 3 for UVC but 2 for ISP, where 3 is whiteBalanceMode.
UvcPropertyType uvcTypeOf(const PropertyType& type) {
  if (!isUvc(type)) throw Exception("Invalid property type " + toString(type) + " for a UVC property");
  return std::get<UvcPropertyType>(type);
}
IspPropertyType ispTypeOf(const PropertyType& type) {
  if (isUvc(type)) throw Exception("Invalid property type " + toString(type) + " for an ISP property");
  return std::get<IspPropertyType>(type);
}

// An entity from a reply {"value", "flag"}; a reply without both integers raises.
BasePropertyEntity entityOf(const PropertyType& type, const json& reply) {
  // The order of the tests counts: indexing a const json object with a missing key is undefined,
  // so contains has to come before each subscript. A value such as 5.0 or "5" is not an integer
  // and raises too.
  if (!reply.is_object() || !reply.contains("value") || !reply["value"].is_number_integer() ||
      !reply.contains("flag") || !reply["flag"].is_number_integer()) {
    throw Exception("Invalid property reply: " + reply.dump());
  }
  // A reply of value 128 and flag 1 becomes 128 in auto mode; with flag 0 or 2 the mode is manual.
  return {type, reply["value"].get<int>(), propertyModeFromFlag(reply["flag"].get<int>())};
}

// Aggregate initialisation goes by position, so this order must match the fields of
// PropertyRangeEntity: min, max, step, defaultValue.
PropertyRangeEntity rangeOf(const PropertyRangeModel& model) {
  return {model.min, model.max, model.step, model.defaultValue};
}

// resetPropertyToDefault over either repository.
QCoro::Task<Result<Unit>> resetWith(BasePropertyRepository& repository, CameraEntity camera, PropertyType type) {
  Result<PropertyRangeEntity> range = co_await repository.getPropertyRange(camera, type);
  // A failed query is rethrown as an exception, which stops the reset before anything is written.
  // The caller's catch then wraps the message again, under the name of the reset operation.
  if (range.isLeft()) throw Exception(range.leftValue().message());
  // The default goes out with auto mode. UVC sends that as flag 1; the ISP write passes the value
  // alone, so the mode has no effect there.
  BasePropertyEntity entity(type, range.rightValue().defaultValue, PropertyMode::auto_);
  Result<Unit> written = co_await repository.setProperty(camera, entity);
  if (written.isLeft()) throw Exception(written.leftValue().message());
  co_return success();
}

}  // namespace

KyCameraHandle BasePropertyRepositoryImpl::cameraHandle(const CameraEntity& camera) const {
  std::optional<KyCameraHandle> handle = handles_->getCameraHandle(camera.devicePath());
  // An absent handle and one that is no longer valid are treated alike. The failure object is
  // built only for its message, since callers turn exceptions into a Failure themselves.
  if (!handle || !handle->isValid()) {
    throw Exception(CameraHandleFailure("Camera handle not found for device index " + camera.devicePath()).message());
  }
  return *handle;
}

Failure BasePropertyRepositoryImpl::failureOf(const std::string& operationName, const std::exception_ptr& error) {
  return ServerFailure(operationName + " failed: " + errorText(error));
}

QCoro::Task<Result<BasePropertyEntity>> UvcPropertyRepositoryImpl::getProperty(CameraEntity camera, PropertyType type) {
  try {
    // The handle is looked up first, so with both a missing handle and a wrong property type the
    // handle error is the one reported.
    KyCameraHandle handle = cameraHandle(camera);
    json reply = co_await source_->getUvcProperty(handle, sdkMember(uvcTypeOf(type)));
    co_return success(entityOf(type, reply));
  } catch (...) {
    // current_exception has to be taken inside the handler, where the exception is still active.
    co_return failure<BasePropertyEntity>(failureOf("Get property", std::current_exception()));
  }
}

QCoro::Task<Result<Unit>> UvcPropertyRepositoryImpl::setProperty(CameraEntity camera, BasePropertyEntity entity) {
  try {
    KyCameraHandle handle = cameraHandle(camera);
    // The mode travels as its integer, 0 for manual and 1 for auto.
    co_await source_->setUvcProperty(handle, sdkMember(uvcTypeOf(entity.type())), entity.value(), value(entity.mode()));
    co_return success();
  } catch (...) {
    co_return failure<Unit>(failureOf("Set property", std::current_exception()));
  }
}

QCoro::Task<Result<PropertyRangeEntity>> UvcPropertyRepositoryImpl::getPropertyRange(CameraEntity camera,
                                                                                     PropertyType type) {
  try {
    KyCameraHandle handle = cameraHandle(camera);
    PropertyRangeModel model = co_await source_->getUvcPropertyRange(handle, sdkMember(uvcTypeOf(type)));
    co_return success(rangeOf(model));
  } catch (...) {
    co_return failure<PropertyRangeEntity>(failureOf("Get property range", std::current_exception()));
  }
}

QCoro::Task<Result<Unit>> UvcPropertyRepositoryImpl::resetPropertyToDefault(CameraEntity camera, PropertyType type) {
  try {
    // Awaiting inside the try matters: returning the task unawaited would let its exceptions pass
    // this handler.
    co_return co_await resetWith(*this, camera, type);
  } catch (...) {
    co_return failure<Unit>(failureOf("Reset property to default", std::current_exception()));
  }
}

QCoro::Task<Result<BasePropertyEntity>> IspPropertyRepositoryImpl::getProperty(CameraEntity camera, PropertyType type) {
  try {
    KyCameraHandle handle = cameraHandle(camera);
    json reply = co_await source_->getIspProperty(handle, sdkMember(ispTypeOf(type)));
    co_return success(entityOf(type, reply));
  } catch (...) {
    co_return failure<BasePropertyEntity>(failureOf("Get property", std::current_exception()));
  }
}

QCoro::Task<Result<Unit>> IspPropertyRepositoryImpl::setProperty(CameraEntity camera, BasePropertyEntity entity) {
  try {
    KyCameraHandle handle = cameraHandle(camera);
    // entity.mode() is not passed on, so two entities that differ only in mode produce the same
    // ISP write.
    co_await source_->setIspProperty(handle, sdkMember(ispTypeOf(entity.type())), entity.value());
    co_return success();
  } catch (...) {
    co_return failure<Unit>(failureOf("Set property", std::current_exception()));
  }
}

QCoro::Task<Result<PropertyRangeEntity>> IspPropertyRepositoryImpl::getPropertyRange(CameraEntity camera,
                                                                                     PropertyType type) {
  try {
    KyCameraHandle handle = cameraHandle(camera);
    PropertyRangeModel model = co_await source_->getIspPropertyRange(handle, sdkMember(ispTypeOf(type)));
    co_return success(rangeOf(model));
  } catch (...) {
    co_return failure<PropertyRangeEntity>(failureOf("Get property range", std::current_exception()));
  }
}

QCoro::Task<Result<Unit>> IspPropertyRepositoryImpl::resetPropertyToDefault(CameraEntity camera, PropertyType type) {
  try {
    co_return co_await resetWith(*this, camera, type);
  } catch (...) {
    co_return failure<Unit>(failureOf("Reset property to default", std::current_exception()));
  }
}

}  // namespace kv
