#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FreedMemory.h"

namespace {

// The C library's allocation pools, as it lists them.
size_t arenas() {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  if (!out) return 0;
  malloc_info(0, out);
  std::fclose(out);
  const std::string info(text, length);
  std::free(text);
  size_t n = 0;
  for (size_t at = info.find("<heap nr="); at != std::string::npos;
       at = info.find("<heap nr=", at + 1))
    ++n;
  return n;
}

}  // namespace

// Each camera connection starts threads that allocate frame buffers. Bounded, the threads of every
// connection share the same few pools of the C library, so what one connection frees is there for
// the next instead of staying in a pool no later thread uses.
TEST(FreedMemory, ManyThreadsAllocatingShareAFewPools) {
  if (std::getenv("MALLOC_ARENA_MAX")) GTEST_SKIP() << "MALLOC_ARENA_MAX is set here";
  platform::FreedMemory::boundArenas();
  const size_t before = arenas();
  ASSERT_GE(before, 1u);

  constexpr int kThreads = 8;
  std::mutex mutex;
  std::condition_variable allocated;
  int holding = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&] {
      // Frame-sized, as a decoder's buffers are, held while the others allocate too.
      void* frame = std::malloc(4 << 20);
      std::unique_lock lock(mutex);
      ++holding;
      allocated.notify_all();
      allocated.wait(lock, [&] { return holding == kThreads; });
      lock.unlock();
      std::free(frame);
    });
  for (auto& t : threads) t.join();
  EXPECT_LE(arenas(), std::max<size_t>(before, platform::FreedMemory::kArenas));
}
