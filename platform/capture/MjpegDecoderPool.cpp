/*
 * Runs a fixed set of decoder threads that take queued MJPEG jobs, decode each into a buffer from
 * the frame pool, and pass the result to finish. submit admits a job only while busy workers plus
 * queued jobs stay below the worker count, so frames never pile up behind slow decodes. finish
 * orders results by sequence number, so output_ sees frames in submission order even when a later
 * frame decodes first. All shared state is guarded by mutex_. The destructor sets stopping_ and
 * joins every worker, and workers leave only once the queue is empty.
 */
#include "capture/MjpegDecoderPool.h"

#include <pthread.h>

#include "capture/MjpegDecoder.h"
#include "dispatch/ThreadStart.h"

namespace platform {

// A buffer per worker, counting at least one worker, plus four more; e.g. 4 workers ask for 8
// buffers, and 0 workers ask for 5.
size_t MjpegDecoderPool::bufferCount(int workers) { return size_t(workers < 1 ? 1 : workers) + 4; }

MjpegDecoderPool::MjpegDecoderPool(int workers, int width, int height, Output output, Log log,
                                   std::shared_ptr<FrameBufferPool> buffers)
    : width_(width),
      height_(height),
      workers_(workers < 1 ? 1 : workers),
      output_(std::move(output)),
      log_(std::move(log)),
      buffers_(buffers ? std::move(buffers)
                       : std::make_shared<FrameBufferPool>(width, height, bufferCount(workers))) {
  for (int i = 0; i < workers_; ++i) {
    std::thread thread;
    // A refused thread ends the loop: workers_ shrinks to the threads that did start, so submit's
    // limit matches them, and with none started submit drops every frame.
    if (auto refused = ThreadStart::start(thread, [this] { run(); })) {
      // Fewer decoders drop more frames; none drops them all, told here once.
      if (log_)
        log_("MJPEG decoding on " + std::to_string(i) + " of " + std::to_string(workers_) +
             " threads: no more can be started (" + *refused + ")");
      workers_ = i;
      if (i == 0) refused_ = *refused;
      break;
    }
    threads_.push_back(std::move(thread));
  }
}

MjpegDecoderPool::~MjpegDecoderPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool MjpegDecoderPool::submit(const uint8_t* jpeg, size_t size, int64_t timestampUs) {
  {
    std::lock_guard lock(mutex_);
    // E.g. with 4 workers, 3 busy and 1 job queued, the new frame is dropped and counted.
    if (busy_ + int(jobs_.size()) >= workers_) {
      ++dropped_;
      return false;
    }
    // The bytes go into a buffer a finished job left behind: no allocation per frame.
    std::vector<uint8_t> data;
    if (!spare_.empty()) {
      data = std::move(spare_.back());
      spare_.pop_back();
    }
    // assign keeps the spare vector's capacity when it is large enough, so steady frame sizes cost
    // no allocation.
    data.assign(jpeg, jpeg + size);
    jobs_.push_back({nextSeq_++, std::move(data), timestampUs});
  }
  wake_.notify_one();
  return true;
}

void MjpegDecoderPool::run() {
  // Named for the profile: its CPU is the decode's, apart from the capture thread's.
  pthread_setname_np(pthread_self(), "mjpeg decode");
  MjpegDecoder decoder;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Reached only when stopping with nothing queued: jobs still queued at stop are decoded
      // first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++busy_;
    }
    Result result{nullptr, job.timestamp};
    std::string problem;
    if (auto frame = buffers_->get()) {
      switch (decoder.decode(job.data.data(), job.data.size(), *frame)) {
        case MjpegDecoder::Status::decoded: {
          result.frame = frame;
          std::lock_guard lock(mutex_);
          // A good decode may close a buffer-shortage run; bufferWait_ is shared by all workers,
          // so it is touched only under mutex_.
          if (auto line = bufferWait_.delivered()) problem = *line;
          break;
        }
        case MjpegDecoder::Status::corrupt:
          problem = "corrupt MJPEG frame dropped";
          break;
        case MjpegDecoder::Status::otherSize:
          problem = "MJPEG frame of " + std::to_string(decoder.width()) + "x" +
                    std::to_string(decoder.height()) + " in a " + std::to_string(width_) + "x" +
                    std::to_string(height_) + " stream dropped";
          break;
      }
    } else {
      std::lock_guard lock(mutex_);
      if (auto line = bufferWait_.dropped()) problem = *line;
    }
    if (!problem.empty() && log_) log_(problem);
    // finish runs for every job, failed ones included, so each sequence slot gets filled and later
    // frames are not held back waiting for it.
    finish(job.seq, std::move(result), std::move(job.data));
  }
}

void MjpegDecoderPool::finish(uint64_t seq, Result result, std::vector<uint8_t> data) {
  std::lock_guard lock(mutex_);
  --busy_;
  spare_.push_back(std::move(data));
  if (result.frame) {
    ++decoded_;
  } else {
    ++corrupt_;
  }
  done_.emplace(seq, std::move(result));
  // Hand on every frame whose predecessors are all through, in order.
  for (auto it = done_.find(nextOut_); it != done_.end(); it = done_.find(nextOut_)) {
    if (it->second.frame && output_) output_(it->second.frame, it->second.timestamp);
    done_.erase(it);
    ++nextOut_;
  }
  // Wakes drain only when nothing is running or queued.
  if (busy_ == 0 && jobs_.empty()) idle_.notify_all();
}

void MjpegDecoderPool::drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return busy_ == 0 && jobs_.empty(); });
}

uint64_t MjpegDecoderPool::decoded() const {
  std::lock_guard lock(mutex_);
  return decoded_;
}

uint64_t MjpegDecoderPool::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

uint64_t MjpegDecoderPool::corrupt() const {
  std::lock_guard lock(mutex_);
  return corrupt_;
}

}  // namespace platform
