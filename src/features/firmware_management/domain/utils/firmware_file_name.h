#pragma once

#include <optional>
#include <string>

namespace kv {

// The file name of a release: the percent-decoded last segment of its URL's path, or
// "firmware.bin" when the URL has no path. None when that name is not safe.
std::optional<std::string> firmwareFileNameFromUrl(const std::string& url);

// A name that stays inside the folder it is joined to: not empty, not "." or "..", without "/",
// "\", NUL or another control character, and without a percent escape left after decoding.
bool isSafeFileName(const std::string& name);

}  // namespace kv
