// The real platform: one instance of each system implementation, lent out as
// the Platform bundle of references.
#include "platform/platform.h"

#include "platform/paths.h"

namespace veld::platform {
namespace {

// The data-protection key lives in the data folder beside the user's data,
// or in the working folder when there is no data folder, as those files do.
std::filesystem::path key_file_path(const Environment& environment) {
  constexpr const char* key_name = "veld.key";
  if (auto folder = app_data_folder(environment)) return *folder / key_name;
  return key_name;
}

}  // namespace

SystemPlatform::SystemPlatform()
    : child_windows_(make_system_child_windows()),
      data_protection_(std::make_unique<SystemDataProtection>(key_file_path(environment_))),
      platform_{environment_, processes_,       *child_windows_, pipe_writer_,
                *data_protection_, clock_, file_dialog_} {}

SystemPlatform::~SystemPlatform() = default;

}  // namespace veld::platform
