#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "capture/FrameBufferPool.h"

namespace platform {

// The frame buffers' one owner across capture sessions. A connection at the size of the last
// takes the last one's pool, whose buffers come free as the analysis lets go of them, instead of
// allocating its own: each connection's decoding threads are new, and buffers a connection
// allocated itself stay in the C library's pools of threads that are gone, so the process's
// memory stays level over any number of replugs only when the buffers outlive the session. A
// session of another size gets a new pool and the old one goes.
class FrameBuffers {
 public:
  std::shared_ptr<FrameBufferPool> pool(int width, int height, size_t capacity);

 private:
  std::mutex mutex_;
  std::shared_ptr<FrameBufferPool> pool_;
};

}  // namespace platform
