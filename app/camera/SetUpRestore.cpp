#include "camera/SetUpRestore.h"

namespace corvane {

SetUpRestore::Plan SetUpRestore::plan(const Situation& s) {
  Plan plan;
  plan.recordView = !s.reconnection;
  plan.carryBoxes = s.reconnection && s.sameCamera && s.sameSize &&
                    (s.boxesInForce > 0 || s.ignoreAreasInForce > 0);
  // Detected boxes are not carried: the detection finds the people again.
  plan.launchDetect = s.launchDetectAsked;
  return plan;
}

}  // namespace corvane
