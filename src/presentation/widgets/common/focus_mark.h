#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace kv {

// The keyboard focus mark of the custom-painted controls: a 2 px line with square corners, drawn
// 2 px inside `area`, in the control's own text or icon colour so that it follows the theme.
namespace focus_mark {

inline constexpr double kWidth = 2;
inline constexpr double kInset = 2;

void paint(QPainter& painter, const QRectF& area, const QColor& color);

}  // namespace focus_mark

}  // namespace kv
