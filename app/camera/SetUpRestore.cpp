#include "camera/SetUpRestore.h"

namespace corvane {

SetUpRestore::Plan SetUpRestore::plan(const Situation& s) {
  Plan plan;
  plan.recordView = !s.reconnection;
  plan.carryBoxes = s.reconnection && s.sameCamera && s.sameSize &&
                    (s.boxesInForce > 0 || s.ignoreAreasInForce > 0);
  // Detected boxes are not carried: the detection finds the people again. While they are
  // followed, the periodic detection does, and the one-shot one, which makes a person found in a
  // fixed box followed in it (a layout's), would take over the fixed boxes the user left.
  plan.launchDetect = s.launchDetectAsked && !(s.reconnection && s.autoTracking);
  return plan;
}

}  // namespace corvane
