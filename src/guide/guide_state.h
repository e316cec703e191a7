// The programme guide in use and its download.
#pragma once

#include "guide/corrections.h"
#include "guide/download.h"
#include "guide/programme.h"
#include "services/jobs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veld {

inline constexpr std::string_view initial_guide_status = "Nenhum guia EPG carregado.";

struct GuideState {
  ProgrammeGuide guide;
  std::string guide_status{initial_guide_status};
  bool guide_job_busy = false;
  std::optional<OneShotReceiver<GuideJobResult>> guide_job;
  // The guide read from the cache file while guide_job downloads; only a
  // guide is ever sent on it, and a download that succeeds drops it.
  std::optional<OneShotReceiver<GuideJobResult>> cached_guide_job;
  bool guide_window_open = false;
  // Each playlist's correction, and the one `guide`'s times carry now.
  GuideCorrections guide_corrections;
  int guide_correction_applied = 0;
  // Changes whenever `guide` is replaced.
  std::uint64_t guide_generation = 0;
};

}  // namespace veld
