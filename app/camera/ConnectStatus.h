#pragma once

#include <optional>

#include "camera/ConnectMode.h"

namespace corvane {

// The connection state the window shows follows what the capture has seen, not a timer: a camera
// is connected once its run prepared it and the capture delivered a frame of that set-up, in
// either order. Until then a fresh run shows the search; the watch's reopening leaves the state
// shown as it is. Main thread.
class ConnectStatus {
 public:
  // Each answers the state to store now, or none to leave the one shown.
  // A connection run starts (a reopening by the watch, or a fresh search).
  std::optional<ConnectMode> runStarted(bool reconnect);
  // The run prepared the camera and its capture started.
  std::optional<ConnectMode> prepared();
  // The capture delivered its first frame since the run started.
  std::optional<ConnectMode> firstFrame();
  // The camera was stopped: what the run saw is forgotten; its late news changes nothing.
  void stopped();

 private:
  std::optional<ConnectMode> connectedWhenBoth();

  bool running_ = false;
  bool prepared_ = false;
  bool frameSeen_ = false;
};

}  // namespace corvane
