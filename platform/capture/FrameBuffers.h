#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "capture/FrameBufferPool.h"

namespace platform {

// The frame buffers' one owner across capture sessions. A connection at the size of the last
// takes the last one's pool, whose buffers come free as the analysis lets go of them, instead of
// allocating its own: each connection's decoding threads are new, and the C library kept every
// earlier connection's buffers in pools of threads that were gone, so memory grew with each
// replug. A session of another size gets a new pool and the old one goes.
class FrameBuffers {
 public:
  std::shared_ptr<FrameBufferPool> pool(int width, int height, size_t capacity);

 private:
  std::mutex mutex_;
  std::shared_ptr<FrameBufferPool> pool_;
};

}  // namespace platform
