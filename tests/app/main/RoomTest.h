#pragma once

#include <memory>

#include "../camera/CameraManagerFixture.h"
#include "HeldDelays.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardViewModel.h"
#include "log/LogManager.h"

// What every room of the main window is built over in its own tests: the camera manager on the
// fake driver with the recording facade, the settings, the board's view model, a logger, the
// window's life (true while it exists) and the delayed work the test runs when it says.
class RoomTest : public CameraManagerTest {
 protected:
  corvane::ConfigManager config{corvane::ConfigManager::Environment{}};
  corvane::ControlBoardViewModel model;
  corvane::LogManager logger{corvane::LogManager::Environment{}};
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  HeldDelays held;
};
