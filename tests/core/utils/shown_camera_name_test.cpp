/*
 * Checks how long camera names are shortened for display: the beginning and the end stay, joined
 * by an ellipsis, within a limit counted in UTF-16 units. One table covers texts of one, three and
 * four bytes a character.
 */
#include "core/utils/shown_camera_name.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(ShownCameraNameTest, ALongNameKeepsItsBeginningAndItsDevicePath) {
  struct Case {
    const char* what;
    std::string text;
    QString shown;
  };
  const QString ellipsis(QChar(0x2026));
  const std::string tail = " (/dev/video0)";
  const std::string fits = std::string(kMaxShownCameraNameChars - tail.size(), 'a') + tail;
  const std::string longer = std::string(5 * 1024 * 1024, 'a') + tail;
  // Three bytes and one UTF-16 unit a character.
  const std::string euro = "\xe2\x82\xac";
  std::string euros;
  for (int i = 0; i < 1000; ++i) euros += euro;
  // Four bytes and a surrogate pair a character: a cut may fall between the two halves.
  const std::string camera = "\xf0\x9f\x93\xb7";
  std::string cameras;
  for (int i = 0; i < 1000; ++i) cameras += camera;

  const auto head = [](QChar c, qsizetype n) { return QString(n, c); };
  // A cut text has 199 + 1 + 86 + 14 = 300 units, the tail being 14. A pictograph takes two units,
  // so a head of 199 would end in half a pair; it drops to 198 and the total is 299.
  const Case cases[] = {
      {"short", "Cam (/dev/video0)", "Cam (/dev/video0)"},
      {"at the limit", fits, QString::fromStdString(fits)},
      {"megabytes", longer, head('a', 199) + ellipsis + QString(86, 'a') + QString::fromStdString(tail)},
      {"euro signs", euros + tail,
       QString::fromStdString(euros).left(199) + ellipsis + QString::fromStdString(euros).right(86) +
           QString::fromStdString(tail)},
      {"pictographs", cameras,
       QString::fromStdString(cameras).left(198) + ellipsis + QString::fromStdString(cameras).right(100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(shownCameraName(c.text), c.shown);
    if (c.text.size() < 100000) {
      EXPECT_EQ(shownCameraName(QString::fromStdString(c.text)), c.shown);
    }
    EXPECT_LE(c.shown.size(), kMaxShownCameraNameChars);
    // A character cut in half would turn into a replacement character when converted.
    EXPECT_FALSE(c.shown.contains(QChar::ReplacementCharacter));
  }
}

}  // namespace
}  // namespace kv
