/*
 * Caps malloc's arena count unless the environment chooses, and returns free heap to the system.
 */
#include "FreedMemory.h"

#include <malloc.h>

#include <cstdlib>

namespace platform {

void FreedMemory::boundArenas() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, kArenas);
}

void FreedMemory::giveBack() { malloc_trim(0); }

}  // namespace platform
