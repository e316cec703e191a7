// veld-tool commands over the programme guide and remote addresses.
#include "commands.h"
#include "json.h"

namespace veld::tool {

int guide_command(Args) { return usage_error("guide ARQUIVO"); }
int hash_command(Args) { return usage_error("hash TEXTO..."); }
int xtream_command(Args) { return usage_error("xtream HOST USUARIO SENHA"); }
int xtream_guide_command(Args) { return usage_error("xtream-guide URL"); }

}  // namespace veld::tool
