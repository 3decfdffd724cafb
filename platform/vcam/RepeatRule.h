#pragma once

#include <optional>

#include "dispatch/Clock.h"

namespace platform {

// When the virtual camera sends its last frame again. A source that streams is never padded:
// its frames come about once a period, a little early or late as a camera's and a renderer's
// do, and go as they come. Only a pause longer than a period and a half is filled, one repeat
// at each tick, so that a reader keeps a picture. A picture that stands still on purpose (the
// black frame of the start, the dark picture while the source is gone) is repeated at once.
class RepeatRule {
 public:
  explicit RepeatRule(Clock::Duration period = {}) : period_(period) {}

  void setPeriod(Clock::Duration period) { period_ = period; }
  // A fresh frame of the source went at `now`.
  void fresh(Clock::TimePoint now) { lastFresh_ = now; }
  // The picture sent stands still from now on.
  void still() { lastFresh_.reset(); }
  // Whether the tick at `now` sends the last frame again.
  bool repeatAt(Clock::TimePoint now) const;

 private:
  Clock::Duration period_;
  std::optional<Clock::TimePoint> lastFresh_;
};

}  // namespace platform
