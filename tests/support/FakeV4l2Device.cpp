/*
 * Stands in for the V4L2 system calls so capture and loopback output can be tested without
 * hardware. Tests register nodes by path, and open hands out descriptors for them. ioctl sends
 * output-capable nodes through handleOutput first and everything else through the common handler.
 * Frames pushed by a test queue up until a capture DQBUF copies them into buffers that mmap
 * exposes, while output written by write or QBUF is recorded for inspection. One mutex guards all
 * state; the methods ending in Locked expect it to be held already. An eventfd wakes waitReadable
 * whenever frames, events or an unplug change what it would report.
 */
#include "FakeV4l2Device.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace testsupport {

namespace {
// This is the frame size used for any format other than YUYV or NV12.
constexpr size_t kBufferBytes = 8 * 1024 * 1024;

// The whole field is zeroed and at most n-1 bytes are copied, so the text always ends in a NUL.
// For example, a 40-character card name in a 32-byte field keeps 31 characters. n must be at least
// 1.
void copyText(uint8_t* dst, size_t n, const std::string& s) {
  std::memset(dst, 0, n);
  std::memcpy(dst, s.data(), std::min(n - 1, s.size()));
}

// YUYV takes 2 bytes per pixel, so 1280x720 needs 1,843,200 bytes. NV12 takes 1.5 bytes per pixel,
// so 640x360 needs 345,600 bytes.
size_t frameBytes(uint32_t fourcc, int w, int h) {
  if (fourcc == V4L2_PIX_FMT_YUYV) return size_t(w) * h * 2;
  if (fourcc == V4L2_PIX_FMT_NV12) return size_t(w) * h * 3 / 2;
  return kBufferBytes;
}
}  // namespace

// A loopback node is output-only with YUYV at two sizes and no frame rates, so ENUM_FRAMEINTERVALS
// fails for it. Number 7 gives the bus "platform:v4l2loopback-007". A clientUsageEvent of 0 makes
// every SUBSCRIBE_EVENT fail.
FakeV4l2Device::Node FakeV4l2Device::loopbackNode(const std::string& label, int number,
                                                  uint32_t clientUsageEvent) {
  Node node;
  node.driver = "v4l2 loopback";
  node.card = label;
  char bus[48];
  std::snprintf(bus, sizeof bus, "platform:v4l2loopback-%03d", number);
  node.busInfo = bus;
  node.deviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  node.formats = {{V4L2_PIX_FMT_YUYV, {{1280, 720}, {640, 360}}}};
  node.clientUsageEvent = clientUsageEvent;
  return node;
}

// The eventfd never blocks. The destructor closes it only if it was made.
FakeV4l2Device::FakeV4l2Device() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

FakeV4l2Device::~FakeV4l2Device() {
  if (eventFd_ >= 0) ::close(eventFd_);
}

void FakeV4l2Device::addNode(const std::string& path, Node node) {
  std::lock_guard lock(mutex_);
  nodes_[path] = std::move(node);
}

// Each call adds 1 to the eventfd's counter, and a single read in waitReadable drains however many
// have built up.
void FakeV4l2Device::signal() {
  uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(eventFd_, &one, sizeof one);
}

void FakeV4l2Device::pushFrame(std::vector<uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    // A stream still setting up delivers nothing of what the sensor sees meanwhile.
    if (settingUpLocked()) return;
    frames_.push_back(std::move(bytes));
  }
  signal();
}

// Until replug, open fails with ENOENT and ioctl, write and waitReadable fail with ENODEV.
// Descriptors already open stay in the table.
void FakeV4l2Device::unplug() {
  {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
  }
  signal();
}

std::vector<std::string> FakeV4l2Device::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeV4l2Device::openCount() const {
  std::lock_guard lock(mutex_);
  return int(open_.size());
}

v4l2_pix_format FakeV4l2Device::lastFormat() const {
  std::lock_guard lock(mutex_);
  return format_;
}

size_t FakeV4l2Device::pendingFrames() const {
  std::lock_guard lock(mutex_);
  return frames_.size();
}

