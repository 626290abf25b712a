/*
 * Declares the UVC and ISP property repositories that sit between the domain interfaces and the
 * remote data sources. Both take their camera handles and failure texts from a common base and add
 * a data source of their own kind. Their operations are coroutines that report errors through
 * Result, so a caller has to await the task and then test which side it holds.
 */
#pragma once

#include <memory>
#include <string>

#include "features/property_controls/data/datasources/property_remote_data_sources.h"
#include "features/property_controls/domain/repositories/property_repository.h"

namespace kv {

// A forward declaration is enough for a shared_ptr member; the source file includes the full class
// to call it.
class CameraHandleService;

// The shared steps of both repositories: the handle lookup and the failure wrapping
// ("<operation> failed: <exception>").
class BasePropertyRepositoryImpl {
 protected:
  explicit BasePropertyRepositoryImpl(std::shared_ptr<CameraHandleService> handles) : handles_(std::move(handles)) {}
  // The camera's valid handle; raises "Camera handle not found for device index <path>" otherwise.
  KyCameraHandle cameraHandle(const CameraEntity& camera) const;
  // Rethrowable errors of different types reduce to one ServerFailure here, so the original
  // exception type is not kept.
  static Failure failureOf(const std::string& operationName, const std::exception_ptr& error);

  std::shared_ptr<CameraHandleService> handles_;
};

// The base with the shared steps is inherited privately, as an implementation detail; callers see
// only the UvcPropertyRepository interface.
class UvcPropertyRepositoryImpl : public UvcPropertyRepository, private BasePropertyRepositoryImpl {
 public:
  UvcPropertyRepositoryImpl(std::shared_ptr<UvcPropertyRemoteDataSource> source,
                            std::shared_ptr<CameraHandleService> handles)
      : BasePropertyRepositoryImpl(std::move(handles)), source_(std::move(source)) {}

  QCoro::Task<Result<BasePropertyEntity>> getProperty(CameraEntity camera, PropertyType type) override;
  QCoro::Task<Result<Unit>> setProperty(CameraEntity camera, BasePropertyEntity entity) override;
  QCoro::Task<Result<PropertyRangeEntity>> getPropertyRange(CameraEntity camera, PropertyType type) override;
  // Reads the range first and then writes its default, so a reset makes two calls to the data
  // source.
  QCoro::Task<Result<Unit>> resetPropertyToDefault(CameraEntity camera, PropertyType type) override;

 private:
  std::shared_ptr<UvcPropertyRemoteDataSource> source_;
};

class IspPropertyRepositoryImpl : public IspPropertyRepository, private BasePropertyRepositoryImpl {
 public:
  IspPropertyRepositoryImpl(std::shared_ptr<IspPropertyRemoteDataSource> source,
                            std::shared_ptr<CameraHandleService> handles)
      : BasePropertyRepositoryImpl(std::move(handles)), source_(std::move(source)) {}

  QCoro::Task<Result<BasePropertyEntity>> getProperty(CameraEntity camera, PropertyType type) override;
  // Takes the same entity as the UVC version but sends only its value.
  QCoro::Task<Result<Unit>> setProperty(CameraEntity camera, BasePropertyEntity entity) override;
  QCoro::Task<Result<PropertyRangeEntity>> getPropertyRange(CameraEntity camera, PropertyType type) override;
  QCoro::Task<Result<Unit>> resetPropertyToDefault(CameraEntity camera, PropertyType type) override;

 private:
  std::shared_ptr<IspPropertyRemoteDataSource> source_;
};

}  // namespace kv
