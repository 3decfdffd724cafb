#include <atomic>
#include <memory>

#include "CameraManagerFixture.h"

using corvane::ConnectMode;
using namespace std::chrono_literals;

TEST_F(CameraManagerTest, FramesInTimeKeepTheCameraAndCountTheRates) {
  plugCamera();
  makeManager();
  connect();
  for (size_t i = 1; i <= 6; ++i) {
    deliverFrame(i);
    advance(1s);
  }
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
  EXPECT_EQ(manager->retryCount(), 0);
  EXPECT_EQ(manager->FPS->value(), 1);
  EXPECT_EQ(manager->selvoFPS->value(), 1);
  EXPECT_EQ(usbCamera->openCount(), 1);
}

TEST_F(CameraManagerTest, TheFrameRateShownCountsOnlyTheFramesTheRendererDrew) {
  plugCamera();
  auto dropped = std::make_shared<std::atomic<int64_t>>(0);
  auto env = environment();
  env.framesDropped = [dropped] { return dropped->load(); };
  manager = std::make_unique<corvane::CameraManager>(std::move(env));
  connect();
  for (size_t i = 1; i <= 3; ++i) deliverFrame(i);
  *dropped = 2;  // two of the three gave way to newer ones before their pass
  advance(1s);
  EXPECT_EQ(manager->FPS->value(), 1);
  EXPECT_EQ(manager->selvoFPS->value(), 3);
  deliverFrame(4);
  advance(1s);
  EXPECT_EQ(manager->FPS->value(), 1);  // a drop counts in its own second only
}

TEST_F(CameraManagerTest, StalledCameraIsReopenedOnceThenStopped) {
  plugCamera();
  makeManager();
  connect();
  advance(3s);
  // A gap of exactly three seconds is still in time.
  EXPECT_EQ(manager->retryCount(), 0);
  EXPECT_EQ(usbCamera->openCount(), 1);
  advance(1s);
  // Reopened at once, without passing through searching.
  EXPECT_EQ(usbCamera->openCount(), 2);
  EXPECT_EQ(manager->retryCount(), 1);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
  EXPECT_TRUE(manager->isCapturing());
  EXPECT_EQ(v4l2.openCount(), 1);  // the old session was closed before the new one opened
  // Still no frames: the second stall stops the camera instead of reopening it again.
  for (int i = 0; i < 10; ++i) advance(1s);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  EXPECT_EQ(usbCamera->openCount(), 2);
  EXPECT_FALSE(manager->isCapturing());
  EXPECT_EQ(v4l2.openCount(), 0);
  // The camera is there: the pane says its picture stopped, not that none was found.
  EXPECT_EQ(manager->connectError->value(), "error_msg_camera_stopped");
}

// A camera that never gives a first frame is given up after its reopen, with its own reason; the
// next search starts with none.
TEST_F(CameraManagerTest, ACameraThatNeverGivesAPictureIsGivenUpWithItsReason) {
  plugCamera();
  makeManager();
  startRun();
  advance(6s);
  ASSERT_EQ(usbCamera->openCount(), 2);
  for (int i = 0; i < 6; ++i) advance(1s);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  EXPECT_EQ(manager->connectError->value(), "error_msg_camera_no_picture");
  manager->startConnection();
  settle();
  EXPECT_EQ(manager->connectError->value(), "");
}

// Streams that each run a few seconds and then end: each reopen works for a while, but the camera
// is given up at the third stall within a minute, not reopened for ever.
TEST_F(CameraManagerTest, StreamsThatEachLastAFewSecondsAreGivenUp) {
  plugCamera();
  makeManager();
  connect();
  size_t frames = 1;
  int opens = 1;
  for (int stream = 0; stream < 3; ++stream) {
    // 3.5 s of frames, a check each second, then none.
    for (int tenth = 0; tenth < 35; ++tenth) {
      deliverFrame(++frames);
      clock.advance(100ms);
      settle();
    }
    for (int i = 0; i < 4 && manager->connectMode->value() == ConnectMode::connected &&
                    usbCamera->openCount() == opens;
         ++i)
      advance(1s);
    opens = usbCamera->openCount();
    if (manager->connectMode->value() != ConnectMode::connected) break;
  }
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  EXPECT_EQ(usbCamera->openCount(), 3) << "reopened twice, then given up";
  EXPECT_EQ(manager->connectError->value(), "error_msg_camera_stopped");
}

// A reopened camera whose frames keep coming works again: a later stall earns another reopen.
TEST_F(CameraManagerTest, ReopenedCameraThatSendsFramesMayBeReopenedAgainLater) {
  plugCamera();
  makeManager();
  connect();
  advance(4s);
  ASSERT_EQ(usbCamera->openCount(), 2);
  for (size_t i = 2; i <= 6; ++i) {
    deliverFrame(i);
    advance(1s);
  }
  EXPECT_EQ(manager->retryCount(), 0);
  advance(4s);
  EXPECT_EQ(usbCamera->openCount(), 3);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
}