int FakeV4l2Device::open(const char* path, int flags) {
  std::lock_guard lock(mutex_);
  // The flags are recorded even when the open fails.
  lastOpenFlags_ = flags;
  if (unplugged_ || !nodes_.count(path)) {
    errno = ENOENT;
    return -1;
  }
  // A path may be opened more than once, and each open gets a new descriptor.
  int fd = nextFd_++;
  open_[fd] = path;
  return fd;
}

int FakeV4l2Device::close(int fd) {
  std::lock_guard lock(mutex_);
  if (!open_.erase(fd)) {
    errno = EBADF;
    return -1;
  }
  // Closing drops only this descriptor's subscription and queued events. Buffers, frames and
  // streaming state belong to the device as a whole and stay.
  subscribed_.erase(fd);
  events_.erase(fd);
  return 0;
}

int FakeV4l2Device::ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(fd);
  if (it == open_.end()) {
    errno = EBADF;
    return -1;
  }
  // An unknown descriptor is reported as EBADF before an unplugged device is reported as ENODEV.
  if (unplugged_) {
    errno = ENODEV;
    return -1;
  }
  const char* name = request == VIDIOC_S_FMT      ? "S_FMT"
                     : request == VIDIOC_REQBUFS  ? "REQBUFS"
                     : request == VIDIOC_STREAMON ? "STREAMON"
                                                  : nullptr;
  if (name) {
    auto failing = failingRequests_.find(name);
    // An injected failure is recorded in calls_ and repeats on every such request until
    // failRequest sets the error back to 0.
    if (failing != failingRequests_.end() && failing->second != 0) {
      calls_.push_back(name);
      errno = failing->second;
      return -1;
    }
  }
  const Node& node = nodes_.at(it->second);
  if (node.deviceCaps & V4L2_CAP_VIDEO_OUTPUT) {
    int r = handleOutput(node, request, arg);
    // A return of 1 from handleOutput means the request falls through to the common handler.
    if (r != 1) return r;
  }
  return handle(fd, node, request, arg);
}

// The output side's streaming requests; 1 for those it leaves to the common part.
int FakeV4l2Device::handleOutput(const Node& node, unsigned long request, void* arg) {
  // Outside Buffers mode, the output-side REQBUFS, QBUF and DQBUF fail with EINVAL, so frames can
  // only reach the device through write.
  const bool buffers = node.streaming == Node::Streaming::Buffers;
  switch (request) {
    case VIDIOC_G_FMT: {
      calls_.push_back("G_FMT");
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_OUTPUT) break;
      f->fmt.pix = format_;
      return 0;
    }
    case VIDIOC_REQBUFS: {
      calls_.push_back("REQBUFS");
      if (!buffers) break;
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      if (r->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || r->memory != V4L2_MEMORY_MMAP) break;
      // Each buffer is as large as the sizeimage from the last S_FMT, with a minimum of 1 byte. A
      // count of 0 leaves no buffers, and STREAMON then fails.
      buffers_.assign(r->count, std::vector<uint8_t>(std::max<size_t>(format_.sizeimage, 1)));
      outputDone_.clear();
      return 0;
    }
    case VIDIOC_QBUF: {
      calls_.push_back("QBUF");
      auto* b = static_cast<v4l2_buffer*>(arg);
      // An index past the buffers, or a bytesused larger than the buffer, gives EINVAL. A failure
      // injected by failWrites returns -1 with its own errno and does not hand the buffer back.
      if (!buffers || b->index >= buffers_.size() || b->bytesused > buffers_[b->index].size())
        break;
      if (!takeOutputLocked(buffers_[b->index].data(), b->bytesused)) return -1;
      // The module passes the frame on at once and hands the buffer back.
      outputDone_.push_back(b->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      if (!buffers) break;
      // Buffers come back in the order they were queued. This request is not recorded in calls_.
      if (outputDone_.empty()) {
        errno = EAGAIN;
        return -1;
      }
      static_cast<v4l2_buffer*>(arg)->index = outputDone_.front();
      outputDone_.pop_front();
      return 0;
    }
    case VIDIOC_STREAMON:
      calls_.push_back("STREAMON");
      if (buffers && buffers_.empty()) break;  // no STREAMON without buffers
      streaming_ = true;
      return 0;
    default:
      return 1;
  }
  errno = EINVAL;
  return -1;
}

