/*
 * Tracks runs of frames dropped for want of a frame buffer, giving one log line when a run opens
 * and one when it closes with its count.
 */
#include "capture/DropEpisode.h"

namespace platform {

std::optional<std::string> DropEpisode::dropped() {
  quiet_ = 0;
  ++dropped_;
  if (open_) return std::nullopt;
  open_ = true;
  dropped_ = 1;
  return "every frame buffer is in use: frames are dropped until buffers are free again";
}

std::optional<std::string> DropEpisode::delivered() {
  // Any drop resets quiet_, so a run closes only after 90 deliveries in a row; e.g. 3 drops then
  // 90 deliveries give "3 frames dropped".
  if (!open_ || ++quiet_ < kQuietFrames) return std::nullopt;
  std::string line = "frame buffers free again: " + std::to_string(dropped_) + " frame" +
                     (dropped_ == 1 ? "" : "s") + " dropped while every one was in use";
  open_ = false;
  dropped_ = 0;
  quiet_ = 0;
  return line;
}

}  // namespace platform
