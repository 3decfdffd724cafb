#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "dispatch/ThreadStart.h"

namespace testsupport {

// Where the starts are refused: at ThreadStart, or at the system's own thread creation, which
// refuses the threads the libraries start as well (Qt's, the thread pools under OpenCV).
enum class RefusedAt { threadStart, system };

// Installs `refuse` as the test's pthread_create refusal (none: every thread is created); a
// refusal fails the creation with EAGAIN, as a process limit does.
void refuseSystemThreads(std::function<bool()> refuse);

// A system that has no room for more threads, as under a memory limit: while it lives, thread
// starts past the first `allowed` are refused with the system's own reason. What the refused
// starts told ThreadStart::cannotGoOn is kept, in place of the program's way out, unless the
// test keeps that way out (`keepWayOut`) to see it taken.
class RefusedThreadStarts {
 public:
  explicit RefusedThreadStarts(int allowed = 0, bool keepWayOut = false,
                               RefusedAt at = RefusedAt::threadStart)
      : state_(std::make_shared<State>()), keptWayOut_(keepWayOut), at_(at) {
    state_->allowed = allowed;
    auto refuse = [state = state_] {
      if (state->allowed.fetch_sub(1) > 0) return false;
      ++state->refused;
      return true;
    };
    if (at == RefusedAt::system)
      refuseSystemThreads(refuse);
    else
      platform::ThreadStart::setRefuser([refuse]() -> std::optional<std::string> {
        if (!refuse()) return std::nullopt;
        return std::string("Resource temporarily unavailable");
      });
    if (keepWayOut) return;
    platform::ThreadStart::setCannotGoOn(
        [state = state_](const std::string& what, const std::string&) {
          ++state->cannotGoOn;
          state->lastWhat = what;
        });
  }
  ~RefusedThreadStarts() {
    if (at_ == RefusedAt::system)
      refuseSystemThreads({});
    else
      platform::ThreadStart::setRefuser({});
    if (!keptWayOut_) platform::ThreadStart::setCannotGoOn({});
  }
  RefusedThreadStarts(const RefusedThreadStarts&) = delete;
  RefusedThreadStarts& operator=(const RefusedThreadStarts&) = delete;

  int refused() const { return state_->refused.load(); }
  int cannotGoOn() const { return state_->cannotGoOn.load(); }
  std::string lastCannotGoOn() const { return state_->lastWhat; }

 private:
  struct State {
    std::atomic<int> allowed{0};
    std::atomic<int> refused{0};
    std::atomic<int> cannotGoOn{0};
    std::string lastWhat;
  };
  std::shared_ptr<State> state_;
  bool keptWayOut_;
  RefusedAt at_;
};

}  // namespace testsupport
