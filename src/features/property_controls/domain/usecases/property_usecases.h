#pragma once

#include <memory>
#include <vector>

#include "features/property_controls/domain/repositories/property_repository.h"

namespace kv {

// Each use case forwards its one operation to the repository of its kind.
class GetPropertyUseCase {
 public:
  explicit GetPropertyUseCase(std::shared_ptr<BasePropertyRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~GetPropertyUseCase() = default;
  QCoro::Task<Result<BasePropertyEntity>> call(CameraEntity camera, PropertyType type) {
    return repository_->getProperty(std::move(camera), type);
  }

 private:
  std::shared_ptr<BasePropertyRepository> repository_;
};

class SetPropertyUseCase {
 public:
  explicit SetPropertyUseCase(std::shared_ptr<BasePropertyRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~SetPropertyUseCase() = default;
  QCoro::Task<Result<Unit>> call(CameraEntity camera, BasePropertyEntity entity) {
    return repository_->setProperty(std::move(camera), std::move(entity));
  }

 private:
  std::shared_ptr<BasePropertyRepository> repository_;
};

class GetPropertyRangeUseCase {
 public:
  explicit GetPropertyRangeUseCase(std::shared_ptr<BasePropertyRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~GetPropertyRangeUseCase() = default;
  QCoro::Task<Result<PropertyRangeEntity>> call(CameraEntity camera, PropertyType type) {
    return repository_->getPropertyRange(std::move(camera), type);
  }

 private:
  std::shared_ptr<BasePropertyRepository> repository_;
};

class ResetPropertyUseCase {
 public:
  explicit ResetPropertyUseCase(std::shared_ptr<BasePropertyRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~ResetPropertyUseCase() = default;
  QCoro::Task<Result<Unit>> call(CameraEntity camera, PropertyType type) {
    return repository_->resetPropertyToDefault(std::move(camera), type);
  }

 private:
  std::shared_ptr<BasePropertyRepository> repository_;
};

// Registered only; no operation of theirs is called.
class GetAllPropertiesUseCase {
 public:
  explicit GetAllPropertiesUseCase(std::shared_ptr<BasePropertyRepository> repository)
      : repository_(std::move(repository)) {}
  virtual ~GetAllPropertiesUseCase() = default;

 private:
  std::shared_ptr<BasePropertyRepository> repository_;
};
class ValidatePropertyUseCase {
 public:
  explicit ValidatePropertyUseCase(std::shared_ptr<GetPropertyRangeUseCase> range) : range_(std::move(range)) {}
  virtual ~ValidatePropertyUseCase() = default;

 private:
  std::shared_ptr<GetPropertyRangeUseCase> range_;
};

#define KV_PROPERTY_USE_CASE(Name, Base, Repository)                                       \
  class Name : public Base {                                                               \
   public:                                                                                 \
    explicit Name(std::shared_ptr<Repository> repository) : Base(std::move(repository)) {} \
  };
KV_PROPERTY_USE_CASE(GetUvcPropertyUseCase, GetPropertyUseCase, UvcPropertyRepository)
KV_PROPERTY_USE_CASE(SetUvcPropertyUseCase, SetPropertyUseCase, UvcPropertyRepository)
KV_PROPERTY_USE_CASE(GetUvcPropertyRangeUseCase, GetPropertyRangeUseCase, UvcPropertyRepository)
KV_PROPERTY_USE_CASE(ResetUvcPropertyUseCase, ResetPropertyUseCase, UvcPropertyRepository)
KV_PROPERTY_USE_CASE(GetAllUvcPropertiesUseCase, GetAllPropertiesUseCase, UvcPropertyRepository)
KV_PROPERTY_USE_CASE(GetIspPropertyUseCase, GetPropertyUseCase, IspPropertyRepository)
KV_PROPERTY_USE_CASE(SetIspPropertyUseCase, SetPropertyUseCase, IspPropertyRepository)
KV_PROPERTY_USE_CASE(GetIspPropertyRangeUseCase, GetPropertyRangeUseCase, IspPropertyRepository)
KV_PROPERTY_USE_CASE(ResetIspPropertyUseCase, ResetPropertyUseCase, IspPropertyRepository)
KV_PROPERTY_USE_CASE(GetAllIspPropertiesUseCase, GetAllPropertiesUseCase, IspPropertyRepository)
KV_PROPERTY_USE_CASE(ValidateUvcPropertyUseCase, ValidatePropertyUseCase, GetUvcPropertyRangeUseCase)
KV_PROPERTY_USE_CASE(ValidateIspPropertyUseCase, ValidatePropertyUseCase, GetIspPropertyRangeUseCase)
#undef KV_PROPERTY_USE_CASE

// The four use cases of one kind under fixed roles.
class BasePropertyUseCases {
 public:
  BasePropertyUseCases(std::shared_ptr<GetPropertyUseCase> get, std::shared_ptr<SetPropertyUseCase> set,
                       std::shared_ptr<GetPropertyRangeUseCase> range, std::shared_ptr<ResetPropertyUseCase> reset)
      : get(std::move(get)), set(std::move(set)), range(std::move(range)), reset(std::move(reset)) {}
  virtual ~BasePropertyUseCases() = default;

