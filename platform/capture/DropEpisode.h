#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Frames dropped because every frame buffer is in use come in episodes (the analysis holds the
// buffers while it falls behind, under load): each is told once as it begins and once, with how
// many frames it cost, after frames have flowed again for kQuietFrames, not once per frame.
class DropEpisode {
 public:
  // Three seconds of a 30 frames/s camera.
  static constexpr int kQuietFrames = 90;

  // A frame was dropped: the line to write, when it begins an episode.
  std::optional<std::string> dropped();
  // A frame got a buffer: the line to write, when it ends an episode.
  std::optional<std::string> delivered();

 private:
  bool open_ = false;
  int64_t dropped_ = 0;
  int quiet_ = 0;
};

}  // namespace platform
