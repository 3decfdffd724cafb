/*
 * Drives a camera's control side over USB: picture controls, identity and firmware text, capture
 * format, projection, field of view, voice direction and update status, all as class or
 * extension-unit control transfers. Every request goes through transfer(), which reads the
 * connection under stateMutex_ and keeps one transfer on the wire at a time under ioMutex_. The
 * byte blocks for each request are members, so they keep the last reply between calls. Work that
 * must not block is queued by runAsync on the request queue, and its completion is posted to the
 * completion queue; the destructor waits for those tasks and cuts any pause short. openUSBFromVID
 * must succeed before any request, and getInfo sets api_version_, which the format, projection,
 * field-of-view and direction calls branch on.
 */
#include "camera/USBManager.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "camera/LibusbTransport.h"
#include "camera/UsbText.h"
#include "camera/UvcV4l2Connector.h"
#include "dispatch/GlobalQueue.h"
#include "dispatch/MainQueue.h"
#include "dispatch/Semaphore.h"
#include "log/LogManager.h"

namespace corvane {

namespace {

// The unit sits in the high byte of the request index. Requests that name no unit go to kUnit3.
constexpr uint16_t kProcessingUnitIndex = 0x0200;
constexpr uint16_t kUnit3 = 0x0300;
constexpr uint16_t kUnit4 = 0x0400;

// The control selector goes in the high byte of the request value: selector 0x02 gives 0x0200.
constexpr uint16_t selector(uint8_t s) { return uint16_t(s << 8); }

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 characters is cut off by vsnprintf.
std::string format(const char* pattern, ...) {
  char buffer[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(buffer, sizeof buffer, pattern, args);
  va_end(args);
  return buffer;
}

// Little-endian: the bytes 0x34, 0x12 read as 0x1234, and putU16 writes them back in that order.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void putU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Truncation toward zero to a signed 32-bit integer, keeping its low 16 bits. Values a 32-bit
// integer cannot hold wrap as the machine conversion would, instead of being undefined.
int16_t truncToInt16(double x) {
  // Examples: 70000.7 truncates to 70000 and keeps its low 16 bits, 4464. -1.5 truncates to -1,
  // whose low bits 0xFFFF read back as -1. NaN, infinities and magnitudes past the int64 range
  // give 0.
  if (!std::isfinite(x)) return 0;
  double t = std::trunc(x);
  if (std::fabs(t) >= 9.2e18) return 0;
  return int16_t(uint16_t(uint64_t(int64_t(t)) & 0xFFFF));
}

}  // namespace

// One sleeper in pause(). Either its timer or the destructor sets over, and wake is signalled
// under mutex.
struct USBManager::Pause {
  std::mutex mutex;
  std::condition_variable wake;
  bool over = false;
};

// Override::get() supplies the connector when one is set; otherwise a UvcV4l2Connector is made.
USBManager& USBManager::shared() {
  // Made once and never destroyed: requests may still run on the global queue at exit.
  static USBManager* instance =
      new USBManager(Override::get() ? Override::get() : std::make_shared<UvcV4l2Connector>());
  return *instance;
}

// Null queues fall back to the shared global queue for requests and the shared main queue for
// completions.
USBManager::USBManager(std::shared_ptr<UsbConnector> connector, platform::Queue* requestQueue,
                       platform::Queue* completionQueue)
    : connector_(std::move(connector)),
      requestQueue_(requestQueue ? requestQueue : &platform::GlobalQueue::shared()),
      completionQueue_(completionQueue ? completionQueue : &platform::MainQueue::shared()) {}

USBManager::~USBManager() {
  std::unique_lock lock(tasksMutex_);
  // Once stopping_ is set under tasksMutex_, any later pause() returns false at once, and each
  // pause already waiting is woken here, so polling tasks stop instead of sleeping out their
  // timers. The wait then blocks until every runAsync body has finished.
  stopping_ = true;
  for (const auto& pause : pauses_) {
    std::lock_guard pauseLock(pause->mutex);
    pause->over = true;
    pause->wake.notify_all();
  }
  tasksDone_.wait(lock, [this] { return activeTasks_ == 0; });
}

const USBManager::ControlInfo& USBManager::info(Control control) {
  // Each row gives a control's name, its selector and the number of bytes read back. Rows are
  // indexed by Control, so they must stay in the order of that enum.
  static const ControlInfo table[kControls] = {
      {"brightness", 0x02, 2}, {"flicker", 0x05, 1},   {"contrast", 0x03, 2},
      {"saturation", 0x07, 2}, {"sharpness", 0x08, 2}, {"gamma", 0x09, 2},
  };
  return table[control];
}

// ---- queues ----

void USBManager::runAsync(std::function<void()> body) {
  {
    // The count goes up before the task is queued, so the destructor cannot miss a task that is
    // queued but not yet running.
    std::lock_guard lock(tasksMutex_);
    ++activeTasks_;
  }
  requestQueue_->async([this, body = std::move(body)] {
    body();
    // The count only goes down after body returns, and reaching zero wakes a waiting destructor.
    std::lock_guard lock(tasksMutex_);
    if (--activeTasks_ == 0) tasksDone_.notify_all();
  });
}

void USBManager::complete(std::function<void()> completion) {
  completionQueue_->async(std::move(completion));
}

bool USBManager::pause(platform::Clock::Duration duration) {
  // The Pause is shared with the timer callback, so it stays alive for that callback even after
  // this call returns.
  auto pause = std::make_shared<Pause>();
  {
    std::lock_guard lock(tasksMutex_);
    // Once destruction has begun, no new pause starts and the caller gets false.
    if (stopping_) return false;
    pauses_.insert(pause);
  }
  platform::Clock& clock = platform::Clock::shared();
  auto timer = clock.callAt(clock.now() + duration, [pause] {
    std::lock_guard lock(pause->mutex);
    pause->over = true;
    pause->wake.notify_all();
  });
  {
    std::unique_lock lock(pause->mutex);
    pause->wake.wait(lock, [&] { return pause->over; });
  }
  // When the destructor woke the wait early, the timer is still pending, and it is cancelled here.
  clock.cancel(timer);
  std::lock_guard lock(tasksMutex_);
  pauses_.erase(pause);
  // False when destruction began before or during the wait, which tells the caller to give up.
  return !stopping_;
}

// ---- opening ----

int USBManager::openUSBFromVID(uint16_t vendorId, uint16_t productId) {
  return openUSBFromVID(vendorId, productId, std::string());
}

int USBManager::openUSBFromVID(uint16_t vendorId, uint16_t productId,
                               const std::string& usbSysfsPath) {
  {
    std::lock_guard lock(stateMutex_);
    // Identity from a previous camera is cleared, so the getters do not report it for the new one.
    machineId_.clear();
    chipId_.clear();
    // A re-open never keeps the old handle: close it first, so that a failed open leaves the
    // manager disconnected instead of holding a stale handle or none at all.
    camera_device_.reset();
    isConnect_ = false;
  }
  UsbOpenResult result =
      connector_ ? connector_->openDevice(vendorId, productId, usbSysfsPath) : UsbOpenResult{};
  // A connector error code is returned unchanged, leaving the state cleared above.
  if (result.code != 0) return result.code;
  std::string vid = format("0x%04x", vendorId);
  std::string pid = format("0x%04x", productId);
  {
    std::lock_guard lock(stateMutex_);
    vendor_id_ = vid;
    product_id_ = pid;
    camera_device_ = result.handle;
    // A zero code with no handle still returns 0 but leaves isConnect_ false, so every request
    // then fails with "no camera connected".
    isConnect_ = camera_device_ != nullptr;
  }
  CV_LOG_INFO(format("[USBManager] vendor_id = %s _product_id = %s", vid.c_str(), pid.c_str()));
  if (result.handle)
    CV_LOG_INFO("[USBManager] control requests through " + result.handle->description());
  return 0;
}

libusb_device_handle* USBManager::findDeviceHandle(libusb_device** list, uint16_t vendorId,
                                                   uint16_t productId) {
  return LibusbTransport::findDeviceHandle(list, vendorId, productId, "[USBManager]");
}

// ---- wrappers ----

bool USBManager::transfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                          uint8_t* data, uint16_t len, std::string* failure) {
  auto failed = [failure](std::string why) {
    if (failure) *failure = std::move(why);
    return false;
  };
  if (!isConnect_) return failed("no camera connected");
  // The handle is copied under stateMutex_. The copy keeps the transport alive for this call even
  // if openUSBFromVID replaces it meanwhile.
  std::shared_ptr<UsbTransport> device = camera_device();
  if (!device) return failed("no camera connected");
  // A caller that holds ioMutex_ across several transfers keeps its sequence from being
  // interleaved with other requests.
  std::lock_guard io(ioMutex_);
  int result = device->controlTransfer(requestType, request, value, index, data, len, kTimeoutMs);
  // Negative results are libusb error codes. They are written into lastFailure_ with the request
  // and unit, and readControl, getInfo and getCameraFormat read them back from there.
  if (result < 0) {
    if (failure) *failure = UsbTransport::resultName(result);
    const char* name = request == kUvcSetCur   ? "SET_CUR"
                       : request == kUvcGetCur ? "GET_CUR"
                       : request == kUvcGetMin ? "GET_MIN"
                       : request == kUvcGetMax ? "GET_MAX"
                                               : "request";
    std::string reason = result == kUsbErrorPipe       ? "stalled by the camera"
                         : result == kUsbErrorTimeout  ? "timed out"
                         : result == kUsbErrorNoDevice ? "the camera is gone"
                                                       : libusb_strerror(result);
    std::lock_guard lock(stateMutex_);
    lastFailure_ = format("%s of selector 0x%04x on unit 0x%04x: ", name, value, index) + reason;
    return false;
  }
  // Only negative results update lastFailure_; a short reply leaves it unchanged.
  if (result != len) {
    // A reply shorter than its block would leave stale bytes of an earlier reply in it. A caller
    // that takes the reason tells it itself (a polled read once, not at every poll).
    if (failure) return failed(format("short reply, %d of %u bytes", result, unsigned(len)));
    CV_LOG_WARNING(
        format("[USBManager] Short transfer (request 0x%02x value 0x%04x index 0x%04x:"
               " %d of %u bytes)",
               request, value, index, result, unsigned(len)));
    return false;
  }
  return true;
}

bool USBManager::controlUVCWarp(int direction, uint8_t request, uint16_t control, uint8_t* argument,
                                uint16_t len) {
  // Class requests to kProcessingUnitIndex. The direction picks the In or Out request type, and
  // the caller picks the request itself.
  uint8_t type = direction == kHostToDevice ? kUsbClassInterfaceOut : kUsbClassInterfaceIn;
  return transfer(type, request, control, kProcessingUnitIndex, argument, len);
}

bool USBManager::controlXUWarp(int direction, uint16_t control, uint8_t* argument, uint16_t len) {
  return controlXUWarp(direction, control, kUnit3, argument, len);
}

bool USBManager::controlXUWarp(int direction, uint16_t control, uint16_t index, uint8_t* argument,
                               uint16_t len) {
  // Extension-unit requests are SET_CUR going out and GET_CUR coming in.
  bool out = direction == kHostToDevice;
  return transfer(out ? kUsbClassInterfaceOut : kUsbClassInterfaceIn, out ? kUvcSetCur : kUvcGetCur,
                  control, index, argument, len);
}

// ---- properties ----

std::shared_ptr<UsbTransport> USBManager::camera_device() const {
  std::lock_guard lock(stateMutex_);
  return camera_device_;
}
std::string USBManager::firmwareVersion() const {
  std::lock_guard lock(stateMutex_);
  return firmwareVersion_;
}
std::string USBManager::lastFailure() const {
  std::lock_guard lock(stateMutex_);
  return lastFailure_;
}
std::string USBManager::formatFailure() const {
  std::lock_guard lock(stateMutex_);
  return formatFailure_;
}
std::string USBManager::chipId() const {
  std::lock_guard lock(stateMutex_);
  return chipId_;
}
std::string USBManager::machineId() const {
  std::lock_guard lock(stateMutex_);
  return machineId_;
}
std::string USBManager::vendor_id() const {
  std::lock_guard lock(stateMutex_);
  return vendor_id_;
}
std::string USBManager::product_id() const {
  std::lock_guard lock(stateMutex_);
  return product_id_;
}
// Returns the value cached by the last read or write; no transfer happens.
double USBManager::value(Control control, Bound bound) const {
  std::lock_guard lock(stateMutex_);
  return values_[control][bound];
}

// ---- picture controls ----

void USBManager::readControl(Control control, const ValuesCompletion& complete) {
  // With no camera, the completion gets zeros and nothing is cached.
  if (!isConnect_) {
    if (complete) complete(0, 0, 0);
    return;
  }
  const ControlInfo& c = info(control);
  double max, min, cur;
  std::string failed;
  {
    // ioMutex_ is held across all three reads and the copy out, so the three values belong
    // together. readControl runs on the caller's thread, not the request queue.
    std::lock_guard io(ioMutex_);
    const uint8_t requests[3] = {kUvcGetMax, kUvcGetMin, kUvcGetCur};
    // requests is indexed by the bound itself, so its order follows the Bound values from kMax to
    // kCur.
    for (int bound = kMax; bound <= kCur; ++bound) {
      uint8_t bytes[2] = {0, 0};
      // A failed read leaves the value last read.
      if (!controlUVCWarp(kDeviceToHost, requests[bound], selector(c.selector), bytes,
                          c.readLength)) {
        failed = lastFailure();
        continue;
      }
      // One-byte controls are sign-extended, so 0xFF reads as -1. Two-byte controls are
      // little-endian, so 0x10, 0x00 reads as 16.
      raw_[control][bound] = c.readLength == 1 ? int16_t(int8_t(bytes[0])) : int16_t(u16(bytes));
    }
    max = raw_[control][kMax];
    min = raw_[control][kMin];
    cur = raw_[control][kCur];
  }
  {
    std::lock_guard lock(stateMutex_);
    values_[control] = {max, min, cur};
  }
  if (failed.empty())
    CV_LOG_INFO(
        format("[USBManager] Get %s success (max: %f min: %f cur: %f)", c.name, max, min, cur));
  else
    CV_LOG_ERROR(format("[USBManager] Get %s failed: ", c.name) + failed);
  // The completion takes cur, min, max, the reverse of the max, min, cur order stored in values_.
  if (complete) complete(cur, min, max);
}

void USBManager::getBrightness(const ValuesCompletion& complete) {
  readControl(kBrightness, complete);
}
void USBManager::getFlicker(const ValuesCompletion& complete) { readControl(kFlicker, complete); }
void USBManager::getContrast(const ValuesCompletion& complete) { readControl(kContrast, complete); }
void USBManager::getSaturation(const ValuesCompletion& complete) {
  readControl(kSaturation, complete);
}
void USBManager::getSharpness(const ValuesCompletion& complete) {
  readControl(kSharpness, complete);
}
void USBManager::getGamma(const ValuesCompletion& complete) { readControl(kGamma, complete); }

int16_t USBManager::rawValueForFraction(double min, double max, double fraction) {
  // Example: min -64, max 64, fraction 0.5 gives a span of 64 and a raw value of 64 + -64 = 0;
  // fraction 1 gives 128 - 64 = 64.
  int16_t span = truncToInt16((max - min) * fraction);
  return truncToInt16(double(span) + min);
}

void USBManager::writeControl(Control control, double fraction, BoolCompletion complete) {
  runAsync([this, control, fraction, complete = std::move(complete)] {
    const ControlInfo& c = info(control);
    // The bounds come from the last readControl of this control, so a control needs to be read
    // before it is written.
    int16_t raw = rawValueForFraction(value(control, kMin), value(control, kMax), fraction);
    CV_LOG_INFO(format("[USBManager] Set %s (value: %d)", c.name, int(raw)));
    uint8_t bytes[2];
    putU16(bytes, uint16_t(raw));
    bool ok;
    {
      std::lock_guard io(ioMutex_);
      ok = controlUVCWarp(kHostToDevice, kUvcSetCur, selector(c.selector), bytes, 2);
      // raw_ is updated under ioMutex_ and values_ afterwards under stateMutex_, each only after
      // the camera accepted the write.
      if (ok) raw_[control][kCur] = raw;
    }
    if (ok) {
      double max, min;
      {
        std::lock_guard lock(stateMutex_);
        values_[control][kCur] = raw;
        max = values_[control][kMax];
        min = values_[control][kMin];
      }
      CV_LOG_INFO(format("[USBManager] Set %s success (max: %f min: %f cur: %f)", c.name, max, min,
                         double(raw)));
    }
    // The completion is posted to the completion queue whether or not the write succeeded.
    this->complete([complete, ok] {
      if (complete) complete(ok);
    });
  });
}

void USBManager::setBrightness(double f, BoolCompletion c) {
  writeControl(kBrightness, f, std::move(c));
}
void USBManager::setContrast(double f, BoolCompletion c) {
  writeControl(kContrast, f, std::move(c));
}
void USBManager::setSaturation(double f, BoolCompletion c) {
  writeControl(kSaturation, f, std::move(c));
}
void USBManager::setSharpness(double f, BoolCompletion c) {
  writeControl(kSharpness, f, std::move(c));
}
void USBManager::setGamma(double f, BoolCompletion c) { writeControl(kGamma, f, std::move(c)); }

void USBManager::setFlicker(int64_t value, BoolCompletion complete) {
  runAsync([this, value, complete = std::move(complete)] {
    CV_LOG_INFO(format("[USBManager] Set flicker (value: %zd)", ssize_t(value)));
    // Eight bytes, as the camera takes it; the V4L2 route writes the control's own size.
    uint8_t bytes[8];
    // Little-endian over all eight bytes: 50 gives 0x32 followed by seven zeros, and a negative
    // value fills the upper bytes with 0xFF.
    for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    bool ok;
    {
      std::lock_guard io(ioMutex_);
      ok = controlUVCWarp(kHostToDevice, kUvcSetCur, selector(info(kFlicker).selector), bytes, 8);
      // raw_ keeps only the low byte, sign-extended, in the same form the one-byte flicker read
      // stores.
      if (ok) raw_[kFlicker][kCur] = int16_t(int8_t(value));
    }
    if (ok) {
      double max, min;
      {
        std::lock_guard lock(stateMutex_);
        values_[kFlicker][kCur] = double(value);
        max = values_[kFlicker][kMax];
        min = values_[kFlicker][kMin];
      }
      CV_LOG_INFO(format("[USBManager] Set flicker success (max: %f min: %f cur: %f)", max, min,
                         double(value)));
    }
    this->complete([complete, ok] {
      if (complete) complete(ok);
    });
  });
}

// ---- information and identity ----

void USBManager::getInfo() {
  // Without a connection nothing is read, and api_version_ keeps its last value.
  if (!isConnect_) return;
  {
    std::lock_guard io(ioMutex_);
    // Reading into a copy leaves info_ unchanged if the read fails.
    uint8_t block[sizeof info_];
    std::memcpy(block, info_, sizeof block);
    // The result is not looked at: a failed read leaves the block last read.
    if (controlXUWarp(kDeviceToHost, selector(0x01), block, sizeof block)) {
      std::memcpy(info_, block, sizeof block);
    } else {
      std::string failed = lastFailure();
      std::lock_guard lock(stateMutex_);
      formatFailure_ = "the information request failed: " + failed;
    }
    // api_version_ is the first two bytes, little-endian; the remaining bytes are the firmware
    // text.
    api_version_ = u16(info_);
    std::string version = UsbText::utf8(info_ + 2, sizeof info_ - 2);
    {
      std::lock_guard lock(stateMutex_);
      firmwareVersion_ = version;
    }
    CV_LOG_INFO("[USBManager] C1 _firmwareVersion:" + version);
  }
  // getCustomerVersion has to follow the information read, because it only replaces
  // firmwareVersion_ with a longer text; this order decides which version wins.
  getXuid();
  getChipId();
  getCustomerVersion();
}

std::string USBManager::getXuid() {
  {
    std::lock_guard lock(stateMutex_);
    // Cleared first, so a failed read leaves the machine id empty rather than holding the previous
    // one.
    machineId_.clear();
  }
  std::lock_guard io(ioMutex_);
  if (controlXUWarp(kDeviceToHost, selector(0x12), kUnit4, xuid_, sizeof xuid_)) {
    std::string id = UsbText::ascii(xuid_, sizeof xuid_);
    std::lock_guard lock(stateMutex_);
    machineId_ = id;
  }
  return machineId();
}

void USBManager::getCustomerVersion() {
  std::lock_guard io(ioMutex_);
  if (!controlXUWarp(kDeviceToHost, selector(0x08), kUnit4, customerVersion_,
                     sizeof customerVersion_))
    return;
  std::string version = UsbText::ascii(customerVersion_, sizeof customerVersion_);
  {
    std::lock_guard lock(stateMutex_);
    // A customer version that is empty, or no longer than the text from the information read, is
    // ignored.
    if (version.empty() || version.size() <= firmwareVersion_.size()) return;
    firmwareVersion_ = version;
  }
  CV_LOG_INFO("[USBManager] C8 _firmwareVersion:" + version);
}

bool USBManager::textCommand(const std::string& command, uint8_t* reply) {
  // An overlong command is refused before anything is sent.
  if (command.size() > kMaxCommandLength) {
    CV_LOG_ERROR(format("[USBManager] Command too long (%zu bytes, at most %zu)", command.size(),
                        kMaxCommandLength));
    return false;
  }
  std::lock_guard io(ioMutex_);
  // Bytes after the zero keep what earlier frames held; the camera reads up to the zero.
  command_[0] = uint8_t(command.size());
  std::memcpy(command_ + 1, command.data(), command.size());
  command_[1 + command.size()] = 0;
  if (!controlXUWarp(kHostToDevice, selector(0x02), command_, sizeof command_)) return false;
  // reply belongs to the caller and must hold kCommandFrameSize bytes; it is cleared before the
  // read.
  std::memset(reply, 0, kCommandFrameSize);
  return controlXUWarp(kDeviceToHost, selector(0x02), reply, kCommandFrameSize);
}

std::string USBManager::getChipId() {
  {
    std::lock_guard lock(stateMutex_);
    // Cleared first, as in getXuid, so a failed command leaves the chip id empty.
    chipId_.clear();
  }
  uint8_t reply[kCommandFrameSize];
  // The reply's first byte is logged as a signed length, and the bytes after it become the id.
  if (textCommand("devmem 0x1e6e2150 64", reply)) {
    CV_LOG_INFO(format("[USBManager] Get chip id (len: %d buf: %s)", int(int8_t(reply[0])),
                       UsbText::raw(reply + 1, kCommandFrameSize - 1).c_str()));
    std::string id = UsbText::commandReply(reply + 1, kCommandFrameSize - 1);
    std::lock_guard lock(stateMutex_);
    chipId_ = id;
  }
  return chipId();
}

void USBManager::cmd(const std::string& command, const TextCompletion& complete) {
  uint8_t reply[kCommandFrameSize];
  std::string text;
  // cmd runs on the caller's thread and hands an empty text to the completion when either half of
  // the exchange fails.
  if (textCommand(command, reply)) {
    CV_LOG_INFO(format("[USBManager]Cmd (len: %d buf: %s)", int(int8_t(reply[0])),
                       UsbText::raw(reply + 1, kCommandFrameSize - 1).c_str()));
    text = UsbText::commandReply(reply + 1, kCommandFrameSize - 1);
  }
  if (complete) complete(text);
}

// ---- capture format ----

CameraFormat USBManager::setResolution(int32_t width, int32_t height) {
  std::lock_guard io(ioMutex_);
  // Level 4 and above use the longer uvc_c4_ block, older cameras use uvc_c4_old_; each block
  // keeps the last confirmed format between calls.
  bool current = api_version_ >= 4;
  uint8_t* block = current ? uvc_c4_ : uvc_c4_old_;
  uint16_t size = current ? sizeof uvc_c4_ : sizeof uvc_c4_old_;
  // Width and height go little-endian into the first four bytes, so 3840 is written as 0x00, 0x0F.
  putU16(block, uint16_t(width));
  putU16(block + 2, uint16_t(height));
  // On either failure the width and height are zeroed, which getCameraFormat reads as a rejected
  // size.
  if (!controlXUWarp(kHostToDevice, selector(0x04), block, size)) {
    putU16(block, 0);
    putU16(block + 2, 0);
    CV_LOG_WARNING(format("[USBManager]Set resolution fail (width: %d height: %d)", width, height));
  } else {
    CV_LOG_INFO(format("[USBManager]Set resolution success (width: %d height: %d)", width, height));
    uint8_t reply[sizeof uvc_c4_];
    std::memcpy(reply, block, size);
    // The camera's reply replaces the whole block, and with it the fields of view decoded below.
    if (controlXUWarp(kDeviceToHost, selector(0x04), reply, size)) {
      std::memcpy(block, reply, size);
    } else {
      putU16(block, 0);
      putU16(block + 2, 0);
      CV_LOG_WARNING(current ? "[USBManager]Get (uvc_c4) camera format fail"
                             : "[USBManager]Get (uvc_c4_old) camera format fail");
    }
  }
  CameraFormat result;
  result.width = u16(block);
  result.height = u16(block + 2);
  result.hfov = u16(block + 4);
  result.vfov = u16(block + 6);
  // enableVFov is set only with the long block, when the value at offset 10 exceeds the one at
  // offset 6.
  result.enableVFov = current && u16(block + 10) > u16(block + 6);
  return result;
}

void USBManager::getCameraFormat(const std::vector<CaptureFormatInfo>& formats,
                                 FormatCompletion complete) {
  // A null completion is replaced with an empty one, so every later path can call it without a
  // check.
  if (!complete) complete = [](CameraFormat, std::optional<CaptureFormatInfo>) {};
  auto failWith = [this](const std::string& why) {
    std::lock_guard lock(stateMutex_);
    formatFailure_ = why;
  };
  // formatFailure_ starts empty, so a reason left by an earlier call is not reported.
  failWith("");
  if (!isConnect_) {
    failWith("the camera's control side is not open");
    complete(CameraFormat{}, std::nullopt);
    return;
  }
  // getInfo refreshes api_version_, which decides which block setResolution uses.
  getInfo();
  CV_LOG_INFO(format("[USBManager] xu_api_level = %d", int(api_version_.load())));
  if (api_version_ == 0) {
    // The information read's own failure, when it failed.
    if (formatFailure().empty()) failWith("the camera reports API level 0");
    complete(CameraFormat{}, std::nullopt);
    return;
  }
  int32_t bestWidth = 0;
  int32_t bestHeight = 2147483647;
  std::optional<CaptureFormatInfo> chosen;
  CameraFormat chosenFormat;
  for (const CaptureFormatInfo& f : formats) {
    CV_LOG_INFO("[USBManager] formatName = " + f.formatName);
    CV_LOG_INFO("[USBManager] format = " + f.description);
    // Only MJPEG formats 4992 or 3840 wide are candidates, and each candidate is sent to the
    // camera to get its confirmed format.
    if (f.formatName.find("MJPEG") == std::string::npos) continue;
    CV_LOG_INFO(format("[USBManager] Resolution w = %d h = %d", f.width, f.height));
    if (f.width != 4992 && f.width != 3840) continue;
    CameraFormat confirmed = setResolution(f.width, f.height);
    // Trace: for 3840 x 1920 then 4992 x 1080, the first is chosen and bestHeight becomes 1920;
    // the second is at least as wide and no taller, so it replaces the first. With equal width and
    // height, the later format wins.
    if (f.width >= bestWidth) {
      bestWidth = f.width;
      if (f.height <= bestHeight) {
        bestHeight = f.height;
        chosen = f;
        chosenFormat = confirmed;
      }
    }
  }
  // A zero width or height means setResolution failed for the chosen format, and lastFailure_ then
  // holds the transfer's reason.
  if (!chosen || chosenFormat.width == 0 || chosenFormat.height == 0) {
    failWith(!chosen ? "the camera offers no MJPEG format 3840 or 4992 wide"
                     : "the format request failed: " + lastFailure());
    // When a format was chosen, its zeroed confirmation is still passed on, but with no capture
    // format.
    complete(chosen ? chosenFormat : CameraFormat{}, std::nullopt);
    return;
  }
  // The camera was told every size in turn; tell it the chosen one last.
  setResolution(chosenFormat.width, chosenFormat.height);
  failWith("");
  complete(chosenFormat, chosen);
}

void USBManager::getProjectionInfo(const ProjectionCompletion& complete) {
  // With no completion, nothing is read at all.
  if (!complete) return;
  if (!isConnect_) {
    complete(0, 0, 0, 0, 0, 0, 0);
    return;
  }
  int32_t v[7];
  {
    std::lock_guard io(ioMutex_);
    if (api_version_ >= 4) {
      const uint8_t* b = uvc_c4_;
      // The seven values come from offsets 12, 8, 10, 4, 6, 0 and 2 of the long block; offsets 0
      // to 6 hold the width, height and the two fields of view that setResolution decodes.
      int32_t fields[7] = {u16(b + 12), u16(b + 8), u16(b + 10), u16(b + 4),
                           u16(b + 6),  u16(b),     u16(b + 2)};
      std::copy(fields, fields + 7, v);
    } else {
      // The short block has no projection type and no maximum fields of view.
      const uint8_t* b = uvc_c4_old_;
      int32_t fields[7] = {0, 0, 0, u16(b + 4), u16(b + 6), u16(b), u16(b + 2)};
      std::copy(fields, fields + 7, v);
    }
  }
  complete(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

// ---- field of view and voice direction ----

void USBManager::setVerticalFov(int64_t value, BoolCompletion complete) {
  // Below API level 5, the completion runs at once on the caller's thread with false, not on the
  // completion queue.
  if (api_version_ < 5) {
    if (complete) complete(false);
    return;
  }
  runAsync([this, value, complete = std::move(complete)] {
    bool ok;
    {
      std::lock_guard io(ioMutex_);
      putU16(verticalFov_, 0);
      // Only the low 16 bits are sent, after two zero bytes. The read-back runs only if the write
      // succeeded, and it overwrites verticalFov_ with the camera's reply.
      putU16(verticalFov_ + 2, uint16_t(uint64_t(value) & 0xFFFF));
      ok = controlXUWarp(kHostToDevice, selector(0x08), verticalFov_, sizeof verticalFov_) &&
           controlXUWarp(kDeviceToHost, selector(0x08), verticalFov_, sizeof verticalFov_);
    }
    this->complete([complete, ok] {
      if (complete) complete(ok);
    });
  });
}

void USBManager::getDoaFormat(DoaCompletion complete) {
  // An adapter that drops the failure text.
  readDoaFormat([complete = std::move(complete)](DoaFormat record, const std::string&) {
    if (complete) complete(record);
  });
}

void USBManager::readDoaFormat(DoaReadCompletion complete) {
  if (api_version_ < 5) {
    // Below level 5, the default record arrives at once on the caller's thread with no failure
    // text.
    if (complete) complete(DoaFormat::defaultFormat(), std::string());
    return;
  }
  runAsync([this, complete = std::move(complete)] {
    DoaFormat record = DoaFormat::defaultFormat();
    std::string failure;
    {
      std::lock_guard io(ioMutex_);
      // Because &failure is passed, transfer reports a short reply as text instead of logging it,
      // and the reason reaches the completion.
      if (transfer(kUsbClassInterfaceIn, kUvcGetCur, selector(0x0B), kUnit3, doa_, sizeof doa_,
                   &failure))
        record = DoaFormat::fromWire(doa_);
    }
    this->complete([complete, record, failure] {
      if (complete) complete(record, failure);
    });
  });
}

// ---- update status ----

void USBManager::checkStatus(StatusCompletion complete) {
  runAsync([this, complete = std::move(complete)] {
    // A failed read delivers 0 and 0.
    uint8_t code = 0, second = 0;
    {
      std::lock_guard io(ioMutex_);
      if (controlXUWarp(kDeviceToHost, selector(0x06), status_block_, sizeof status_block_)) {
        code = status_block_[0];
        second = status_block_[1];
      }
    }
    this->complete([complete, code, second] {
      if (complete) complete(code, second);
    });
  });
}

void USBManager::startCheckStatusLoop(StatusCompletion complete) {
  runAsync([this, complete = std::move(complete)] {
    int silent = 0;
    for (;;) {
      uint8_t code, second;
      bool read;
      {
        std::lock_guard io(ioMutex_);
        read = controlXUWarp(kDeviceToHost, selector(0x06), status_block_, sizeof status_block_);
        code = status_block_[0];
        second = status_block_[1];
      }
      // A closed camera ends the loop, and so does a minute of failed reads. A failed read
      // delivers nothing: repeating the last status would hide a camera that has gone, which
      // the caller finds by the silence.
      silent = read ? 0 : silent + 1;
      // The loop stops after kStatusLoopSilentReads failed reads in a row, or at the first failed
      // read once isConnect_ is false.
      if (!read && (!isConnect_ || silent >= kStatusLoopSilentReads)) return;
      // pause returns false once destruction begins, which ends the loop before its next read.
      if (!pause(std::chrono::seconds(1))) return;
      if (!read) continue;
      this->complete([complete, code, second] {
        if (complete) complete(code, second);
      });
      // Codes 5 and 6 end the loop after they are delivered.
      if (code == 5 || code == 6) return;
    }
  });
}

void USBManager::setUpdateMode(const BoolCompletion& complete) {
  // Both update calls run on the caller's thread and block it, for ten seconds here and five in
  // triggerUpdate, even when the write failed. The completion runs on that same thread.
  bool ok;
  {
    std::lock_guard io(ioMutex_);
    updateMode_[0] = 1;
    ok = controlXUWarp(kHostToDevice, selector(0x06), updateMode_, 1);
  }
  // pause's result is ignored, so destruction only shortens the wait.
  pause(std::chrono::seconds(10));
  if (complete) complete(ok);
}

void USBManager::triggerUpdate(const BoolCompletion& complete) {
  bool ok;
  {
    std::lock_guard io(ioMutex_);
    // The mode byte is 1 in setUpdateMode and 2 here; only that one byte of updateMode_ is sent.
    updateMode_[0] = 2;
    ok = controlXUWarp(kHostToDevice, selector(0x06), updateMode_, 1);
  }
  pause(std::chrono::seconds(5));
  if (complete) complete(ok);
}

}  // namespace corvane
