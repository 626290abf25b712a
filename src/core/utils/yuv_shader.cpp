#include "core/utils/yuv_shader.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/platform/ending_threads.h"
#include "core/platform/text_forms.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KV_HAVE_AVX2_ROWS 1
#define KV_AVX2 __attribute__((target("avx2")))
#endif

// The scalar row loops are plain array loops for the auto-vectoriser (the portable path and
// the ends of rows).
#if defined(__GNUC__) && !defined(__clang__)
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
KV_VECTOR_LOOP void packedRunScalar(const uint8_t* __restrict in, uint32_t* __restrict out, qsizetype pairs) {
  for (qsizetype i = 0; i < pairs; ++i) {
    pixelPair(in[4 * i + Y0], in[4 * i + Y1], in[4 * i + U], in[4 * i + V], out + 2 * i);
  }
}

// Two luma bytes per interleaved U, V pair (one NV12 row).
KV_VECTOR_LOOP void semiPlanarRunScalar(const uint8_t* __restrict luma, const uint8_t* __restrict chroma,
                                        uint32_t* __restrict out, qsizetype pairs) {
  for (qsizetype i = 0; i < pairs; ++i) {
    pixelPair(luma[2 * i], luma[2 * i + 1], chroma[2 * i], chroma[2 * i + 1], out + 2 * i);
  }
}

#ifdef KV_HAVE_AVX2_ROWS

// Two 16-bit lanes (low first) as one 32-bit lane.
constexpr int lanePair(int low, int high) {
  return static_cast<int>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                          static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// The offsets in 16-bit lanes, exact for every U and V: blue = g + round(g * 25297 / 2^15)
// except g = -125, which needs one more; red = d + round(d * 13175 / 2^15); green keeps its
// 32-bit form with the factors split at 2^15 for the 16-bit multiply-adds.
constexpr int kChromaRound = lanePair(25297, 13175);
constexpr int kBlueFix = lanePair(-125, 0x7FFF);
constexpr int kGreenHigh = lanePair(-(kGreenFactorU >> 15), -(kGreenFactorV >> 15));
constexpr int kGreenLow = lanePair(-(kGreenFactorU & 0x7FFF), -(kGreenFactorV & 0x7FFF));
constexpr int kTiePair = lanePair(kTieU - 128, kTieV - 128);
static_assert((kGreenFactorV >> 15) <= 0x7FFF && (kGreenFactorU >> 15) <= 0x7FFF);

// 16 pixels to RGBA: luma in 16-bit lanes, and in the same lanes the pixel pairs' U (even lane)
// and V (odd lane).
KV_AVX2 inline void rgba16(__m256i y, __m256i chroma, uint8_t* out) {
  const __m256i x = _mm256_sub_epi16(chroma, _mm256_set1_epi16(128));
  // Blue in the even lanes, red in the odd ones.
  __m256i blueRed = _mm256_add_epi16(x, _mm256_mulhrs_epi16(x, _mm256_set1_epi32(kChromaRound)));
  blueRed = _mm256_sub_epi16(blueRed, _mm256_cmpeq_epi16(x, _mm256_set1_epi32(kBlueFix)));
  const __m256i high = _mm256_madd_epi16(x, _mm256_set1_epi32(kGreenHigh));
  const __m256i low = _mm256_madd_epi16(x, _mm256_set1_epi32(kGreenLow));
  const __m256i green = _mm256_srai_epi32(
      _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(high, 15), low), _mm256_set1_epi32(kGreenBias)), 22);
  // Each pair's offset into both of its pixels' lanes.
  const __m256i lowWord = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4, 5,
                                           8, 9, 8, 9, 12, 13, 12, 13);
  const __m256i highWord = _mm256_setr_epi8(2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15, 2, 3, 2, 3, 6, 7, 6,
                                            7, 10, 11, 10, 11, 14, 15, 14, 15);
  const __m256i red = _mm256_add_epi16(y, _mm256_shuffle_epi8(blueRed, highWord));
  const __m256i blue = _mm256_add_epi16(y, _mm256_shuffle_epi8(blueRed, lowWord));
  __m256i greenY = _mm256_add_epi16(y, _mm256_shuffle_epi8(green, lowWord));
  const __m256i tie = _mm256_cmpeq_epi32(x, _mm256_set1_epi32(kTiePair));
  if (!_mm256_testz_si256(tie, tie)) {
    const __m256i inSpan =
        _mm256_and_si256(_mm256_cmpgt_epi16(y, _mm256_set1_epi16(static_cast<short>(kTieLow - 1))),
                         _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(kTieLow + kTieSpan + 1)), y));
    greenY = _mm256_add_epi16(greenY, _mm256_and_si256(tie, inSpan));
  }
  // The saturating packs clamp to 0..255.
  const __m256i redBlue = _mm256_packus_epi16(red, blue);
  const __m256i greenAlpha = _mm256_packus_epi16(greenY, _mm256_set1_epi16(255));
  const __m256i rg = _mm256_unpacklo_epi8(redBlue, greenAlpha);
  const __m256i ba = _mm256_unpackhi_epi8(redBlue, greenAlpha);
  const __m256i first = _mm256_unpacklo_epi16(rg, ba);
  const __m256i second = _mm256_unpackhi_epi16(rg, ba);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

