#pragma once

#include <QLibrary>
#include <string>

namespace kv {

// Loads native plugin libraries by file name: first beside the executable, then from the
// library search path. A library loaded twice is one library; none is ever unloaded.
// Thread-safe: workers load the libraries they call themselves.
class PluginLibrary {
 public:
  // The loaded library, or nullptr (errorText() tells why).
  static QLibrary* load(const std::string& fileName, std::string* errorText = nullptr);
  // A symbol of a library, or nullptr.
  static void* resolve(const std::string& fileName, const char* symbol, std::string* errorText = nullptr);

  template <class Fn>
  static Fn resolveAs(const std::string& fileName, const char* symbol, std::string* errorText = nullptr) {
    return reinterpret_cast<Fn>(resolve(fileName, symbol, errorText));
  }
};

}  // namespace kv
