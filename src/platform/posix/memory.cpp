#include "platform/memory.h"

#include <cstdlib>  // defines __GLIBC__ with the C library's other macros

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veld::platform {

void return_freed_memory() {
#if defined(__GLIBC__)
  // Also hands back the free pages inside the allocator's heaps, not only
  // those at their ends.
  ::malloc_trim(0);
#endif
}

}  // namespace veld::platform
