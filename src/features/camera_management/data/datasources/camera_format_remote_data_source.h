#pragma once

#include <qcoro/qcorotask.h>
#include <memory>
#include <string>
#include <vector>

#include "features/camera_management/data/models/camera_format_model.h"

namespace kv {

class CameraHandleService;

// Reads a camera's format list and sets its format through the SDK; failures are thrown as
// kv::Exception.
class CameraFormatRemoteDataSource {
 public:
  virtual ~CameraFormatRemoteDataSource() = default;
  virtual QCoro::Task<std::vector<CameraFormatModel>> getFormatList(std::string devicePath) = 0;
  virtual QCoro::Task<> setFormat(std::string devicePath, int formatIndex) = 0;
};

class CameraFormatRemoteDataSourceImpl : public CameraFormatRemoteDataSource {
 public:
  explicit CameraFormatRemoteDataSourceImpl(std::shared_ptr<CameraHandleService> handles)
      : handles_(std::move(handles)) {}

  QCoro::Task<std::vector<CameraFormatModel>> getFormatList(std::string devicePath) override;
  QCoro::Task<> setFormat(std::string devicePath, int formatIndex) override;

 private:
  std::shared_ptr<CameraHandleService> handles_;
};

}  // namespace kv
