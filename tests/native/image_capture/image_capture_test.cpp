/*
 * Feeds made-up camera frames to the capture functions of the plugin library and reads the written
 * files back to check their type, size, pixels or raw bytes. The functions are called through
 * their C symbols; the method channel serves only to ask for the download folder. The chosen image
 * format stays in the library between calls, so each test that captures sets it first.
 * captureFrame notes every file it gets written, and TearDown deletes those files and sets the
 * format to JPG.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <functional>

#include "core/platform/channel/method_channel.h"
#include "core/platform/channel/plugin_library.h"
#include "native/media_test_frames.h"
#include "support/event_loop.h"

namespace {

using namespace kvtest;

constexpr const char* kLibrary = "libimage_capture_plugin.so";
// The numbers setImageFormatPreference takes. The refusal test uses -1 and 4, the values just
// outside them.
constexpr int kBmp = 0, kPng = 1, kJpg = 2, kRaw = 3;

// Capture file names carry the writer's process id after the time: image_<date>_<time>_<ms>_<pid>_<n>.
bool writtenByThisProcess(const QString& name) {
  // The underscore after the process id matters: without it, process 123 would also count the
  // files of process 1234. The id stays the same for the whole process, so the pattern is built
  // once.
  static const QRegularExpression pattern(QString("^image_\\d{8}_\\d{6}_\\d{3}_%1_").arg(getpid()));
  return pattern.match(name).hasMatch();
}

template <class Fn>
Fn symbol(const char* name) {
  std::string error;
  auto fn = kv::PluginLibrary::resolveAs<Fn>(kLibrary, name, &error);
  if (!fn) throw std::runtime_error(error);
  return fn;
}

class ImageCaptureTest : public ::testing::Test {
 protected:
  using Capture = int32_t (*)(const uint8_t*, int32_t, int32_t, int32_t, int32_t);
  using SetFormat = int32_t (*)(int32_t);
  using LastFile = size_t (*)(char*, size_t);

  // Looked up anew for each test, while the fixture is constructed; a missing symbol throws there,
  // before the test body runs.
  Capture capture = symbol<Capture>("captureImageBuffer");
  SetFormat setFormat = symbol<SetFormat>("setImageFormatPreference");
  LastFile lastFileFn = symbol<LastFile>("kv_image_capture_last_file");

  void TearDown() override {
    for (const auto& file : written_) QFile::remove(QString::fromStdString(file));
    setFormat(kJpg);
  }

  std::string downloadDirectory() {
    kv::MethodChannel channel("image_capture");
    return kvtest::run(channel.invokeMethod("getDownloadDirectory")).get<std::string>();
  }

  // Captures and returns the written file ("" when the capture failed).
  std::string captureFrame(const std::vector<uint8_t>& frame, int width, int height, int32_t format,
                           int32_t* status = nullptr) {
    // The path is asked for even after a failure, so that the refusal test can see that it is
    // empty. Only a capture with status 0 is noted for deletion.
    int32_t result = capture(frame.data(), int32_t(frame.size()), width, height, format);
    if (status) *status = result;
    char path[4096] = {};
    lastFileFn(path, sizeof path);
    if (result == 0) written_.push_back(path);
    return path;
  }

  std::vector<std::string> written_;
};

TEST_F(ImageCaptureTest, TheDownloadFolderIsPrivateToThisUser) {
  std::string folder = downloadDirectory();
  ASSERT_FALSE(folder.empty());
  struct stat info {};
  // lstat does not follow links, so a symbolic link in place of the folder fails the directory
  // check.
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  // No permission for group or others: 0700 passes, while 0755 leaves 055.
  EXPECT_EQ(info.st_mode & 077, 0u);
}

// A YUY2 frame whose left half is one colour and right half another.
std::vector<uint8_t> twoColourYuy2(int width, int height, Yuv left, Yuv right) {
  std::vector<uint8_t> frame(size_t(width) * height * 2);
  for (int y = 0; y < height; ++y) {
    // Four bytes hold two pixels as Y, U, Y, V, so x moves by two and the width must be even: with
    // an odd one the last pair of the last row would go past the buffer.
    for (int x = 0; x < width; x += 2) {
      const Yuv& c = x < width / 2 ? left : right;
      uint8_t* p = frame.data() + (size_t(y) * width + x) * 2;
      p[0] = uint8_t(c.y), p[1] = uint8_t(c.u), p[2] = uint8_t(c.y), p[3] = uint8_t(c.v);
    }
  }
  return frame;
}

TEST_F(ImageCaptureTest, EachFormatWritesOneDecodableImageOfTheFrameSize) {
  const int w = 64, h = 48;
  // Close to pure red and pure green: for the left, red is 76 + 1.402 * (255 - 128), about 254.
  const Yuv left{76, 85, 255}, right{150, 44, 21};
  struct Case {
    const char* name;
    int preference;
    const char* extension;
    const char* qtFormat;
    std::vector<uint8_t> frame;
    std::function<Rgba(int, int)> expected;  // full-range BT.601 colour of a pixel
    // Largest difference allowed in a colour channel, wider for JPEG because it loses detail.
    int tolerance;
  };
  // The lossless formats keep every pixel of the busy pattern in place; JPEG is checked on
  // flat areas away from the edge between them.
  const std::vector<Case> cases = {
      {"BMP", kBmp, "bmp", "BMP", packed422Frame(w, h, false),
       [&](int x, int y) { return expectedPatternRgba(x, y, w); }, 2},
      {"PNG", kPng, "png", "PNG", packed422Frame(w, h, false),
       [&](int x, int y) { return expectedPatternRgba(x, y, w); }, 2},
      {"JPG", kJpg, "jpg", "JPG", twoColourYuy2(w, h, left, right),
       [&](int x, int) {
         const Yuv& c = x < w / 2 ? left : right;
         return fullRangeBt601(c.y, c.u, c.v);
       },
       8},
  };
  const std::string folder = downloadDirectory();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(setFormat(c.preference), 0);
    int32_t status = -99;
    std::string path = captureFrame(c.frame, w, h, yuy2, &status);
    ASSERT_EQ(status, 0);
    QFileInfo file(QString::fromStdString(path));
    EXPECT_EQ(file.absolutePath().toStdString(), folder);
    EXPECT_EQ(file.suffix().toStdString(), c.extension);
    QImage image;
    ASSERT_TRUE(image.load(file.filePath(), c.qtFormat));
    EXPECT_EQ(image.width(), w);
    EXPECT_EQ(image.height(), h);
    // Points in both halves. The nearest to the edge at x = 32 is x = 40, eight pixels away.
    for (auto [x, y] : {std::pair{2, 1}, {61, 2}, {5, 46}, {40, 20}, {12, 30}}) {
      QColor pixel = image.pixelColor(x, y);
      Rgba expected = c.expected(x, y);
      EXPECT_NEAR(pixel.red(), expected[0], c.tolerance) << x << "," << y;
      EXPECT_NEAR(pixel.green(), expected[1], c.tolerance) << x << "," << y;
      EXPECT_NEAR(pixel.blue(), expected[2], c.tolerance) << x << "," << y;
    }
  }
}

TEST_F(ImageCaptureTest, OddSizesAndCompressedFramesEncodeToo) {
  ASSERT_EQ(setFormat(kBmp), 0);
  // Odd widths need padded BMP rows.
  std::vector<uint8_t> odd = rgbFamilyFrame(bgr, 7, 5);
  // BMP rows fill up to a multiple of four bytes: at 24 bits a pixel, 7 pixels take 21 bytes and
  // the row takes 24. The pixel checked is the last of the last row.
  QImage bmp(QString::fromStdString(captureFrame(odd, 7, 5, bgr)));
  ASSERT_EQ(bmp.size(), QSize(7, 5));
  Rgba expected = rgbPatternAt(6, 4);
  EXPECT_EQ(bmp.pixelColor(6, 4), QColor(expected[0], expected[1], expected[2]));

  ASSERT_EQ(setFormat(kPng), 0);
  std::vector<uint8_t> jpeg = jpegOf(solidImage(40, 30, QColor(10, 200, 90)), 100);
  QImage png(QString::fromStdString(captureFrame(jpeg, 40, 30, mjpg)));
  ASSERT_EQ(png.size(), QSize(40, 30));
  // PNG adds no loss, so the margin is for the JPEG frame that was decoded.
  EXPECT_NEAR(png.pixelColor(20, 15).green(), 200, 4);
}

TEST_F(ImageCaptureTest, RawFilesHoldTheFrameBytesUnchanged) {
  ASSERT_EQ(setFormat(kRaw), 0);
  const int w = 20, h = 10;
  struct Case {
    int32_t format;
    std::vector<uint8_t> bytes;
    size_t expectedSize;
  };
  // The sizes are worked out apart from the frame helpers: 400, 800, 600 and 300 bytes for 20 by
  // 10 pixels.
  const std::vector<Case> cases = {{yuy2, packed422Frame(w, h, false), size_t(w) * h * 2},
                                   {bgra, rgbFamilyFrame(bgra, w, h), size_t(w) * h * 4},
                                   {rgb, rgbFamilyFrame(rgb, w, h), size_t(w) * h * 3},
                                   {nv12, nv12Frame(w, h), size_t(w) * h * 3 / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string path = captureFrame(c.bytes, w, h, c.format);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).suffix(), "raw");
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray content = file.readAll();
    EXPECT_EQ(size_t(content.size()), c.expectedSize);
    EXPECT_EQ(std::vector<uint8_t>(content.begin(), content.end()), c.bytes);
  }
}

TEST_F(ImageCaptureTest, RefusedFramesAndPreferencesLeaveNoFileAndNoChange) {
  ASSERT_EQ(setFormat(kPng), 0);
  EXPECT_NE(setFormat(4), 0);
  EXPECT_NE(setFormat(-1), 0);
  const int w = 16, h = 8;
  std::vector<uint8_t> frame = packed422Frame(w, h, false);
  // Other test processes may capture into the same folder at the same time: count this one's files.
  const QString folder = QString::fromStdString(downloadDirectory());
  auto filesOfThisProcess = [&] {
    const QStringList names = QDir(folder).entryList(QDir::Files);
    return std::count_if(names.begin(), names.end(), writtenByThisProcess);
  };
  // Compared with a later count rather than with zero, as earlier tests of this process may have
  // left files.
  const auto before = filesOfThisProcess();

  int32_t status = 0;
  // One byte short of the 16 * 8 * 2 = 256 a YUY2 frame needs. After it come an unknown format
  // number and 400 bytes that are no JPEG.
  EXPECT_EQ(captureFrame(std::vector<uint8_t>(frame.begin(), frame.end() - 1), w, h, yuy2, &status), "");
  EXPECT_NE(status, 0);
  EXPECT_EQ(captureFrame(frame, w, h, 77, &status), "");
  EXPECT_NE(status, 0);
  EXPECT_EQ(captureFrame(std::vector<uint8_t>(400, 0x33), w, h, mjpg, &status), "");
  EXPECT_NE(status, 0);
  // Called directly, because captureFrame passes the data of a vector.
  EXPECT_NE(capture(nullptr, 100, w, h, yuy2), 0);
  EXPECT_EQ(filesOfThisProcess(), before);

  // The preference is still PNG.
  std::string path = captureFrame(frame, w, h, yuy2);
  // Also shows that a good frame is still accepted after the refused ones.
  EXPECT_EQ(QFileInfo(QString::fromStdString(path)).suffix(), "png");
}

TEST_F(ImageCaptureTest, NoPartialFileOfThisProcessStaysBehind) {
  ASSERT_EQ(setFormat(kJpg), 0);
  std::vector<uint8_t> frame = nv12Frame(32, 16);
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(captureFrame(frame, 32, 16, nv12).empty());
  // Other processes may be writing here at this moment, so only names with this process's id
  // count. If the folder does not exist, the list is empty.
  QDir partial(QString::fromStdString(downloadDirectory()) + "/.partial");
  for (const QString& name : partial.entryList(QDir::Files)) {
    EXPECT_FALSE(writtenByThisProcess(name)) << name.toStdString();
  }
}

}  // namespace
