/*
 * Keeps a link to an assistant process over a Unix-domain SEQPACKET socket. tryConnect runs on a
 * serial queue, connects, and registers with one end of a socketpair that the assistant calls back
 * on; it retries on a clock timer while the peer is busy. A listener thread polls the callback end
 * and the eventfd wakeFd_, which the destructor signals to stop it. sendPixelBuffer copies frames
 * lacking a descriptor through ring_ and sends them on the queue with MSG_DONTWAIT; a hard send
 * error invalidates the link. Every log line passes through one rate limiter.
 */
#include "ipc/MachManager.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Paths.h"
#include "dispatch/ThreadStart.h"
#include "ipc/LinkMessage.h"

namespace platform {

// Empty when Paths::runtime gives no folder; `refused` is passed straight through to it.
std::optional<std::string> MachManager::assistantSocketPath(std::string* refused) {
  auto folder = Paths::runtime(refused);
  if (!folder) return std::nullopt;
  return Paths::join(*folder, kAssistantServiceName);
}

MachManager::Environment MachManager::Environment::process() {
  Environment env;
  // No folder leaves socketPath empty, which connect reports as a failure without scheduling a
  // retry.
  env.socketPath = assistantSocketPath().value_or("");
  env.systemLog = [](const std::string& line) { syslog(LOG_WARNING, "%s", line.c_str()); };
  env.standardOutput = [](const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  };
  return env;
}

MachManager& MachManager::shared() {
  // Built on first use with the process environment; its constructor already queues the first
  // connection attempt.
  static MachManager manager(Environment::process());
  return manager;
}

// clock_ reads env_ and logLimiter_ reads clock_, so both rely on being initialised after them; a
// failed eventfd leaves wakeFd_ at -1, which the destructor skips.
MachManager::MachManager(Environment environment)
    : env_(std::move(environment)),
      clock_(env_.clock ? *env_.clock : Clock::shared()),
      logLimiter_(kLogBurst, kLogInterval, &clock_),
      wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  start();
}

void MachManager::start() {
  std::unique_ptr<SerialQueue> queue;
  std::optional<std::string> refused;
  {
    // The virtual camera is something the program runs without: no way out for it.
    ThreadStart::Refusable work;
    queue = std::make_unique<SerialQueue>("virtual camera link");
    // Read before the scope ends: the Refusable collects a thread refusal raised while the queue
    // was made, instead of the program-wide handler.
    refused = work.refused();
  }
  if (refused) {
    // Said once, not again at each connection that finds no thread either.
    if (!leftOffSaid_)
      warn("[Kestova] the link to the virtual camera is left off until the next connection: " +
           *refused);
    leftOffSaid_ = true;
    return;
  }
  // Reset after a success so a later failure is reported again.
  leftOffSaid_ = false;
  queue_ = std::move(queue);
  // The first attempt runs on the queue, never on the constructing thread.
  queue_->async([this] { tryConnect(); });
}

void MachManager::startAgain() {
  // With no queue, the whole start is tried again; otherwise only a listener that found no thread
  // leads to a new attempt, and exchange lets just one call queue it.
  if (!queue_) {
    start();
    return;
  }
  // Its listener's thread: the connection is made again, on the queue.
  if (listenerRefused_.exchange(false)) queue_->async([this] { tryConnect(); });
}

MachManager::~MachManager() {
  {
    std::lock_guard lock(retryMutex_);
    // Setting stopping_ under retryMutex_ keeps scheduleRetry and an already firing timer from
    // queuing further attempts.
    stopping_ = true;
    if (retry_) clock_.cancel(*retry_);
    retry_.reset();
  }
  // Drained before the descriptors are closed, so a queued send or connection attempt never runs
  // on a closed socket.
  if (queue_) queue_->drain();
  if (wakeFd_ >= 0) {
    // Writing to the eventfd makes the listener's poll return, so the join below can finish.
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  }
  if (listener_.joinable()) listener_.join();
  for (int fd : {assistant_.load(), listenerEnd_, wakeFd_})
    if (fd >= 0) ::close(fd);
}

void MachManager::warn(const std::string& line) {
  if (!env_.systemLog) return;
  if (auto admitted = logLimiter_.admit(line)) env_.systemLog(*admitted);
}

void MachManager::note(const std::string& line) {
  if (!env_.standardOutput) return;
  if (auto admitted = logLimiter_.admit(line)) env_.standardOutput(*admitted);
}

