/*
 * Decides whether a repeat tick resends the last frame.
 */
#include "vcam/RepeatRule.h"

namespace platform {

bool RepeatRule::repeatAt(Clock::TimePoint now) const {
  if (!lastFresh_) return true;
  // A 40 ms period repeats only after 60 ms without fresh frames.
  return now - *lastFresh_ >= period_ + period_ / 2;
}

}  // namespace platform
