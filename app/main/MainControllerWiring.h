#pragma once

#include "main/MainController.h"

namespace corvane {

// The main window's environment in the running program: the process-wide managers and the
// closures over the virtual camera, the assistant's link, the application delegate and the
// shell's popups.
MainController::Environment mainControllerWiring();

}  // namespace corvane
