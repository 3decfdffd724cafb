/*
 * Tests how the camera manager picks its camera and runs its search passes. Devices are matched by
 * name or by ids against the settings. Metadata and loopback nodes are passed over. `retryTime`
 * sets how many passes run on the manual clock. A camera whose ids cannot be parsed, or whose
 * capture will not start, ends disconnected, with a reason where the capture failed. Each test
 * sets up the fake sysfs tree and V4L2 driver, then settles the queues or advances the clock
 * before it reads the manager's observable values.
 */
#include <algorithm>
#include <cerrno>

#include "CameraManagerFixture.h"

using corvane::ConnectMode;
using platform::CaptureDevice;

namespace {

// Builds a bare device carrying only the two fields `checkCamera` reads in these tests.
CaptureDevice device(const std::string& name, const std::string& modelID) {
  CaptureDevice d;
  d.localizedName = name;
  d.modelID = modelID;
  return d;
}

}  // namespace

TEST_F(CameraManagerTest, CheckCameraByNameConfiguredNamesAndIds) {
  makeManager();
  // The settings ids are hex, the model id decimal: 0x000a is 10 and 0x000b is 11, so only a
  // matching pair of settings ids accepts this model id.
  const std::string ids10and11 = "UVC Camera VendorID_10 ProductID_11";
  // The product name alone, wherever it stands in the name, whatever the settings hold.
  EXPECT_TRUE(manager->checkCamera(device("Kestova Camera", "garbage")));
  EXPECT_TRUE(manager->checkCamera(device("USB Kestova Camera 2", "garbage")));
  // The name match is case-sensitive: the lower-case form is refused.
  EXPECT_FALSE(manager->checkCamera(device("kestova camera", "garbage")));

  // Once names are configured, a configured name found within the device name also matches.
  settings.names = {"", "C920"};
  EXPECT_TRUE(manager->checkCamera(device("HD Pro Webcam C920", "garbage")));
  // An empty configured name matches nothing, and ids are then looked at.
  EXPECT_FALSE(manager->checkCamera(device("Some Webcam", "garbage")));

  settings.vendorIds = {"0x000a"};
  settings.productIds = {"0x000b"};
  EXPECT_TRUE(manager->checkCamera(device("Some Webcam", ids10and11)));
  // The vendor id 10 written as "0x0A" does not match, so only the four-digit, zero-padded form
  // shown above is accepted.
  settings.vendorIds = {"0x0A"};
  EXPECT_FALSE(manager->checkCamera(device("Some Webcam", ids10and11)));
  settings.vendorIds = {"0x000a"};
  // Upper-case hex digits are refused as well.
  settings.productIds = {"0x000B"};
  EXPECT_FALSE(manager->checkCamera(device("Some Webcam", ids10and11)));
  settings.productIds = {"0x000b"};
  // A model id without a product id matches no configured pair.
  EXPECT_FALSE(manager->checkCamera(device("Some Webcam", "UVC Camera VendorID_10")));
}

TEST_F(CameraManagerTest, FindCameraSkipsMetadataAndLoopbackNodes) {
  // The real camera sits on video2, between the metadata node video3 and the loopback video0, so
  // finding it proves both of the others were skipped.
  plugCamera("Kestova Camera", 3840, 1080, "video2");
  // The same camera's metadata node, and our own loopback output under the camera's name.
  sys.addUsbVideoNode("video3", "1-2", Camera::kVendorId, Camera::kProductId, "Kestova Camera");
  testsupport::FakeV4l2Device::Node meta;
  meta.deviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
  v4l2.addNode(sys.devicePath("video3"), meta);
  sys.addVirtualNode("video0", "Kestova Camera");
  testsupport::FakeV4l2Device::Node loop;
  loop.driver = "v4l2 loopback";
  loop.card = "Kestova Camera";
  loop.formats = {{V4L2_PIX_FMT_YUYV, {{1280, 720}}, {30}}};
  v4l2.addNode(sys.devicePath("video0"), loop);
  makeManager();

  std::optional<CaptureDevice> found = manager->findCamera();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->devicePath, sys.devicePath("video2"));
  platform::MainQueue::shared().drain();
  // Only the camera itself is published as a camera device.
  ASSERT_EQ(manager->cameraDevices->value().size(), 1u);
}

TEST_F(CameraManagerTest, NoCameraAfterEveryPassDisconnects) {
  // With `retryTime` 2 there is one pass at the start and one more each second for two seconds:
  // three in all, then the state drops to disconnected.
  settings.retryTime = 2;
  makeManager();
  int passes = 0;
  manager->cameraDevices->bind([&](auto) { ++passes; });
  manager->startConnection();
  settle();
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::searching);
  EXPECT_EQ(passes, 1);
  advance(std::chrono::seconds(1));
  EXPECT_EQ(passes, 2);
  advance(std::chrono::seconds(1));
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  advance(std::chrono::seconds(5));
  EXPECT_EQ(passes, 3);  // nothing restarts by itself
  // The settings are saved once for the whole run, not once per pass.
  EXPECT_EQ(settings.saves, 1);
}

