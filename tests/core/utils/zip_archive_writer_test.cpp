/*
 * Checks the zip writer by a round trip: entries go in through addEntry, finish returns the
 * archive as bytes, and readArchive opens these in memory with libzip. The other tests cover a
 * writer that is already finished, one whose library cannot be loaded and one that never got an
 * entry.
 */
#include "core/utils/zip_archive_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>

#include "core/platform/text_forms.h"

namespace kv {
namespace {

struct ReadEntry {
  QByteArray bytes;
  // Differs from ZIP_CM_DEFLATE, so an entry that was not filled in cannot pass as compressed.
  int compression = -1;
};

// Reads an archive back with libzip: entry name to bytes and compression method, in order.
std::vector<std::pair<std::string, ReadEntry>> readArchive(const QByteArray& archive) {
  std::vector<std::pair<std::string, ReadEntry>> entries;
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: the source only borrows the bytes, so the archive
  // must outlive it.
  zip_source_t* source = zip_source_buffer_create(archive.constData(), archive.size(), 0, &error);
  // Once opened, the archive owns the source and zip_close frees it; after a failure it is still
  // ours to free. The caller then gets an empty list, which its check of the entry count catches.
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!zip) {
    zip_source_free(source);
    return entries;
  }
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    zip_stat_index(zip, i, 0, &stat);
    ReadEntry entry;
    entry.compression = stat.comp_method;
    entry.bytes.resize(static_cast<qsizetype>(stat.size));
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    // An empty entry has no bytes to fetch, so the read is left out.
    if (stat.size > 0) zip_fread(file, entry.bytes.data(), stat.size);
    zip_fclose(file);
    entries.emplace_back(zip_get_name(zip, i, ZIP_FL_ENC_UTF_8), entry);
  }
  zip_close(zip);
  return entries;
}

TEST(ZipArchiveWriterTest, EntriesComeBackDeflatedWithTheirBytesAndUtf8Names) {
  ZipArchiveWriter writer;
  QByteArray big;
  for (int i = 0; i < 20000; ++i) big += "2025-03-04 09:05:07 | INFO | APP | line " + QByteArray::number(i) + "\n";
  writer.addEntry("app.log", big);
  writer.addEntry("kamera_ü.log", QByteArray("grüße\n"));
  writer.addEntry("empty.log", QByteArray());
  const QByteArray archive = writer.finish();

  ASSERT_FALSE(archive.isEmpty());
  // The log is 908,890 bytes long, so the whole archive has to stay below 227,222.
  EXPECT_LT(archive.size(), big.size() / 4);  // really compressed
  const auto entries = readArchive(archive);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "app.log");
  EXPECT_EQ(entries[0].second.bytes, big);
  EXPECT_EQ(entries[0].second.compression, ZIP_CM_DEFLATE);
  EXPECT_EQ(entries[1].first, "kamera_ü.log");
  EXPECT_EQ(entries[1].second.bytes, QByteArray("grüße\n"));
  EXPECT_EQ(entries[2].first, "empty.log");
  EXPECT_TRUE(entries[2].second.bytes.isEmpty());
}

TEST(ZipArchiveWriterTest, FinishedWriterTakesNoMoreEntries) {
  ZipArchiveWriter writer;
  writer.addEntry("a.log", QByteArray("a"));
  EXPECT_FALSE(writer.finish().isEmpty());
  EXPECT_THROW(writer.addEntry("b.log", QByteArray("b")), std::exception);
  // Unlike addEntry, a second finish does not throw; it returns empty bytes.
  EXPECT_TRUE(writer.finish().isEmpty());
}

TEST(ZipArchiveWriterTest, WithoutItsLibraryNoArchiveStartsAndTheErrorNamesTheLibrary) {
  try {
    ZipArchiveWriter writer("libkovira_no_such_zip.so");
    ADD_FAILURE() << "an archive started";
  } catch (const Exception& error) {
    // The message must say both what failed and which library was asked for.
    EXPECT_NE(error.message().find("Cannot start zip archive"), std::string::npos) << error.message();
    EXPECT_NE(error.message().find("libkovira_no_such_zip.so"), std::string::npos) << error.message();
  }
}

TEST(ZipArchiveWriterTest, AnArchiveWithoutEntriesGivesNoData) {
  ZipArchiveWriter writer;
  EXPECT_TRUE(writer.finish().isEmpty());
}

}  // namespace
}  // namespace kv
