// The operating system's description of an error code, as users see it: the
// common cases in Portuguese, like the rest of the interface, the others in
// the system's own words.
#pragma once

#include <string>
#include <string_view>

namespace veld::platform {

// What a file that is a FIFO, a device or a socket is told, where a regular
// file was wanted; no system code says it.
inline constexpr std::string_view not_regular_file_text = "não é um arquivo comum";
// The code that stands for it (InputFile::open gives it): Windows leaves the
// codes with bit 29 set to applications, and errno values are far smaller.
inline constexpr int not_regular_file_code = 0x20000001;

std::string os_error_text(int code);

}  // namespace veld::platform