// Failures injected by failWrites are used up first. Otherwise the bytes are appended, or replace
// the earlier ones after keepLastWriteOnly, and the size and clock time of each accepted write are
// logged.
bool FakeV4l2Device::takeOutputLocked(const uint8_t* data, size_t size) {
  if (failTimes_ > 0) {
    --failTimes_;
    errno = failError_;
    return false;
  }
  if (keepLastWriteOnly_)
    written_.assign(data, data + size);
  else
    written_.insert(written_.end(), data, data + size);
  writeSizes_.push_back(size);
  frameTimes_.push_back(platform::Clock::shared().now());
  return true;
}

void FakeV4l2Device::failRequest(const std::string& name, int error) {
  std::lock_guard lock(mutex_);
  // An error of 0 turns the failure off again.
  failingRequests_[name] = error;
}

int FakeV4l2Device::handle(int fd, const Node& node, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_S_PARM: {
      calls_.push_back("S_PARM");
      auto* p = static_cast<v4l2_streamparm*>(arg);
      // Only the output stream type is stored; any other type gives EINVAL.
      if (p->type != V4L2_BUF_TYPE_VIDEO_OUTPUT) break;
      timePerFrame_ = p->parm.output.timeperframe;
      return 0;
    }
    case VIDIOC_SUBSCRIBE_EVENT: {
      calls_.push_back("SUBSCRIBE_EVENT");
      auto* sub = static_cast<v4l2_event_subscription*>(arg);
      // Only the node's own client-usage event can be subscribed. A second subscription from the
      // same descriptor replaces the first.
      if (!node.clientUsageEvent || sub->type != node.clientUsageEvent) break;
      subscribed_[fd] = sub->type;
      if (sub->flags & V4L2_EVENT_SUB_FL_SEND_INITIAL) {
        v4l2_event ev{};
        ev.type = sub->type;
        // The current client count goes into the first four bytes of the event data, the same as
        // the later updates from setClientCount.
        std::memcpy(ev.u.data, &clientCount_, sizeof clientCount_);
        events_[fd].push_back(ev);
      }
      return 0;
    }
    case VIDIOC_DQEVENT: {
      auto& q = events_[fd];
      if (q.empty()) {
        errno = ENOENT;
        return -1;
      }
      *static_cast<v4l2_event*>(arg) = q.front();
      q.pop_front();
      return 0;
    }
    case VIDIOC_QUERYCAP: {
      calls_.push_back("QUERYCAP");
      auto* cap = static_cast<v4l2_capability*>(arg);
      std::memset(cap, 0, sizeof *cap);
      copyText(cap->driver, sizeof cap->driver, node.driver);
      copyText(cap->card, sizeof cap->card, node.card);
      copyText(cap->bus_info, sizeof cap->bus_info, node.busInfo);
      cap->device_caps = node.deviceCaps;
      // DEVICE_CAPS is added so that readers take device_caps as the node's own capabilities.
      cap->capabilities = node.deviceCaps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* d = static_cast<v4l2_fmtdesc*>(arg);
      // An index past the list gives EINVAL, which ends the caller's enumeration.
      if (d->index >= node.formats.size()) break;
      d->pixelformat = node.formats[d->index].fourcc;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      for (const auto& f : node.formats) {
        if (f.fourcc != s->pixel_format || s->index >= f.sizes.size()) continue;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = uint32_t(f.sizes[s->index].first);
        s->discrete.height = uint32_t(f.sizes[s->index].second);
        return 0;
      }
      break;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* v = static_cast<v4l2_frmivalenum*>(arg);
      for (const auto& f : node.formats) {
        if (f.fourcc != v->pixel_format || v->index >= f.rates.size()) continue;
        v->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        v->discrete.numerator = 1;
        // Intervals are 1/rate, so a rate of 30 gives 1/30.
        v->discrete.denominator = uint32_t(f.rates[v->index]);
        return 0;
      }
      break;
    }
    case VIDIOC_S_FMT: {
      calls_.push_back("S_FMT");
      auto* f = static_cast<v4l2_format*>(arg);
      // This assumes the node has at least one format, each with at least one size.
      const Format* chosen = &node.formats.front();
      for (const auto& fm : node.formats)
        if (fm.fourcc == f->fmt.pix.pixelformat) chosen = &fm;
      // Like a driver: an unknown size becomes the format's first size.
      auto size = chosen->sizes.front();
      for (auto s : chosen->sizes)
        if (s.first == int(f->fmt.pix.width) && s.second == int(f->fmt.pix.height)) size = s;
      f->fmt.pix.pixelformat = chosen->fourcc;
      f->fmt.pix.width = uint32_t(size.first);
      f->fmt.pix.height = uint32_t(size.second);
      // For example, asking a loopback node for 800x600 gives 1280x720 YUYV with sizeimage
      // 1,843,200.
      f->fmt.pix.sizeimage = uint32_t(frameBytes(chosen->fourcc, size.first, size.second));
      format_ = f->fmt.pix;
      return 0;
    }
    case VIDIOC_REQBUFS: {
      calls_.push_back("REQBUFS");
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      // The queued indices are cleared as well, since they point into the old buffers.
      buffers_.assign(r->count, std::vector<uint8_t>(std::max<size_t>(format_.sizeimage, 1)));
      queued_.clear();
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->index >= buffers_.size()) break;
      b->length = uint32_t(buffers_[b->index].size());
      // The offset is index*4096, and mmap divides it back. Index 2 gives 8192, which maps back to
      // 2.
      b->m.offset = b->index * 4096;
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->index >= buffers_.size()) break;
      queued_.push_back(b->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      // When the device is not ready, the frame stays queued and EAGAIN is returned.
      if (!streaming_ || frames_.empty() || queued_.empty() || settingUpLocked()) {
        errno = EAGAIN;
        return -1;
      }
      // Each injected failure uses up one call without losing a frame.
      if (dequeueFailures_ > 0) {
        --dequeueFailures_;
        errno = dequeueError_;
        return -1;
      }
      // Once the stream's life has passed, every dequeue fails with EIO until a new STREAMON
      // resets streamOnAt_.
      if (streamLife_ && platform::Clock::shared().now() - streamOnAt_ >= *streamLife_) {
        errno = EIO;
        return -1;
      }
      uint32_t index = queued_.front();
      queued_.pop_front();
      auto frame = std::move(frames_.front());
      frames_.pop_front();
      auto& buf = buffers_[index];
      // A frame larger than the buffer is cut to the buffer's size.
      size_t n = std::min(buf.size(), frame.size());
      std::memcpy(buf.data(), frame.data(), n);
      b->index = index;
      b->bytesused = uint32_t(n);
      b->sequence = sequence_++;
      // Timestamps are made from the sequence at 30 per second, so sequence 31 gives 1 s and
      // 33,333 µs.
      b->timestamp.tv_sec = b->sequence / 30;
      b->timestamp.tv_usec = (b->sequence % 30) * 33333;
      b->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE;
      // A frame flagged with ERROR is still delivered.
      if (errorBuffers_ > 0) {
        --errorBuffers_;
        b->flags |= V4L2_BUF_FLAG_ERROR;
      }
      return 0;
    }
    case VIDIOC_STREAMON:
      calls_.push_back("STREAMON");
      streaming_ = true;
      // This time starts both the stream's life and the first-frame delay. The sequence is not
      // reset.
      streamOnAt_ = platform::Clock::shared().now();
      return 0;
    case VIDIOC_STREAMOFF:
      calls_.push_back("STREAMOFF");
      // Queued frames and buffers are kept, so a later STREAMON picks them up.
      streaming_ = false;
      return 0;
    default:
      break;
  }
  errno = EINVAL;
  return -1;
}

