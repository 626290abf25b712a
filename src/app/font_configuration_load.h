#pragma once

// The system's font configuration, which the first text of the start-up page needs, is read on a
// helper thread while the toolkit and the start-up steps start. The toolkit asks for it again when
// it lists the fonts: fontconfig keeps the configuration read first and never makes a caller wait
// for another, so nothing depends on the helper having finished.

namespace kv {

// Call once, at the start of main.
void startFontConfigurationLoad();

}  // namespace kv
