/*
 * Draws a synthetic test picture, as raw YUV or as JPEG, from nothing but the frame number, size
 * and look. Layout turns the frame number into positions, Lines turns the look into finished
 * colours for one row, and renderPacked or renderPlanar then copies such rows and lays the box
 * over them. Raw frames go straight into the caller's buffer. JPEG frames pass through I420 planes
 * into a process-wide cache with its own mutex, so a phase already encoded with the same settings
 * costs one lookup.
 */
#include "sim_frames.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "sim_config.h"

namespace kv::sim {

namespace {

struct Yuv {
  uint8_t y, u, v;
};

// 75 % colour bars (BT.601): white, yellow, cyan, green, magenta, red, blue, black.
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
constexpr Yuv kBox = {235, 128, 128};

Yuv applyLook(Yuv c, const FrameLook& look) {
  int y = std::clamp(static_cast<int>(c.y) + look.yOffset, 16, 235);
  int u = c.u;
  int v = c.v;
  if (look.grayscale) u = v = 128;
  // Luma is mirrored within the video range, since 16 + 235 = 251: 16 becomes 235 and 235 becomes
  // 16. Chroma is mirrored about 128, so grey stays grey; a chroma of 0 would give 256, which does
  // not fit a byte and is capped at 255.
  if (look.negative) {
    y = 251 - y;
    u = 256 - u > 255 ? 255 : 256 - u;
    v = 256 - v > 255 ? 255 : 256 - v;
  }
  return {static_cast<uint8_t>(y), static_cast<uint8_t>(u), static_cast<uint8_t>(v)};
}

// The geometry of one pattern frame.
struct Layout {
  int width, height;
  int offset;           // bar scroll, even
  int bandTop;          // first row of the grey ramp
  int box, boxX, boxY;  // even
  Layout(int w, int h, int64_t index) : width(w), height(h) {
    // The second modulo brings negative indexes into 0..59 too: -1 % 60 is -1 in C++, and (-1 +
    // 60) % 60 is 59.
    const int phase = static_cast<int>(((index % kPatternPeriod) + kPatternPeriod) % kPatternPeriod);
    // One period scrolls the bars by one full width, so frame 60 joins frame 0 without a jump. At
    // width 640, phase 1 gives 10 and phase 30 gives 320. Clearing the low bit moves the bars by
    // whole chroma pairs.
    offset = static_cast<int>((static_cast<int64_t>(phase) * w / kPatternPeriod)) & ~1;
    bandTop = (h - h / 4) & ~1;
    box = std::max(2, (std::min(w, h) / 6) & ~1);
    const int half = kPatternPeriod / 2;
    // A triangle wave that climbs from 0 to 30 and falls back, so phase 45 gives 15. At 640x480
    // the box is 80 wide and boxX becomes 15 * 560 / 30 = 280. Even positions make the box start
    // on a chroma sample.
    const int tri = phase <= half ? phase : kPatternPeriod - phase;
    boxX = static_cast<int>(static_cast<int64_t>(tri) * std::max(0, w - box) / half) & ~1;
    boxY = static_cast<int>(static_cast<int64_t>(tri) * std::max(0, h - box) / half) & ~1;
  }
  bool inBoxRow(int row) const { return row >= boxY && row < boxY + box; }
};

// The renderers pick a grain row with row % kGrainRows, so the noise repeats every 16 rows and is
// computed for 16 rows only.
constexpr int kGrainRows = 16;

// Fixed sensor-like grain on the ramp, so that JPEG frames have a realistic size.
int grain(int x, int row) {
  // Hashing the position gives the same grain in every frame. The arithmetic is unsigned because
  // its overflow wraps, while signed overflow is undefined. The result lies in -24..24.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(row) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<int>((h >> 16) % 49) - 24;
}

// One row of colours (per pixel) for the bars and for the ramp, and the ramp's luma rows.
struct Lines {
  std::vector<Yuv> bars, ramp;
  std::vector<std::vector<uint8_t>> rampLuma;
  Yuv box;
  Lines(const Layout& l, const FrameLook& look)
      : bars(l.width), ramp(l.width), rampLuma(kGrainRows, std::vector<uint8_t>(l.width)), box(applyLook(kBox, look)) {
    for (int x = 0; x < l.width; ++x) {
      const int column = (x + l.offset) % l.width;
      // At width 640 a bar covers 80 columns: column 100 gives 800 / 640 = bar 1.
      bars[x] = applyLook(kBars[(column * 8 / l.width) % 8], look);
      // The first column gets 16 and the last 16 + 219 = 235. The max avoids a division by zero at
      // width 1.
      const auto level = static_cast<uint8_t>(16 + (x * 219) / std::max(1, l.width - 1));
      ramp[x] = applyLook({level, 128, 128}, look);
      // Grain comes after the look and needs its own clamp, as the dark and bright ends of the
      // ramp would otherwise leave 16..235.
      for (int r = 0; r < kGrainRows; ++r)
        rampLuma[r][x] = static_cast<uint8_t>(std::clamp(ramp[x].y + grain(x, r), 16, 235));
    }
  }
};

void packRow(const std::vector<Yuv>& colours, int format, uint8_t* out) {
  const size_t pairs = colours.size() / 2;
  for (size_t i = 0; i < pairs; ++i) {
    const Yuv& a = colours[2 * i];
    const Yuv& b = colours[2 * i + 1];
    // Two neighbouring pixels share one chroma sample, their average: where yellow meets cyan, u
    // is (44 + 156) / 2 = 100.
    const uint8_t u = static_cast<uint8_t>((a.u + b.u) / 2);
    const uint8_t v = static_cast<uint8_t>((a.v + b.v) / 2);
    uint8_t* p = out + 4 * i;
    if (format == kYuy2) {
      p[0] = a.y, p[1] = u, p[2] = b.y, p[3] = v;
    } else {
      p[0] = u, p[1] = a.y, p[2] = v, p[3] = b.y;
    }
  }
}

void renderPacked(int format, const Layout& l, const Lines& lines, uint8_t* out) {
  const size_t stride = static_cast<size_t>(l.width) * 2;
  std::vector<uint8_t> barRow(stride), boxPixels(static_cast<size_t>(l.box) * 2);
  std::vector<std::vector<uint8_t>> rampRows(kGrainRows, std::vector<uint8_t>(stride));
  packRow(lines.bars, format, barRow.data());
  for (int r = 0; r < kGrainRows; ++r) {
    std::vector<Yuv> colours = lines.ramp;
    for (size_t x = 0; x < colours.size(); ++x) colours[x].y = lines.rampLuma[r][x];
    packRow(colours, format, rampRows[r].data());
  }
  packRow(std::vector<Yuv>(static_cast<size_t>(l.box), lines.box), format, boxPixels.data());
  for (int row = 0; row < l.height; ++row) {
    uint8_t* dst = out + stride * static_cast<size_t>(row);
    std::memcpy(dst, row >= l.bandTop ? rampRows[row % kGrainRows].data() : barRow.data(), stride);
    // The box must follow the background, whose copy covers the full row and would wipe it out.
    if (l.inBoxRow(row)) {
      const int w = std::min(l.box, l.width - l.boxX);
      std::memcpy(dst + static_cast<size_t>(l.boxX) * 2, boxPixels.data(), static_cast<size_t>(w) * 2);
    }
  }
}

// Y plane and 2x2-subsampled chroma: NV12 (interleaved) or I420 (separate planes).
void renderPlanar(const Layout& l, const Lines& lines, uint8_t* yPlane, uint8_t* uPlane, uint8_t* vPlane,
                  bool interleaved) {
  const size_t w = static_cast<size_t>(l.width);
  const size_t cw = w / 2;
  std::vector<uint8_t> barY(w), barU(cw), barV(cw), rampU(cw), rampV(cw);
  for (size_t x = 0; x < w; ++x) {
    barY[x] = lines.bars[x].y;
  }
  for (size_t i = 0; i < cw; ++i) {
    barU[i] = static_cast<uint8_t>((lines.bars[2 * i].u + lines.bars[2 * i + 1].u) / 2);
    barV[i] = static_cast<uint8_t>((lines.bars[2 * i].v + lines.bars[2 * i + 1].v) / 2);
    rampU[i] = static_cast<uint8_t>((lines.ramp[2 * i].u + lines.ramp[2 * i + 1].u) / 2);
    rampV[i] = static_cast<uint8_t>((lines.ramp[2 * i].v + lines.ramp[2 * i + 1].v) / 2);
  }
  std::vector<uint8_t> barUv(w), rampUv(w);
  for (size_t i = 0; i < cw; ++i) {
    barUv[2 * i] = barU[i], barUv[2 * i + 1] = barV[i];
    rampUv[2 * i] = rampU[i], rampUv[2 * i + 1] = rampV[i];
  }
  const size_t boxX = static_cast<size_t>(l.boxX);
  const size_t boxW = static_cast<size_t>(std::min(l.box, l.width - l.boxX));
  for (int row = 0; row < l.height; ++row) {
    uint8_t* dst = yPlane + w * static_cast<size_t>(row);
    std::memcpy(dst, row >= l.bandTop ? lines.rampLuma[row % kGrainRows].data() : barY.data(), w);
    if (l.inBoxRow(row)) std::memset(dst + boxX, lines.box.y, boxW);
  }
  for (int row = 0; row < l.height / 2; ++row) {
    // Chroma row r covers luma rows 2r and 2r + 1. Because bandTop and boxY are even, both rows
    // lie in the same area and testing row * 2 is enough.
    const bool ramp = row * 2 >= l.bandTop;
    const uint8_t* u = ramp ? rampU.data() : barU.data();
    const uint8_t* v = ramp ? rampV.data() : barV.data();
    const bool boxRow = l.inBoxRow(row * 2);
    if (interleaved) {
      uint8_t* dst = uPlane + w * static_cast<size_t>(row);
      std::memcpy(dst, ramp ? rampUv.data() : barUv.data(), w);
      // One UV pair covers two columns, so a box over columns 280 to 359 fills pairs 140 to 179.
      for (size_t i = boxX / 2; boxRow && i < (boxX + boxW) / 2; ++i) {
        dst[2 * i] = lines.box.u;
        dst[2 * i + 1] = lines.box.v;
      }
    } else {
      uint8_t* du = uPlane + cw * static_cast<size_t>(row);
      uint8_t* dv = vPlane + cw * static_cast<size_t>(row);
      std::memcpy(du, u, cw);
      std::memcpy(dv, v, cw);
      if (boxRow) {
        std::memset(du + boxX / 2, lines.box.u, boxW / 2);
        std::memset(dv + boxX / 2, lines.box.v, boxW / 2);
      }
    }
  }
}

struct Compressor {
  tjhandle handle = tjInitCompress();
  ~Compressor() {
    if (handle) tjDestroy(handle);
  }
};

using JpegKey = std::tuple<int, int, int, int, bool, bool, int>;

// Allocated once and never deleted, so a thread still rendering while the process exits does not
// meet a destroyed mutex. jpegCache keeps its map the same way; touch that map only with this
// mutex held.
std::mutex& cacheMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::map<JpegKey, std::shared_ptr<const std::vector<uint8_t>>>& jpegCache() {
  static auto* cache = new std::map<JpegKey, std::shared_ptr<const std::vector<uint8_t>>>();
  return *cache;
}

}  // namespace

void renderRaw(int format, int width, int height, int64_t index, const FrameLook& look, uint8_t* out) {
  Layout layout(width, height, index);
  Lines lines(layout, look);
  if (format == kYuy2 || format == kUyvy) {
    renderPacked(format, layout, lines, out);
  } else if (format == kNv12) {
    // The UV plane starts right after the width * height luma bytes. The V pointer stays null
    // because interleaved output does not use it.
    const size_t ySize = static_cast<size_t>(width) * static_cast<size_t>(height);
    renderPlanar(layout, lines, out, out + ySize, nullptr, true);
  }
}

std::shared_ptr<const std::vector<uint8_t>> renderJpeg(int width, int height, int64_t index, int quality,
                                                       const FrameLook& look) {
  const int phase = static_cast<int>(((index % kPatternPeriod) + kPatternPeriod) % kPatternPeriod);
  // The key holds the phase instead of the index, so frames 5 and 65 share an entry. A new setting
  // that changes the picture must join the key, or stale frames would be returned.
  const JpegKey key{width, height, quality, look.yOffset, look.grayscale, look.negative, phase};
  {
    // The lock covers only the lookup, so encoding does not block other threads. Two threads may
    // thus encode the same phase; emplace keeps the first entry and the later thread returns its
    // own result.
    std::lock_guard lock(cacheMutex());
    auto& cache = jpegCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  Layout layout(width, height, index);
  Lines lines(layout, look);
  const size_t ySize = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t cSize = ySize / 4;
  std::vector<uint8_t> planes(ySize + 2 * cSize);
  renderPlanar(layout, lines, planes.data(), planes.data() + ySize, planes.data() + ySize + cSize, false);

  thread_local Compressor compressor;
  if (!compressor.handle) return nullptr;
  const unsigned char* src[3] = {planes.data(), planes.data() + ySize, planes.data() + ySize + cSize};
  // Starting from null makes the library allocate the output, which has to go back through tjFree,
  // on failure too.
  unsigned char* jpeg = nullptr;
  unsigned long jpegSize = 0;
  if (tjCompressFromYUVPlanes(compressor.handle, src, width, nullptr, height, TJSAMP_420, &jpeg, &jpegSize,
                              std::clamp(quality, 1, 100), TJFLAG_FASTDCT) != 0) {
    if (jpeg) tjFree(jpeg);
    return nullptr;
  }
  auto encoded = std::make_shared<const std::vector<uint8_t>>(jpeg, jpeg + jpegSize);
  tjFree(jpeg);
  std::lock_guard lock(cacheMutex());
  auto& cache = jpegCache();
  // Holds up to 180 frames, three full sets of phases, so changing settings cannot grow the map
  // without end. Callers keep the frames they already have through their shared_ptr.
  if (cache.size() >= 3 * kPatternPeriod) cache.clear();
  cache.emplace(key, encoded);
  return encoded;
}

}  // namespace kv::sim
