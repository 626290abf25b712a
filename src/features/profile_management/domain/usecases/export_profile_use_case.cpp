#include "features/profile_management/domain/usecases/export_profile_use_case.h"

#include "core/platform/text_forms.h"
#include "core/utils/atomic_file_writer.h"
#include "features/profile_management/data/models/profile_model.h"

namespace kv {

QCoro::Task<Result<Unit>> ExportProfileUseCase::call(ProfileEntity profile, std::string filePath) {
  if (!profile.settings) co_return failure<Unit>(ProfileFailure("Cannot export profile without settings"));
  try {
    const std::string text = ProfileModel::fromEntity(profile).toJson().dump(2);
    auto written = AtomicFileWriter::writeFile(QString::fromStdString(filePath), text);
    if (written.isLeft()) throw std::runtime_error(written.leftValue().message);
  } catch (...) {
    co_return failure<Unit>(ProfileFailure("Failed to export profile: " + errorText(std::current_exception())));
  }
  co_return success();
}

}  // namespace kv
