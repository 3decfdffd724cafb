#pragma once

#include <functional>
#include <string>

namespace corvane {

// A program's way out when it cannot go on: a thread it cannot do without (a serial queue's,
// the clock's, the work queue's) could not be started, or an exception reached the end of a
// thread. It says why in one line ("<program> cannot go on: ...; it ends"), in the day log in
// the log's own form and on the console as the sentence alone, writes the settings, and ends
// with exit status 1 instead of an abort or a wait for a thread that never started. The main
// program, the updater and the uninstaller install it at their start. Clips and work that
// cannot start are refused where they start; this is for the rest.
class CannotGoOnExit {
 public:
  // How the line, the save and the end are done: the program's own, or a test's.
  struct Environment {
    std::string program = "Corvane Studio";
    // The day log, in its own form (none: the program has no day log).
    std::function<void(const std::string&)> log;
    // The console: the line as it is.
    std::function<void(const std::string&)> say;
    std::function<void()> saveSettings;
    std::function<void(int)> exit;
    // The process's own: `program` names it in the line; `dayLog`: whether it writes the
    // suite's day log.
    static Environment process(std::string program, bool dayLog,
                               std::function<void()> saveSettings = {});
  };

  // Makes `environment` the way out, for ThreadStart's refusals and for std::terminate.
  static void install(Environment environment);
  // What the way out says and does for a thread of `what` that cannot be started.
  static void threadCannotStart(const std::string& what, const std::string& why);
  // Called by std::terminate: the exception in flight, if any, is named.
  static void terminated();
};

}  // namespace corvane
