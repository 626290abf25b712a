#include "presentation/providers/custom_logo_svg_provider.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "support/event_loop.h"
#include "support/held_logo_reader.h"
#include "support/started_task.h"

namespace kv {
namespace {

// Whoever awaits a logo read goes on when the read ends, even when the holder that started it was
// disposed or destroyed meanwhile: nothing stays suspended (and leaks) behind it.
TEST(CustomLogoSvgProviderTest, AReadThatEndsAfterItsHolderIsGoneStillLetsItsWaitersGoOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("logo.svg");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>");
  file.close();

  for (const bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed ? "destroyed" : "disposed");
    kvtest::HeldLogoReader held;
    auto documents = std::make_unique<CustomLogoSvgNotifier>(held.reader());
    kvtest::StartedTask<CustomLogoSvgDocument> waiting(documents->load(path));
    ASSERT_TRUE(kvtest::waitUntil([&] { return held.waiting() == 1; }));
    if (destroyed) {
      documents.reset();
    } else {
      documents->markDisposed();
    }
    held.release();
    ASSERT_TRUE(waiting.waitDone());
    EXPECT_EQ(waiting.value().status, CustomLogoSvgDocument::Status::loaded);
  }
}

}  // namespace
}  // namespace kv
