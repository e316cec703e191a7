// veld-tool: command-line companion over the same library code as Veld.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("veld-tool 0.1.0");
    return 0;
  }
  std::fputs("uso: veld-tool --version\n", stderr);
  return 2;
}
