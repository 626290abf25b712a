#pragma once

// Synthetic camera frames for the media plugin tests, the full-range BT.601 reference, a buffer
// that ends at an unreadable page, and memfd descriptors.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace kvtest {

enum Format : int32_t {
  yuy2 = 1,
  uyvy = 2,
  nv12 = 3,
  mjpg = 4,
  bgra = 5,
  bgrx = 6,
  bgr = 7,
  rgb565 = 8,
  rgb = 9,
  rgba = 10
};

using Rgba = std::array<int, 4>;

// Full-range BT.601 (JFIF): R = Y + 1.402 V', G = Y - 0.344136 U' - 0.714136 V', B = Y + 1.772 U'.
inline Rgba fullRangeBt601(int y, int u, int v) {
  auto clamp = [](double x) { return std::clamp(static_cast<int>(std::lround(x)), 0, 255); };
  return {clamp(y + 1.402 * (v - 128)), clamp(y - 0.344136 * (u - 128) - 0.714136 * (v - 128)),
          clamp(y + 1.772 * (u - 128)), 255};
}

struct Yuv {
  int y, u, v;
};

// Colours from black to white through saturated ones, as (Y, U, V).
inline const std::vector<Yuv>& yuvSamples() {
  static const std::vector<Yuv> samples = {{0, 128, 128},  {255, 128, 128}, {76, 85, 255},  {150, 44, 21},
                                           {29, 255, 107}, {128, 64, 192},  {200, 160, 90}, {60, 200, 40}};
  return samples;
}

// The colour of pixel (x, y) of the test pattern: chroma shared by each 2 x 2 block, luma of its own.
inline Yuv patternAt(int x, int y, int width) {
  const auto& s = yuvSamples();
  const Yuv& block = s[(x / 2 + (y / 2) * ((width + 1) / 2)) % s.size()];
  const Yuv& luma = s[(x + y * 3) % s.size()];
  return {luma.y, block.u, block.v};
}

inline Rgba expectedPatternRgba(int x, int y, int width) {
  Yuv p = patternAt(x, y, width);
  return fullRangeBt601(p.y, p.u, p.v);
}

inline std::vector<uint8_t> packed422Frame(int width, int height, bool uyvyOrder) {
  const int stride = (width + 1) / 2 * 4;
  std::vector<uint8_t> frame(size_t(stride) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; x += 2) {
      uint8_t* p = frame.data() + size_t(y) * stride + x / 2 * 4;
      Yuv a = patternAt(x, y, width);
      Yuv b = patternAt(std::min(x + 1, width - 1), y, width);
      if (uyvyOrder) {
        p[0] = a.u, p[1] = a.y, p[2] = a.v, p[3] = b.y;
      } else {
        p[0] = a.y, p[1] = a.u, p[2] = b.y, p[3] = a.v;
      }
    }
  }
  return frame;
}

inline std::vector<uint8_t> nv12Frame(int width, int height) {
  const int uvStride = (width + 1) / 2 * 2;
  std::vector<uint8_t> frame(size_t(width) * height + size_t(uvStride) * ((height + 1) / 2));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) frame[size_t(y) * width + x] = patternAt(x, y, width).y;
  }
  uint8_t* uv = frame.data() + size_t(width) * height;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) {
      Yuv p = patternAt(x, y, width);
      uv[size_t(y / 2) * uvStride + x] = p.u;
      uv[size_t(y / 2) * uvStride + x + 1] = p.v;
    }
  }
  return frame;
}

// A YUY2, UYVY or NV12 frame of one colour.
inline std::vector<uint8_t> flatYuvFrame(int32_t format, int width, int height, Yuv c) {
  if (format == nv12) {
    const int uvStride = (width + 1) / 2 * 2;
    std::vector<uint8_t> frame(size_t(width) * height, uint8_t(c.y));
    for (int i = 0; i < uvStride * ((height + 1) / 2); i += 2) frame.insert(frame.end(), {uint8_t(c.u), uint8_t(c.v)});
    return frame;
  }
  std::vector<uint8_t> frame;
  for (int i = 0; i < (width + 1) / 2 * height; ++i) {
    if (format == uyvy) {
      frame.insert(frame.end(), {uint8_t(c.u), uint8_t(c.y), uint8_t(c.v), uint8_t(c.y)});
    } else {
      frame.insert(frame.end(), {uint8_t(c.y), uint8_t(c.u), uint8_t(c.y), uint8_t(c.v)});
    }
  }
  return frame;
}

// Pixel (x, y) of the RGB test pattern.
inline Rgba rgbPatternAt(int x, int y) {
  return {(x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * 101 + y * 3) % 256, 255};
}

// An RGB-family frame of the RGB pattern; `alpha` fills the fourth byte of BGRA/BGRX/RGBA.
inline std::vector<uint8_t> rgbFamilyFrame(int32_t format, int width, int height, uint8_t alpha = 255) {
  std::vector<uint8_t> frame;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgba c = rgbPatternAt(x, y);
      uint8_t r = c[0], g = c[1], b = c[2];
      switch (format) {
        case bgra:
        case bgrx:
          frame.insert(frame.end(), {b, g, r, alpha});
          break;
        case rgba:
          frame.insert(frame.end(), {r, g, b, alpha});
          break;
        case bgr:
          frame.insert(frame.end(), {b, g, r});
          break;
        case rgb:
          frame.insert(frame.end(), {r, g, b});
          break;
        case rgb565: {
          uint16_t v = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
          frame.insert(frame.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
          break;
        }
        default:
          throw std::invalid_argument("not an RGB format");
      }
    }
  }
  return frame;
}

// The RGBA that an RGB565 pixel of the pattern expands to (high bits replicated into the low ones).
inline Rgba rgb565Expanded(const Rgba& c) {
  int r5 = c[0] >> 3, g6 = c[1] >> 2, b5 = c[2] >> 3;
  return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2), 255};
}

inline std::vector<uint8_t> jpegOf(const QImage& image, int quality = 95) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", quality)) throw std::runtime_error("JPEG encoding failed");
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline QImage solidImage(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Bytes that end exactly where an unreadable page begins: reading past them faults.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (size_ + page - 1) / page;
    mappedSize_ = (dataPages + 1) * page;
    void* base = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
    base_ = static_cast<uint8_t*>(base);
    mprotect(base_ + dataPages * page, page, PROT_NONE);
    data_ = base_ + dataPages * page - size_;
    std::memcpy(data_, bytes.data(), size_);
  }
  ~GuardedBuffer() { munmap(base_, mappedSize_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mappedSize_ = 0;
};

// A memfd holding `bytes` (and `extra` zero bytes after them); closed on destruction.
class MemFd {
 public:
  explicit MemFd(const std::vector<uint8_t>& bytes, size_t extra = 0) {
    fd_ = memfd_create("kvtest-frame", MFD_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
    if (ftruncate(fd_, off_t(bytes.size() + extra)) != 0) throw std::runtime_error("ftruncate failed");
    if (!bytes.empty() && pwrite(fd_, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) {
      throw std::runtime_error("pwrite failed");
    }
  }
  ~MemFd() {
    if (fd_ >= 0) close(fd_);
  }
  MemFd(const MemFd&) = delete;
  MemFd& operator=(const MemFd&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

inline bool descriptorIsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace kvtest
