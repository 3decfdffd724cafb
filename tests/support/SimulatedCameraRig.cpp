/*
 * Builds a test camera for the whole program from fakes and runs it on a real clock. Video is
 * turned into MJPEG frames by clipFrames. The constructor lays out the sysfs entries, the capture
 * and metadata nodes, and the loopback node with its output. install() hands these to the
 * program's managers. After start(), streamLoop() pushes frames into the capture node until
 * stop(). unplug() and plug() take the same devices away and bring them back, and then tell the
 * program through udev-style events. All of the rig's state shares one mutex, and streamLoop()
 * holds it except while it waits.
 */
#include "SimulatedCameraRig.h"

#include <libyuv.h>
#include <turbojpeg.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "camera/CameraEnvironment.h"
#include "camera/USBManager.h"
#include "camera/VideoDecoder.h"
#include "main/VirtualCameraSink.h"
#include "qt/DeviceMonitor.h"

namespace testsupport {

namespace {

// A frame the driver has no free buffer for is lost, as a real camera's is: never more than
// this many wait in the node.
constexpr size_t kMaxWaitingFrames = 2;

// Encodes one frame as a baseline JPEG with 4:2:2 chroma at quality 85. The row pitch is width *
// 4, so the input must be exactly width x height 4-byte pixels. An empty result means the
// compression failed.
std::vector<uint8_t> encodeBgrx(const std::vector<uint8_t>& pixels, int width, int height) {
  tjhandle h = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> out;
  if (tjCompress2(h, pixels.data(), width, width * 4, height, TJPF_BGRX, &buf, &size, TJSAMP_422,
                  85, TJFLAG_FASTDCT) == 0)
    out.assign(buf, buf + size);
  tjFree(buf);
  tjDestroy(h);
  return out;
}

}  // namespace

// Decodes each frame to 4-byte pixels, scales it when the file's size differs from the one asked
// for, and encodes it. Decoding stops at `count` frames, at the first missing buffer, or when
// advance() reports no further frame. For example, a 2-frame file asked for 3 frames gives 2.
std::vector<std::vector<uint8_t>> SimulatedCameraRig::clipFrames(const std::string& path, int width,
                                                                 int height, int count,
                                                                 std::string* error) {
  std::vector<std::vector<uint8_t>> frames;
  std::string why;
  auto decoder = corvane::VideoDecoder::open(path, why);
  if (!decoder) {
    if (error) *error = why;
    return frames;
  }
  const int w = decoder->width(), h = decoder->height();
  // Both buffers are sized once and reused for every frame: argb for the file's own size and
  // scaled for the requested size.
  std::vector<uint8_t> argb(size_t(w) * h * 4);
  std::vector<uint8_t> scaled(size_t(width) * height * 4);
  bool more = true;
  while (int(frames.size()) < count && more) {
    platform::PixelBufferRef frame = decoder->currentBuffer();
    if (!frame) break;
    // The decoder hands out full-range NV12, as the camera's own frames are.
    libyuv::NV12ToARGBMatrix(frame->baseAddress(0), int(frame->bytesPerRow(0)),
                             frame->baseAddress(1), int(frame->bytesPerRow(1)), argb.data(), w * 4,
                             &libyuv::kYuvJPEGConstants, w, h);
    // libyuv's ARGB is stored as B, G, R, A bytes in memory, which is why the encoder reads these
    // buffers as TJPF_BGRX.
    const std::vector<uint8_t>* pixels = &argb;
    if (w != width || h != height) {
      libyuv::ARGBScale(argb.data(), w * 4, w, h, scaled.data(), width * 4, width, height,
                        libyuv::kFilterBilinear);
      pixels = &scaled;
    }
    frames.push_back(encodeBgrx(*pixels, width, height));
    more = decoder->advance();
  }
  // `error` is touched only when nothing at all was decoded, so a short clip still leaves it as
  // the caller set it.
  if (frames.empty() && error) *error = "no frame could be decoded";
  return frames;
}

SimulatedCameraRig::SimulatedCameraRig(Options options)
    : options_(std::move(options)),
      usb_(std::make_shared<SimulatedCamera>()),
      ownEvents_(std::make_unique<FakeDeviceEventSource>()) {
  // This raw pointer stays valid after install() moves ownerEvents_ away, because the object
  // itself does not move. unplug() and plug() therefore keep pushing to the source that the device
  // monitor then owns.
  events_ = ownEvents_.get();
  usb_->setApiLevel(5);
  // The control side confirms the streamed size with hfov 360, vfov 101, max 360 x 120 and
  // projection 1. setFrames() gives any new size the same values.
  usb_->addMode(uint16_t(options_.width), uint16_t(options_.height), {360, 101, 360, 120, 1});
  // addNodesLocked() expects the mutex to be held. It is taken here even though no other thread
  // can exist yet.
  std::lock_guard lock(mutex_);
  addNodesLocked();
  // The virtual camera's device, made beforehand as scripts/setup's module makes it.
  sysfs_.addVirtualNode(kLoopbackNode, corvane::VirtualCameraSink::kCardLabel);
  loopback_.addNode(sysfs_.devicePath(kLoopbackNode),
                    FakeV4l2Device::loopbackNode(corvane::VirtualCameraSink::kCardLabel, 7,
                                                 platform::LoopbackOutput::kClientUsageEvent));
  loopback_.keepLastWriteOnly();
  loopbackOutput_ =
      std::make_unique<platform::LoopbackOutput>(loopback_, sysfs_.sysRoot(), sysfs_.devRoot());
}

// Joining the frame thread here keeps streamLoop() from touching members after they are destroyed.
// If the rig was never started, there is nothing to join.
SimulatedCameraRig::~SimulatedCameraRig() { stop(); }

void SimulatedCameraRig::addNodesLocked() {
  // The capture and metadata nodes sit under the same USB port with the same ids, so the program
  // sees them as one device.
  sysfs_.addUsbVideoNode(kCaptureNode, kUsbPort, SimulatedCamera::kVendorId,
                         SimulatedCamera::kProductId, options_.name);
  sysfs_.addUsbVideoNode(kMetadataNode, kUsbPort, SimulatedCamera::kVendorId,
                         SimulatedCamera::kProductId, options_.name);
  // Only the metadata node's sysfs index is overwritten, to 1. This is what tells it apart from
  // the capture node, whose entry is otherwise the same.
  std::ofstream(sysfs_.sysRoot() + "/class/video4linux/" + kMetadataNode + "/index") << "1\n";
  addDeviceNodesLocked();
}

void SimulatedCameraRig::addDeviceNodesLocked() {
  FakeV4l2Device::Node capture;
  capture.card = options_.name;
  capture.busInfo = std::string("usb-0000:00:14.0-") + kUsbPort;
  // The capture node offers MJPEG at 1280x720 and at the streamed size, both at 30 frames per
  // second.
  capture.formats = {{V4L2_PIX_FMT_MJPEG, {{1280, 720}, {options_.width, options_.height}}, {30}}};
  capture_.addNode(sysfs_.devicePath(kCaptureNode), capture);
  // The metadata node copies the card name and bus info so that it matches the capture node. Its
  // capabilities are swapped for metadata capture with no pixel formats.
  FakeV4l2Device::Node metadata = capture;
  metadata.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  metadata.formats = {};
  capture_.addNode(sysfs_.devicePath(kMetadataNode), metadata);
}

void SimulatedCameraRig::install() {
  std::lock_guard lock(mutex_);
  // Only the first call hands anything over. A second call must not run again, because ownEvents_
  // is already empty by then.
  if (installed_) return;
  installed_ = true;
  FakeV4l2Device* capture = &capture_;
  const std::string sysRoot = sysfs_.sysRoot(), devRoot = sysfs_.devRoot();
  // The lambda captures the fake device's address and copies of the two roots, not `this`.
  corvane::CameraEnvironment::Override::use([capture, sysRoot, devRoot](auto& env) {
    env.v4l2 = capture;
    env.sysRoot = sysRoot;
    env.devRoot = devRoot;
  });
  corvane::USBManager::Override::use(usb_->connector());
  platform::DeviceMonitor::Override::use(std::move(ownEvents_));
  corvane::VirtualCameraSink::Override::use(loopbackOutput_.get());
}

void SimulatedCameraRig::start() {
  std::lock_guard lock(mutex_);
  // A running thread is left alone. stopping_ is reset so that a start() after stop() streams
  // again.
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { streamLoop(); });
}

