#include "ParallelPool.h"

#include <exception>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>

#include "PoolLoopBody.h"
#include "dispatch/ThreadStart.h"

namespace selvo {

bool ParallelPool::secure() {
  static std::mutex mutex;
  static bool secured = false;
  std::lock_guard lock(mutex);
  if (secured) return true;
  if (cv::getNumThreads() != kThreads) cv::setNumThreads(kThreads);
  std::string why;
  try {
    // One stripe a thread: the loop asks the pool for its thread at once.
    PoolLoopBody([](const cv::Range&) {}).run(cv::Range(0, kThreads), double(kThreads));
    secured = true;
    return true;
  } catch (const std::exception& error) {
    why = error.what();
  } catch (...) {
    why = "an unknown error";
  }
  cv::setNumThreads(1);
  platform::ThreadStart::cannotGoOn("the vision library's loops", why);
  return false;
}

}  // namespace selvo
