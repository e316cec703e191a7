#include "platform/memory.h"

#include <malloc.h>

namespace veld::platform {

void return_freed_memory() {
  // The C runtime's own call: compacts its heap, which gives large free
  // blocks back to the system.
  ::_heapmin();
}

}  // namespace veld::platform
