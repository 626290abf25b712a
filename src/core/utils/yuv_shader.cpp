#include "core/utils/yuv_shader.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/platform/text_forms.h"

// The row loops are plain array loops for the auto-vectoriser; each is built for AVX2 and for
// the baseline, chosen at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define KV_VECTOR_LOOP __attribute__((target_clones("avx2", "default"), optimize("O3")))
#elif defined(__GNUC__) && !defined(__clang__)
#define KV_VECTOR_LOOP __attribute__((optimize("O3")))
#else
#define KV_VECTOR_LOOP
#endif

namespace kv {

namespace {

// The formula in integers. With d = V - 128 and g = U - 128, each channel is Y plus an offset
// that is the chroma term rounded half up, then clamped to 0..255:
//   R = Y + floor((1402 d + 500) / 1000)            = Y + ((91879 d + 32763) >> 16)
//   B = Y + floor((1772 g + 500) / 1000)            = Y + ((116127 g + 33117) >> 16)
//   G = Y + floor((500000 - 344136 g - 714136 d) / 10^6)
//                                                   = Y + ((2097212 - 1443411 g - 2995303 d) >> 22)
// Rounding half up matches the formula's halves away from zero because a negative sum clamps
// to 0 either way. The shifted forms equal the divisions for every g and d. One (U, V) pair
// makes the floating-point green sum an exact half that rounds down: (78, 178) gives
// Y - 18.5, which the formula's evaluation rounds to Y - 19 for Y in 111..146.
constexpr int kRedFactor = 91879;
constexpr int kRedBias = 32763;
constexpr int kBlueFactor = 116127;
constexpr int kBlueBias = 33117;
constexpr int kGreenFactorU = 1443411;
constexpr int kGreenFactorV = 2995303;
constexpr int kGreenBias = 2097212;
constexpr int kTieU = 78;
constexpr int kTieV = 178;
constexpr unsigned kTieLow = 111;
constexpr unsigned kTieSpan = 146 - 111;

constexpr uint32_t kOpaque = 0xFF000000u;

inline uint32_t clampByte(int value) { return static_cast<uint32_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// One RGBA pixel as a little-endian word: R, G, B, A in memory.
inline uint32_t rgbaWord(int y, int red, int green, int blue, int tie) {
  const int down = tie & (static_cast<unsigned>(y - static_cast<int>(kTieLow)) <= kTieSpan);
  return clampByte(y + red) | clampByte(y + green - down) << 8 | clampByte(y + blue) << 16 | kOpaque;
}

// Two pixels that share one (U, V) pair.
inline void pixelPair(int y0, int y1, int u, int v, uint32_t* out) {
  const int g = u - 128;
  const int d = v - 128;
  const int red = (kRedFactor * d + kRedBias) >> 16;
  const int blue = (kBlueFactor * g + kBlueBias) >> 16;
  const int green = (kGreenBias - kGreenFactorU * g - kGreenFactorV * d) >> 22;
  const int tie = ((u ^ kTieU) | (v ^ kTieV)) == 0;
  out[0] = rgbaWord(y0, red, green, blue, tie);
  out[1] = rgbaWord(y1, red, green, blue, tie);
}

// Packed 4:2:2: `pairs` groups of 4 bytes; Y0, U, Y1, V at the given offsets in a group.
template <int Y0, int U, int Y1, int V>
KV_VECTOR_LOOP void packedRun(const uint8_t* __restrict in, uint32_t* __restrict out, qsizetype pairs) {
  for (qsizetype i = 0; i < pairs; ++i) {
    pixelPair(in[4 * i + Y0], in[4 * i + Y1], in[4 * i + U], in[4 * i + V], out + 2 * i);
  }
}

// Two luma bytes per interleaved U, V pair (one NV12 row).
KV_VECTOR_LOOP void semiPlanarRun(const uint8_t* __restrict luma, const uint8_t* __restrict chroma,
                                  uint32_t* __restrict out, qsizetype pairs) {
  for (qsizetype i = 0; i < pairs; ++i) {
    pixelPair(luma[2 * i], luma[2 * i + 1], chroma[2 * i], chroma[2 * i + 1], out + 2 * i);
  }
}

inline void storeWord(uint8_t* out, uint32_t word) {
  out[0] = static_cast<uint8_t>(word);
  out[1] = static_cast<uint8_t>(word >> 8);
  out[2] = static_cast<uint8_t>(word >> 16);
  out[3] = static_cast<uint8_t>(word >> 24);
}

void writePixel(uint8_t* out, int y, int u, int v) {
  uint32_t words[2];
  pixelPair(y, y, u, v, words);
  storeWord(out, words[0]);
}

std::atomic<int> configuredThreads{0};

int threadLimit() {
  const int configured = configuredThreads.load();
  if (configured > 0) return configured;
  return std::clamp(QThread::idealThreadCount(), 1, 4);
}

QThreadPool& bandPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(8);
    p->setExpiryTimeout(30000);
    return p;
  }();
  return *pool;
}

// Runs `work(begin, end)` over [0, count) in up to threadLimit() bands of at least `minimum`.
template <class Work>
void inBands(qsizetype count, qsizetype minimum, const Work& work) {
  const qsizetype bands =
      std::min<qsizetype>(threadLimit(), std::max<qsizetype>(1, count / std::max<qsizetype>(1, minimum)));
  if (bands <= 1) {
    work(qsizetype(0), count);
    return;
  }
  std::vector<std::pair<qsizetype, qsizetype>> ranges;
  for (qsizetype b = 0; b < bands; ++b) ranges.emplace_back(count * b / bands, count * (b + 1) / bands);
  QtConcurrent::blockingMap(&bandPool(), ranges,
                            [&work](const std::pair<qsizetype, qsizetype>& range) { work(range.first, range.second); });
}

constexpr qsizetype kPixelsPerBand = 256 * 1024;

void fillRed(QByteArray& output) {
  auto* out = reinterpret_cast<uint8_t*>(output.data());
  for (qsizetype i = 0; i + 3 < output.size(); i += 4) storeWord(out + i, 0xFF0000FFu);
}

template <int Y0, int U, int Y1, int V>
void convertPacked(const uint8_t* in, qsizetype inSize, uint8_t* out, qsizetype outSize) {
  // Every group writes 8 bytes at twice its input offset: more input than half the output
  // would write past it.
  if (inSize > outSize / 2) {
    throw Exception("RangeError: frame of " + std::to_string(inSize) + " bytes does not fit a picture of " +
                    std::to_string(outSize) + " bytes");
  }
  auto* words = reinterpret_cast<uint32_t*>(out);
  inBands(inSize / 4, kPixelsPerBand / 2, [&](qsizetype begin, qsizetype end) {
    packedRun<Y0, U, Y1, V>(in + 4 * begin, words + 2 * begin, end - begin);
  });
}

void convertNv12(const uint8_t* in, qsizetype inSize, uint8_t* out, int width, int height) {
  const qsizetype w = width;
  const qsizetype lumaSize = w * height;
  auto* words = reinterpret_cast<uint32_t*>(out);
  inBands(height, std::max<qsizetype>(1, kPixelsPerBand / std::max<qsizetype>(1, w)),
          [&](qsizetype first, qsizetype last) {
            for (qsizetype row = first; row < last; ++row) {
              const qsizetype lumaRow = w * row;
              const qsizetype chromaRow = lumaSize + (w / 2) * (row / 2) * 2;
              // Pairs whose V byte lies inside the input; the rest of the row stays transparent black.
              const qsizetype room = inSize - chromaRow - 2;
              const qsizetype pairs = room < 0 ? 0 : std::min<qsizetype>(w / 2, room / 2 + 1);
              semiPlanarRun(in + lumaRow, in + chromaRow, words + lumaRow, pairs);
              if (w % 2 == 1 && pairs == w / 2) {
                // The odd last column takes the pair after the row's last one.
                const qsizetype x = w - 1;
                const qsizetype chroma = chromaRow + (x / 2) * 2;
                if (chroma + 1 < inSize)
                  writePixel(out + (lumaRow + x) * 4, in[lumaRow + x], in[chroma], in[chroma + 1]);
              }
            }
          });
}

void emit(const YuvShader::LogSink& log, LogLevel level, const std::string& message) {
  if (log) {
    log(level, message);
  } else if (level == LogLevel::error) {
    devLogError(message);
  } else {
    devLog(message, "APP", level);
  }
}

}  // namespace

