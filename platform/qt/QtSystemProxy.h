#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// Qt looks the system's proxy settings up through a thread it starts at the first lookup of the
// process, and when the system refuses that start, the lookup crashes the program. So the first
// lookup is made at the program's start, before the program starts threads of its own, and only
// with room for the threads it needs; later lookups use Qt's thread and start none. Without that
// room, every request of the process goes without a proxy and nothing looks the settings up.
class QtSystemProxy {
 public:
  // Run on the main thread at the start, before the program's own threads. None: the settings
  // were looked up (a lookup that takes long, such as one that reads a proxy script, goes on
  // behind the start once `patience` has passed: Qt's thread is started first). Else why not,
  // and the process's requests go without a proxy from now on.
  static std::optional<std::string> lookUpFirst(
      std::chrono::milliseconds patience = std::chrono::milliseconds(1000));
};

}  // namespace platform
