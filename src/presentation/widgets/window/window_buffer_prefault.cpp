#include "presentation/widgets/window/window_buffer_prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <thread>

#include "core/platform/ending_threads.h"

namespace kv {

void prefaultWindowBuffer(QWidget* window) {
#ifdef MADV_POPULATE_WRITE
  if (!window || !window->isVisible()) return;
  QBackingStore* store = window->backingStore();
  // Only once a frame was painted: before that a buffer may not exist yet.
  if (!store || !store->size().isValid() || store->size().isEmpty()) return;
  QPaintDevice* device = store->paintDevice();
  if (!device || device->devType() != QInternal::Image) return;
  const auto* image = static_cast<const QImage*>(device);
  if (image->isNull()) return;
  const auto pageBytes = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<uintptr_t>(image->constBits()) & ~(pageBytes - 1);
  const auto end = reinterpret_cast<uintptr_t>(image->constBits()) + static_cast<uintptr_t>(image->sizeInBytes());
  // Addresses only: the thread touches no object of the window.
  joinLater(std::thread([first, end] { madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE); }));
#else
  (void)window;
#endif
}

}  // namespace kv
