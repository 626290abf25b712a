#pragma once

class QWidget;

namespace kv {

// Faults in the pages of a shown window's pixel buffer on a helper thread. A new buffer's pages are
// first touched by the frame that paints all of it, and where a page fault is dear (a virtual
// machine, a small board) that costs the frame milliseconds; called while that frame's widgets are
// built, the faults happen beside the work. Nothing is read or written: the kernel only maps the
// pages, and a buffer that is replaced meanwhile makes the call fail harmlessly. Does nothing for
// a window without a raster buffer, or on a kernel without MADV_POPULATE_WRITE (before 5.14).
void prefaultWindowBuffer(QWidget* window);

}  // namespace kv
