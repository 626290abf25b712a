/*
 * Turns an open camera into a set of firmware versions, or into a CameraFailure that says which
 * stage went wrong. getFirmwareInfo checks the camera's state, looks up its SDK handle and lets
 * the interface type choose one of two readers, whose model it converts to the entity. Each reader
 * catches its own exceptions and words its own failures, so the outer catch is left with what is
 * raised around them, such as in the handle lookup.
 */
#include "features/firmware_management/data/repositories/firmware_info_repository_impl.h"

#include "core/app_services/camera_handle_service.h"
#include "core/app_services/kovira_sdk_service.h"
#include "core/platform/text_forms.h"

namespace kv {

namespace {

std::string errorOrNull(const std::optional<std::string>& error) { return error.value_or("null"); }

}  // namespace

QCoro::Task<Result<FirmwareInfoEntity>> FirmwareInfoRepositoryImpl::getFirmwareInfo(CameraEntity camera) {
  try {
    if (!camera.isInitialized() || !camera.isOpen()) {
      co_return failure<FirmwareInfoEntity>(CameraFailure("Camera must be initialized and open to get firmware info"));
    }
    // The open flag belongs to the entity passed in, while the handle is looked up separately, so
    // it can be missing even for a camera marked open.
    const std::optional<KyCameraHandle> handle = handles_->getCameraHandle(camera.devicePath());
    if (!handle) co_return failure<FirmwareInfoEntity>(CameraFailure("Camera handle not available"));

    // Starting value that lets the switch assign the result; each case either overwrites it or
    // returns, so the empty message is not handed on.
    Result<FirmwareInfoModel> read = failure<FirmwareInfoModel>(CameraFailure(""));
    switch (camera.interfaceType()) {
      case KyCameraInterfaceType::usb:
        read = co_await readUsbCamera(*handle);
        break;
      case KyCameraInterfaceType::mipiCsi2:
        read = co_await readMipiCamera(*handle);
        break;
      default:
        co_return failure<FirmwareInfoEntity>(
            CameraFailure("Unsupported interface type: " + toString(camera.interfaceType())));
    }
    // Passed on unchanged, which keeps the reader's more exact message.
    if (read.isLeft()) co_return failure<FirmwareInfoEntity>(read.leftValue());
    co_return success(read.rightValue().toEntity());
  } catch (...) {
    co_return failure<FirmwareInfoEntity>(
        CameraFailure("Failed to get firmware info: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<FirmwareInfoModel>> FirmwareInfoRepositoryImpl::readUsbCamera(KyCameraHandle handle) {
  try {
    const auto usb = co_await KoviraSDKService::getUSBFirmwareVersion(handle);
    if (!usb.isSuccess()) {
      co_return failure<FirmwareInfoModel>(
          CameraFailure("Failed to get UVC firmware version: " + errorOrNull(usb.error())));
    }
    // The RAVN read answers on cameras with a RAVN processor; the others give the sensor firmware.
    auto isp = co_await KoviraSDKService::getRAVNFirmwareVersion(handle);
    // The second result replaces the first, so when both reads fail the message below carries the
    // sensor read's error and the RAVN read's error is dropped.
    if (!isp.isSuccess()) isp = co_await KoviraSDKService::getSensorFirmwareVersion(handle);
    if (!isp.isSuccess()) {
      co_return failure<FirmwareInfoModel>(
          CameraFailure("Failed to get sensor firmware version: " + errorOrNull(isp.error())));
    }
    // The processor's version goes into the sensor text whichever of the two reads gave it, and
    // the RAVN text stays empty for USB. A read that succeeds without data gives empty text, not a
    // failure.
    co_return success(
        FirmwareInfoModel{usb.data().value_or(""), "", isp.data().value_or(""), KyCameraInterfaceType::usb});
  } catch (...) {
    co_return failure<FirmwareInfoModel>(
        CameraFailure("Failed to get USB firmware info: " + errorText(std::current_exception())));
  }
}

QCoro::Task<Result<FirmwareInfoModel>> FirmwareInfoRepositoryImpl::readMipiCamera(KyCameraHandle handle) {
  try {
    const auto ravn = co_await KoviraSDKService::getRAVNFirmwareVersion(handle);
    if (!ravn.isSuccess()) {
      co_return failure<FirmwareInfoModel>(
          CameraFailure("Failed to get RAVN firmware version: " + errorOrNull(ravn.error())));
    }
    co_return success(FirmwareInfoModel{"", ravn.data().value_or(""), "", KyCameraInterfaceType::mipiCsi2});
  } catch (...) {
    co_return failure<FirmwareInfoModel>(
        CameraFailure("Failed to get MIPI CSI2 firmware info: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
