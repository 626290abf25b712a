#pragma once

// Camera names as views lay them out. A name comes from the camera and may be of any length; the
// text shaper takes minutes over one megabytes long and then crashes, and eliding it to a width
// shapes the whole of it first. Views shorten every camera name (or discovery entry) here first.

#include <QString>
#include <string>

namespace kv {

// The most characters of a camera name or discovery entry that a view lays out; far above any
// real name.
inline constexpr qsizetype kMaxShownCameraNameChars = 300;
// Of those, how many come from the end of a longer text, so that its final "(device path)" and
// "(in use - slot n)" stay readable.
inline constexpr qsizetype kShownCameraNameTailChars = 100;

// `text` unchanged when it has at most kMaxShownCameraNameChars characters; otherwise its
// beginning and its last kShownCameraNameTailChars characters joined by "…", in all
// kMaxShownCameraNameChars characters. A longer UTF-8 text is decoded only where it is kept.
QString shownCameraName(const QString& text);
QString shownCameraName(const std::string& utf8);

}  // namespace kv
