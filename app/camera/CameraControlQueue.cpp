/*
 * Runs camera control changes one at a time and in order. enqueueUVCEvent checks and merges a
 * request into queue_ and calls checkUVCQueue. checkUVCQueue starts the front entry when nothing
 * is in flight. run hands the entry to the USB side, and each completion callback calls finish,
 * which removes the entry, clears inFlight_ and starts the next one. The running entry stays at
 * the front of queue_ until it finishes; inFlight_ holds its id, and 0 means none is running.
 * Results reach the owner through the stored and doaRead handlers.
 */
#include "camera/CameraControlQueue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "camera/USBManager.h"
#include "log/LogManager.h"

namespace corvane {

namespace {

std::string shortest(double v) {
  char buffer[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
    if (std::strtod(buffer, nullptr) == v) break;
  }
  return buffer;
}

struct ControlNames {
  UVCMode mode;
  const char* logName;  // "[UVC] <logName>:" when sent
  const char* setName;  // "[UVC] Set <setName> success"
};

// Log names for each control that run sends. A mode missing here (none, check_doa, doa) gets
// nullptr from names, and run finishes such an entry without sending anything.
constexpr ControlNames kNames[] = {
    {UVCMode::brightness, "brightness", "brightness"},
    {UVCMode::flicker, "Flicker", "flicker"},
    {UVCMode::contrast, "Contrast", "contrast"},
    {UVCMode::saturation, "Saturation", "saturation"},
    {UVCMode::sharpness, "Sharpness", "sharpness"},
    {UVCMode::gamma, "Gamma", "gamma"},
    {UVCMode::fov, "Vertical Fov", "vertical Fov"},
};

// Linear search of kNames, which is small; returns nullptr when the mode is absent.
const ControlNames* names(UVCMode mode) {
  for (const auto& n : kNames)
    if (n.mode == mode) return &n;
  return nullptr;
}

}  // namespace

CameraControlQueue::CameraControlQueue(USBManager* usb, Handlers handlers)
    : usb_(usb), handlers_(std::move(handlers)) {}

CameraControlQueue::~CameraControlQueue() = default;

std::vector<UVCEvent> CameraControlQueue::uvcQueue() const {
  std::vector<UVCEvent> out;
  for (const auto& e : queue_) out.push_back(e.event);
  return out;
}

void CameraControlQueue::enqueueUVCEvent(UVCMode mode, float value) {
  if (mode == UVCMode::none) return;
  // run converts flicker and fov values to int64_t, and that conversion has no defined result for
  // non-finite or huge floats, so such values are refused here.
  if ((mode == UVCMode::flicker || mode == UVCMode::fov) &&
      (!std::isfinite(value) || std::fabs(value) > 1e9f)) {
    CV_LOG_WARNING("[UVC] Dropped a control change with the value " + shortest(value));
    return;
  }
  // The event in flight is not a candidate for coalescing: only the waiting ones are.
  auto waiting = std::find_if(queue_.begin(), queue_.end(),
                              [this](const Entry& e) { return e.id != inFlight_; });
  auto sameMode = [mode](const Entry& e) { return e.event.mode == mode; };
  bool any = std::any_of(waiting, queue_.end(),
                         [&](const Entry& e) { return e.id != inFlight_ && sameMode(e); });
  if (any) {
    // If every waiting entry of this mode already holds this value, the request adds nothing and
    // is dropped.
    bool allEqual = std::all_of(waiting, queue_.end(), [&](const Entry& e) {
      return e.id == inFlight_ || !sameMode(e) || e.event.value == value;
    });
    if (allEqual) return;
    // Otherwise one waiting entry of this mode with a different value goes: the last one. The new
    // value is then appended at the back. Example: [brightness 0.2 running, brightness 0.4,
    // contrast 0.5] plus brightness 0.6 gives [0.2 running, contrast 0.5, brightness 0.6].
    for (auto it = queue_.end(); it != waiting;) {
      --it;
      if (it->id != inFlight_ && sameMode(*it) && it->event.value != value) {
        queue_.erase(it);
        break;
      }
    }
  }
  // Each entry gets a fresh id from nextId_, and finish later matches entries by that id.
  queue_.push_back({{mode, value}, nextId_++});
  checkUVCQueue();
}

void CameraControlQueue::checkUVCQueue() {
  if (inFlight_ != 0 || queue_.empty()) return;
  // A copy, because run can reach finish synchronously (no usb_, unknown mode), and finish erases
  // the entry from queue_.
  Entry head = queue_.front();
  inFlight_ = head.id;
  run(head);
}

// Removes the entry by id even when it is not the running one. inFlight_ is cleared only for a
// match. Without a USB side, finish, checkUVCQueue and run call one another until the queue is
// empty.
void CameraControlQueue::finish(uint64_t id) {
  auto it = std::find_if(queue_.begin(), queue_.end(), [id](const Entry& e) { return e.id == id; });
  if (it != queue_.end()) queue_.erase(it);
  if (inFlight_ == id) inFlight_ = 0;
  checkUVCQueue();
}

void CameraControlQueue::run(const Entry& entry) {
  UVCMode mode = entry.event.mode;
  float value = entry.event.value;
  uint64_t id = entry.id;
  // Each callback checks this token first, so a completion that arrives after the queue is
  // destroyed does nothing.
  std::weak_ptr<int> weak = token_;
  if (!usb_) {
    finish(id);
    return;
  }
  if (mode == UVCMode::check_doa || mode == UVCMode::doa) {
    // DOA reads carry no control value; the result and any failure text go to doaRead before the
    // entry finishes.
    usb_->readDoaFormat([this, weak, id, mode](DoaFormat doa, const std::string& failure) {
      if (!weak.lock()) return;
      if (handlers_.doaRead) handlers_.doaRead(mode, doa, failure);
      finish(id);
    });
    return;
  }
  const ControlNames* n = names(mode);
  if (!n) {
    finish(id);
    return;
  }
  CV_LOG_INFO(std::string("[UVC] ") + n->logName + ":" + shortest(value));
  if (mode == UVCMode::fov) {
    // int64_t(value) truncates toward zero. The value was already checked in enqueueUVCEvent.
    usb_->setVerticalFov(int64_t(value), [this, weak, id](bool ok) {
      if (!weak.lock()) return;
      // The next request starts before this one's line is written.
      finish(id);
      CV_LOG_INFO(ok ? "[UVC] Set vertical Fov success" : "[UVC] Set vertical Fov fail");
    });
    return;
  }
  // One completion callback shared by the set* calls below. The stored handler runs only on
  // success; finish runs either way.
  auto done = [this, weak, id, mode, value, n](bool ok) {
    if (!weak.lock()) return;
    if (ok) {
      if (handlers_.stored) handlers_.stored(mode, value);
      CV_LOG_INFO(std::string("[UVC] Set ") + n->setName + " success");
    } else {
      CV_LOG_INFO(std::string("[UVC] Set ") + n->setName + " fail");
    }
    finish(id);
  };
  switch (mode) {
    case UVCMode::brightness:
      // The brightness range and current value are logged before the change is sent.
      CV_LOG_INFO("[UVC] brightness max:" + shortest(usb_->brightness_max()) + " min:" +
                  shortest(usb_->brightness_min()) + " cur:" + shortest(usb_->brightness_cur()));
      usb_->setBrightness(value, done);
      break;
    case UVCMode::flicker:
      usb_->setFlicker(int64_t(value), done);
      break;
    case UVCMode::contrast:
      usb_->setContrast(value, done);
      break;
    case UVCMode::saturation:
      usb_->setSaturation(value, done);
      break;
    case UVCMode::sharpness:
      usb_->setSharpness(value, done);
      break;
    case UVCMode::gamma:
      usb_->setGamma(value, done);
      break;
    // Modes listed in kNames always reach a case above; this keeps the queue moving for anything
    // else.
    default:
      finish(id);
      break;
  }
}

}  // namespace corvane
