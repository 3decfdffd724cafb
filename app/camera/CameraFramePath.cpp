/*
 * Carries each frame from the capture session (wantsFrame, then captureOutput) or from the player
 * (onPlayerBuffer) into processPixelBuffer. processPixelBuffer counts the frame, stamps its time,
 * publishes it to the renderer and admits at most one frame at a time into the analysis facade.
 * The gate is renderSignal, a semaphore of one that only the facade's completion callback
 * releases. All shared counters live in a State behind a shared_ptr, so that callback holds only a
 * weak_ptr and does nothing once the path is gone.
 */
#include "camera/CameraFramePath.h"

#include <chrono>

#include "dispatch/Clock.h"
#include "util/RunProfile.h"

namespace corvane {

namespace {

// The platform steady clock's seconds since its epoch; only differences between these values are
// meaningful.
double monotonicSeconds() {
  auto since = platform::Clock::shared().now().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

// compare_exchange_weak reloads v with the current sum when it fails, so the loop retries until
// exactly one increment lands.
void addOne(std::atomic<float>& sum) {
  float v = sum.load();
  while (!sum.compare_exchange_weak(v, v + 1.0f)) {
  }
}

}  // namespace

CameraFramePath::CameraFramePath(FacadeProvider facade) : facade_(std::move(facade)) {}

void CameraFramePath::setStreamEndedHandler(StreamEndedHandler handler) {
  streamEnded_ = std::move(handler);
}

void CameraFramePath::setLoadLevel(LoadLevel level) { loadLevel_ = std::move(level); }
void CameraFramePath::setFramePublisher(FramePublisher publisher) {
  publisher_ = std::move(publisher);
}
void CameraFramePath::setAnalysisHandlers(AnalysisHandler admitted, AnalysisHandler analysed) {
  admitted_ = std::move(admitted);
  analysed_ = std::move(analysed);
}
void CameraFramePath::setFrameCompletedHandler(std::function<void()> handler) {
  state_->completed = std::move(handler);
}

void CameraFramePath::onNextFrame(std::function<void()> handler) {
  std::lock_guard lock(nextFrameMutex_);
  nextFrame_ = std::move(handler);
  nextFrameAwaited_ = bool(nextFrame_);
}

// Every call takes a serial number, including for frames it then drops. Example: drop 6 gives 30/6
// = 5, so serials 0, 5, 10 and so on are dropped, 6 in 30. Drop 15 gives 2, so every even serial
// is dropped.
bool CameraFramePath::wantsFrame() {
  int level = loadLevel_ ? loadLevel_() : 0;
  // The highest level keeps the thinning it had and gives up accumulated detection instead.
  if (level == 1)
    dropFrameNum_ = 6;
  else if (level == 2)
    dropFrameNum_ = 15;
  else if (level < 3)
    dropFrameNum_ = 0;
  int drop = dropFrameNum_;
  int64_t serial = state_->frameSN.fetch_add(1);
  // Under load 6 or 15 of every 30 frames reach neither the renderer nor the facade.
  return !(drop > 0 && serial % (30 / drop) == 0);
}

void CameraFramePath::captureOutput(const platform::PixelBufferRef& frame, int64_t) {
  if (!frame) return;
  // exchange(false) lets only one delivery claim the handler. The handler is moved out under the
  // lock and run outside it, so it may itself call onNextFrame.
  if (nextFrameAwaited_.exchange(false)) {
    std::function<void()> handler;
    {
      std::lock_guard lock(nextFrameMutex_);
      handler = std::move(nextFrame_);
      nextFrame_ = nullptr;
    }
    if (handler) handler();
  }
  // Level 3 or more turns accumulated detection off, and level 0 turns it on. Levels 1 and 2 leave
  // it as it is. The facade is called only when its status differs.
  int level = loadLevel_ ? loadLevel_() : 0;
  std::shared_ptr<AnalysisFacade> facade = facade_ ? facade_() : nullptr;
  if (level >= 3) {
    if (facade && facade->GetAccumulateDetectionStatus()) facade->EnableAccumulateDetection(false);
  } else if (level < 1) {
    if (facade && !facade->GetAccumulateDetectionStatus()) facade->EnableAccumulateDetection(true);
  }
  processPixelBuffer(frame);
}

void CameraFramePath::onPlayerBuffer(const platform::PixelBufferRef& frame) {
  if (!frame) return;
  processPixelBuffer(frame);
}

void CameraFramePath::captureSessionEnded(int error) {
  if (streamEnded_) streamEnded_(error);
}

void CameraFramePath::processPixelBuffer(const platform::PixelBufferRef& frame) {
  if (!frame) return;
  addOne(state_->inputFPSSum);
  RunProfile::shared().framesOffered.fetch_add(1, std::memory_order_relaxed);
  const double now = monotonicSeconds();
  state_->lastFrameTime = now;
  // The first frame's time before the flag: whoever sees the flag sees the time.
  if (!state_->frameSinceStamp.load()) state_->firstFrameTime = now;
  state_->frameSinceStamp = true;
  std::shared_ptr<AnalysisFacade> facade = facade_ ? facade_() : nullptr;
  // No facade (the program is going down): the frame is not analysed.
  bool admitted = false;
  if (facade) {
    // A pending resolution change resets the facade once. The flag is consumed even when this
    // frame then fails the gate.
    if (state_->resolutionChange.exchange(false)) facade->reset(1280, 720);
    // The previous frame is still in the facade: this one is not analysed, never waited for.
    admitted = state_->renderSignal.tryWait();
  }
  if (admitted && admitted_) admitted_(frame);
  if (publisher_) publisher_(frame);
  if (!admitted) return;
  std::weak_ptr<State> weak = state_;
  // The callback copies analysed_ and the frame, so the buffer stays alive until analysis ends and
  // later handler changes do not touch this frame.
  facade->imageProcessWithPixelBuffer(frame, [weak, frame, analysed = analysed_] {
    auto state = weak.lock();
    if (!state) return;
    if (analysed) analysed(frame);
    // The only place the gate reopens. A facade that never calls back keeps every later frame out
    // of analysis.
    state->renderSignal.signal();
    addOne(state->outputFPSSum);
    RunProfile::shared().framesAnalysed.fetch_add(1, std::memory_order_relaxed);
    if (state->completed) state->completed();
  });
}

// Returns the count since the previous take and resets it to zero in one atomic step.
float CameraFramePath::takeInputFPSSum() { return state_->inputFPSSum.exchange(0); }
float CameraFramePath::takeOutputFPSSum() { return state_->outputFPSSum.exchange(0); }

std::optional<double> CameraFramePath::lastFrameTime() const {
  double t = state_->lastFrameTime.load();
  // -1 is the initial value and means no frame was ever offered.
  if (t < 0) return std::nullopt;
  return t;
}

// Clears firstFrameTime and the flag, so the next offered frame records itself as the first since
// this stamp.
void CameraFramePath::setLastFrameTime(double seconds) {
  state_->lastFrameTime = seconds;
  state_->firstFrameTime = -1;
  state_->frameSinceStamp = false;
}

bool CameraFramePath::frameSinceStamp() const { return state_->frameSinceStamp; }

std::optional<double> CameraFramePath::firstFrameSinceStamp() const {
  if (!state_->frameSinceStamp) return std::nullopt;
  double t = state_->firstFrameTime.load();
  if (t < 0) return std::nullopt;
  return t;
}
void CameraFramePath::setResolutionChange(bool changed) { state_->resolutionChange = changed; }
int64_t CameraFramePath::frameSN() const { return state_->frameSN.load(); }

}  // namespace corvane
