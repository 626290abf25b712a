#include "video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <sys/mman.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "frame_format.h"
#include "jpeg_codec.h"
#include "kv_error_text.h"
#include "video_file_output.h"

namespace kv {

namespace {

// FFmpeg's text of a status. A status that stands for a system error number gets the system's
// English text: av_strerror would give the locale's translation.
std::string averror(int code) {
  constexpr int kLargestErrorNumber = 4095;
  if (code < 0 && code >= -kLargestErrorNumber) return kvnative::systemErrorText(AVUNERROR(code));
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// libx264's frame threads: one per CPU the machine has, at most 8. 1080p H.264 (veryfast) took 24 ms
// a frame on 1 thread, 20 on 2, 16 on 4, 17 on 8 and 25 on 12 (8 cores idle); on 2 cores beside a
// two-worker CPU load, 8 threads take a larger share of the 2 cores than 2 threads do and dropped
// fewer frames. Each frame thread holds a frame or two of 1080p 4:2:0 (3 MB each): 8 stay far below
// the application's memory goal. The count follows the machine, not the affinity mask, on purpose.
int encoderThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)); }

// CPUs this process may run on: av_cpu_count follows the affinity mask (taskset, cgroups).
int availableCpus() { return std::max(1, av_cpu_count()); }

// FFV1's slices (3 rows of 4); each is encoded on one of the codec's slice threads, one thread per
// CPU this process may use. 1080p FFV1 took 52 ms a frame on 1 thread, 32 on 2, 19 on 4 and on 8,
// 21 on 12 (8 cores idle): the 33 ms of a 30 fps camera needs 2 idle cores.
constexpr int kFfv1Slices = 12;

// Rows of a frame are converted on this many threads at most; more only wait on memory.
constexpr int kMaxScalerThreads = 8;

// FFmpeg's buffer in front of the file.
constexpr int kOutputBufferBytes = 64 << 10;

// An AVI chunk: its tag and size, then the bytes, padded to an even length.
constexpr int64_t kChunkHeaderBytes = 8;

// Room kept on the disk for closing the file: AVI's indexes take 24 bytes a chunk at most (16 in
// the first index, 8 in OpenDML's), their headers and the size fields a few more.
constexpr int64_t kIndexBytesPerChunk = 32;
constexpr int64_t kClosingBytes = 64 << 10;

int64_t closingReserve(int64_t chunks) { return kClosingBytes + chunks * kIndexBytesPerChunk; }

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using OutputBytes = const uint8_t*;
#else
using OutputBytes = uint8_t*;
#endif

int writeToOutput(void* output, OutputBytes data, int size) {
  return static_cast<VideoFileOutput*>(output)->write(data, size);
}

int64_t seekInOutput(void* output, int64_t offset, int whence) {
  return static_cast<VideoFileOutput*>(output)->seek(offset, whence);
}

// Source layout of an uncompressed camera frame for libswscale.
struct SourceLayout {
  AVPixelFormat format = AV_PIX_FMT_NONE;
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  bool yuv = false;
};

bool layoutOf(int32_t format, const uint8_t* data, int width, int height, SourceLayout& out) {
  out.planes[0] = data;
  switch (format) {
    case media::kYuy2:
      out.format = AV_PIX_FMT_YUYV422, out.strides[0] = (width + 1) / 2 * 4, out.yuv = true;
      return true;
    case media::kUyvy:
      out.format = AV_PIX_FMT_UYVY422, out.strides[0] = (width + 1) / 2 * 4, out.yuv = true;
      return true;
    case media::kNv12:
      out.format = AV_PIX_FMT_NV12, out.yuv = true;
      out.strides[0] = width;
      out.planes[1] = data + size_t(width) * height;
      out.strides[1] = (width + 1) / 2 * 2;
      return true;
    case media::kBgra:
      out.format = AV_PIX_FMT_BGRA, out.strides[0] = width * 4;
      return true;
    case media::kBgrx:
      out.format = AV_PIX_FMT_BGR0, out.strides[0] = width * 4;
      return true;
    case media::kRgba:
      out.format = AV_PIX_FMT_RGBA, out.strides[0] = width * 4;
      return true;
    case media::kBgr:
      out.format = AV_PIX_FMT_BGR24, out.strides[0] = width * 3;
      return true;
    case media::kRgb:
      out.format = AV_PIX_FMT_RGB24, out.strides[0] = width * 3;
      return true;
    case media::kRgb565:
      out.format = AV_PIX_FMT_RGB565LE, out.strides[0] = width * 2;
      return true;
    default:
      return false;
  }
}

