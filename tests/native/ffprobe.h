#pragma once

// Reads a video file's first stream with ffprobe, and decodes its frames with ffmpeg.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/decimal_text.h"

namespace kvtest {

struct ProbedVideo {
  std::string container;
  std::string codec;
  int width = 0;
  int height = 0;
  int frames = 0;              // frames that decode
  double durationSeconds = 0;  // of the file
};

inline std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return std::nullopt;
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return process.readAllStandardOutput();
}

inline std::optional<ProbedVideo> probeVideo(const std::string& path) {
  auto output =
      runTool("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                   "stream=codec_name,width,height,nb_read_frames", "-show_entries",
                                   "format=format_name,duration", "-of", "json", QString::fromStdString(path)});
  if (!output) return std::nullopt;
  auto json = nlohmann::json::parse(output->toStdString(), nullptr, false);
  if (json.is_discarded() || !json.contains("streams") || json["streams"].empty()) return std::nullopt;
  const auto& stream = json["streams"][0];
  ProbedVideo video;
  video.container = json["format"].value("format_name", "");
  video.codec = stream.value("codec_name", "");
  video.width = stream.value("width", 0);
  video.height = stream.value("height", 0);
  video.frames = std::stoi(stream.value("nb_read_frames", "0"));
  // ffprobe writes "." as the decimal point whatever the locale.
  video.durationSeconds = kv::parseDecimal(json["format"].value("duration", "0")).value_or(0);
  return video;
}

// Packets of the first video stream that hold a frame (AVI marks frames skipped by the
// recording with empty packets); -1 when ffprobe fails.
inline int countFramePackets(const std::string& path) {
  auto output = runTool("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size",
                                             "-of", "csv=p=0", QString::fromStdString(path)});
  if (!output) return -1;
  int count = 0;
  for (const QByteArray& line : output->split('\n')) count += line.trimmed().toLongLong() > 0 ? 1 : 0;
  return count;
}

// The times in seconds of the packets of the first video stream that hold a frame, in file order
// (decoding times: AVI has no other for H.264, and the recorder's files reorder no frame); nothing
// when ffprobe fails.
inline std::optional<std::vector<double>> framePacketTimes(const std::string& path) {
  auto output = runTool("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "packet=dts_time,size", "-of", "csv=p=0", QString::fromStdString(path)});
  if (!output) return std::nullopt;
  std::vector<double> times;
  for (const QByteArray& line : output->split('\n')) {
    const QList<QByteArray> fields = line.trimmed().split(',');
    if (fields.size() != 2 || fields[1].toLongLong() <= 0) continue;
    // ffprobe writes "." as the decimal point whatever the locale.
    const std::optional<double> time = kv::parseDecimal(fields[0].toStdString());
    if (!time) return std::nullopt;
    times.push_back(*time);
  }
  return times;
}

// The longest time in seconds between two frames that follow each other in `times`; 0 for
// fewer than two.
inline double largestGapSeconds(const std::vector<double>& times) {
  double largest = 0;
  for (size_t i = 1; i < times.size(); ++i) largest = std::max(largest, times[i] - times[i - 1]);
  return largest;
}

// Every frame of a video as packed RGB24 bytes, one after the other, decoded by ffmpeg.
inline std::optional<std::vector<uint8_t>> decodeFramesRgb(const std::string& path) {
  auto output = runTool("/usr/bin/ffmpeg", {"-v", "error", "-i", QString::fromStdString(path), "-f", "rawvideo",
                                            "-pix_fmt", "rgb24", "-"});
  if (!output) return std::nullopt;
  return std::vector<uint8_t>(output->begin(), output->end());
}

}  // namespace kvtest
