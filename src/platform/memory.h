// Giving the pages of freed memory back to the system.
#pragma once

namespace veld::platform {

// Returns the unused pages of the memory allocator to the system. Memory
// freed on one thread stays with that thread's pool of the allocator, so
// after a large free (a replaced guide released by a job) the next large
// build, on another thread, would not reuse it and the process would hold
// both. Costs a walk over the allocator's free lists: call it on a worker,
// after a large free.
void return_freed_memory();

}  // namespace veld::platform
