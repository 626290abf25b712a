/*
 * Tests BoundedDocumentReader::read(), which gives either the bytes of a regular file within a
 * size limit or a text saying why it refused. One table covers accepted files, sizes around the
 * limit, and paths that are no regular file, and a shared set of hostile files is added to it.
 */
#include "core/utils/bounded_document_reader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <optional>

#include "support/file_bytes.h"
#include "support/hostile_files.h"

namespace {

using kv::BoundedDocumentReader;

TEST(BoundedDocumentReaderTest, ReadsOnlyRegularFilesUpToTheLimit) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const QString folder = temp.path();
  kvtest::writeFileBytes(folder + "/small.json", "{\"a\": 1}");
  kvtest::writeFileBytes(folder + "/eight.json", "12345678");
  kvtest::writeFileBytes(folder + "/nine.json", "123456789");
  QDir().mkpath(folder + "/folder.json");
  QFile::link(folder + "/small.json", folder + "/link.json");
  // Holds the FIFO objects so that they stay alive until the reads below are done.
  std::vector<std::unique_ptr<kvtest::FifoWithWriter>> fifos;
  const std::vector<kvtest::HostileFile> hostile = kvtest::makeHostileFiles(folder, "json", fifos);
  ASSERT_TRUE(fifos.front()->isMade());

  struct Case {
    std::string what;
    QString path;
    qint64 maxBytes;
    // A value means that the read must succeed; nullopt means that it must fail with exactly the
    // text in refusal.
    std::optional<QByteArray> bytes;  // or the refusal below
    std::string refusal;
  };
  std::vector<Case> cases = {
      {"small file", folder + "/small.json", BoundedDocumentReader::kMaxDocumentBytes, QByteArray("{\"a\": 1}"), ""},
      {"link to a regular file", folder + "/link.json", 8, QByteArray("{\"a\": 1}"), ""},
      {"exactly the limit", folder + "/eight.json", 8, QByteArray("12345678"), ""},
      {"one byte over", folder + "/nine.json", 8, std::nullopt,
       "File is larger than 8 bytes: " + folder.toStdString() + "/nine.json"},
      {"folder", folder + "/folder.json", 8, std::nullopt,
       "Not a regular file: " + folder.toStdString() + "/folder.json"},
      {"missing", folder + "/missing.json", 8, std::nullopt,
       "Cannot read " + folder.toStdString() + "/missing.json: No such file or directory"},
      // Its size reads 0 and its text is longer: what a file that grows while read looks like.
      {"size that says less", "/proc/self/status", 16, std::nullopt, "File is larger than 16 bytes: /proc/self/status"},
  };
  for (const kvtest::HostileFile& file : hostile) {
    // These are read with the default limit, and each brings its own expected refusal.
    cases.push_back({file.what, file.path, BoundedDocumentReader::kMaxDocumentBytes, std::nullopt, file.refusal});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = BoundedDocumentReader::read(c.path, c.maxBytes);
    if (c.bytes) {
      ASSERT_TRUE(read.isRight()) << read.leftValue();
      EXPECT_EQ(read.rightValue(), *c.bytes);
    } else {
      ASSERT_TRUE(read.isLeft());
      EXPECT_EQ(read.leftValue(), c.refusal);
    }
  }
}

}  // namespace