  std::shared_ptr<GetPropertyUseCase> get;
  std::shared_ptr<SetPropertyUseCase> set;
  std::shared_ptr<GetPropertyRangeUseCase> range;
  std::shared_ptr<ResetPropertyUseCase> reset;
};

class UvcPropertyUseCases : public BasePropertyUseCases {
 public:
  UvcPropertyUseCases(std::shared_ptr<GetUvcPropertyUseCase> get, std::shared_ptr<SetUvcPropertyUseCase> set,
                      std::shared_ptr<GetUvcPropertyRangeUseCase> range, std::shared_ptr<ResetUvcPropertyUseCase> reset)
      : BasePropertyUseCases(std::move(get), std::move(set), std::move(range), std::move(reset)) {}
};

class IspPropertyUseCases : public BasePropertyUseCases {
 public:
  IspPropertyUseCases(std::shared_ptr<GetIspPropertyUseCase> get, std::shared_ptr<SetIspPropertyUseCase> set,
                      std::shared_ptr<GetIspPropertyRangeUseCase> range, std::shared_ptr<ResetIspPropertyUseCase> reset)
      : BasePropertyUseCases(std::move(get), std::move(set), std::move(range), std::move(reset)) {}
};

// Reads several properties one after the other; failures are skipped.
class BaseBulkPropertyUseCase {
 public:
  BaseBulkPropertyUseCase(std::shared_ptr<SetPropertyUseCase> set, std::shared_ptr<GetPropertyUseCase> get)
      : set_(std::move(set)), get_(std::move(get)) {}
  virtual ~BaseBulkPropertyUseCase() = default;
  // Always a success; the entities that were read, in the order of `types`.
  QCoro::Task<Result<std::vector<BasePropertyEntity>>> getMultipleProperties(CameraEntity camera,
                                                                             std::vector<PropertyType> types);

 private:
  std::shared_ptr<SetPropertyUseCase> set_;
  std::shared_ptr<GetPropertyUseCase> get_;
};

class BulkUvcPropertyUseCase : public BaseBulkPropertyUseCase {
 public:
  BulkUvcPropertyUseCase(std::shared_ptr<SetUvcPropertyUseCase> set, std::shared_ptr<GetUvcPropertyUseCase> get)
      : BaseBulkPropertyUseCase(std::move(set), std::move(get)) {}
};
class BulkIspPropertyUseCase : public BaseBulkPropertyUseCase {
 public:
  BulkIspPropertyUseCase(std::shared_ptr<SetIspPropertyUseCase> set, std::shared_ptr<GetIspPropertyUseCase> get)
      : BaseBulkPropertyUseCase(std::move(set), std::move(get)) {}
};

}  // namespace kv
