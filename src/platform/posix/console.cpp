/*
 * Copies arguments byte for byte, without conversion, and leaves the standard streams alone.
 */
#include "platform/console.h"

namespace veld::platform {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  // Skips argv[0], the program's name.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

void use_utf8_standard_streams() {}

}  // namespace veld::platform
