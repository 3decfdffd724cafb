#pragma once

#include <functional>
#include <string>

class QThreadPool;

namespace platform {

// Qt's global thread pool does Qt's own parallel image work (smooth scaling, format conversion),
// and the caller waits for every part of it. A part handed to a pool thread that the system
// refused to start is never done, and the caller waits for ever. So before any window, the
// pool's threads are started one at a time and each is checked; where the system refuses one,
// the pool keeps to the threads that run, for the program's life, and never starts another.
class QtPoolThreads {
 public:
  struct Outcome {
    int started = 0;  // threads that run
    int wanted = 0;   // threads the pool would use
    std::string why;  // the system's reason for the refused one; empty when none was refused
    // The pool's own start was refused (another process took the room in between): that thread
    // counts as busy for ever, the pool never finishes, and so the program cannot go on.
    bool lost = false;
  };

  // Run on the main thread, before anything hands the pool work. With no refusal the pool is
  // left as Qt has it; with one, it keeps to the threads it had, for the program's life. With
  // none started, or one lost, nothing may use the pool.
  static Outcome secure(QThreadPool& pool);

  // Qt's D-Bus connection started, then secure() on Qt's global pool, for a program's start, before
  // any window: a pool kept to fewer threads is said
  // once through `warn`; one that cannot be used at all is ThreadStart::cannotGoOn's, and false
  // then tells the program to end (where that way out returned).
  static bool secureGlobal(const std::function<void(const std::string&)>& warn);

  // From now on, a thread that Qt starts for its own work (a name lookup's, a request's) and the
  // system refuses is said once through `sayOnce` instead of Qt's warning. Qt's end then waits
  // for ever for the pool that holds it: anyRefused() tells the program to end without that.
  static void watchRefusals(std::function<void(const std::string&)> sayOnce);
  static bool anyRefused();
};

}  // namespace platform
