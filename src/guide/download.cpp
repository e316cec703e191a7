#include "guide/download.h"

namespace veld {

void start_guide_download(AppState&, std::string) {}

}  // namespace veld
