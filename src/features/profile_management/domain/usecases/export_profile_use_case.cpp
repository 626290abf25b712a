#include "features/profile_management/domain/usecases/export_profile_use_case.h"

#include <QSaveFile>

#include "core/platform/text_forms.h"
#include "features/profile_management/data/models/profile_model.h"

namespace kv {

QCoro::Task<Result<Unit>> ExportProfileUseCase::call(ProfileEntity profile, std::string filePath) {
  if (!profile.settings) co_return failure<Unit>(ProfileFailure("Cannot export profile without settings"));
  try {
    const std::string text = ProfileModel::fromEntity(profile).toJson().dump(2);
    QSaveFile file(QString::fromStdString(filePath));
    const QByteArray bytes = QByteArray::fromStdString(text);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
      throw std::runtime_error(file.errorString().toStdString());
    }
  } catch (...) {
    co_return failure<Unit>(ProfileFailure("Failed to export profile: " + errorText(std::current_exception())));
  }
  co_return success();
}

}  // namespace kv