ssize_t FakeV4l2Device::write(int fd, const void* data, size_t size) {
  std::lock_guard lock(mutex_);
  if (!open_.count(fd)) {
    errno = EBADF;
    return -1;
  }
  if (unplugged_) {
    errno = ENODEV;
    return -1;
  }
  // Each call accepts at most writeChunk_ bytes, so callers must loop. With a chunk of 1000, a
  // 2500-byte write returns 1000.
  size_t n = std::min(size, writeChunk_);
  if (!takeOutputLocked(static_cast<const uint8_t*>(data), n)) return -1;
  return ssize_t(n);
}

void FakeV4l2Device::replug() {
  std::lock_guard lock(mutex_);
  unplugged_ = false;
}

void FakeV4l2Device::setClientCount(uint32_t count) {
  {
    std::lock_guard lock(mutex_);
    clientCount_ = count;
    // Every subscribed descriptor gets an event carrying the new count.
    for (const auto& [fd, type] : subscribed_) {
      v4l2_event ev{};
      ev.type = type;
      std::memcpy(ev.u.data, &count, sizeof count);
      events_[fd].push_back(ev);
    }
  }
  signal();
}

void FakeV4l2Device::failDequeues(int error, int times) {
  std::lock_guard lock(mutex_);
  dequeueError_ = error;
  dequeueFailures_ = times;
}

