#pragma once

class QLineEdit;

namespace kv {

// Applies NumberInputFormatter to every edit of `field` (the numeric boxes beside sliders).
void attachNumberInputFormatter(QLineEdit* field);

}  // namespace kv
