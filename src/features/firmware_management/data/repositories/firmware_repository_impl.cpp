/*
 * Finds the releases on offer for one module by combining what the remote source returns. The
 * firmware catalogue is awaited first; for a UVC kind the module catalogue follows and supplies
 * the key to look up, while for ravn and sensor the module name itself is the product. The stable
 * and beta lists are then joined, and a failed fetch or an empty outcome becomes a ServerFailure.
 */
#include "features/firmware_management/data/repositories/firmware_repository_impl.h"

#include "core/errors/exceptions.h"
#include "core/platform/text_forms.h"
#include "features/firmware_management/data/datasources/firmware_remote_data_source.h"
#include "features/firmware_management/domain/entities/firmware_list_entity.h"

namespace kv {

namespace {

using Items = std::vector<FirmwareItemEntity>;

}  // namespace

QCoro::Task<Result<Items>> FirmwareRepositoryImpl::getFirmwareForModule(std::string module, FirmwareType firmwareType,
                                                                        bool includeBeta) {
  // Not kept alive by this lookup: a source that goes away ends its fetches, which raise here.
  FirmwareRemoteDataSource* source = remoteDataSource_.get();
  try {
    const FirmwareListModel firmwareListModel = co_await source->getFirmwareList();
    const FirmwareListEntity firmwareList = firmwareListModel.toEntity();
    Items stable;
    Items beta;
    if (isUvcFirmware(firmwareType)) {
      const CameraModulesModel modulesModel = co_await source->getCameraModules();
      const CameraModulesEntity modules = modulesModel.toEntity();
      // The module's series decides the entry, whatever UVC kind was asked for.
      const std::optional<std::string> key = modules.getFirmwareListForCameraModule(module);
      if (!key)
        co_return failure<Items>(ServerFailure("Module \"" + module + "\" not found in supported camera modules"));
      stable = firmwareList.getStableFirmwareItems(*key);
      beta = firmwareList.getBetaFirmwareItems(*key);
    } else {
      stable = firmwareList.getStableFirmwareItemsForProduct(kSensorCatalogueKey, module);
      beta = firmwareList.getBetaFirmwareItemsForProduct(kSensorCatalogueKey, module);
    }
    Items items = std::move(stable);
    // Appended at the end, so stable releases stay in front: two stable and one beta give three
    // items with includeBeta and two without.
    if (includeBeta) items.insert(items.end(), beta.begin(), beta.end());
    // Tested after the beta choice, so a module that has only beta releases fails here when
    // includeBeta is false.
    if (items.empty()) {
      co_return failure<Items>(ServerFailure("No firmware found for module \"" + module + "\" with firmware type \"" +
                                             displayName(firmwareType) + "\""));
    }
    co_return success(std::move(items));
  } catch (const ServerException& error) {
    // Must stand before the catch-all, which would put "Unexpected error: " in front of the
    // source's own message.
    co_return failure<Items>(ServerFailure(error.message()));
  } catch (...) {
    co_return failure<Items>(ServerFailure("Unexpected error: " + errorText(std::current_exception())));
  }
}

}  // namespace kv