void FakeV4l2Device::endStreamsAfter(std::optional<platform::Clock::Duration> life) {
  std::lock_guard lock(mutex_);
  streamLife_ = life;
}

void FakeV4l2Device::delayFirstFrames(std::optional<platform::Clock::Duration> delay) {
  std::lock_guard lock(mutex_);
  firstFrameDelay_ = delay;
}

void FakeV4l2Device::flagErrorBuffers(int times) {
  std::lock_guard lock(mutex_);
  errorBuffers_ = times;
}

void FakeV4l2Device::failWrites(int error, int times) {
  std::lock_guard lock(mutex_);
  failError_ = error;
  failTimes_ = times;
}

int FakeV4l2Device::lastOpenFlags() const {
  std::lock_guard lock(mutex_);
  return lastOpenFlags_;
}

v4l2_fract FakeV4l2Device::lastTimePerFrame() const {
  std::lock_guard lock(mutex_);
  return timePerFrame_;
}

std::vector<platform::Clock::TimePoint> FakeV4l2Device::frameTimes() const {
  std::lock_guard lock(mutex_);
  return frameTimes_;
}

std::vector<size_t> FakeV4l2Device::writeSizes() const {
  std::lock_guard lock(mutex_);
  return writeSizes_;
}

void FakeV4l2Device::setWriteChunk(size_t bytes) {
  std::lock_guard lock(mutex_);
  writeChunk_ = bytes;
}

void FakeV4l2Device::keepLastWriteOnly() {
  std::lock_guard lock(mutex_);
  keepLastWriteOnly_ = true;
}

std::vector<uint8_t> FakeV4l2Device::writtenBytes() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void* FakeV4l2Device::mmap(size_t length, int, off_t offset) {
  std::lock_guard lock(mutex_);
  size_t index = size_t(offset) / 4096;
  // An unknown index or a length larger than the buffer gives nullptr. A later REQBUFS replaces
  // the buffers, so pointers returned earlier no longer point into them.
  if (index >= buffers_.size() || length > buffers_[index].size()) return nullptr;
  return buffers_[index].data();
}

// Nothing is freed here, because the memory belongs to buffers_.
int FakeV4l2Device::munmap(void*, size_t) { return 0; }

bool FakeV4l2Device::readyLocked() const {
  return streaming_ && !frames_.empty() && !queued_.empty() && !settingUpLocked();
}

bool FakeV4l2Device::settingUpLocked() const {
  // This is true only while streaming with a delay set, and while less than that delay has passed
  // since the last capture STREAMON.
  return streaming_ && firstFrameDelay_ &&
         platform::Clock::shared().now() - streamOnAt_ < *firstFrameDelay_;
}

// State is checked under the lock before each poll, so a device that is already ready returns 1
// without waiting. A timeout or poll error returns poll's own result. Readiness on wakeFd returns
// 0, just like a timeout, and is left undrained for the caller. Each pass waits the full timeout
// again.
int FakeV4l2Device::waitReadable(int fd, int wakeFd, int timeoutMs) {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (unplugged_) {
        errno = ENODEV;
        return -1;
      }
      if (readyLocked()) return 1;
      auto pending = events_.find(fd);
      if (pending != events_.end() && !pending->second.empty()) return 1;
    }
    struct pollfd fds[2] = {{eventFd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int r = ::poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (r <= 0) return r;
    if (fds[0].revents & POLLIN) {
      // Like the kernel's poll, the device's own state is reported with a wake-up.
      uint64_t v;
      [[maybe_unused]] auto n = ::read(eventFd_, &v, sizeof v);
      // After the counter is drained, the state is checked again. A wake-up with nothing ready
      // goes back to polling.
      continue;
    }
    if (fds[1].revents & POLLIN) return 0;
  }
}

}  // namespace testsupport
