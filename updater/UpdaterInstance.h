#pragma once

#include <optional>

#include "instance/SingleInstance.h"

class QWidget;

namespace updater {

// One updater per user at a time, by the suite's one-instance rule: two would put firmware on
// the camera's one update volume at once. A later start brings the running updater's window
// forward and ends; one that finds it there but not answering says that an updater runs already.
// Where no lock can be had (no private runtime folder), the start goes on without the check, as
// the main program's does.
class UpdaterInstance {
 public:
  explicit UpdaterInstance(corvane::SingleInstance::Environment environment =
                               corvane::SingleInstance::Environment::process());

  // None when this start goes on; otherwise the start ends here with this exit status.
  std::optional<int> start();
  // From now on a later start brings `window` forward (those that came meanwhile at once).
  void serve(QWidget* window);

 private:
  corvane::SingleInstance instance_;
};

}  // namespace updater
