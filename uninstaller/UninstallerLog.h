#pragma once

#include "log/LogManager.h"

namespace uninstaller {

// The uninstaller's log: the suite's logger with no day file of its own, since the uninstaller
// is what removes the suite's files. Its warnings and errors go to the system log and the
// terminal's standard error; its running commentary (what the removal printed, a prompt
// dismissed) to standard output only with the debug switch on (CORVANE_DEBUG=1).
class UninstallerLog {
 public:
  static corvane::LogManager::Environment environment();
  // Makes it the shared logger the uninstaller's lines go to; before anything logs.
  static void install();
};

}  // namespace uninstaller
