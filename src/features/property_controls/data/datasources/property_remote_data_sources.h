#pragma once

#include <qcoro/qcorotask.h>

#include "core/platform/channel/method_channel.h"
#include "features/property_controls/data/models/property_range_model.h"
#include "kovirasdk/ky_camera_handle.h"
#include "kovirasdk/ky_enums.h"

namespace kv {

// UVC property calls of the SDK service; every failure raises kv::Exception
// "Error during <operation>: <text>".
class UvcPropertyRemoteDataSource {
 public:
  virtual ~UvcPropertyRemoteDataSource() = default;
  // The reply map {"value", "flag"}.
  virtual QCoro::Task<json> getUvcProperty(KyCameraHandle handle, KyUvcImageProperties property) = 0;
  virtual QCoro::Task<PropertyRangeModel> getUvcPropertyRange(KyCameraHandle handle, KyUvcImageProperties property) = 0;
  virtual QCoro::Task<> setUvcProperty(KyCameraHandle handle, KyUvcImageProperties property, int value, int flag) = 0;
};

class IspPropertyRemoteDataSource {
 public:
  virtual ~IspPropertyRemoteDataSource() = default;
  virtual QCoro::Task<json> getIspProperty(KyCameraHandle handle, KyIspImageProperties property) = 0;
  virtual QCoro::Task<PropertyRangeModel> getIspPropertyRange(KyCameraHandle handle, KyIspImageProperties property) = 0;
  // Gives up after 2 s ("Timeout: <operation> did not complete within 2 seconds").
  virtual QCoro::Task<> setIspProperty(KyCameraHandle handle, KyIspImageProperties property, int value) = 0;
};

class UvcPropertyRemoteDataSourceImpl : public UvcPropertyRemoteDataSource {
 public:
  QCoro::Task<json> getUvcProperty(KyCameraHandle handle, KyUvcImageProperties property) override;
  QCoro::Task<PropertyRangeModel> getUvcPropertyRange(KyCameraHandle handle, KyUvcImageProperties property) override;
  QCoro::Task<> setUvcProperty(KyCameraHandle handle, KyUvcImageProperties property, int value, int flag) override;
};

class IspPropertyRemoteDataSourceImpl : public IspPropertyRemoteDataSource {
 public:
  QCoro::Task<json> getIspProperty(KyCameraHandle handle, KyIspImageProperties property) override;
  QCoro::Task<PropertyRangeModel> getIspPropertyRange(KyCameraHandle handle, KyIspImageProperties property) override;
  QCoro::Task<> setIspProperty(KyCameraHandle handle, KyIspImageProperties property, int value) override;

  // The bound on a write, 2000 ms; tests shorten it. Values <= 0 restore the default.
  static void setWriteTimeoutMsForTesting(int ms);
};

}  // namespace kv
