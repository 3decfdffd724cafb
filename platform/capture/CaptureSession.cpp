/*
 * Captures frames from a V4L2 camera through V4l2Api and hands them to a delegate on its serial
 * queue. startRunning() opens the device, sets the format, maps and queues the driver's buffers,
 * then runs captureLoop() on its own thread. The loop dequeues each filled buffer, passes it to
 * handleBuffer() and queues it again. MJPEG and JPEG frames go to a decoder pool, while YUYV and
 * NV12 are converted into pooled NV12 buffers and stretched to full range; both paths end in
 * deliver(). Settings and results are shared with the loop under mutex_, and stopRunning() wakes
 * the loop through a pipe, joins it and releases everything in teardown().
 */
#include "capture/CaptureSession.h"

#include <fcntl.h>
#include <libyuv.h>
#include <linux/videodev2.h>
#include <syslog.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "capture/StreamFailureRule.h"

#include "dispatch/ThreadStart.h"

namespace platform {

namespace {

// Video-range luma 16..235 and chroma 16..240 stretched to the full 0..255 the frames carry.
struct RangeTables {
  // Luma maps 16 to 0 and 235 to 255, rounding by adding 109, about half of 219; 0 computes to -18
  // and is clamped to 0.
  std::array<uint8_t, 256> luma{}, chroma{};
  RangeTables() {
    for (int v = 0; v < 256; ++v) {
      int y = ((v - 16) * 255 + 109) / 219;
      // Chroma keeps 128 at 128 and maps 240 to 255; the division truncates toward zero.
      int c = ((v - 128) * 255) / 224 + 128;
      luma[v] = uint8_t(y < 0 ? 0 : y > 255 ? 255 : y);
      chroma[v] = uint8_t(c < 0 ? 0 : c > 255 ? 255 : c);
    }
  }
};

void expandRange(PixelBuffer& frame) {
  // Built once, on the first call.
  static const RangeTables tables;
  for (size_t p = 0; p < 2; ++p) {
    const auto& lut = p == 0 ? tables.luma : tables.chroma;
    // Both planes are width bytes wide, because the NV12 chroma plane interleaves U and V at half
    // the width.
    size_t rowBytes = size_t(frame.width());
    for (int y = 0; y < frame.planeHeight(p); ++y) {
      uint8_t* row = frame.baseAddress(p) + size_t(y) * frame.bytesPerRow(p);
      for (size_t x = 0; x < rowBytes; ++x) row[x] = lut[row[x]];
    }
  }
}

void defaultLog(const std::string& line) { syslog(LOG_WARNING, "capture: %s", line.c_str()); }

}  // namespace

CaptureSession::CaptureSession(V4l2Api& api) : CaptureSession(api, Options{}) {}

CaptureSession::CaptureSession(V4l2Api& api, Options options) : api_(api), options_(options) {}

CaptureSession::~CaptureSession() { stopRunning(); }

// A session takes one device, and only one that has video and a path.
bool CaptureSession::canAddInput(const CaptureDevice& device) const {
  std::lock_guard lock(mutex_);
  return !device_ && device.hasVideo() && !device.devicePath.empty();
}

void CaptureSession::addInput(const CaptureDevice& device) {
  std::lock_guard lock(mutex_);
  device_ = device;
}

void CaptureSession::setActiveFormat(const CaptureFormat& format) {
  std::lock_guard lock(mutex_);
  requested_ = format;
}

void CaptureSession::setSampleBufferDelegate(SampleBufferDelegate* delegate, SerialQueue* queue) {
  std::lock_guard lock(mutex_);
  delegate_ = delegate;
  queue_ = queue;
}

bool CaptureSession::isRunning() const { return running_; }

std::optional<CaptureFormat> CaptureSession::acceptedFormat() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::string CaptureSession::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

CaptureSession::StartFailure CaptureSession::lastFailure() const {
  std::lock_guard lock(mutex_);
  return lastFailure_;
}

// EBUSY (another program holds the camera) and EACCES or EPERM get their own kinds; any other
// error takes the kind the calling step names.
CaptureSession::StartFailure CaptureSession::failureOf(int error, StartFailure otherwise) {
  if (error == EBUSY) return StartFailure::busy;
  if (error == EACCES || error == EPERM) return StartFailure::permission;
  return otherwise;
}

// Records the reason, logs it and undoes whatever startRunning() had set up so far, so any step
// can fail without cleaning up itself; always returns false.
bool CaptureSession::fail(const std::string& what, StartFailure kind) {
  {
    std::lock_guard lock(mutex_);
    lastError_ = what;
    lastFailure_ = kind;
  }
  defaultLog(what);
  teardown();
  return false;
}

bool CaptureSession::startRunning() {
  // Starting a session that is already running succeeds without doing anything.
  if (running_) return true;
  CaptureDevice device;
  CaptureFormat format;
  {
    std::lock_guard lock(mutex_);
    if (!device_) {
      lastError_ = "no device";
      lastFailure_ = StartFailure::other;
      return false;
    }
    // lastFailure_ is reset only once a device is present, so each failed start leaves its own
    // kind.
    lastFailure_ = StartFailure::none;
    device = *device_;
    // Without a requested format, the device's first listed format is used.
    format = requested_ ? *requested_ : device.formats.front();
  }
  // Opened non-blocking, so a dequeue with nothing ready fails instead of hanging; readiness comes
  // from waitReadable().
  fd_ = api_.open(device.devicePath.c_str(), O_RDWR | O_NONBLOCK);
  if (fd_ < 0) {
    int error = errno;
    return fail("cannot open " + device.devicePath + ": " + std::strerror(error),
                failureOf(error, StartFailure::other));
  }

  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = uint32_t(format.width);
  fmt.fmt.pix.height = uint32_t(format.height);
  fmt.fmt.pix.pixelformat = format.fourcc;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  if (api_.ioctl(fd_, VIDIOC_S_FMT, &fmt) != 0) {
    // Busy: another program streams from the camera and holds its format.
    int error = errno;
    return fail("setting the format failed: " + std::string(std::strerror(error)),
                failureOf(error, StartFailure::format));
  }
  // The driver may adjust what it was asked for: work with what it accepted.
  CaptureFormat accepted = format;
  // S_FMT rewrites fmt with what the driver will deliver, and everything below uses those values.
  accepted.fourcc = fmt.fmt.pix.pixelformat;
  accepted.name = CaptureFormat::nameOf(accepted.fourcc);
  accepted.width = int(fmt.fmt.pix.width);
  accepted.height = int(fmt.fmt.pix.height);
  uint32_t f = accepted.fourcc;
  // Only these four codings have a conversion path below.
  if (f != V4L2_PIX_FMT_MJPEG && f != V4L2_PIX_FMT_JPEG && f != V4L2_PIX_FMT_YUYV &&
      f != V4L2_PIX_FMT_NV12)
    return fail("the device delivers " + accepted.name + ", which cannot be converted",
                StartFailure::format);
  // NV12 chroma is half height and half width, so both sides must be even and at least 2.
  if (accepted.width < 2 || accepted.height < 2 || accepted.width % 2 || accepted.height % 2)
    return fail("the device accepted an unusable size", StartFailure::format);
  {
    std::lock_guard lock(mutex_);
    accepted_ = accepted;
  }

  v4l2_requestbuffers req{};
  // The driver may grant a different number of buffers and reports it in req.count.
  req.count = uint32_t(options_.bufferCount);
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (api_.ioctl(fd_, VIDIOC_REQBUFS, &req) != 0) {
    int error = errno;
    return fail("the device gave no capture buffers: " + std::string(std::strerror(error)),
                failureOf(error, StartFailure::other));
  }
  // With a single buffer, the driver would have nothing to fill while the loop holds it.
  if (req.count < 2)
    return fail("the device gave no capture buffers: " + std::to_string(req.count) +
                    " buffer(s) where 2 are needed",
                StartFailure::other);
  // Each buffer is queried, mapped and queued. A failure midway leaves mappings_ holding the
  // buffers mapped so far, which teardown() unmaps.
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = i;
    if (api_.ioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return fail("querying a buffer failed");
    void* p = api_.mmap(buf.length, fd_, off_t(buf.m.offset));
    if (!p) return fail("mapping a buffer failed");
    mappings_.push_back({p, buf.length});
    if (api_.ioctl(fd_, VIDIOC_QBUF, &buf) != 0) return fail("queueing a buffer failed");
  }
  // The wake pipe lets stopRunning() end captureLoop()'s wait at once instead of after its
  // timeout.
  if (pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) return fail("no wake pipe");

  if (f == V4L2_PIX_FMT_MJPEG || f == V4L2_PIX_FMT_JPEG) {
    // The decoder calls deliver() itself for each decoded frame; its frame pool is sized from the
    // worker count.
    decoder_ = std::make_unique<MjpegDecoderPool>(
        options_.decodeWorkers, accepted.width, accepted.height,
        [this](const PixelBufferRef& frame, int64_t ts) { deliver(frame, ts); }, defaultLog,
        frameBuffers(accepted.width, accepted.height,
                     MjpegDecoderPool::bufferCount(options_.decodeWorkers)));
    if (const auto& refused = decoder_->refused())
      return fail("no thread can decode the frames: " + *refused, StartFailure::thread);
  } else {
    // Four NV12 buffers serve the converting path.
    convertBuffers_ = frameBuffers(accepted.width, accepted.height, 4);
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (api_.ioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
    int error = errno;
    return fail("starting the stream failed: " + std::string(std::strerror(error)),
                failureOf(error, StartFailure::other));
  }
  // running_ is set before the thread starts, so isRunning() is already true when the loop runs;
  // it is cleared again if the thread is refused.
  stopping_ = false;
  running_ = true;
  if (auto refused = ThreadStart::start(thread_, [this] { captureLoop(); })) {
    running_ = false;
    return fail("the capture thread cannot be started: " + *refused, StartFailure::thread);
  }
  return true;
}

std::shared_ptr<FrameBufferPool> CaptureSession::frameBuffers(int width, int height,
                                                              size_t capacity) {
  if (options_.frameBuffers) return options_.frameBuffers->pool(width, height, capacity);
  return std::make_shared<FrameBufferPool>(width, height, capacity);
}

void CaptureSession::captureLoop() {
  std::string node;
  {
    std::lock_guard lock(mutex_);
    if (device_) node = device_->devicePath;
  }
  StreamFailureRule rule;
  StreamFailureRule::Verdict verdict = StreamFailureRule::Verdict::retry;
  // Whether a failure with `error` ends the loop.
  auto ends = [&](int error) {
    std::error_code ec;
    // Whether the device node still exists lets the rule tell an unplugged camera from other
    // errors; with no path, the node is taken as present.
    verdict = rule.onFailure(error, node.empty() || std::filesystem::exists(node, ec));
    if (verdict == StreamFailureRule::Verdict::skip)
      defaultLog(std::string("a capture buffer failed (") + std::strerror(error) +
                 "): skipped, streaming goes on");
    return verdict == StreamFailureRule::Verdict::unplugged ||
           verdict == StreamFailureRule::Verdict::ended;
  };
  while (!stopping_) {
    // Waits up to 1000 ms on the device or the wake pipe; 0 means a timeout, which only rechecks
    // stopping_.
    int r = api_.waitReadable(fd_, wakeFds_[0], 1000);
    if (stopping_) break;
    if (r < 0) {
      if (ends(errno)) break;
      continue;
    }
    if (r == 0) continue;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (api_.ioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
      if (ends(errno)) break;
      continue;
    }
    // A buffer with an out-of-range index or the error flag counts as a failure, not a frame.
    if (buf.index < mappings_.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
      rule.onFrame();
      // bytesused is capped at the mapping's length, so nothing past the mapping is read.
      size_t used = std::min<size_t>(buf.bytesused, mappings_[buf.index].length);
      // Microseconds: 5 s and 250000 µs give 5250000.
      int64_t ts = int64_t(buf.timestamp.tv_sec) * 1000000 + buf.timestamp.tv_usec;
      handleBuffer(static_cast<const uint8_t*>(mappings_[buf.index].address), used, ts);
    } else if (ends(StreamFailureRule::kFlaggedBufferError)) {
      break;
    }
    // Every dequeued buffer is queued again, whether delivered or not, so the driver keeps its
    // full set.
    if (api_.ioctl(fd_, VIDIOC_QBUF, &buf) != 0 && ends(errno)) break;
  }
  const bool unplugged = verdict == StreamFailureRule::Verdict::unplugged;
  // An end the loop reached by itself, and not through stopRunning(), is reported to the delegate
  // on its queue: ENODEV for an unplug, otherwise the rule's last error.
  if ((unplugged || verdict == StreamFailureRule::Verdict::ended) && !stopping_) {
    running_ = false;
    const int error = rule.lastError();
    defaultLog(unplugged ? "the camera went away"
                         : std::string("capture stopped: ") + std::strerror(error));
    SampleBufferDelegate* delegate;
    SerialQueue* queue;
    {
      std::lock_guard lock(mutex_);
      delegate = delegate_;
      queue = queue_;
    }
    int reported = unplugged ? ENODEV : error;
    if (delegate && queue)
      queue->async([delegate, reported] { delegate->captureSessionEnded(reported); });
  }
}

void CaptureSession::handleBuffer(const uint8_t* data, size_t size, int64_t timestampUs) {
  SampleBufferDelegate* delegate;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
  }
  // A delegate that declines the frame thins the stream before any decoding or conversion is spent
  // on it.
  if (delegate && !delegate->wantsFrame()) {
    ++thinned_;
    return;
  }
  if (decoder_) {
    // A frame the decoder pool cannot take is counted as discarded.
    if (!decoder_->submit(data, size, timestampUs)) ++discarded_;
    return;
  }
  CaptureFormat fmt = *acceptedFormat();
  int w = fmt.width, h = fmt.height;
  bool yuyv = fmt.fourcc == V4L2_PIX_FMT_YUYV;
  // 640x480 needs 614400 bytes in YUYV (2 per pixel) and 460800 in NV12 (1.5 per pixel); a shorter
  // buffer is dropped.
  size_t needed = yuyv ? size_t(w) * h * 2 : size_t(w) * h * 3 / 2;
  if (size < needed) {
    ++discarded_;
    defaultLog("short frame dropped");
    return;
  }
  // An empty result means every pool buffer is still in use downstream.
  PixelBufferRef frame = convertBuffers_->get();
  if (!frame) {
    ++discarded_;
    return;
  }
  if (yuyv) {
    libyuv::YUY2ToNV12(data, w * 2, frame->baseAddress(0), int(frame->bytesPerRow(0)),
                       frame->baseAddress(1), int(frame->bytesPerRow(1)), w, h);
  } else {
    // The device's NV12 is tightly packed, so its chroma plane begins right after w*h luma bytes.
    libyuv::NV12Copy(data, w, data + size_t(w) * h, w, frame->baseAddress(0),
                     int(frame->bytesPerRow(0)), frame->baseAddress(1), int(frame->bytesPerRow(1)),
                     w, h);
  }
  // Both converting paths carry video range, which is stretched here to the full range the frames
  // carry.
  expandRange(*frame);
  deliver(frame, timestampUs);
}

void CaptureSession::deliver(const PixelBufferRef& frame, int64_t timestampUs) {
  SampleBufferDelegate* delegate;
  SerialQueue* queue;
  {
    std::lock_guard lock(mutex_);
    delegate = delegate_;
    queue = queue_;
  }
  if (!delegate || !queue) return;
  // The delegate has not finished the previous frame: this one is late.
  int expected = 0;
  // At most one frame is in flight: the counter goes from 0 to 1 here and back to 0 once the
  // delegate returns.
  if (!inFlight_->compare_exchange_strong(expected, 1)) {
    ++discarded_;
    return;
  }
  ++delivered_;
  // The task keeps its own copy of the counter's handle rather than reaching it through this.
  auto inFlight = inFlight_;
  queue->async([delegate, frame, timestampUs, inFlight] {
    delegate->captureOutput(frame, timestampUs);
    inFlight->store(0);
  });
}

void CaptureSession::stopRunning() {
  // The flag is set first, then one byte goes on the wake pipe, so the loop sees stopping_ as soon
  // as its wait returns.
  stopping_ = true;
  if (wakeFds_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] auto n = write(wakeFds_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  // teardown() runs only after the join, so the loop never uses a closed descriptor or an unmapped
  // buffer.
  teardown();
  SerialQueue* queue;
  {
    std::lock_guard lock(mutex_);
    queue = queue_;
  }
  // No frame reaches the delegate after this returns.
  if (queue && !queue->isCurrent()) queue->drain();
  running_ = false;
}

void CaptureSession::teardown() {
  // The decoder is drained and destroyed before the stream stops and its buffers are unmapped.
  if (decoder_) decoder_->drain();
  decoder_.reset();
  if (fd_ >= 0) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    api_.ioctl(fd_, VIDIOC_STREAMOFF, &type);
  }
  for (auto& m : mappings_) api_.munmap(m.address, m.length);
  mappings_.clear();
  if (fd_ >= 0) {
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // A request for zero buffers frees the driver's buffers before the device is closed.
    api_.ioctl(fd_, VIDIOC_REQBUFS, &req);
    api_.close(fd_);
    fd_ = -1;
  }
  for (int& fd : wakeFds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  convertBuffers_.reset();
  running_ = false;
}

}  // namespace platform
