#pragma once

#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SelvoRoiPair.h"
#include "qt/DeviceMonitor.h"
#include "render/BorderProperty.h"
#include "video/PixelBuffer.h"

namespace corvane {

class BorderView;
class ControlBoardViewModel;
class LayoutView;
class LogManager;
class MetalManager;

// What the main window sends on: the ROI pairs of every analysed frame to the preview and its
// overlay, the composed output to the virtual camera (the link to its assistant and the sink
// stream), the sink's connection as its loopback device comes and goes, and the virtual camera's
// stream state. Main thread, unless said otherwise.
class OutputFeed {
 public:
  using RoiPairs = std::vector<std::shared_ptr<orlith::SelvoRoiPair>>;

  // The slice of the window's environment the feed uses.
  struct Environment {
    MetalManager* metal = nullptr;
    ControlBoardViewModel* viewModel = nullptr;
    LogManager* logger = nullptr;
    platform::DeviceMonitor* deviceMonitor = nullptr;
    std::function<bool()> startSinkStream;
    std::function<bool()> isSinkConnected;
    std::function<void(const platform::PixelBufferRef&)> sendPixelBuffer;
    std::function<void(const platform::PixelBufferRef&)> enqueueFrame;
  };
  // The views the pairs go to; `output` is the window's navigator-side view, which changes
  // with the panels.
  struct Views {
    QPointer<LayoutView> preview;
    QPointer<BorderView> overlay;
    const QPointer<LayoutView>* output = nullptr;
  };

  // `alive` is the window's: queued work runs only while it holds true.
  OutputFeed(Environment environment, Views views, std::weak_ptr<bool> alive);
  ~OutputFeed();

  // From the camera side, on any thread: one task to the main queue, while the window exists.
  void onRoiPairs(const RoiPairs& output, const RoiPairs& control);
  // The output pairs take their control pairs' type, both views compose, the overlay gets its
  // borders, and the composed output goes to the virtual camera.
  void updateRoiPairList(const RoiPairs& output, const RoiPairs& control);
  // The outlines of the control pairs for the overlay's current width.
  std::vector<BorderProperty> makeBorders(const RoiPairs& control) const;
  // The same for an overlay `width` wide; `hasIgnore` follows the pairs while no edit mode is on.
  static std::vector<BorderProperty> makeBorders(const RoiPairs& control, double width,
                                                 bool editModeNone);
  // Output pairs take the type of the control pair with their id (the last such wins).
  static void mergeTypes(const RoiPairs& output, const RoiPairs& control);
  static constexpr double kPanoramaWidth = 1280.0;

  // Starts the sink stream on the virtual camera's loopback device; true when it runs.
  bool connectCameraExtension();
  // Tries the sink again whenever a video device arrives while it is unconnected.
  void registerForDeviceNotifications();
  // How often the device-arrival observer was installed.
  int deviceObserverCount() const { return deviceObservers_; }

  // On the link's thread: keeps the latest state and posts one application to the main queue
  // unless one is already waiting, so a flood of states is applied at most once a turn.
  void streamStateChanged(bool streaming);
  // On the main thread: `streamStateApplied` runs only when the state differs from the last
  // applied.
  void applyStreamState(bool streaming);
  std::function<void(bool streaming)> streamStateApplied;

 private:
  void debugLine(const char* function, const std::string& message = "");

  Environment env_;
  Views views_;
  std::weak_ptr<bool> alive_;
  bool sinkConnected_ = false;
  int deviceObservers_ = 0;
  std::optional<platform::DeviceMonitor::SubscriptionId> deviceSubscription_;
  std::atomic<bool> pendingStreamState_{false};
  std::atomic<bool> streamStatePosted_{false};
  std::optional<bool> appliedStreamState_;  // main thread
};

}  // namespace corvane
