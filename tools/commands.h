// The commands of veld-tool. Each takes the arguments after its own name and
// returns the process exit status.
#pragma once

#include <span>
#include <string_view>

namespace veld::tool {

using Args = std::span<char* const>;

// Catalog
int playlist_command(Args args);
int classify_command(Args args);
int key_command(Args args);
int alternatives_command(Args args);
int filter_command(Args args);

// Guide and remote addresses
int guide_command(Args args);
int hash_command(Args args);
int xtream_command(Args args);
int xtream_guide_command(Args args);

// Prints "uso: …" on stderr and returns 2.
int usage_error(std::string_view usage);

}  // namespace veld::tool