void SimulatedCameraRig::stop() {
  {
    std::lock_guard lock(mutex_);
    // The flag is set under the lock so the waiting thread cannot miss it between checking its
    // predicate and sleeping. notify_all runs after the lock is released.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SimulatedCameraRig::streamLoop() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(mutex_);
  // framesPerSecond must be above zero. At 30 the period is 1'000'000'000 / 30 = 33'333'333 ns.
  const auto period = std::chrono::nanoseconds(1'000'000'000LL / options_.framesPerSecond);
  auto due = Clock::now();
  while (!stopping_) {
    if (plugged_ && !stalled_ && !options_.frames.empty() &&
        capture_.pendingFrames() < kMaxWaitingFrames) {
      // next_ cycles through the frames: with 3 frames, ticks 0, 1, 2, 3 push frames 0, 1, 2, 0.
      // setFrames() resets it to 0.
      capture_.pushFrame(options_.frames[next_ % options_.frames.size()]);
      ++next_;
      // streamed_ is atomic because framesStreamed() reads it without the mutex.
      ++streamed_;
    }
    // Deadlines sit on a fixed grid from the first tick, so waking a little late does not stretch
    // the period.
    due += period;
    // A loop that fell behind (a busy machine) does not try to catch up with a burst.
    if (due < Clock::now()) due = Clock::now();
    // The wait releases the mutex, and this is the only time other threads can take it while
    // streaming. Only stopping_ ends the wait early; spurious wakeups go back to waiting.
    wake_.wait_until(lock, due, [this] { return stopping_; });
  }
}

void SimulatedCameraRig::unplug() {
  std::lock_guard lock(mutex_);
  if (!plugged_) return;
  plugged_ = false;
  // The control side, the capture node and the sysfs entries go first, so a program reacting to
  // the remove events already finds them gone.
  usb_->unplug();
  capture_.unplug();
  sysfs_.removeUsbDevice(kUsbPort);
  const std::string usbPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + std::string(kUsbPort);
  // Events go out as metadata node, capture node, then USB device. plug() announces them in the
  // reverse order.
  for (const char* node : {kMetadataNode, kCaptureNode})
    events_->push({"remove", "video4linux", "/dev/" + std::string(node),
                   usbPath + "/" + kUsbPort + ":1.0/video4linux/" + node});
  events_->push({"remove", "usb", "/dev/bus/usb/001/002", usbPath});
}

void SimulatedCameraRig::plug() {
  std::lock_guard lock(mutex_);
  if (plugged_) return;
  plugged_ = true;
  // The sysfs entries and the device nodes are made again before the add events, so a program
  // acting on "add" finds them.
  addNodesLocked();
  capture_.replug();
  usb_->plugIn();
  const std::string usbPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/" + std::string(kUsbPort);
  events_->push({"add", "usb", "/dev/bus/usb/001/003", usbPath});
  for (const char* node : {kCaptureNode, kMetadataNode})
    events_->push({"add", "video4linux", "/dev/" + std::string(node),
                   usbPath + "/" + kUsbPort + ":1.0/video4linux/" + node});
}

bool SimulatedCameraRig::pluggedIn() const {
  std::lock_guard lock(mutex_);
  return plugged_;
}

// The rig's mutex is not taken here; each request goes straight to the capture device.
void SimulatedCameraRig::failOneBuffer(int error) { capture_.failDequeues(error, 1); }

void SimulatedCameraRig::endStreamsAfter(std::optional<std::chrono::milliseconds> life) {
  // A missing duration is passed on as nullopt, which clears the setting. A given one is converted
  // to the platform clock's unit.
  capture_.endStreamsAfter(life ? std::optional<platform::Clock::Duration>(
                                      std::chrono::duration_cast<platform::Clock::Duration>(*life))
                                : std::nullopt);
}

void SimulatedCameraRig::delayFirstFrames(std::optional<std::chrono::milliseconds> delay) {
  capture_.delayFirstFrames(delay
                                ? std::optional<platform::Clock::Duration>(
                                      std::chrono::duration_cast<platform::Clock::Duration>(*delay))
                                : std::nullopt);
}

void SimulatedCameraRig::flagOneBuffer() { capture_.flagErrorBuffers(1); }

void SimulatedCameraRig::setStalled(bool stalled) {
  std::lock_guard lock(mutex_);
  stalled_ = stalled;
}

bool SimulatedCameraRig::stalled() const {
  std::lock_guard lock(mutex_);
  return stalled_;
}

void SimulatedCameraRig::setFrames(int width, int height,
                                   std::vector<std::vector<uint8_t>> frames) {
  std::lock_guard lock(mutex_);
  // The next tick of streamLoop() sees the new size and frames, because it reads options_ under
  // the same mutex.
  options_.width = width;
  options_.height = height;
  options_.frames = std::move(frames);
  next_ = 0;
  // The control side is also given the new size, so its format requests confirm it.
  usb_->addMode(uint16_t(width), uint16_t(height), {360, 101, 360, 120, 1});
  addDeviceNodesLocked();
}

// The voice-direction request: the camera's extension unit 3, selector 0x0B. Its type code stays
// the one the rig starts with (0), which makes the camera the program's voice source.
void SimulatedCameraRig::setVoice(std::optional<int> degrees) {
  // Silence clears the voice flag and sends angle 0.
  usb_->setDoaBlock(SimulatedCamera::doaBlock(0, degrees.has_value(), degrees.value_or(0)));
}

void SimulatedCameraRig::failVoiceRequest(std::optional<SimulatedCamera::Failure> failure) {
  // In UVC's wIndex the high byte is the unit id and the low byte is the interface, so 0x0300 is
  // unit 3 on interface 0.
  usb_->failSelector(failure, 0x0300, 0x0B);
}

// Each entry in the loopback device's write-size log counts as one frame written by the program.
size_t SimulatedCameraRig::loopbackFrames() const { return loopback_.writeSizes().size(); }

}  // namespace testsupport
