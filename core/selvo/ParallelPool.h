#pragma once

namespace selvo {

// OpenCV's loops run on its thread pool (oneTBB in the system's build), which starts its threads
// when work first asks for them. A start the system refuses is thrown from the thread that asked,
// or, for a pool wider than two, from one of the pool's own threads, where nothing can catch it
// and the process ends. So the pool is kept to kThreads (its one thread is started by the caller
// of the loop), and it is started on purpose, by secure(), before frames reach a loop.
class ParallelPool {
 public:
  static constexpr int kThreads = 2;

  // Keeps OpenCV to kThreads and has the pool's thread started now, on this thread. True when it
  // runs; once it has run, later calls return true at once. Else the system's reason goes to
  // platform::ThreadStart::cannotGoOn (which refuses the work asked for under a Refusable), and
  // OpenCV's loops run on their caller alone, asking the system for no thread, until a later
  // call (the next clip or camera) asks again and the pool starts.
  static bool secure();
};

}  // namespace selvo