std::array<uint8_t, 3> YuvShader::referenceYuvToRgb(int y, int u, int v) {
  double d = v - 128;
  double g = u - 128;
  double r = 1.402 * d + y;
  double gr = y - 0.344136 * g - 0.714136 * d;
  double b = y + 1.772 * g;
  auto toByte = [](double value) {
    double rounded = std::round(value);
    return static_cast<uint8_t>(rounded < 0 ? 0 : rounded > 255 ? 255 : rounded);
  };
  return {toByte(r), toByte(gr), toByte(b)};
}

std::array<uint8_t, 3> YuvShader::yuvToRgb(int y, int u, int v) {
  uint8_t pixel[4];
  writePixel(pixel, y, u, v);
  return {pixel[0], pixel[1], pixel[2]};
}

void YuvShader::setMaxThreads(int threads) { configuredThreads.store(std::max(0, threads)); }

int YuvShader::maxThreads() { return threadLimit(); }

QByteArray YuvShader::convertYuvToRgba(const QByteArray& frameData, int format, int width, int height,
                                       const LogSink& log) {
  if (format == 4) {
    emit(log, LogLevel::info, "MJPG format detected, returning raw JPEG data for decoding");
    return frameData;
  }
  if (width < 0 || height < 0) {
    throw Exception("RangeError: invalid frame size " + std::to_string(width) + " x " + std::to_string(height));
  }
  const qsizetype outSize = static_cast<qsizetype>(width) * height * 4;
  QByteArray output(outSize, '\0');
  auto* in = reinterpret_cast<const uint8_t*>(frameData.constData());
  auto* out = reinterpret_cast<uint8_t*>(output.data());
  switch (format) {
    case 1:
      convertPacked<0, 1, 2, 3>(in, frameData.size(), out, outSize);
      break;
    case 2:
      convertPacked<1, 0, 3, 2>(in, frameData.size(), out, outSize);
      break;
    case 3: {
      const qsizetype lumaSize = static_cast<qsizetype>(width) * height;
      if (frameData.size() < lumaSize + lumaSize / 2) {
        fillRed(output);
        break;
      }
      convertNv12(in, frameData.size(), out, width, height);
      break;
    }
    default:
      emit(log, LogLevel::error,
           "Unsupported format: " + std::to_string(format) + " (RGB formats not yet implemented)");
      fillRed(output);
      break;
  }
  return output;
}

