// Text files that are not all UTF-8. Many older playlists and guides are
// written in Latin-1 or Windows-1252; such a file is read line by line: a line
// that is valid UTF-8 stays as it is, any other line is read as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace veld::text {

// Appends `bytes` read as Windows-1252 to `out`, in UTF-8. The five bytes that
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the code
// points of the same value, as in Latin-1.
void append_windows_1252(std::string& out, std::string_view bytes);

// `lines` (text split at "\n") in UTF-8: `lines` itself when it is all valid
// UTF-8, otherwise the decoded text, written into `scratch` (replacing its
// content), where each line that is valid UTF-8 stays as it is and every other
// one is read as Windows-1252. The line breaks are kept. The view is valid
// until `scratch` changes.
std::string_view utf8_lines(std::string_view lines, std::string& scratch);

// Whether `label` is one that browsers read as Windows-1252 (ISO-8859-1,
// latin1, us-ascii, cp1252, …), compared without regard to ASCII case and
// with surrounding ASCII white space ignored.
bool is_windows_1252_label(std::string_view label);

}  // namespace veld::text
