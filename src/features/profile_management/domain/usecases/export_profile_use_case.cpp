/*
 * Turns a profile into JSON text on the calling thread and writes that text on a pool thread,
 * reporting each kind of failure as one ProfileFailure result.
 */
#include "features/profile_management/domain/usecases/export_profile_use_case.h"

#include "core/platform/bounded_file_work.h"
#include "core/platform/text_forms.h"
#include "core/utils/atomic_file_writer.h"
#include "features/profile_management/data/models/profile_model.h"

namespace kv {

QCoro::Task<Result<Unit>> ExportProfileUseCase::call(ProfileEntity profile, std::string filePath) {
  if (!profile.settings) co_return failure<Unit>(ProfileFailure("Cannot export profile without settings"));
  std::string text;
  try {
    text = ProfileModel::fromEntity(profile).toJson().dump(2);
  } catch (...) {
    co_return failure<Unit>(ProfileFailure("Failed to export profile: " + errorText(std::current_exception())));
  }
  // Written on a pool thread: the chosen place may be a file system that does not answer.
  const QString path = QString::fromStdString(filePath);
  // The lambda holds its own copies of path and text, so the worker does not depend on this
  // coroutine's locals.
  auto writing = runFileWork(path, [path, text] { return AtomicFileWriter::writeFile(path, text); });
  const FileWorkResult<FileWriteResult> written = co_await std::move(writing);
  // The result has two layers: the outer one tells whether the file work gave an answer, the inner
  // one whether the write itself succeeded.
  if (written.isLeft()) {
    co_return failure<Unit>(ProfileFailure("Failed to export profile: " + written.leftValue().message()));
  }
  if (written.rightValue().isLeft()) {
    co_return failure<Unit>(ProfileFailure("Failed to export profile: " + written.rightValue().leftValue().message));
  }
  co_return success();
}

}  // namespace kv
