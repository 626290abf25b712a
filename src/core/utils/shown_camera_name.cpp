#include "core/utils/shown_camera_name.h"

namespace kv {

namespace {

constexpr qsizetype kShownHeadChars = kMaxShownCameraNameChars - kShownCameraNameTailChars - 1;
// A character takes at most four bytes in UTF-8.
constexpr size_t kMaxUtf8BytesPerChar = 4;

// The first `count` UTF-16 units of `text`, without the first half of a cut surrogate pair.
QString headOf(const QString& text, qsizetype count) {
  QString head = text.left(count);
  if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
  return head;
}

// The last `count` UTF-16 units of `text`, without the second half of a cut surrogate pair.
QString tailOf(const QString& text, qsizetype count) {
  QString tail = text.right(count);
  if (!tail.isEmpty() && tail.front().isLowSurrogate()) tail.remove(0, 1);
  return tail;
}

}  // namespace

QString shownCameraName(const QString& text) {
  if (text.size() <= kMaxShownCameraNameChars) return text;
  return headOf(text, kShownHeadChars) + QChar(0x2026) + tailOf(text, kShownCameraNameTailChars);
}

QString shownCameraName(const std::string& utf8) {
  constexpr size_t kDecodedBytes = static_cast<size_t>(kMaxShownCameraNameChars) * kMaxUtf8BytesPerChar;
  if (utf8.size() <= kDecodedBytes) return shownCameraName(QString::fromStdString(utf8));
  // Enough bytes at either end to give the kept characters; a sequence cut at the inner edge of a
  // piece decodes to replacement characters that fall outside the part kept.
  const qsizetype pieceBytes = static_cast<qsizetype>(kDecodedBytes);
  const QString head = QString::fromUtf8(utf8.data(), pieceBytes);
  const QString tail = QString::fromUtf8(utf8.data() + utf8.size() - static_cast<size_t>(pieceBytes), pieceBytes);
  return headOf(head, kShownHeadChars) + QChar(0x2026) + tailOf(tail, kShownCameraNameTailChars);
}

}  // namespace kv