// Converts whole blocks of 8 pairs and returns how many pairs it did.
template <bool LumaFirst>
KV_AVX2 qsizetype packedRunAvx2(const uint8_t* in, uint32_t* out, qsizetype pairs) {
  const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
  qsizetype i = 0;
  for (; i + 8 <= pairs; i += 8) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i));
    const __m256i even = _mm256_and_si256(raw, lowBytes);
    const __m256i odd = _mm256_srli_epi16(raw, 8);
    rgba16(LumaFirst ? even : odd, LumaFirst ? odd : even, reinterpret_cast<uint8_t*>(out + 2 * i));
  }
  return i;
}

KV_AVX2 qsizetype semiPlanarRunAvx2(const uint8_t* luma, const uint8_t* chroma, uint32_t* out, qsizetype pairs) {
  qsizetype i = 0;
  for (; i + 8 <= pairs; i += 8) {
    const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 2 * i)));
    const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma + 2 * i)));
    rgba16(y, c, reinterpret_cast<uint8_t*>(out + 2 * i));
  }
  return i;
}

bool hasAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

#endif

template <int Y0, int U, int Y1, int V>
void packedRun(const uint8_t* in, uint32_t* out, qsizetype pairs) {
  qsizetype done = 0;
#ifdef KV_HAVE_AVX2_ROWS
  if (hasAvx2()) done = packedRunAvx2<Y0 == 0>(in, out, pairs);
#endif
  packedRunScalar<Y0, U, Y1, V>(in + 4 * done, out + 2 * done, pairs - done);
}

void semiPlanarRun(const uint8_t* luma, const uint8_t* chroma, uint32_t* out, qsizetype pairs) {
  qsizetype done = 0;
#ifdef KV_HAVE_AVX2_ROWS
  if (hasAvx2()) done = semiPlanarRunAvx2(luma, chroma, out, pairs);
#endif
  semiPlanarRunScalar(luma + 2 * done, chroma + 2 * done, out + 2 * done, pairs - done);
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
  const int configured = configuredThreads.load(std::memory_order_relaxed);
  return configured > 0 ? configured : std::clamp(QThread::idealThreadCount(), 1, YuvShader::kDefaultMaxThreads);
}

QThreadPool& bandPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(8);
    p->setExpiryTimeout(30000);
    endPoolThreadsBeforeExit(p);
    return p;
  }();
  return *pool;
}

// Measured with bench/yuv_conversion_bench, alike for every format: below about 1024x768 waking
// the pool's threads costs about what they save.
constexpr qsizetype kPixelsForBands = 1024 * 768;
// Pieces small enough that a thread that wakes late holds back the frame by little.
constexpr qsizetype kPixelsPerPiece = 32 * 1024;

// One frame's pieces, taken in turn by the caller and by the pool's threads as they come; a thread
// that comes after the last piece was taken leaves without touching the work.
struct Pieces {
  qsizetype count = 0;
  qsizetype step = 1;
  qsizetype steps = 0;
  int pieces = 0;
  void (*run)(const void* work, qsizetype begin, qsizetype end) = nullptr;
  const void* work = nullptr;  // valid while a piece is left
  std::atomic<int> next{0};
  std::atomic<int> done{0};

  // Boundaries fall on multiples of `step`; the last piece ends at `count`.
  qsizetype bound(int piece) const { return std::min(count, steps * piece / pieces * step); }

  void takeAll() {
    for (int piece; (piece = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) {
      run(work, bound(piece), bound(piece + 1));
      if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) done.notify_one();
    }
  }
};