AVPixelFormat jpegPlanesFormat(int subsampling) {
  switch (subsampling) {
    case TJSAMP_444:
      return AV_PIX_FMT_YUV444P;
    case TJSAMP_422:
      return AV_PIX_FMT_YUV422P;
    case TJSAMP_420:
      return AV_PIX_FMT_YUV420P;
    case TJSAMP_GRAY:
      return AV_PIX_FMT_GRAY8;
    case TJSAMP_440:
      return AV_PIX_FMT_YUV440P;
    case TJSAMP_411:
      return AV_PIX_FMT_YUV411P;
    default:
      return AV_PIX_FMT_NONE;
  }
}

// Camera and JPEG YUV is full range, as the preview shows it; the file is BT.601 limited range.
// The ranges are set before initialisation: libswscale's unscaled shortcuts (packed 4:2:2 to
// planar, for example) are only chosen when no range conversion is needed.
SwsContext* makeScaler(int srcWidth, int srcHeight, AVPixelFormat srcFormat, bool srcFullRange, int dstWidth,
                       int dstHeight, AVPixelFormat dstFormat) {
  SwsContext* scaler = sws_alloc_context();
  if (!scaler) return nullptr;
  av_opt_set_int(scaler, "srcw", srcWidth, 0);
  av_opt_set_int(scaler, "srch", srcHeight, 0);
  av_opt_set_int(scaler, "src_format", srcFormat, 0);
  av_opt_set_int(scaler, "dstw", dstWidth, 0);
  av_opt_set_int(scaler, "dsth", dstHeight, 0);
  av_opt_set_int(scaler, "dst_format", dstFormat, 0);
  av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
  av_opt_set_int(scaler, "src_range", srcFullRange ? 1 : 0, 0);
  av_opt_set_int(scaler, "dst_range", 0, 0);
  // Slice threads (libswscale 6); they only serve sws_scale_frame, not sws_scale.
  av_opt_set_int(scaler, "threads", std::min(availableCpus(), kMaxScalerThreads), 0);
  if (sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(scaler, coefficients, srcFullRange ? 1 : 0, coefficients, 0, 0, 1 << 16, 1 << 16);
  return scaler;
}

struct Candidate {
  const AVCodec* codec;
  std::string name;
};

std::vector<Candidate> candidatesFor(VideoCodec codec) {
  std::vector<Candidate> result;
  if (codec == VideoCodec::h264) {
    for (const char* name : {"libx264", "libopenh264"}) {
      if (const AVCodec* c = avcodec_find_encoder_by_name(name)) result.push_back({c, name});
    }
  }
  if (const AVCodec* c = avcodec_find_encoder(AV_CODEC_ID_FFV1)) result.push_back({c, c->name});
  return result;
}

}  // namespace

// The FFmpeg encoder behind VideoEncoder; lives in libvideo_record_encoder.so, which the
// recorder loads only when it is first needed.
class FfmpegVideoEncoder final : public VideoEncoder {
 public:
  static std::unique_ptr<FfmpegVideoEncoder> open(int fd, const std::string& path, int width, int height, int fps,
                                                  VideoCodec codec, int64_t maxFileBytes, std::string* error);
  ~FfmpegVideoEncoder() override;
  Outcome encode(const uint8_t* data, size_t size, int width, int height, int32_t format, int64_t pts,
                 std::string* error) override;
  bool finish(std::string* error) override;

 private:
  struct State;
  explicit FfmpegVideoEncoder(std::unique_ptr<State> state);
  static bool openInto(State& state, int width, int height, int fps, VideoCodec codec, std::string* chosen,
                       std::string* error);
  bool drain(std::string* error);
  bool writePacket(std::string* error);

  std::unique_ptr<State> state_;
  bool finished_ = false;
};

