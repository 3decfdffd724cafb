#pragma once

#include <optional>

namespace corvane {

// The connection watch's decision, once a second, on the monotonic clock's seconds: whether a
// connected camera's frames come in time, whether it is reopened once, or given up until the user
// tries again. A connection counts as recovered only when its frames keep coming for a while, not
// at its first frame: a camera whose streams end right after they start is given up as a stalled
// one is. Main thread.
class ConnectionWatch {
 public:
  // The gap between frames of a running stream, or before the first frame of a reopened
  // connection, that makes a stall.
  static constexpr double kStallSeconds = 3.0;
  // A fresh connection's first frame may take this long after the connection's result (the
  // camera sets its stream up).
  static constexpr double kFirstFrameSeconds = 5.0;
  // Frames coming over this long make a connection a working one again: a later stall earns
  // another reopen.
  static constexpr double kSteadySeconds = 3.0;

  enum class Verdict { keep, reopen, giveUp };

  // A connection's watch starts at `now`; `reopened` when the watch itself reopened the camera
  // (its reopen is then spent until frames keep coming).
  void started(double now, bool reopened);
  // One check: the first and the latest frame since the watch started, if any.
  Verdict check(double now, std::optional<double> firstFrame, std::optional<double> lastFrame);
  // The reopens spent without a recovery since.
  int retries() const { return retries_; }

 private:
  double start_ = 0;
  bool reopened_ = false;
  int retries_ = 0;
};

}  // namespace corvane
