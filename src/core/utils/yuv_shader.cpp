#include "core/utils/yuv_shader.h"

#include <cmath>
#include <cstring>

#include "core/platform/text_forms.h"
#include "core/utils/app_log.h"

namespace kv {

namespace {

// Offsets that the chroma adds to Y: R = Y + red[V], G = Y + green[U][V], B = Y + blue[U], each
// clamped. Integer Y shifts a rounded sum by whole numbers, so these match the floating-point
// formula except where the green sum is an exact tie; there the rounding direction depends on
// Y's magnitude, so those (U, V) pairs keep a per-Y column.
struct Tables {
  int16_t red[256];
  int16_t blue[256];
  int16_t green[256 * 256];
  // Index into ties + 1 for (U, V) pairs whose green value depends on Y; 0 otherwise.
  uint8_t tieIndex[256 * 256];
  std::vector<std::array<uint8_t, 256>> ties;
  // Same for blue: a U whose sum is an exact tie (1.772 x 125 = 221.5) keeps a per-Y column.
  uint8_t blueTieIndex[256];
  std::vector<std::array<uint8_t, 256>> blueTies;
  uint8_t clamp[256 + 2 * 512];  // clamp[v + 512] for v in -512..767

  Tables() {
    for (int i = 0; i < 256; ++i) {
      red[i] = static_cast<int16_t>(std::round(1.402 * (i - 128)));
      blue[i] = static_cast<int16_t>(std::round(1.772 * (i - 128)));
    }
    for (int v = -512; v < 768; ++v) clamp[v + 512] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    for (int u = 0; u < 256; ++u) {
      std::array<uint8_t, 256> column{};
      bool differs = false;
      for (int y = 0; y < 256; ++y) {
        column[y] = YuvShader::referenceYuvToRgb(y, u, 128)[2];
        differs = differs || column[y] != clamp[y + blue[u] + 512];
      }
      blueTieIndex[u] = 0;
      if (differs) {
        blueTies.push_back(column);
        blueTieIndex[u] = static_cast<uint8_t>(blueTies.size());
      }
    }
    for (int u = 0; u < 256; ++u) {
      for (int v = 0; v < 256; ++v) {
        int index = (u << 8) | v;
        double g = u - 128, d = v - 128;
        green[index] = static_cast<int16_t>(std::round(128.0 - 0.344136 * g - 0.714136 * d) - 128);
        // Exact tie: 500000 - 344136 g - 714136 d is a multiple of 10^6 (half a unit in the sum).
        long numerator = 500000L - 344136L * (u - 128) - 714136L * (v - 128);
        tieIndex[index] = 0;
        if (numerator % 1000000L == 0) {
          std::array<uint8_t, 256> column{};
          for (int y = 0; y < 256; ++y) column[y] = YuvShader::referenceYuvToRgb(y, u, v)[1];
          ties.push_back(column);
          tieIndex[index] = static_cast<uint8_t>(ties.size());
        }
      }
    }
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

inline void writePixel(const Tables& t, uint8_t* out, int y, int u, int v) {
  int index = (u << 8) | v;
  out[0] = t.clamp[y + t.red[v] + 512];
  uint8_t tie = t.tieIndex[index];
  out[1] = tie ? t.ties[tie - 1][y] : t.clamp[y + t.green[index] + 512];
  uint8_t blueTie = t.blueTieIndex[u];
  out[2] = blueTie ? t.blueTies[blueTie - 1][y] : t.clamp[y + t.blue[u] + 512];
  out[3] = 255;
}

void fillRed(QByteArray& output) {
  auto* out = reinterpret_cast<uint8_t*>(output.data());
  for (qsizetype i = 0; i + 3 < output.size(); i += 4) {
    out[i] = 255;
    out[i + 1] = 0;
    out[i + 2] = 0;
    out[i + 3] = 255;
  }
}

// Packed 4:2:2: groups of 4 bytes with the offsets of Y0, U, Y1, V inside the group.
void convertPacked(const uint8_t* in, qsizetype inSize, uint8_t* out, qsizetype outSize, int y0, int u, int y1, int v) {
  const Tables& t = tables();
  if (inSize > outSize / 2) {
    throw Exception("RangeError: frame of " + std::to_string(inSize) + " bytes is larger than its picture");
  }
  for (qsizetype i = 0; i + 3 < inSize; i += 4) {
    uint8_t* pixel = out + 2 * i;
    writePixel(t, pixel, in[i + y0], in[i + u], in[i + v]);
    if (2 * i + 4 + 3 < outSize) writePixel(t, pixel + 4, in[i + y1], in[i + u], in[i + v]);
  }
}

void convertNv12(const uint8_t* in, qsizetype inSize, uint8_t* out, qsizetype outSize, int width, int height) {
  const Tables& t = tables();
  const qsizetype lumaSize = static_cast<qsizetype>(width) * height;
  for (int row = 0; row < height; ++row) {
    const uint8_t* luma = in + static_cast<qsizetype>(width) * row;
    const qsizetype chromaRow = lumaSize + static_cast<qsizetype>(width / 2) * (row / 2) * 2;
    uint8_t* line = out + static_cast<qsizetype>(width) * row * 4;
    for (int x = 0; x < width; ++x) {
      qsizetype chroma = chromaRow + (x / 2) * 2;
      qsizetype lumaOffset = static_cast<qsizetype>(width) * row + x;
      if (lumaOffset >= inSize || chroma + 1 >= inSize || (lumaOffset * 4) + 3 >= outSize) continue;
      writePixel(t, line + x * 4, luma[x], in[chroma], in[chroma + 1]);
    }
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
  writePixel(tables(), pixel, y, u, v);
  return {pixel[0], pixel[1], pixel[2]};
}

QByteArray YuvShader::convertYuvToRgba(const QByteArray& frameData, int format, int width, int height) {
  const qsizetype outSize = static_cast<qsizetype>(width) * height * 4;
  if (format == 4) {
    devLogInfo("MJPG format detected, returning raw JPEG data for decoding");
    return frameData;
  }
  QByteArray output(outSize, '\0');
  auto* in = reinterpret_cast<const uint8_t*>(frameData.constData());
  auto* out = reinterpret_cast<uint8_t*>(output.data());
  switch (format) {
    case 1:
      convertPacked(in, frameData.size(), out, outSize, 0, 1, 2, 3);
      break;
    case 2:
      convertPacked(in, frameData.size(), out, outSize, 1, 0, 3, 2);
      break;
    case 3: {
      const qsizetype lumaSize = static_cast<qsizetype>(width) * height;
      if (frameData.size() < lumaSize + lumaSize / 2) {
        fillRed(output);
        break;
      }
      convertNv12(in, frameData.size(), out, outSize, width, height);
      break;
    }
    default:
      devLogError("Unsupported format: " + std::to_string(format) + " (RGB formats not yet implemented)");
      fillRed(output);
      break;
  }
  return output;
}

QImage YuvShader::createImageFromRgba(const QByteArray& rgba, int width, int height, int format) {
  QImage view(reinterpret_cast<const uchar*>(rgba.constData()), width, height, width * 4, QImage::Format_RGBA8888);
  QImage image = view.copy();
  if (format == 5 || format == 6) image = std::move(image).rgbSwapped();
  if (format == 6) {
    // BGRX carries no alpha.
    image = std::move(image).convertToFormat(QImage::Format_RGBX8888);
  }
  return image;
}

std::optional<QImage> YuvShader::convertToImage(const QByteArray& frameData, int width, int height, int format) {
  try {
    if (format == 4) {
      QImage decoded;
      if (!decoded.loadFromData(frameData, "JPEG")) {
        devLogError("Error decoding MJPEG: Exception: Invalid image data");
        return std::nullopt;
      }
      return decoded;
    }
    return createImageFromRgba(convertYuvToRgba(frameData, format, width, height), width, height, format);
  } catch (const std::exception& e) {
    devLogError(std::string("Error converting YUV to image: ") + e.what());
    return std::nullopt;
  }
}

}  // namespace kv
