/*
 * Keeps the process-wide hooks, the test refuser and the cannot-go-on handler, behind one mutex,
 * and a per-thread chain of Refusable scopes. start asks the refuser first, then turns
 * std::thread's exceptions into a reason string. cannotGoOn sends a failure to the innermost
 * Refusable on the calling thread, else to the installed handler, else to standard error.
 */
#include "dispatch/ThreadStart.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace platform {

namespace {

// Function-local statics are built on first use, so the hooks exist whenever a start or setter
// first needs them.
std::mutex& hooksMutex() {
  static std::mutex mutex;
  return mutex;
}

ThreadStart::Refuser& refuserHook() {
  static ThreadStart::Refuser refuser;
  return refuser;
}

ThreadStart::CannotGoOn& cannotGoOnHook() {
  static ThreadStart::CannotGoOn handler;
  return handler;
}

thread_local ThreadStart::Refusable* innermost = nullptr;

}  // namespace

std::optional<std::string> ThreadStart::start(std::thread& thread, std::function<void()> body) {
  Refuser refuser;
  {
    std::lock_guard lock(hooksMutex());
    // The hook is copied out and called after the lock is released, so a refuser that itself calls
    // setRefuser does not deadlock.
    refuser = refuserHook();
  }
  if (refuser)
    if (auto why = refuser()) return why;
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error& error) {
    return std::string(error.what());
  } catch (const std::bad_alloc&) {
    return std::string("out of memory");
  }
  return std::nullopt;
}

void ThreadStart::setCannotGoOn(CannotGoOn handler) {
  std::lock_guard lock(hooksMutex());
  cannotGoOnHook() = std::move(handler);
}

void ThreadStart::cannotGoOn(const std::string& what, const std::string& why) {
  if (Refusable* work = Refusable::current()) {
    work->refuse("no thread can be started for " + what + " (" + why + ")");
    return;
  }
  CannotGoOn handler;
  {
    std::lock_guard lock(hooksMutex());
    handler = cannotGoOnHook();
  }
  if (handler) {
    handler(what, why);
    return;
  }
  std::fprintf(stderr, "the thread of %s cannot be started: %s\n", what.c_str(), why.c_str());
}

// Pushes this scope as the thread's innermost while remembering the one before; the destructor
// restores it, so scopes must end in reverse order.
ThreadStart::Refusable::Refusable() : outer_(std::exchange(innermost, this)) {}

ThreadStart::Refusable::~Refusable() { innermost = outer_; }

void ThreadStart::Refusable::refuse(const std::string& reason) {
  // Only the first reason is kept; later ones are ignored.
  if (!refused_) refused_ = reason;
}

ThreadStart::Refusable* ThreadStart::Refusable::current() { return innermost; }

void ThreadStart::setRefuser(Refuser refuser) {
  std::lock_guard lock(hooksMutex());
  refuserHook() = std::move(refuser);
}

}  // namespace platform
