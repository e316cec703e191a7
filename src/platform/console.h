// A command-line program's arguments and standard streams, in UTF-8 on every
// system. Windows hands main() its arguments in the ANSI code page and turns
// "\n" into "\r\n" on output; neither suits a tool whose output is compared
// byte for byte.
#pragma once

#include <string>
#include <vector>

namespace veld::platform {

// The program's arguments after its own name, in UTF-8.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Standard output and error pass bytes through unchanged, and a console shows
// them as UTF-8.
void use_utf8_standard_streams();

}  // namespace veld::platform
