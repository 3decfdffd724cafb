#include "main/OutputFeed.h"

#include <utility>

#include "controlboard/ControlBoardViewModel.h"
#include "dispatch/MainQueue.h"
#include "log/LogManager.h"
#include "main/BorderOutlines.h"
#include "render/BorderView.h"
#include "render/LayoutRoiPair.h"
#include "render/LayoutView.h"
#include "render/MetalManager.h"
#include "util/RunProfile.h"

namespace corvane {

OutputFeed::OutputFeed(Environment environment, Views views, std::weak_ptr<bool> alive)
    : env_(std::move(environment)), views_(std::move(views)), alive_(std::move(alive)) {}

OutputFeed::~OutputFeed() {
  if (deviceSubscription_ && env_.deviceMonitor)
    env_.deviceMonitor->unsubscribe(*deviceSubscription_);
}

void OutputFeed::debugLine(const char* function, const std::string& message) {
  env_.logger->debug(message, __FILE__, function, __LINE__);
}

// ---- the virtual camera's sink ----

bool OutputFeed::connectCameraExtension() {
  if (!env_.startSinkStream || !env_.startSinkStream()) return false;
  debugLine("connectCameraExtension", "found sink stream");
  sinkConnected_ = true;
  return true;
}

void OutputFeed::registerForDeviceNotifications() {
  if (deviceSubscription_ || !env_.deviceMonitor) return;
  ++deviceObservers_;
  std::weak_ptr<bool> weak = alive_;
  // A new video device may be the virtual camera's loopback device: try the sink again.
  deviceSubscription_ = env_.deviceMonitor->subscribe(
      "video4linux", "add", [this, weak](const platform::DeviceEvent& event) {
        auto alive = weak.lock();
        if (!alive || !*alive) return;
        // A sink whose device went away is unconnected again and takes the next arrival.
        if (env_.isSinkConnected ? env_.isSinkConnected() : sinkConnected_) return;
        debugLine("registerForDeviceNotifications", "device added: " + event.devnode);
        connectCameraExtension();
      });
}

// ---- the stream state ----

void OutputFeed::streamStateChanged(bool streaming) {
  pendingStreamState_ = streaming;
  if (streamStatePosted_.exchange(true)) return;  // the waiting application takes this state
  std::weak_ptr<bool> weak = alive_;
  platform::MainQueue::shared().async([this, weak] {
    auto alive = weak.lock();
    if (!alive || !*alive) return;
    // Cleared before the read: a state arriving from now on posts again.
    streamStatePosted_ = false;
    applyStreamState(pendingStreamState_);
  });
}

void OutputFeed::applyStreamState(bool streaming) {
  if (appliedStreamState_ == streaming) return;
  appliedStreamState_ = streaming;
  debugLine("streamStateChanged", streaming ? "running" : "stopped");
  if (streamStateApplied) streamStateApplied(streaming);
}

// ---- per-frame ROI road ----

void OutputFeed::onRoiPairs(const RoiPairs& output, const RoiPairs& control) {
  std::weak_ptr<bool> weak = alive_;
  platform::MainQueue::shared().async([this, weak, output, control] {
    auto alive = weak.lock();
    if (alive && *alive) updateRoiPairList(output, control);
  });
}

void OutputFeed::mergeTypes(const RoiPairs& output, const RoiPairs& control) {
  for (const auto& p : output)
    for (const auto& c : control)
      if (p && c && p->roi_id == c->roi_id) p->type = c->type;
}

void OutputFeed::updateRoiPairList(const RoiPairs& output, const RoiPairs& control) {
  mergeTypes(output, control);
  auto convert = [](const RoiPairs& list) {
    std::vector<LayoutRoiPair> pairs;
    pairs.reserve(list.size());
    for (const auto& p : list)
      if (p) pairs.push_back(LayoutRoiPair::from(*p));
    return pairs;
  };
  // The preview composes its pairs over every frame on the render queue.
  if (views_.preview) views_.preview->setRoiPairs(convert(control));
  if (views_.overlay) views_.overlay->setBorders(makeBorders(control));
  std::weak_ptr<bool> weak = alive_;
  auto send = [this, weak](const platform::PixelBufferRef& composed) {
    auto alive = weak.lock();
    if (!alive || !*alive || !composed) return;
    if (env_.sendPixelBuffer) env_.sendPixelBuffer(composed);
    RunProfile::shared().framesSent.fetch_add(1, std::memory_order_relaxed);
    if (env_.enqueueFrame) env_.enqueueFrame(composed);
  };
  LayoutView* metalView = views_.output ? views_.output->data() : nullptr;
  std::vector<LayoutRoiPair> pairs = convert(output);
  bool nothingToCompose = !metalView || pairs.empty();
  if (metalView) {
    metalView->setRoiPairs(std::move(pairs));
    // Composed on the render queue from the picture this layout was computed on, then sent.
    if (!nothingToCompose)
      metalView->composeAsync([metal = env_.metal] { return metal->analysedTexture(); }, send);
  }
  // No composition comes: the output sent last goes out again.
  if (nothingToCompose) send(env_.metal->vxdPixelBuffer());
}

std::vector<BorderProperty> OutputFeed::makeBorders(const RoiPairs& control) const {
  double width = views_.overlay ? views_.overlay->width() : 0;
  return makeBorders(control, width, env_.viewModel->editMode->value() == EditMode::none);
}

std::vector<BorderProperty> OutputFeed::makeBorders(const RoiPairs& control, double width,
                                                    bool editModeNone) {
  return BorderOutlines::make(control, width, kPanoramaWidth, editModeNone);
}

}  // namespace corvane
