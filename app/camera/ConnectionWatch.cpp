#include "camera/ConnectionWatch.h"

namespace corvane {

void ConnectionWatch::started(double now, bool reopened) {
  start_ = now;
  reopened_ = reopened;
  // A fresh connection (the start, a plug-in, Try Again) has its reopen again.
  if (!reopened) retries_ = 0;
}

ConnectionWatch::Verdict ConnectionWatch::check(double now, std::optional<double> firstFrame,
                                                std::optional<double> lastFrame) {
  const bool framed = firstFrame && lastFrame;
  const double allowance = framed || reopened_ ? kStallSeconds : kFirstFrameSeconds;
  const double since = framed ? *lastFrame : start_;
  if (now - since <= allowance) {
    if (framed && *lastFrame - *firstFrame >= kSteadySeconds) retries_ = 0;
    return Verdict::keep;
  }
  if (retries_ > 0) return Verdict::giveUp;
  ++retries_;
  return Verdict::reopen;
}

}  // namespace corvane
