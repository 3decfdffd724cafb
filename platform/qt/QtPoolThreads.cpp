#include "qt/QtPoolThreads.h"

#include <QDBusConnection>
#include <QThreadPool>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include "dispatch/ThreadStart.h"

namespace platform {

namespace {

// A refused start is only told as Qt's warning, on the thread that asked for the start: the
// prober listens for it while it starts the pool's threads, and once watched, any other is said.
constexpr char kRefusedStart[] = "QThread::start: Thread creation error";

std::atomic<std::thread::id> prober{};
std::string refusal;  // written by the prober's own thread only
std::atomic<bool> refusedElsewhere{false};
std::mutex sayMutex;
std::function<void(const std::string&)> say;  // guarded by sayMutex
QtMessageHandler previous = nullptr;

// Qt's line ends with the system's reason in brackets: that is the reason.
std::string reasonOf(const std::string& line) {
  const size_t open = line.rfind(" (");
  if (open == std::string::npos || line.back() != ')') return line;
  return line.substr(open + 2, line.size() - open - 3);
}

void listen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(kRefusedStart)) {
    if (std::this_thread::get_id() == prober.load()) {
      refusal = message.toStdString();
      return;  // said by the start-up, with what the program does about it
    }
    std::lock_guard lock(sayMutex);
    if (say) {
      if (!refusedElsewhere.exchange(true))
        say("a thread Qt starts for its own work cannot be started (" +
            reasonOf(message.toStdString()) + "): that work is not done (said once)");
      return;
    }
  }
  if (previous) return previous(type, context, message);
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void listenOnce() {
  static std::once_flag installed;
  std::call_once(installed, [] { previous = qInstallMessageHandler(&listen); });
}

// The probes hold their threads until all are started, so each start asks for a thread of its own.
struct Probes {
  std::mutex mutex;
  std::condition_variable changed;
  int ran = 0;
  bool released = false;
};

}  // namespace

QtPoolThreads::Outcome QtPoolThreads::secure(QThreadPool& pool) {
  Outcome outcome;
  outcome.wanted = std::max(1, pool.maxThreadCount());
  auto probes = std::make_shared<Probes>();
  refusal.clear();
  listenOnce();
  prober = std::this_thread::get_id();
  for (int i = 0; i < outcome.wanted; ++i) {
    // A thread of our own first, where a refusal is a reason and not a lost part: the pool asks
    // for its thread only once the system has just given one.
    std::thread check;
    if (auto why = ThreadStart::start(check, [] {})) {
      refusal = *why;
      break;
    }
    check.join();
    pool.start([probes] {
      std::unique_lock lock(probes->mutex);
      ++probes->ran;
      probes->changed.notify_all();
      probes->changed.wait(lock, [&] { return probes->released; });
    });
    if (!refusal.empty()) {
      outcome.lost = true;
      break;
    }
    // The thread exists: its probe runs.
    std::unique_lock lock(probes->mutex);
    probes->changed.wait(lock, [&] { return probes->ran == i + 1; });
    ++outcome.started;
  }
  prober = std::thread::id();
  outcome.why = outcome.lost ? reasonOf(refusal) : refusal;
  {
    std::lock_guard lock(probes->mutex);
    probes->released = true;
  }
  probes->changed.notify_all();
  if (outcome.why.empty()) return outcome;
  // The threads had stay, so the pool never needs another start.
  pool.setExpiryTimeout(-1);
  pool.setMaxThreadCount(std::max(1, outcome.started));
  return outcome;
}

bool QtPoolThreads::secureGlobal(const std::function<void(const std::string&)>& warn) {
  // Qt's D-Bus connection (asked for by the menu bar and the platform theme) starts its thread at
  // the first use and waits for it; started here, in the room of a thread just had, while the
  // program starts no other.
  std::thread room;
  if (auto why = ThreadStart::start(room, [] {})) {
    ThreadStart::cannotGoOn("Qt's D-Bus connection", *why);
    return false;
  }
  room.join();
  QDBusConnection::sessionBus();
  const Outcome outcome = secure(*QThreadPool::globalInstance());
  if (outcome.why.empty()) return true;
  if (outcome.started == 0 || outcome.lost) {
    ThreadStart::cannotGoOn("Qt's image work", outcome.why);
    return false;
  }
  if (warn)
    warn("Qt's image work runs on " + std::to_string(outcome.started) + " of " +
         std::to_string(outcome.wanted) + " threads: the system gives no more (" + outcome.why +
         ")");
  return true;
}

void QtPoolThreads::watchRefusals(std::function<void(const std::string&)> sayOnce) {
  listenOnce();
  std::lock_guard lock(sayMutex);
  say = std::move(sayOnce);
}

bool QtPoolThreads::anyRefused() { return refusedElsewhere.load(); }

}  // namespace platform
