#include "qt/QtSystemProxy.h"

#include <unistd.h>

#include <QNetworkProxy>
#include <QUrl>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dispatch/ThreadStart.h"

namespace platform {

namespace {

struct Signal {
  std::mutex mutex;
  std::condition_variable changed;
  bool set = false;

  void raise() {
    {
      std::lock_guard lock(mutex);
      set = true;
    }
    changed.notify_all();
  }
};

// Waits (a little) until the system has let the ended thread go: a joined thread still counts
// against the process limit for a moment after its join returns.
void awaitGone(pid_t thread) {
  const std::string path = "/proc/self/task/" + std::to_string(thread);
  for (int i = 0; i < 1000 && ::access(path.c_str(), F_OK) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Two threads at once, each held until both run: the room the lookup needs, its own thread and
// the one Qt starts for it. None when there was room, given back by the time it returns; else
// the system's reason.
std::optional<std::string> roomForTwo() {
  auto release = std::make_shared<Signal>();
  auto ids = std::make_shared<std::array<std::atomic<pid_t>, 2>>();
  std::thread threads[2];
  std::optional<std::string> why;
  for (size_t i = 0; i < 2 && !why; ++i)
    why = ThreadStart::start(threads[i], [release, ids, i] {
      (*ids)[i] = ::gettid();
      std::unique_lock lock(release->mutex);
      release->changed.wait(lock, [&] { return release->set; });
    });
  release->raise();
  for (size_t i = 0; i < 2; ++i) {
    if (!threads[i].joinable()) continue;
    threads[i].join();
    awaitGone((*ids)[i]);
  }
  return why;
}

}  // namespace

std::optional<std::string> QtSystemProxy::lookUpFirst(std::chrono::milliseconds patience) {
  std::optional<std::string> why = roomForTwo();
  auto done = std::make_shared<Signal>();
  std::thread lookup;
  if (!why)
    why = ThreadStart::start(lookup, [done] {
      QNetworkProxyFactory::systemProxyForQuery(
          QNetworkProxyQuery(QUrl(QStringLiteral("https://localhost/"))));
      done->raise();
    });
  if (why) {
    // Nothing may look the settings up later, when threads of the program's own may take the
    // room in between: requests go direct.
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return why;
  }
  // Not waited for to its end: a proxy script read over the network may take long, and Qt's
  // thread, the one that matters here, is started at the lookup's beginning.
  lookup.detach();
  std::unique_lock lock(done->mutex);
  done->changed.wait_for(lock, patience, [&] { return done->set; });
  return std::nullopt;
}

}  // namespace platform