struct FfmpegVideoEncoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* source = nullptr;  // the camera frame, borrowed for the scaler
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  AVPixelFormat scalerSource = AV_PIX_FMT_NONE;
  int scalerWidth = 0, scalerHeight = 0;
  media::JpegPlanes jpeg;
  std::string path;
  std::unique_ptr<VideoFileOutput> output;
  AVIOContext* io = nullptr;
  int64_t packetsWritten = 0;
  int64_t chunksWritten = 0;  // packets and the empty chunks that fill skipped frame slots
  bool writeFailed = false;

  ~State() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&source);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      format->pb = nullptr;
      avformat_free_context(format);
    }
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  // The cause of a failed write, else `fallback` with FFmpeg's status.
  std::string writeError(const std::string& fallback, int status) const {
    if (output && !output->writeFailure().empty()) return output->writeFailure();
    return fallback + ": " + averror(status);
  }
};

FfmpegVideoEncoder::FfmpegVideoEncoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

FfmpegVideoEncoder::~FfmpegVideoEncoder() {
  if (!finished_) {
    std::string ignored;
    finish(&ignored);
  }
}

namespace {

// Opens one codec for the file; false when this encoder cannot be used here.
bool openCodec(const Candidate& candidate, int width, int height, int fps, AVCodecContext** out, std::string* error) {
  AVCodecContext* ctx = avcodec_alloc_context3(candidate.codec);
  if (!ctx) return false;
  const bool h264 = candidate.codec->id == AV_CODEC_ID_H264;
  // 4:2:0 H.264 needs even sizes: the last odd row or column is dropped.
  ctx->width = h264 ? std::max(2, width & ~1) : width;
  ctx->height = h264 ? std::max(2, height & ~1) : height;
  ctx->time_base = AVRational{1, fps};
  ctx->framerate = AVRational{fps, 1};
  ctx->sample_aspect_ratio = AVRational{1, 1};
  ctx->pix_fmt = h264 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV422P;
  ctx->color_range = AVCOL_RANGE_MPEG;  // the range every player assumes for AVI
  ctx->colorspace = AVCOL_SPC_BT470BG;
  ctx->max_b_frames = 0;  // AVI has no room for reordered timestamps
  ctx->gop_size = h264 ? std::max(1, fps * 2) : 1;
  ctx->thread_count = encoderThreads();
  if (candidate.codec->id == AV_CODEC_ID_FFV1) {
    // Slice threads are the only kind the FFV1 encoder has; more threads than slices would idle.
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = std::min(availableCpus(), kFfv1Slices);
  }
  AVDictionary* options = nullptr;
  if (candidate.name == "libx264") {
    // Keeps up with 1080p30 live; zero latency: no lookahead and no B-frames. The frame threads
    // (thread_type stays FFmpeg's default, so libx264 gets frame threads, not sliced ones) hold
    // back a frame each at most: finish() flushes them into the file.
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "crf", "20", 0);
  } else if (candidate.codec->id == AV_CODEC_ID_FFV1) {
    av_dict_set(&options, "level", "3", 0);
    av_dict_set(&options, "slices", std::to_string(kFfv1Slices).c_str(), 0);
    av_dict_set(&options, "slicecrc", "1", 0);
  }
  int status = avcodec_open2(ctx, candidate.codec, &options);
  av_dict_free(&options);
  if (status < 0) {
    if (error) *error = candidate.name + ": " + averror(status);
    avcodec_free_context(&ctx);
    return false;
  }
  *out = ctx;
  return true;
}

// A range of addresses, [begin, end).
struct AddressRange {
  uintptr_t begin = 0, end = 0;
};

// The process's private anonymous mappings that may be read and written, in address order.
std::vector<AddressRange> anonymousMappings() {
  std::vector<AddressRange> ranges;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string addresses, permissions, offset, device, rest;
    uint64_t inode = 1;
    fields >> addresses >> permissions >> offset >> device >> inode;
    std::getline(fields >> std::ws, rest);
    if (permissions != "rw-p" || inode != 0 || (!rest.empty() && rest.rfind("[anon:", 0) != 0)) continue;
    const auto dash = addresses.find('-');
    if (dash == std::string::npos) continue;
    AddressRange range;
    const char* text = addresses.data();
    if (std::from_chars(text, text + dash, range.begin, 16).ec != std::errc() ||
        std::from_chars(text + dash + 1, text + addresses.size(), range.end, 16).ec != std::errc() ||
        range.end <= range.begin) {
      continue;
    }
    ranges.push_back(range);
  }
  return ranges;
}