void MachManager::tryConnect() {
  {
    std::lock_guard lock(retryMutex_);
    retry_.reset();
    if (stopping_) return;
  }
  // An attempt number below kConnectAttempts retries a busy peer after kConnectBackoff; from then
  // on the wait is kRetryInterval.
  int attempt = ++attempts_;
  const Connect connected = connect();
  // noThread is remembered for startAgain; failed and done end here without a scheduled retry.
  if (connected == Connect::noThread) listenerRefused_ = true;
  if (connected != Connect::busy) return;
  bool soon = attempt < kConnectAttempts;
  warn("[Kestova] remoteObjectProxyWithErrorHandler: " + env_.socketPath +
       " does not take the connection; trying again in " +
       (soon ? std::to_string(kConnectBackoff.count()) + " ms"
             : std::to_string(kRetryInterval.count()) + " s"));
  scheduleRetry(soon ? Clock::Duration(kConnectBackoff) : Clock::Duration(kRetryInterval));
}

void MachManager::scheduleRetry(Clock::Duration delay) {
  std::lock_guard lock(retryMutex_);
  if (stopping_) return;
  // The timer's id is kept so the destructor can cancel it; tryConnect clears it when the attempt
  // runs.
  retry_ = clock_.callAt(clock_.now() + delay, [this] {
    // The timer's thread hands the attempt to the link's queue; the destructor cancels the
    // timer and drains the queue before anything goes.
    std::lock_guard lock(retryMutex_);
    if (!stopping_) queue_->async([this] { tryConnect(); });
  });
}

MachManager::Connect MachManager::connect() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (env_.socketPath.empty()) {
    warn(
        "[Kestova] remoteObjectProxyWithErrorHandler: no private runtime folder for the link's "
        "socket: the link is left off");
    return Connect::failed;
  }
  // sun_path must also hold the terminating zero that the zeroed address supplies, so a path
  // filling it exactly is refused.
  if (env_.socketPath.size() >= sizeof address.sun_path) {
    warn("[Kestova] remoteObjectProxyWithErrorHandler: unusable socket path " + env_.socketPath);
    return Connect::failed;
  }
  std::memcpy(address.sun_path, env_.socketPath.c_str(), env_.socketPath.size());
  // Non-blocking: a Unix-domain connect to a peer whose backlog is full would otherwise wait
  // until the peer accepts, which a hung peer never does. It then fails with EAGAIN at once.
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int r = fd < 0 ? -1 : ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (r != 0) {
    int e = errno;
    if (fd >= 0) ::close(fd);
    // These errnos mean the peer cannot take the connection yet and lead to a retry; any other
    // errno ends this attempt.
    if (e == EAGAIN || e == EINPROGRESS || e == EINTR) return Connect::busy;
    warn("[Kestova] remoteObjectProxyWithErrorHandler: " + env_.socketPath + ": " +
         std::strerror(e));
    return Connect::failed;
  }
  // The callback endpoint: the assistant gets one end, we listen on the other.
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    warn(std::string("[Kestova] cannot make the callback endpoint: ") + std::strerror(errno));
    ::close(fd);
    return Connect::failed;
  }
  // Frames are sent with MSG_DONTWAIT as before; the descriptor itself stays non-blocking.
  assistant_ = fd;
  // pair[1] goes with the register message; our copy is closed right after, whatever the outcome.
  int error = LinkMessage::send(fd, LinkMessage::registerAsStudio(), pair[1], MSG_DONTWAIT);
  ::close(pair[1]);
  if (error) {
    assistant_ = -1;
    ::close(pair[0]);
    ::close(fd);
    // A full send buffer counts as busy and is retried like a refused connect.
    if (error == EAGAIN || error == EWOULDBLOCK) return Connect::busy;
    warn(std::string("[Kestova] invalidationHandler: registerAsStudio failed: ") +
         std::strerror(error));
    return Connect::failed;
  }
  listenerEnd_ = pair[0];
  // On failure every descriptor of this attempt is closed and assistant_ cleared, so
  // sendPixelBuffer sees no assistant.
  if (auto why = ThreadStart::start(listener_, [this] { listen(); })) {
    warn("[Kestova] the assistant's calls cannot be heard (no thread: " + *why +
         "): the link is left off until the next connection");
    listenerEnd_ = -1;
    assistant_ = -1;
    ::close(pair[0]);
    ::close(fd);
    return Connect::noThread;
  }
  return Connect::done;
}