// Runs `work(begin, end)` over [0, count) on up to `threads` threads, the caller's among them, in
// pieces of about `perPiece` with boundaries on multiples of `step`.
template <class Work>
void inBands(int threads, qsizetype count, qsizetype perPiece, qsizetype step, const Work& work) {
  const qsizetype steps = (count + step - 1) / step;
  const qsizetype pieces =
      std::min<qsizetype>(steps, std::max<qsizetype>(threads, count / std::max<qsizetype>(1, perPiece)));
  if (threads <= 1 || pieces <= 1) {
    work(qsizetype(0), count);
    return;
  }
  auto queue = std::make_shared<Pieces>();
  queue->count = count;
  queue->step = step;
  queue->steps = steps;
  queue->pieces = static_cast<int>(pieces);
  queue->work = &work;
  queue->run = [](const void* w, qsizetype begin, qsizetype end) { (*static_cast<const Work*>(w))(begin, end); };
  const int helpers = static_cast<int>(std::min<qsizetype>(threads, pieces)) - 1;
  for (int i = 0; i < helpers; ++i) bandPool().start([queue] { queue->takeAll(); });
  queue->takeAll();
  for (int done = queue->done.load(std::memory_order_acquire); done < pieces;
       done = queue->done.load(std::memory_order_acquire)) {
    queue->done.wait(done, std::memory_order_acquire);
  }
}

void fillRed(QByteArray& output) {
  auto* out = reinterpret_cast<uint8_t*>(output.data());
  for (qsizetype i = 0; i + 3 < output.size(); i += 4) storeWord(out + i, 0xFF0000FFu);
}

template <int Y0, int U, int Y1, int V>
void convertPacked(int threads, const uint8_t* in, qsizetype inSize, uint8_t* out, qsizetype outSize) {
  // Every group writes 8 bytes at twice its input offset: more input than half the output
  // would write past it.
  if (inSize > outSize / 2) {
    throw Exception("RangeError: frame of " + std::to_string(inSize) + " bytes does not fit a picture of " +
                    std::to_string(outSize) + " bytes");
  }
  auto* words = reinterpret_cast<uint32_t*>(out);
  const qsizetype pairs = inSize / 4;
  // Pieces of whole 8-pair blocks: 64 output bytes each.
  inBands(threads, pairs, kPixelsPerPiece / 2, 8, [&](qsizetype begin, qsizetype end) {
    packedRun<Y0, U, Y1, V>(in + 4 * begin, words + 2 * begin, end - begin);
  });
  // Pixels past the input stay transparent black.
  std::memset(out + 8 * pairs, 0, static_cast<size_t>(outSize - 8 * pairs));
}

void convertNv12(int threads, const uint8_t* in, qsizetype inSize, uint8_t* out, int width, int height) {
  const qsizetype w = width;
  const qsizetype lumaSize = w * height;
  auto* words = reinterpret_cast<uint32_t*>(out);
  inBands(threads, height, std::max<qsizetype>(1, kPixelsPerPiece / std::max<qsizetype>(1, w)), 1,
          [&](qsizetype first, qsizetype last) {
            for (qsizetype row = first; row < last; ++row) {
              const qsizetype lumaRow = w * row;
              const qsizetype chromaRow = lumaSize + (w / 2) * (row / 2) * 2;
              // Pairs whose V byte lies inside the input.
              const qsizetype room = inSize - chromaRow - 2;
              const qsizetype pairs = room < 0 ? 0 : std::min<qsizetype>(w / 2, room / 2 + 1);
              semiPlanarRun(in + lumaRow, in + chromaRow, words + lumaRow, pairs);
              qsizetype written = 2 * pairs;
              if (w % 2 == 1 && pairs == w / 2) {
                // The odd last column takes the pair after the row's last one.
                const qsizetype x = w - 1;
                const qsizetype chroma = chromaRow + (x / 2) * 2;
                if (chroma + 1 < inSize) {
                  writePixel(out + (lumaRow + x) * 4, in[lumaRow + x], in[chroma], in[chroma + 1]);
                  written = w;
                }
              }
              // The rest of the row stays transparent black.
              std::memset(out + (lumaRow + written) * 4, 0, static_cast<size_t>((w - written) * 4));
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

int YuvShader::threadsFor(qsizetype pixels, int configured, int processors) {
  if (configured > 0) return configured;
  return pixels < kPixelsForBands ? 1 : std::clamp(processors, 1, kDefaultMaxThreads);
}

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
  // Every path below writes every byte.
  QByteArray output(outSize, Qt::Uninitialized);
  auto* in = reinterpret_cast<const uint8_t*>(frameData.constData());
  auto* out = reinterpret_cast<uint8_t*>(output.data());
  const int threads = threadsFor(static_cast<qsizetype>(width) * height,
                                 configuredThreads.load(std::memory_order_relaxed), QThread::idealThreadCount());
  switch (format) {
    case 1:
      convertPacked<0, 1, 2, 3>(threads, in, frameData.size(), out, outSize);
      break;
    case 2:
      convertPacked<1, 0, 3, 2>(threads, in, frameData.size(), out, outSize);
      break;
    case 3: {
      const qsizetype lumaSize = static_cast<qsizetype>(width) * height;
      if (frameData.size() < lumaSize + lumaSize / 2) {
        fillRed(output);
        break;
      }
      convertNv12(threads, in, frameData.size(), out, width, height);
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