// The parts of `after` that none of `before` covers.
std::vector<AddressRange> newRanges(const std::vector<AddressRange>& before, const std::vector<AddressRange>& after) {
  std::vector<AddressRange> pieces;
  for (const AddressRange& range : after) {
    uintptr_t from = range.begin;
    for (const AddressRange& old : before) {
      if (old.end <= from || old.begin >= range.end) continue;
      if (old.begin > from) pieces.push_back({from, old.begin});
      from = std::max(from, old.end);
    }
    if (from < range.end) pieces.push_back({from, range.end});
  }
  return pieces;
}

// FFV1 in libavcodec 5.x encodes every frame into one output buffer that the codec keeps, sized
// for the worst case, 16384 bytes and 148 a pixel whatever the pixel format (307 MB at 1080p),
// and zero-filled when the first frame makes it: every page of it would stay resident, while a
// frame writes a few bytes a pixel (each slice from its share of the buffer on, then moved to its
// start). The pages of the buffer that hold only zeros go back to the system, as the zero-filling
// writes them and once the blank frame that makes the buffer is encoded: they read as zeros again,
// and from then on only those that frames write are resident. The buffer's size, or 0 when it is
// left as it is: for another libavcodec, and for a buffer within 64 MiB (under 0.45 megapixels),
// which might not be a mapping of its own (the allocator's arenas grow up to that size).
size_t ffv1OutputBufferBytes(int width, int height) {
  if (LIBAVCODEC_VERSION_MAJOR != 59 || AV_VERSION_MAJOR(avcodec_version()) != 59) return 0;
  constexpr size_t kLargestArenaBytes = size_t(64) << 20;
  const size_t bytes = AV_INPUT_BUFFER_MIN_SIZE + size_t(width) * size_t(height) * 148;
  return bytes > kLargestArenaBytes ? bytes : 0;
}

uintptr_t pageSize() { return uintptr_t(sysconf(_SC_PAGESIZE)); }

// The mapping of FFV1's output buffer: the one mapping new since `before` of the size that the
// allocator maps for it (av_fast_padded_malloc asks for a sixteenth more and padding; the
// allocator adds its header, or under AddressSanitizer a page and a red zone, and rounds up to
// pages), or nothing.
std::optional<AddressRange> findFfv1OutputBuffer(const std::vector<AddressRange>& before, size_t bufferBytes) {
  const size_t asked = (bufferBytes + AV_INPUT_BUFFER_PADDING_SIZE) * 17 / 16 + 32;
  const size_t largest = asked + 16 * pageSize();
  std::optional<AddressRange> found;
  for (const AddressRange& piece : newRanges(before, anonymousMappings())) {
    const size_t bytes = piece.end - piece.begin;
    if (bytes < asked || bytes > largest) continue;
    if (found) return std::nullopt;
    found = piece;
  }
  return found;
}

// Whether the page at `address` holds only zeros. AddressSanitizer, which guards the allocator's
// header and red zone on the buffer's first page, does not check these reads.
__attribute__((no_sanitize("address"))) bool holdsOnlyZeros(uintptr_t address, uintptr_t bytes) {
  const auto* words = reinterpret_cast<const volatile uint64_t*>(address);
  for (size_t i = 0; i < bytes / sizeof(uint64_t); ++i) {
    if (words[i] != 0) return false;
  }
  return true;
}

// Gives back the resident pages of `range` that hold only zeros: they read as zeros again, without
// taking memory until written.
void returnZeroPages(const AddressRange& range) {
  const uintptr_t page = pageSize();
  std::vector<unsigned char> resident((range.end - range.begin) / page);
  if (resident.empty() || mincore(reinterpret_cast<void*>(range.begin), range.end - range.begin, resident.data()) != 0)
    return;
  uintptr_t runBegin = 0;  // the first page of zeros not yet given back, or 0
  auto giveBack = [&](uintptr_t runEnd) {
    if (runBegin) madvise(reinterpret_cast<void*>(runBegin), runEnd - runBegin, MADV_DONTNEED);
    runBegin = 0;
  };
  for (size_t i = 0; i < resident.size(); ++i) {
    const uintptr_t at = range.begin + i * page;
    if ((resident[i] & 1) && holdsOnlyZeros(at, page)) {
      if (!runBegin) runBegin = at;
    } else {
      giveBack(at);
    }
  }
  giveBack(range.end);
}

