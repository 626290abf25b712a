#pragma once

class QAbstractSlider;

namespace kv {

// Leaves the wheel to the scrolling view around `slider` while the slider has no keyboard focus, so
// that scrolling past it changes nothing. Once the user has clicked or tabbed into it, a wheel notch
// moves it by one single step, as an arrow key does. The wheel never gives it focus.
void guardSliderWheel(QAbstractSlider* slider);

}  // namespace kv
