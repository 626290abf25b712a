#include "core/utils/zip_archive_writer.h"

#include "core/platform/channel/plugin_library.h"
#include "core/platform/text_forms.h"
#include "core/utils/zip_archive_builder.h"

namespace kv {

namespace {

using CreateBuilder = ZipArchiveBuilder* (*)(std::string*);
constexpr const char* kCreateSymbol = "kovira_create_zip_archive_builder";

}  // namespace

ZipArchiveWriter::ZipArchiveWriter(const std::string& libraryFileName) {
  std::string error;
  const auto create = PluginLibrary::resolveAs<CreateBuilder>(libraryFileName, kCreateSymbol, &error);
  if (!create) throw Exception("Cannot start zip archive: " + error);
  builder_.reset(create(&error));
  if (!builder_) throw Exception("Cannot start zip archive: " + error);
}

ZipArchiveWriter::~ZipArchiveWriter() = default;

void ZipArchiveWriter::addEntry(const QString& name, QByteArray bytes) {
  std::string error;
  if (!builder_->addEntry(name, std::move(bytes), error)) throw Exception(error);
}

QByteArray ZipArchiveWriter::finish() { return builder_->finish(); }

}  // namespace kv