// A reopen that brings a frame or two and then nothing is no recovery: the camera is given up,
// as a stalled one is, instead of being reopened for ever.
TEST_F(CameraManagerTest, ACameraWhoseStreamsKeepEndingIsGivenUp) {
  plugCamera();
  makeManager();
  connect();
  advance(4s);
  ASSERT_EQ(usbCamera->openCount(), 2);
  deliverFrame(2);
  deliverFrame(3);
  for (int i = 0; i < 4; ++i) advance(1s);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  EXPECT_EQ(usbCamera->openCount(), 2);
  EXPECT_FALSE(manager->isCapturing());
  EXPECT_EQ(manager->connectError->value(), "error_msg_camera_stopped");
}

// A fresh connection's first frame may take its time; a running stream's stall rule stays.
TEST_F(CameraManagerTest, AFirstConnectionHasFiveSecondsForItsFirstFrame) {
  plugCamera();
  makeManager();
  startRun();
  advance(5s);
  EXPECT_EQ(usbCamera->openCount(), 1) << "reopened before five seconds";
  EXPECT_EQ(manager->retryCount(), 0);
  advance(1s);
  EXPECT_EQ(usbCamera->openCount(), 2);
  EXPECT_EQ(manager->retryCount(), 1);
}

// "Connected!!" is told when the camera's first frame came, not when its capture started. (Info
// lines reach standard output in this test binary.)
TEST_F(CameraManagerTest, ConnectedIsToldAtTheFirstFrame) {
  plugCamera();
  makeManager();
  testing::internal::CaptureStdout();
  startRun();
  advance(1s);
  const std::string beforeAFrame = testing::internal::GetCapturedStdout();
  EXPECT_EQ(beforeAFrame.find("Connected!!"), std::string::npos) << beforeAFrame;
  testing::internal::CaptureStdout();
  deliverFrame(1);
  settle();
  const std::string atTheFrame = testing::internal::GetCapturedStdout();
  EXPECT_NE(atTheFrame.find("Connected!!"), std::string::npos) << atTheFrame;
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
}

// The gaps between frames are measured on the monotonic clock: a wall clock moved on a day
// (the system time changed, the monotonic clock untouched) makes no stall of a camera that
// sends its frames, and one put back an hour hides no stall of a camera that stopped.
TEST_F(CameraManagerTest, AChangeOfTheWallClockNeitherMakesNorHidesAStall) {
  plugCamera();
  makeManager();
  connect();
  for (size_t i = 1; i <= 4; ++i) {
    deliverFrame(i);
    clock.setWallTime(clock.wallNow() + std::chrono::hours(24));
    advance(1s);
  }
  EXPECT_EQ(manager->retryCount(), 0);
  EXPECT_EQ(usbCamera->openCount(), 1) << "a healthy camera reopened";
  EXPECT_LT(manager->delayTimeOfLastFrame(), 1500.0);

  clock.setWallTime(clock.wallNow() - std::chrono::hours(1));
  for (int i = 0; i < 3; ++i) advance(1s);  // four seconds since the last frame
  EXPECT_EQ(usbCamera->openCount(), 2) << "the stall went unseen";
  EXPECT_EQ(manager->retryCount(), 1);
}

TEST_F(CameraManagerTest, UnplugWhileStreamingEndsDisconnected) {
  plugCamera();
  makeManager();
  connect();
  deliverFrame(1);
  usbCamera->unplug();
  v4l2.unplug();
  for (int i = 0; i < 6; ++i) advance(1s);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  EXPECT_FALSE(manager->isCapturing());
}

TEST_F(CameraManagerTest, LargestGapOnlyGrows) {
  plugCamera();
  makeManager();
  connect();
  advance(2s);
  double largest = manager->delayTimeOfLastFrame();
  EXPECT_NEAR(largest, 2000.0, 1.0);
  deliverFrame(2);
  advance(1s);
  EXPECT_EQ(manager->delayTimeOfLastFrame(), largest);
}

TEST_F(CameraManagerTest, CorruptFrameIsDroppedAndTheNextOneArrives) {
  plugCamera();
  makeManager();
  connect();
  std::vector<uint8_t> corrupt = testsupport::mjpegFrame(1, 3840, 1080);
  corrupt.resize(corrupt.size() / 3);
  std::fill(corrupt.begin() + 200, corrupt.end(), 0x5a);
  v4l2.pushFrame(corrupt);
  deliverFrame(1);
  EXPECT_EQ(facades->last()->framesOffered(), 1u);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
}

TEST_F(CameraManagerTest, MenuItemsFollowTheConnectionState) {
  plugCamera();
  makeManager();
  connect();
  int before = menuUpdates;
  manager->stopConnection();
  settle();
  EXPECT_GT(menuUpdates, before);
}
