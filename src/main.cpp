// Veld: window options, then the shell runs everything else.
#include "app/glfw_shell.h"
#include "embedded_icon.h"

int main() {
  veld::WindowOptions options;
  options.title = "Veld";
  options.app_name = "Veld";
  options.width = 1120;
  options.height = 680;
  options.min_width = 720;
  options.min_height = 480;
  options.icon_png = veld::resources::window_icon_png();
  return veld::run_shell(options);
}
