#include "features/camera_management/data/repositories/camera_format_repository_impl.h"

#include <exception>

#include "core/platform/text_forms.h"

namespace kv {

namespace {
Failure notInitialized(const CameraEntity& camera) {
  return CameraFailure("Camera " + camera.deviceName() + " is not initialized");
}
}  // namespace

QCoro::Task<Result<std::vector<CameraFormatEntity>>> CameraFormatRepositoryImpl::getFormatList(CameraEntity camera) {
  using R = std::vector<CameraFormatEntity>;
  if (!camera.isInitialized()) co_return failure<R>(notInitialized(camera));
  auto remote = remote_;
  try {
    const auto models = co_await remote->getFormatList(camera.devicePath());
    R formats;
    formats.reserve(models.size());
    for (const auto& model : models) formats.push_back(model.toEntity());
    co_return success(std::move(formats));
  } catch (const Exception& error) {
    co_return failure<R>(ServerFailure(error.what()));
  } catch (...) {
    co_return failure<R>(ServerFailure("Unexpected error: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<Unit>> CameraFormatRepositoryImpl::setFormat(CameraEntity camera, int formatIndex) {
  if (!camera.isInitialized()) co_return failure<Unit>(notInitialized(camera));
  if (formatIndex < 0) co_return failure<Unit>(ValidationFailure("Format index must be non-negative"));
  auto remote = remote_;
  try {
    co_await remote->setFormat(camera.devicePath(), formatIndex);
    co_return success();
  } catch (const Exception& error) {
    co_return failure<Unit>(ServerFailure(error.what()));
  } catch (...) {
    co_return failure<Unit>(ServerFailure("Unexpected error: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