// While FFV1's first frame is encoded, looks for the output buffer every millisecond and asks for
// huge pages for it, then gives back its pages of zeros every 10 ms, so that the buffer is never
// resident whole. Zero-filling huge pages is far faster: each page the system hands out costs a
// fault, and a fault costs much more than clearing a page where the system runs in a virtual
// machine (over a second for the 1080p buffer in small pages). A slice may write on a page just
// found to hold only zeros and lose that: only the blank frame's packet, thrown away, is written
// then.
class Ffv1OutputPagesReturner {
 public:
  Ffv1OutputPagesReturner(int width, int height)
      : bufferBytes_(ffv1OutputBufferBytes(width, height)),
        before_(bufferBytes_ ? anonymousMappings() : std::vector<AddressRange>()) {
    if (bufferBytes_ == 0) return;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // Without the thread, the buffer is given back once the frame is encoded.
    }
  }
  ~Ffv1OutputPagesReturner() { finish(); }
  Ffv1OutputPagesReturner(const Ffv1OutputPagesReturner&) = delete;
  Ffv1OutputPagesReturner& operator=(const Ffv1OutputPagesReturner&) = delete;

  // Once the frame is encoded: ends the thread and gives back the pages of zeros left.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      finished_ = true;
    }
    finishing_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (bufferBytes_ == 0) return;
    if (!buffer_) buffer_ = findFfv1OutputBuffer(before_, bufferBytes_);
    if (buffer_) returnZeroPages(*buffer_);
  }

 private:
  void run() {
    // Looking for the buffer stops being hurried after this many tries.
    constexpr int kQuickLooks = 100;
    int looks = 0;
    std::unique_lock lock(mutex_);
    while (!finishing_.wait_for(lock, std::chrono::milliseconds(buffer_ || looks >= kQuickLooks ? 10 : 1),
                                [&] { return finished_; })) {
      lock.unlock();
      if (buffer_) {
        returnZeroPages(*buffer_);
      } else {
        ++looks;
        buffer_ = findFfv1OutputBuffer(before_, bufferBytes_);
        if (buffer_) madvise(reinterpret_cast<void*>(buffer_->begin), buffer_->end - buffer_->begin, MADV_HUGEPAGE);
      }
      lock.lock();
    }
  }

  const size_t bufferBytes_;
  const std::vector<AddressRange> before_;
  std::mutex mutex_;
  std::condition_variable finishing_;
  bool finished_ = false;
  std::optional<AddressRange> buffer_;  // the thread's, then finish's
  std::thread thread_;
};

