#include "MainControllerFixture.h"

// What the main window sends on: the layouts to the preview, the overlay and the virtual camera,
// and the sink stream found as its loopback device comes.

// The window over the real camera manager, named for what these tests look at.
class OutputFeedTest : public MainControllerTest {};

namespace {

// A pair as the facade delivers it.
orlith::SelvoDictionary pairDictionary(int64_t id, int64_t type, double x) {
  orlith::SelvoRoiPair p;
  p.roi_id = id;
  p.type = type;
  p.has_border = true;
  p.src_rect.rect = {x, 0, 400, 300};
  p.dst_rect.rect = {x / 3, 0, 100, 80};
  p.dst_rect.rect_id = id;
  return p.dictionary();
}

}  // namespace

TEST_F(OutputFeedTest, SinkFoundAtStartUpAsksForNoActivation) {
  addLoopback();
  makeController();
  controller->show();
  settle();
  EXPECT_TRUE(sink.isConnected());
  EXPECT_EQ(activations, 0);
  EXPECT_EQ(controller->deviceObserverCount(), 0);
  EXPECT_TRUE(rig.logged("found sink stream"));
}

TEST_F(OutputFeedTest, SinkMissingWatchesDevicesAndConnectsWhenItArrives) {
  makeController();
  controller->show();
  settle();
  EXPECT_FALSE(sink.isConnected());
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(controller->deviceObserverCount(), 1);
  int attempts = sinkAttempts;

  // Another video device: tried, still nothing.
  events->push({"add", "video4linux", "/dev/video5", ""});
  deliverDeviceEvents();
  EXPECT_EQ(sinkAttempts, attempts + 1);
  EXPECT_FALSE(sink.isConnected());
  // The loopback device appears once the extension made it.
  addLoopback();
  events->plugVideo("video11");
  deliverDeviceEvents();
  EXPECT_TRUE(sink.isConnected());
  // Connected: later arrivals leave it alone, and the observer was installed once.
  int connectedAttempts = sinkAttempts;
  events->plugVideo("video12");
  deliverDeviceEvents();
  EXPECT_EQ(sinkAttempts, connectedAttempts);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(controller->deviceObserverCount(), 1);
  // The device goes away under the sink: the next arrival connects it again.
  v4l2.unplug();
  virtualCamera.enqueueFrame(platform::PixelBuffer::create(1280, 720, platform::PixelFormat::BGRA));
  sink.drain();
  EXPECT_FALSE(sink.isConnected());
  v4l2.replug();
  events->plugVideo("video11");
  deliverDeviceEvents();
  EXPECT_TRUE(sink.isConnected());
}

TEST_F(OutputFeedTest, TheRoadFromALayoutToTheViewsTheOverlayAndTheVirtualCamera) {
  addLoopback();
  makeManager();
  auto facade = manager->manager();
  makeController();
  controller->show();
  settle();
  ASSERT_TRUE(sink.isConnected());
  corvane::CameraManager::RoiPairs lastOutput, lastControl;
  manager->setRoiDicEntry("Test", [&](const auto& output, const auto& control) {
    lastOutput = output;
    lastControl = control;
  });

  // No composed output yet: the views and the overlay are updated, the virtual camera gets
  // nothing.
  facades->last()->fireLayout({pairDictionary(1, 0, 0), pairDictionary(2, 0, 900)}, {}, {},
                              {pairDictionary(2, 1, 900), pairDictionary(3, 2, 3600)}, {});
  settle();
  EXPECT_TRUE(handOffs.empty());
  ASSERT_EQ(controller->metalView->roiPairList.size(), 2u);
  ASSERT_EQ(controller->controlMetalView->roiPairList.size(), 2u);
  EXPECT_EQ(controller->controlMetalView->roiPairList[1].roi_id, 3);
  // The output pair took its control pair's type, seen through the camera side's list too.
  EXPECT_EQ(controller->metalView->roiPairList[1].type, 1);
  EXPECT_EQ(lastOutput[1]->type, 1);
  EXPECT_EQ(controller->controlBorderView->borders(),
            corvane::OutputFeed::makeBorders(lastControl, controller->controlBorderView->width(), true));
  // The speaker's box crosses the panorama's seam: drawn at both ends.
  ASSERT_EQ(controller->controlBorderView->borders().size(), 3u);
  EXPECT_EQ(controller->controlBorderView->borders()[0].mode, corvane::BorderMode::tracking);
  EXPECT_EQ(controller->controlBorderView->borders()[2].mode, corvane::BorderMode::speak);

  // A composed output exists: an empty delivery clears the lists and borders and sends the
  // previous output again, link first, then the loopback device.
  auto previous = platform::PixelBuffer::create(1280, 720, platform::PixelFormat::BGRA);
  metal.setVxdPixelBuffer(previous);
  facades->last()->fireLayout({}, {}, {}, {}, {});
  settle();
  EXPECT_TRUE(controller->metalView->roiPairList.empty());
  EXPECT_TRUE(controller->controlBorderView->borders().empty());
  EXPECT_EQ(handOffs, (std::vector<std::string>{"link", "sink"}));
  EXPECT_EQ(linkFrames.back(), previous);
  EXPECT_EQ(sinkFrames.back(), previous);
  EXPECT_EQ(metal.vxdPixelBuffer(), previous);
  sink.drain();
  EXPECT_EQ(sink.framesWritten(), 2u);  // the black frame of the start, then the composed one

  // A delivery after the window is gone does nothing.
  controller.reset();
  facades->last()->fireLayout({pairDictionary(1, 0, 0)}, {}, {}, {pairDictionary(1, 0, 0)}, {});
  settle();
  EXPECT_EQ(handOffs.size(), 2u);
  (void)facade;
}
