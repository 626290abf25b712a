/*
 * Checks that prefaulting a shown window's backing buffer brings its pages into memory without
 * changing its pixels. The test finds the buffer through Qt's backing store and asks the kernel
 * with mincore which pages are resident, before and after the call. It is skipped where the kernel
 * lacks MADV_POPULATE_WRITE.
 */
#include "presentation/widgets/window/window_buffer_prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "support/event_loop.h"

namespace kv {
namespace {

// A window that paints nothing over a buffer larger than any the allocator recycles (so the
// buffer is fresh memory): its first frame leaves the buffer's pages untouched.
class BlankWindow : public QWidget {
 public:
  BlankWindow() {
    // Together with WA_OpaquePaintEvent this keeps Qt from filling the background, which would
    // touch the pages before the test can measure them.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(3200, 3200);
  }
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

struct Pages {
  uintptr_t first = 0;
  size_t bytes = 0;
};

// An empty result means that the backing store is not a QImage in memory. mincore needs a
// page-aligned start, so the address is rounded down and the length grows by the same amount: with
// 4096-byte pages, 0x5010 becomes 0x5000 plus 16 bytes.
Pages bufferPages(QWidget& window) {
  QPaintDevice* device = window.backingStore()->paintDevice();
  if (!device || device->devType() != QInternal::Image) return {};
  const auto* image = static_cast<const QImage*>(device);
  const auto pageBytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto bits = reinterpret_cast<uintptr_t>(image->constBits());
  const uintptr_t first = bits & ~(pageBytes - 1);
  return {first, static_cast<size_t>(bits + static_cast<uintptr_t>(image->sizeInBytes()) - first)};
}

// The share of the pages that are in memory.
double residentShare(const Pages& pages) {
  const auto pageBytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // One byte per page, rounded up: 10000 bytes in pages of 4096 need 3 entries.
  std::vector<unsigned char> resident((pages.bytes + pageBytes - 1) / pageBytes);
  if (mincore(reinterpret_cast<void*>(pages.first), pages.bytes, resident.data()) != 0) return -1;
  size_t in = 0;
  // Only the lowest bit of an entry says whether the page is resident; the others are reserved.
  for (unsigned char page : resident) in += page & 1;
  return static_cast<double>(in) / static_cast<double>(resident.size());
}

bool kernelPrefaults() {
#ifdef MADV_POPULATE_WRITE
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) return false;
  // EINVAL means that the kernel does not know this advice; another error still counts as support.
  // errno is read before munmap can overwrite it.
  const bool supported = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
  munmap(probe, 4096);
  return supported;
#else
  return false;
#endif
}

TEST(WindowBufferPrefaultTest, TheBufferOfAShownWindowComesIntoMemoryUnchanged) {
  if (!kernelPrefaults()) GTEST_SKIP() << "the kernel has no MADV_POPULATE_WRITE";
  BlankWindow window;
  window.show();
  ASSERT_TRUE(kvtest::waitUntil([&] { return window.paints > 0; }));
  const Pages pages = bufferPages(window);
  ASSERT_GT(pages.bytes, 0u);
  // If most pages were already resident, reaching 1.0 later would prove nothing about the
  // prefault.
  ASSERT_LT(residentShare(pages), 0.5) << "the first frame already touched the buffer";

  const auto* image = static_cast<const QImage*>(window.backingStore()->paintDevice());
  // A deep copy of one corner, so it keeps the old pixels whatever happens to the buffer.
  const QImage before = image->copy(0, 0, 64, 64);
  prefaultWindowBuffer(&window);
  EXPECT_TRUE(kvtest::waitUntil([&] { return residentShare(pages) == 1.0; }, 20000)) << residentShare(pages);
  EXPECT_EQ(image->copy(0, 0, 64, 64), before);
}

TEST(WindowBufferPrefaultTest, WindowsWithoutAFrameAreLeftAlone) {
  BlankWindow hidden;
  // This window was never shown and has no frame, so the call must neither show nor paint it. A
  // null window is accepted too.
  prefaultWindowBuffer(&hidden);
  prefaultWindowBuffer(nullptr);
  EXPECT_EQ(hidden.paints, 0);
  EXPECT_FALSE(hidden.isVisible());
}

}  // namespace
}  // namespace kv