QImage YuvShader::createImageFromRgba(const QByteArray& rgba, int width, int height, int format) {
  const qsizetype needed = static_cast<qsizetype>(width) * height * 4;
  if (width < 0 || height < 0 || rgba.size() < needed) {
    throw Exception("RangeError: " + std::to_string(rgba.size()) + " bytes are too few for an RGBA picture of " +
                    std::to_string(width) + " x " + std::to_string(height));
  }
  if (format == 5 || format == 6) {
    // B, G, R, A (or X) in memory: swap red and blue, and BGRX carries no alpha.
    QImage image(width, height, QImage::Format_RGBA8888);
    const uint32_t alpha = format == 6 ? kOpaque : 0;
    const auto* in = reinterpret_cast<const uint8_t*>(rgba.constData());
    for (int row = 0; row < height; ++row) {
      const uint8_t* source = in + static_cast<qsizetype>(row) * width * 4;
      uint8_t* line = image.scanLine(row);
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = source + 4 * x;
        const uint32_t word = p[2] | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24 | alpha;
        storeWord(line + 4 * x, word);
      }
    }
    return image;
  }
  // The picture keeps a reference to the bytes and lets it go with its last copy.
  auto* keeper = new QByteArray(rgba);
  return QImage(
      reinterpret_cast<const uchar*>(keeper->constData()), width, height, static_cast<qsizetype>(width) * 4,
      QImage::Format_RGBA8888, [](void* bytes) { delete static_cast<QByteArray*>(bytes); }, keeper);
}

std::optional<QImage> YuvShader::convertToImage(const QByteArray& frameData, int width, int height, int format,
                                                const LogSink& log) {
  try {
    if (format == 4) {
      QImage decoded;
      if (!decoded.loadFromData(frameData, "JPEG")) {
        emit(log, LogLevel::error, "Error decoding MJPEG: Exception: Invalid image data");
        return std::nullopt;
      }
      return decoded;
    }
    return createImageFromRgba(convertYuvToRgba(frameData, format, width, height, log), width, height);
  } catch (...) {
    emit(log, LogLevel::error, "Error converting YUV to image: " + errorText(std::current_exception()));
    return std::nullopt;
  }
}

}  // namespace kv