// FFV1's first frame makes its output buffer (see above): half a second at 1080p or, on a busy
// machine, several. Encoding a black frame while opening takes that cost before the recording's
// first frame rather than on it, and gives the buffer's pages back. Every FFV1 frame is a key
// frame (gop 1): the packet thrown away leaves nothing behind.
bool primeFfv1(AVCodecContext* codec, AVFrame* frame, AVPacket* packet, std::string* error) {
  ptrdiff_t linesizes[4] = {frame->linesize[0], frame->linesize[1], frame->linesize[2], frame->linesize[3]};
  av_image_fill_black(frame->data, linesizes, codec->pix_fmt, codec->color_range, frame->width, frame->height);
  frame->pts = 0;
  Ffv1OutputPagesReturner returner(codec->width, codec->height);
  int status = avcodec_send_frame(codec, frame);
  while (status >= 0) {
    status = avcodec_receive_packet(codec, packet);
    av_packet_unref(packet);
  }
  returner.finish();
  if (status != AVERROR(EAGAIN)) {
    if (error) *error = "the encoder refused its first frame: " + averror(status);
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<FfmpegVideoEncoder> FfmpegVideoEncoder::open(int fd, const std::string& path, int width, int height,
                                                             int fps, VideoCodec codec, int64_t maxFileBytes,
                                                             std::string* error) {
  auto state = std::make_unique<State>();
  state->path = path;
  state->output = VideoFileOutput::adopt(fd, path, maxFileBytes);
  std::string chosen;
  if (!openInto(*state, width, height, fps, codec, &chosen, error)) {
    state->output->remove();
    return nullptr;
  }
  std::unique_ptr<FfmpegVideoEncoder> encoder(new FfmpegVideoEncoder(std::move(state)));
  encoder->encoderName_ = chosen;
  return encoder;
}

// The codec, the stream and the file's header; false, with `error`, on failure.
bool FfmpegVideoEncoder::openInto(State& s, int width, int height, int fps, VideoCodec codec, std::string* chosen,
                                  std::string* error) {
  if (avformat_alloc_output_context2(&s.format, nullptr, "avi", s.path.c_str()) < 0 || !s.format) {
    if (error) *error = "no AVI muxer";
    return false;
  }
  std::string codecErrors;
  for (const Candidate& candidate : candidatesFor(codec)) {
    std::string why;
    if (openCodec(candidate, width, height, fps, &s.codec, &why)) {
      *chosen = candidate.name;
      break;
    }
    codecErrors += (codecErrors.empty() ? "" : "; ") + why;
  }
  if (!s.codec) {
    if (error) *error = "no usable encoder (" + codecErrors + ")";
    return false;
  }
  s.stream = avformat_new_stream(s.format, nullptr);
  s.frame = av_frame_alloc();
  s.source = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.stream || !s.frame || !s.source || !s.packet) {
    if (error) *error = "out of memory";
    return false;
  }
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = s.codec->framerate;
  if (avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0) {
    if (error) *error = "cannot describe the stream";
    return false;
  }
  s.frame->format = s.codec->pix_fmt;
  s.frame->width = s.codec->width;
  s.frame->height = s.codec->height;
  s.frame->color_range = s.codec->color_range;
  s.frame->colorspace = s.codec->colorspace;
  if (av_frame_get_buffer(s.frame, 0) < 0) {
    if (error) *error = "out of memory";
    return false;
  }
  if (s.codec->codec_id == AV_CODEC_ID_FFV1 && !primeFfv1(s.codec, s.frame, s.packet, error)) return false;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kOutputBufferBytes));
  if (buffer) {
    s.io = avio_alloc_context(buffer, kOutputBufferBytes, 1, s.output.get(), nullptr, writeToOutput, seekInOutput);
  }
  if (!s.io) {
    av_free(buffer);
    if (error) *error = "out of memory";
    return false;
  }
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  int status = avformat_write_header(s.format, nullptr);
  if (status >= 0) {
    avio_flush(s.io);
    if (s.io->error < 0) status = s.io->error;
  }
  if (status < 0) {
    if (error) *error = s.writeError("cannot write the header", status);
    return false;
  }
  // Without room for closing the file, not even an empty recording could be kept.
  return s.output->reserve(s.output->position() + closingReserve(0), error);
}

