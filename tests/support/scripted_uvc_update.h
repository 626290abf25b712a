#pragma once

// A UVC update that sends scripted events instead of writing: optionally held before its last
// event until `release` completes, or throwing at its start. Keeps each run's parameters and
// counts the events the consumer took.

#include <optional>
#include <vector>

#include "core/platform/async.h"
#include "core/platform/text_forms.h"
#include "features/firmware_management/domain/usecases/uvc_firmware_update_usecase.h"

namespace kvtest {

class ScriptedUvcUpdate : public kv::UvcFirmwareUpdateUseCase {
 public:
  ScriptedUvcUpdate() : UvcFirmwareUpdateUseCase(nullptr, nullptr, nullptr) {}
  QCoro::Task<> call(kv::UvcFirmwareUpdateParams params, kv::FirmwareUpdateSink sink) override {
    ++runs;
    calls.push_back(params);
    auto events = script;
    auto gate = release;
    if (throws) throw kv::Exception("boom");
    for (size_t i = 0; i < events.size(); ++i) {
      if (gate && i + 1 == events.size()) co_await *gate;
      if (!sink(events[i])) co_return;
      ++sent;
    }
  }

  std::vector<kv::FirmwareUpdateProgressEntity> script;
  std::optional<kv::Completer<void>> release;
  bool throws = false;
  int runs = 0;
  int sent = 0;
  std::vector<kv::UvcFirmwareUpdateParams> calls;
};

}  // namespace kvtest
