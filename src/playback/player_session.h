// The running player process. Destroying a session neither waits for nor
// kills the process; terminate and exit polling go through Processes.
#pragma once

#include "platform/process.h"

namespace veld {

struct PlayerSession {
  platform::ProcessHandle process;
};

}  // namespace veld
