// veld-tool commands over the catalog: load, classify, keys, alternatives, filter.
#include "commands.h"
#include "json.h"

namespace veld::tool {

int playlist_command(Args) { return usage_error("playlist ARQUIVO"); }
int classify_command(Args) { return usage_error("classify GRUPO..."); }
int key_command(Args) { return usage_error("key NOME..."); }
int alternatives_command(Args) { return usage_error("alternatives ARQUIVO INDICE"); }
int filter_command(Args) { return usage_error("filter ARQUIVO live|movie|series [--category C] [--search S]"); }

}  // namespace veld::tool
