/*
 * Feeds composed frames to the v4l2loopback device that carries the card label, through one
 * LoopbackOutput that the sink writes to but does not own. shared() builds the process's sink on
 * its first call and ties the output's stream-state changes to the link. Frames pass only while
 * SourcePictureRule says the source shows, and a connect-mode change can replace the picture with
 * black.
 */
#include "main/VirtualCameraSink.h"

#include "ipc/MachManager.h"
#include "log/LogManager.h"

namespace corvane {

VirtualCameraSink& VirtualCameraSink::shared() {
  static platform::LoopbackOutput systemOutput;
  // The override is read once, on the first call; a later override has no effect on the sink built
  // here.
  static VirtualCameraSink sink(Override::get() ? *Override::get() : systemOutput, [](bool streaming) {
    platform::MachManager::shared().streamStateChanged(streaming);
  });
  return sink;
}

VirtualCameraSink::VirtualCameraSink(platform::LoopbackOutput& output,
                                     StreamStateHandler streamStateChanged)
    : output_(output), streamStateChanged_(std::move(streamStateChanged)) {
  platform::LoopbackOutput::Handlers handlers;
  handlers.streamStateChanged = [this](bool streaming) {
    if (streamStateChanged_) streamStateChanged_(streaming);
  };
  handlers.disconnected = [](const std::string& reason) {
    CV_LOG_WARNING("sink stream closed: " + reason);
  };
  output_.setHandlers(std::move(handlers));
}

// Stops the stream, then clears the handlers, whose closures capture this sink.
VirtualCameraSink::~VirtualCameraSink() {
  output_.stop();
  output_.setHandlers({});
}

bool VirtualCameraSink::connectCameraExtension() {
  // Already connected returns true without searching again.
  if (output_.isConnected()) return true;
  auto device = output_.findDevice(kCardLabel);
  if (!device) return false;
  CV_LOG_DEBUG("found sink stream");
  return startSinkStream(*device);
}

bool VirtualCameraSink::startSinkStream(const platform::LoopbackOutput::Device& device) {
  if (!output_.start(device, kWidth, kHeight, kFramesPerSecond)) {
    CV_LOG_DEBUG("error starting sink stream: " + output_.lastError());
    return false;
  }
  CV_LOG_DEBUG("sink stream started on " + device.devicePath);
  // Connected all the same; with ClientUsage::None, readers are never reported, so no stream-state
  // change reaches the link.
  if (output_.clientUsage() == platform::LoopbackOutput::ClientUsage::None)
    CV_LOG_INFO("the v4l2loopback module does not report its readers; the virtual camera's "
                "state stays \"not streaming\"");
  return true;
}

void VirtualCameraSink::enqueueFrame(const platform::PixelBufferRef& pixelBuffer) {
  // A frame composed before the source went is no longer what the window shows.
  if (!pictures_.shows()) return;
  output_.enqueueFrame(pixelBuffer);
}

void VirtualCameraSink::connectModeChanged(ConnectMode mode) {
  // The far end of a call sees the dark picture, not a frozen room that looks live.
  if (pictures_.connectModeChanged(mode).clear) output_.sendBlack();
}

void VirtualCameraSink::deviceArrived(const std::string& description) {
  CV_LOG_DEBUG("device connected: " + description);
  // A device arriving while connected is only logged.
  if (!output_.isConnected()) connectCameraExtension();
}

}  // namespace corvane
