#pragma once

namespace platform {

// The C library keeps memory a program freed for its next allocations, in one pool per thread
// that allocated; after a large working set goes (a video source, an analysis), most of it would
// stay with the process. This hands the free pages back to the system.
class FreedMemory {
 public:
  // The pools the C library may make, before the program starts its threads. Each connection of
  // the camera starts new decoding and analysis threads; with a pool per thread, what a
  // connection freed would stay in pools nobody allocates from again. A few shared pools are
  // reused by the next connection's threads, so memory stays level over replugs. Where the
  // environment sets MALLOC_ARENA_MAX, that choice stands.
  static constexpr int kArenas = 2;
  static void boundArenas();
  static void giveBack();
};

}  // namespace platform