// The anonymous listener: the assistant's calls back, until it closes its end or we stop.
void MachManager::listen() {
  for (;;) {
    pollfd fds[2] = {{listenerEnd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The wake eventfd wins: once the destructor signals it, the loop ends even with messages
    // still waiting.
    if (fds[1].revents & POLLIN) return;
    // Neither readable nor hung up: loop back to poll.
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto received = LinkMessage::receive(listenerEnd_, MSG_DONTWAIT);
    switch (received.status) {
      case LinkMessage::Status::again:
        continue;
      case LinkMessage::Status::closed:
        warn("[Kestova] invalidationHandler: the assistant closed the callback endpoint");
        return;
      case LinkMessage::Status::failed:
        warn(std::string("[Kestova] invalidationHandler: ") + std::strerror(received.error));
        return;
      case LinkMessage::Status::malformed:
        warn("[Kestova] a malformed message from the assistant was ignored");
        continue;
      case LinkMessage::Status::ok:
        break;
    }
    // A descriptor that came with a callback is not used and is closed so it does not pile up.
    if (received.fd >= 0) ::close(received.fd);
    const LinkMessage& m = *received.message;
    if (auto streaming = m.streaming()) {
      streamStateChanged(*streaming);
    } else if (auto size = m.resolution()) {
      resolutionChangedWithWidth(size->first, size->second);
    } else {
      warn("[Kestova] a message the studio does not take was ignored");
    }
  }
}

void MachManager::setDelegate(MachManagerDelegate* delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = delegate;
}

void MachManager::streamStateChanged(bool streaming) {
  isStreaming_ = streaming;
  note(std::string("[Kestova] streamStateChanged: ") + (streaming ? "YES" : "NO"));
  // The delegate coalesces: a flood of states costs it one flag each, never a rebuild.
  std::lock_guard lock(delegateMutex_);
  if (delegate_) delegate_->streamStateChanged(streaming);
}

void MachManager::resolutionChangedWithWidth(int32_t width, int32_t height) {
  // Frames keep the size of the first one copied; the report is only noted.
  note("[Kestova] resolutionChangedWithWidth: " + std::to_string(width) +
       " height: " + std::to_string(height));
}

void MachManager::sendPixelBuffer(const PixelBufferRef& pixelBuffer) {
  // Frames with no assistant or after invalidation return here without being counted in dropped_.
  if (!pixelBuffer || !hasAssistant() || invalidated_) return;
  PixelBufferRef frame = pixelBuffer;
  // A buffer without a descriptor cannot go with the message, so it is copied through ring_; when
  // no copy comes back the frame is dropped and counted.
  if (frame->fd() < 0) {
    frame = ring_.copy(*pixelBuffer);
    if (!frame) {
      ++dropped_;
      return;
    }
  }
  // The lambda holds its own reference, keeping the frame alive until send runs on the queue.
  queue_->async([this, frame] { send(frame); });
}

void MachManager::send(const PixelBufferRef& frame) {
  if (invalidated_) return;
  LinkMessage::FrameDescription d;
  d.width = frame->width();
  d.height = frame->height();
  d.format = uint32_t(frame->format());
  d.planeCount = uint32_t(frame->planeCount());
  // The description has room for two planes; each offset is measured from plane 0's base, so plane
  // 0's offset is 0.
  for (size_t p = 0; p < frame->planeCount() && p < 2; ++p) {
    d.bytesPerRow[p] = uint32_t(frame->bytesPerRow(p));
    d.planeOffset[p] = uint64_t(frame->baseAddress(p) - frame->baseAddress(0));
  }
  d.size = frame->dataSize();
  int error = LinkMessage::send(assistant_.load(), LinkMessage::updateNewFrame(d), frame->fd(),
                                MSG_DONTWAIT);
  if (error == 0) {
    ++sent_;
  } else if (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == ETOOMANYREFS) {
    ++dropped_;  // the assistant is behind (or holds too many frames): this frame only
  } else {
    ++dropped_;
    // Any other error ends the link: invalidate warns once, and later calls to send return at
    // once.
    invalidate(error);
  }
}

void MachManager::invalidate(int error) {
  // exchange lets only the first failing send write the warning.
  if (invalidated_.exchange(true)) return;
  warn(std::string("[Kestova] invalidationHandler: ") + std::strerror(error));
}

void MachManager::drain() {
  // Waits until the sends and connection attempts queued so far have run.
  if (queue_) queue_->drain();
}

}  // namespace platform
