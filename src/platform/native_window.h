// Native window handles as plain numbers: an X11 window id on Linux, an HWND
// value on Windows. The player receives the value in decimal.
#pragma once

#include <cstdint>

namespace veld::platform {

using NativeWindowHandle = std::int64_t;

}  // namespace veld::platform
