#pragma once

#include <functional>

#include "SharedOverride.h"
#include "camera/CameraManager.h"

namespace corvane {

// What the program's camera manager works with: the system's capture nodes, sysfs and USB side,
// the program's settings, analysis framework and renderer. Whoever runs the program in its own
// process may put other devices in (a simulated camera at the kernel's boundary).
class CameraEnvironment {
 public:
  using Adjustment = std::function<void(CameraManager::Environment&)>;

  // Changes the environment the program's camera manager is made with; given before the first
  // use of CameraManager::shared().
  using Override = platform::SharedOverride<CameraEnvironment, Adjustment>;

  // The program's own environment, with the Override's adjustment applied.
  static CameraManager::Environment process();
};

}  // namespace corvane