TEST_F(CameraManagerTest, RetryTimeZeroMakesOnePass) {
  // The default settings make a single pass, which finds nothing and disconnects at once.
  makeManager();
  int passes = 0;
  manager->cameraDevices->bind([&](auto) { ++passes; });
  manager->startConnection();
  settle();
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
}

TEST_F(CameraManagerTest, CameraPluggedDuringTheSearchIsFoundOnALaterPass) {
  settings.retryTime = 3;
  makeManager();
  manager->startConnection();
  settle();
  // The camera appears after the first pass, so only the pass one second later can find it. It is
  // capturing then, but it counts as connected only once a frame has come.
  plugCamera();
  advance(std::chrono::seconds(1));
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::searching);
  advance(std::chrono::seconds(1));
  EXPECT_TRUE(manager->isCapturing());
  deliverFrame(1);
  settle();
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
}

TEST_F(CameraManagerTest, ModelIdThatDoesNotParseFailsThePreparation) {
  plugCamera();
  auto env = environment();
  env.parseModelId = [](const std::string&, std::string* error) {
    *error = "no ids";
    return std::optional<corvane::CameraManager::VendorProduct>();
  };
  // With a parser that always fails, the preparation stops before the USB control side is opened.
  manager = std::make_unique<corvane::CameraManager>(env);
  manager->startConnection();
  settle();
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  EXPECT_EQ(usbCamera->openCount(), 0);  // the USB side is not opened
  EXPECT_FALSE(manager->isCapturing());
}

TEST_F(CameraManagerTest, ProgramsOwnModelIdParsingIsTheDefault) {
  auto env = environment();
  // A null parser makes the manager use its own. The decimal ids 11915 and 1026 are 0x2e8b and
  // 0x0402, so the first device matches.
  env.parseModelId = nullptr;
  manager = std::make_unique<corvane::CameraManager>(env);
  settings.vendorIds = {"0x2e8b"};
  settings.productIds = {"0x0402"};
  EXPECT_TRUE(manager->checkCamera(device("Webcam", "UVC Camera VendorID_11915 ProductID_1026")));
  // The doubled space and the missing product id make this model id fail to parse, so the device
  // is refused.
  EXPECT_FALSE(manager->checkCamera(device("Webcam", "UVC  Camera VendorID_11915")));
}

// A camera that is found but whose capture will not start is no connection: the state ends
// disconnected, never connected, and says why.
TEST_F(CameraManagerTest, ACaptureThatWillNotStartIsAFailedConnectionWithItsReason) {
  // Each row holds the driver request made to fail, the errno it returns, and the reason the
  // manager is expected to show for it.
  struct Row {
    const char* request;
    int error;
    const char* reason;
  } rows[] = {{"S_FMT", EBUSY, "error_msg_camera_busy"},
              {"STREAMON", EBUSY, "error_msg_camera_busy"},
              {"S_FMT", EACCES, "error_msg_camera_permission"},
              {"S_FMT", EINVAL, "error_msg_camera_format"},
              {"STREAMON", EIO, "error_msg_camera_start"}};
  plugCamera();
  makeManager();
  std::vector<ConnectMode> modes;
  manager->connectMode->bind([&](ConnectMode m) { modes.push_back(m); });
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.request) + " " + row.reason);
    // Both requests are reset to succeed before the row's own failure is set, so a failure left
    // from the previous row does not carry over.
    v4l2.failRequest("S_FMT", 0);
    v4l2.failRequest("STREAMON", 0);
    v4l2.failRequest(row.request, row.error);
    modes.clear();
    manager->startConnection();
    settle();
    // Six seconds runs out any retry passes, so the end state is read after the search is over.
    advance(std::chrono::seconds(6));
    EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
    // Every mode the state passed through is recorded, so even a brief connected state between
    // preparation and failure would be caught.
    EXPECT_EQ(std::count(modes.begin(), modes.end(), ConnectMode::connected), 0);
    EXPECT_EQ(manager->connectError->value(), row.reason);
    EXPECT_FALSE(manager->isCapturing());
  }

  // Once the other program lets go, a retry connects and the reason is gone.
  v4l2.failRequest("S_FMT", 0);
  v4l2.failRequest("STREAMON", 0);
  // With both requests succeeding again, a fresh connection clears the last reason.
  connect();
  EXPECT_EQ(manager->connectError->value(), "");
  EXPECT_TRUE(manager->isCapturing());
}