VideoEncoder::Outcome FfmpegVideoEncoder::encode(const uint8_t* data, size_t size, int width, int height,
                                                 int32_t format, int64_t pts, std::string* error) {
  State& s = *state_;
  if (finished_) return Outcome::failed;
  SourceLayout source;
  if (format == media::kMjpg) {
    if (!media::decodeJpegToPlanes(data, size, width, height, s.jpeg)) {
      if (error) *error = "undecodable MJPG frame";
      return Outcome::badFrame;
    }
    source.format = jpegPlanesFormat(s.jpeg.subsampling);
    source.yuv = true;
    for (int i = 0; i < s.jpeg.planeCount; ++i) {
      source.planes[i] = s.jpeg.planes[i];
      source.strides[i] = s.jpeg.strides[i];
    }
  } else if (!layoutOf(format, data, width, height, source)) {
    if (error) *error = "unsupported format " + std::to_string(format);
    return Outcome::badFrame;
  }
  if (source.format == AV_PIX_FMT_NONE) {
    if (error) *error = "unsupported JPEG subsampling";
    return Outcome::badFrame;
  }
  if (!s.scaler || s.scalerSource != source.format || s.scalerWidth != width || s.scalerHeight != height) {
    sws_freeContext(s.scaler);
    s.scaler = makeScaler(width, height, source.format, source.yuv, s.codec->width, s.codec->height, s.codec->pix_fmt);
    if (!s.scaler) {
      if (error) *error = "no conversion for this frame";
      return Outcome::badFrame;
    }
    s.scalerSource = source.format;
    s.scalerWidth = width;
    s.scalerHeight = height;
  }
  if (av_frame_make_writable(s.frame) < 0) {
    if (error) *error = "out of memory";
    return Outcome::failed;
  }
  // sws_scale_frame would copy a frame without a buffer reference; this one stands for the
  // camera frame (or its decoded planes), which the scaler reads in place, and frees nothing.
  AVFrame* in = s.source;
  in->format = source.format;
  in->width = width;
  in->height = height;
  for (int i = 0; i < 4; ++i) {
    in->data[i] = const_cast<uint8_t*>(source.planes[i]);
    in->linesize[i] = source.strides[i];
  }
  in->buf[0] = av_buffer_create(
      const_cast<uint8_t*>(data), size, [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
  int status = in->buf[0] ? sws_scale_frame(s.scaler, s.frame, in) : AVERROR(ENOMEM);
  av_frame_unref(in);
  if (status < 0) {
    if (error) *error = "conversion failed: " + averror(status);
    return Outcome::badFrame;
  }
  s.frame->pts = pts;
  status = avcodec_send_frame(s.codec, s.frame);
  if (status < 0) {
    if (error) *error = "encoder refused a frame: " + averror(status);
    return Outcome::failed;
  }
  ++framesEncoded_;
  return drain(error) ? Outcome::encoded : Outcome::failed;
}

bool FfmpegVideoEncoder::drain(std::string* error) {
  State& s = *state_;
  while (true) {
    int status = avcodec_receive_packet(s.codec, s.packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
    if (status < 0) {
      if (error) *error = "encoding failed: " + averror(status);
      return false;
    }
    const bool written = writePacket(error);
    av_packet_unref(s.packet);
    if (!written) return false;
  }
}

// Writes the received packet once the disk has room for it and for closing the file after it;
// a write that fails stops every later one.
bool FfmpegVideoEncoder::writePacket(std::string* error) {
  State& s = *state_;
  if (s.writeFailed) return false;
  av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
  s.packet->stream_index = s.stream->index;
  // After the first packet, AVI fills the frame slots skipped before this one with empty chunks.
  const int64_t slot = s.packet->dts != AV_NOPTS_VALUE ? s.packet->dts : s.packet->pts;
  const int64_t emptyChunks = s.chunksWritten > 0 ? std::max<int64_t>(0, slot - s.chunksWritten) : 0;
  const int64_t chunks = s.chunksWritten + emptyChunks + 1;
  const int64_t end =
      s.output->position() + kChunkHeaderBytes * (emptyChunks + 1) + s.packet->size + (s.packet->size & 1);
  if (!s.output->reserve(end + closingReserve(chunks), error)) {
    s.writeFailed = true;
    return false;
  }
  int status = av_write_frame(s.format, s.packet);
  if (status >= 0) {
    avio_flush(s.io);
    if (s.io->error < 0) status = s.io->error;
  }
  if (status < 0) {
    s.writeFailed = true;
    if (error) *error = s.writeError("Cannot write " + s.path, status);
    return false;
  }
  ++s.packetsWritten;
  s.chunksWritten = chunks;
  return true;
}

bool FfmpegVideoEncoder::finish(std::string* error) {
  if (finished_) return true;
  finished_ = true;
  State& s = *state_;
  bool ok = true;
  if (!s.writeFailed && avcodec_send_frame(s.codec, nullptr) >= 0) ok = drain(error);
  // A file without any frame is of no use: no decoder reads it.
  if (s.packetsWritten == 0) {
    s.output->remove();
    fileRemoved_ = true;
    return ok;
  }
  // The room taken for each frame left room for the index, even on a full disk.
  int status = av_write_trailer(s.format);
  if (status >= 0 && s.io->error < 0) status = s.io->error;
  if (status < 0 && ok) {
    ok = false;
    if (error) *error = s.writeError("cannot write the trailer", status);
  }
  std::string why;
  if (!s.output->close(&why) && ok) {
    ok = false;
    if (error) *error = why;
  }
  return ok;
}

}  // namespace kv

namespace {

// The encoders' statistics would fill the application's standard error.
struct Quiet {
  Quiet() { av_log_set_level(AV_LOG_WARNING); }
} quiet;

}  // namespace

// The library's one entry point: a new encoder for the new, empty file `fd` at `path` (which it
// owns from here on) with the header written, or null with `error` set and the file removed. The
// caller owns the encoder (deleted through the interface).
extern "C" __attribute__((visibility("default"))) kv::VideoEncoder* kv_open_video_encoder(
    int fd, const char* path, int width, int height, int fps, int codec, int64_t maxFileBytes, std::string* error) {
  return kv::FfmpegVideoEncoder::open(fd, path, width, height, fps, static_cast<kv::VideoCodec>(codec), maxFileBytes,
                                      error)
      .release();
}
