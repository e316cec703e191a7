// veld-tool: command-line companion over the same library code as Veld.
#include "commands.h"

#include "platform/console.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace veld::tool {

// Returns 2 so that a command can report bad arguments and exit in one statement. The explicit
// precision is needed because a string_view need not end in a null byte.
int usage_error(std::string_view usage) {
  std::fprintf(stderr, "uso: veld-tool %.*s\n", static_cast<int>(usage.size()), usage.data());
  return 2;
}

namespace {

struct Command {
  std::string_view name;
  int (*run)(Args);
  std::string_view usage;
};

// Drives both the help listing and the dispatch in main, so a new entry here shows up in both.
// Names must stay unique, since the first match wins.
constexpr Command commands[] = {
    {"playlist", playlist_command, "playlist ARQUIVO"},
    {"classify", classify_command, "classify GRUPO..."},
    {"key", key_command, "key NOME..."},
    {"alternatives", alternatives_command, "alternatives ARQUIVO INDICE"},
    {"filter", filter_command, "filter ARQUIVO live|movie|series [--category C] [--search S]"},
    {"guide", guide_command, "guide ARQUIVO"},
    {"hash", hash_command, "hash TEXTO..."},
    {"xtream", xtream_command, "xtream HOST USUARIO SENHA"},
    {"xtream-guide", xtream_guide_command, "xtream-guide URL"},
};

// The stream decides the exit status: requested help on stdout gives 0, help printed after a
// mistake on stderr gives 2.
int print_help(std::FILE* out) {
  std::fputs("uso: veld-tool COMANDO [ARGUMENTOS]\n\ncomandos:\n", out);
  for (const Command& c : commands)
    std::fprintf(out, "  %.*s\n", static_cast<int>(c.usage.size()), c.usage.data());
  std::fputs("  --version\n", out);
  return out == stdout ? 0 : 2;
}

}  // namespace
}  // namespace veld::tool

int main(int argc, char** argv) {
  using namespace veld::tool;
  veld::platform::use_utf8_standard_streams();
  std::vector<std::string> arguments = veld::platform::utf8_arguments(argc, argv);
  // These pointers refer to the strings in arguments, which must outlive the command and not be
  // resized or reallocated.
  std::vector<char*> words;
  for (std::string& argument : arguments) words.push_back(argument.data());
  if (words.empty()) return print_help(stderr);
  const std::string_view name = words[0];
  if (name == "--version") {
    std::puts("veld-tool " VELD_VERSION);
    return 0;
  }
  if (name == "--help" || name == "-h") return print_help(stdout);
  // The command name is dropped: "key a b" passes two words, and "key" alone passes zero.
  for (const Command& c : commands)
    if (c.name == name) return c.run(Args(words.data() + 1, words.size() - 1));
  std::fprintf(stderr, "veld-tool: comando desconhecido: %s\n", words[0]);
  return print_help(stderr);
}
