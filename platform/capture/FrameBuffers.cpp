/*
 * Hands every caller the one shared pool, and replaces it only when the width, height or capacity
 * asked for differs from the last pool's.
 */
#include "capture/FrameBuffers.h"

namespace platform {

std::shared_ptr<FrameBufferPool> FrameBuffers::pool(int width, int height, size_t capacity) {
  std::lock_guard lock(mutex_);
  if (!pool_ || pool_->width() != width || pool_->height() != height ||
      pool_->capacity() != capacity)
    pool_ = std::make_shared<FrameBufferPool>(width, height, capacity);
  return pool_;
}

}  // namespace platform
