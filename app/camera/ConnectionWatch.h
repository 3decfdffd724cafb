#pragma once

#include <deque>
#include <optional>

namespace corvane {

// The connection watch's decision, once a second, on the monotonic clock's seconds: whether a
// connected camera's frames come in time, whether it is reopened, or given up until the user
// tries again. A connection counts as recovered only when its frames keep coming for a while, not
// at its first frame: a camera whose streams end right after they start is given up as a stalled
// one is. One whose streams each run a while and then end is given up too, once it has been
// reopened kReopensPerWindow times within kReopenWindowSeconds. Main thread.
class ConnectionWatch {
 public:
  // The gap between frames of a running stream that makes a stall.
  static constexpr double kStallSeconds = 3.0;
  // A connection's first frame may take this long after the connection's result (the camera
  // sets its stream up), whether the connection is a fresh one or the watch's reopen.
  static constexpr double kFirstFrameSeconds = 5.0;
  // Frames coming over this long make a connection a working one again: a later stall earns
  // another reopen, unless the reopens within the window are spent.
  static constexpr double kSteadySeconds = 3.0;
  static constexpr double kReopenWindowSeconds = 60.0;
  static constexpr int kReopensPerWindow = 2;

  enum class Verdict { keep, reopen, giveUp };

  // A connection's watch starts at `now`; `reopened` when the watch itself reopened the camera
  // (its reopen is then spent until frames keep coming). A fresh one (the start, a plug-in, Try
  // Again) begins a new episode: the reopens counted so far are forgotten.
  void started(double now, bool reopened);
  // One check: the first and the latest frame since the watch started, if any.
  Verdict check(double now, std::optional<double> firstFrame, std::optional<double> lastFrame);
  // The reopens spent without a recovery since.
  int retries() const { return retries_; }
  // Whether a reopen of this episode lies within the window: the camera is still being
  // reopened, not yet steady for a while.
  bool reopening() const { return !reopens_.empty(); }
  // Whether a connection of this episode gave a picture: a camera given up then stopped giving
  // one; otherwise it never gave one.
  bool pictureCame() const { return pictureCame_; }

 private:
  double start_ = 0;
  int retries_ = 0;
  bool pictureCame_ = false;
  std::deque<double> reopens_;  // when this episode's reopens were decided, oldest first
};

}  // namespace corvane
