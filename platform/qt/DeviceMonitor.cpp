/*
 * Keeps subscribers in a map keyed by increasing ids. When the socket notifier reports the source
 * readable, it drains every pending event and posts one main-queue delivery per matching
 * subscriber. Each delivery looks its subscriber up again when it runs and first checks a weak
 * reference to the monitor's alive_ flag. So a subscriber removed in the meantime, or a monitor
 * already destroyed, receives nothing.
 */
#include "qt/DeviceMonitor.h"

#include <cstdio>
#include <vector>

#include "dispatch/MainQueue.h"
#include "udev/UdevEventSource.h"

namespace platform {

DeviceMonitor& DeviceMonitor::shared() {
  // Kept for the program's life, like the event loop it listens in.
  static DeviceMonitor* monitor = [] {
    // A source given through the override is used in place of udev.
    if (Override::get()) return new DeviceMonitor(std::move(Override::get()));
    std::string error;
    auto source = UdevEventSource::open({"video4linux", "usb", "hidraw"}, &error);
    if (!source) std::fprintf(stderr, "device monitor: %s; no hot-plug\n", error.c_str());
    // A null source still yields a monitor, which has no notifier and delivers nothing.
    return new DeviceMonitor(std::move(source));
  }();
  return *monitor;
}

DeviceMonitor::DeviceMonitor(std::unique_ptr<DeviceEventSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
  // Neither a missing source nor a negative descriptor gets a notifier.
  if (!source_ || source_->fd() < 0) return;
  notifier_ = new QSocketNotifier(source_->fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readPending(); });
}

// Destroying the monitor expires the weak references held by deliveries still queued.
DeviceMonitor::~DeviceMonitor() { *alive_ = false; }

DeviceMonitor::SubscriptionId DeviceMonitor::subscribe(const std::string& subsystem,
                                                       const std::string& action, Handler handler) {
  SubscriptionId id = nextId_++;
  subscribers_[id] = Subscriber{subsystem, action, std::move(handler)};
  return id;
}

void DeviceMonitor::unsubscribe(SubscriptionId id) { subscribers_.erase(id); }

void DeviceMonitor::readPending() {
  if (!source_) return;
  // Keeps receiving until the source has nothing more, so one notification drains every waiting
  // event.
  while (std::optional<DeviceEvent> event = source_->receive()) {
    for (const auto& [id, subscriber] : subscribers_) {
      if (subscriber.subsystem != event->subsystem) continue;
      if (!subscriber.action.empty() && subscriber.action != event->action) continue;
      std::weak_ptr<bool> alive = alive_;
      SubscriptionId which = id;
      // Delivered on the main queue, and only to a subscriber still registered then.
      MainQueue::shared().async([this, alive, which, e = *event] {
        if (!alive.lock()) return;
        auto it = subscribers_.find(which);
        if (it == subscribers_.end() || !it->second.handler) return;
        Handler handler = it->second.handler;  // the handler may unsubscribe itself
        handler(e);
      });
    }
  }
}

}  // namespace platform
