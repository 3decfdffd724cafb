/*
 * Decides at each check whether a camera's frames come in time: a stall or a late first frame
 * earns one reopen, unless one is already spent or the window's reopens are used up, and then the
 * camera is given up.
 */
#include "camera/ConnectionWatch.h"

namespace corvane {

void ConnectionWatch::started(double now, bool reopened) {
  start_ = now;
  if (reopened) return;
  retries_ = 0;
  pictureCame_ = false;
  reopens_.clear();
}

ConnectionWatch::Verdict ConnectionWatch::check(double now, std::optional<double> firstFrame,
                                                std::optional<double> lastFrame) {
  while (!reopens_.empty() && now - reopens_.front() > kReopenWindowSeconds) reopens_.pop_front();
  const bool framed = firstFrame && lastFrame;
  pictureCame_ = pictureCame_ || framed;
  const double allowance = framed ? kStallSeconds : kFirstFrameSeconds;
  const double since = framed ? *lastFrame : start_;
  if (now - since <= allowance) {
    // Frames that span kSteadySeconds earn the reopen back.
    if (framed && *lastFrame - *firstFrame >= kSteadySeconds) retries_ = 0;
    return Verdict::keep;
  }
  if (retries_ > 0 || int(reopens_.size()) >= kReopensPerWindow) return Verdict::giveUp;
  ++retries_;
  reopens_.push_back(now);
  return Verdict::reopen;
}

}  // namespace corvane
