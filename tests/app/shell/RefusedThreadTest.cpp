// Work the user asks for while the program runs, at a moment the system gives no more threads:
// that work is refused where the user looks, and the program goes on.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "FakeSysfs.h"
#include "FakeV4l2Device.h"
#include "ManualClock.h"
#include "RecordingCameraSettings.h"
#include "RefusedThreadStarts.h"
#include "ShellFixture.h"
#include "ShellTestMedia.h"
#include "SimulatedCamera.h"
#include "TestPictures.h"
#include "camera/CameraManager.h"
#include "camera/PlayerManager.h"
#include "camera/SelvoAnalysisFacade.h"
#include "camera/USBManager.h"
#include "dispatch/MainQueue.h"
#include "i18n/Localized.h"
#include "log/LogManager.h"
#include "selvo/ParallelPool.h"
#include "shell/ConnectController.h"
#include "util/CannotGoOnExit.h"

namespace shelltest {
namespace {

using corvane::ConnectMode;
using platform::MainQueue;

// The way out, as the program installs it, with an end the test hears instead of the process's.
struct WayOutHeard {
  WayOutHeard() {
    corvane::CannotGoOnExit::Environment env;
    env.log = [this](const std::string& line) { lines.push_back(line); };
    env.exit = [this](int) { lines.push_back("exit"); };
    corvane::CannotGoOnExit::install(env);
  }
  ~WayOutHeard() {
    std::set_terminate(before);
    platform::ThreadStart::setCannotGoOn({});
  }
  std::terminate_handler before = std::get_terminate();
  std::vector<std::string> lines;
};

class RefusedThread : public ShellFixture {};

// The day log as written so far.
std::string dayLog() {
  std::ifstream file(corvane::LogManager::shared().logFilePath());
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// `text` as a death test's pattern matches it literally.
std::string quoted(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\.^$|()[]{}*+?").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The camera side over the real facade and vision library, which starts the analysis's threads
// before a source is taken, as the program's does.
corvane::CameraManager::Environment analysed(corvane::CameraManager::Environment env) {
  env.makeFacade = corvane::SelvoAnalysisFacade::factory();
  env.startAnalysisThreads = [] { selvo::ParallelPool::secure(); };
  return env;
}

// A clip's road as the program makes it: the player, the camera side and the connection pane,
// with no camera.
struct ClipRoad {
  explicit ClipRoad(corvane::CameraManager::Environment env)
      : camera([&] {
          env.player = &player;
          return analysed(std::move(env));
        }()),
        pane(
            camera.connectMode, [] {}, nullptr, nullptr, player.refusal,
            [this](const std::string& path) { player.loadVideo(QString::fromStdString(path)); }) {
    camera.connectMode->setValue(ConnectMode::disconnected);
  }
  // Runs the player's, the camera side's and the main queue's work until all are quiet.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      player.videoOutputQueue().drain();
      camera.deviceQueue().drain();
      if (MainQueue::shared().drain() == 0 && camera.deviceQueue().pendingCount() == 0) break;
    }
  }
  testsupport::ManualClock clock;
  corvane::PlayerManager player{clock};
  corvane::CameraManager camera;
  corvane::ConnectController pane;
};

// The clip's whole road in a process of its own, where no loop of OpenCV's has run yet: its pool
// starts its thread for the first time while the system refuses every thread. The clip is
// refused as one that cannot be played, the reason in the user's words in the pane and the
// system's in the day log; nothing ends the program;
// once threads can be had, Try Again plays it. Said on standard error for the check outside.
void clipWithoutThreads(corvane::CameraManager::Environment env, const std::string& clip) {
  WayOutHeard wayOut;
  ClipRoad road(std::move(env));
  corvane::PlayerManager& player = road.player;
  corvane::ConnectController& pane = road.pane;
  {
    testsupport::RefusedThreadStarts refused(0, true, testsupport::RefusedAt::system);
    player.loadVideo(QString::fromStdString(clip));
    road.settle();
  }
  std::fprintf(stderr, "pane: %s\n", pane.cantFindCameraLabel->text().toStdString().c_str());
  std::fprintf(stderr, "way out: %zu lines\n", wayOut.lines.size());
  if (dayLog().find("no thread can be started for the vision library's loops (pthread_create "
                    "has failed: Resource temporarily unavailable)") != std::string::npos)
    std::fprintf(stderr, "the day log has the detail\n");
  const bool refused = !pane.cannotFindView->isHidden() && !player.hasValidAsset() &&
                       !player.refusal->value().fileName.empty();
  QTest::mouseClick(pane.tryAgainButton, Qt::LeftButton);
  road.settle();
  const bool playedAgain = player.hasValidAsset() && player.refusal->value().fileName.empty();
  if (playedAgain) std::fprintf(stderr, "played once threads could be had\n");
  player.close();
  road.camera.connectMode->setValue(ConnectMode::disconnected);
  road.settle();
  std::fflush(stderr);
  std::_Exit(refused && playedAgain && wayOut.lines.empty() ? 0 : 3);
}

TEST_F(RefusedThread, AClipWhoseAnalysisGetsNoThreadIsRefusedInThePaneAndTheProgramGoesOn) {
  const PlayerFiles& files = playerFiles();
  ASSERT_EQ(files.error, "");
  const std::string name = QFileInfo(QString::fromStdString(files.video)).fileName().toStdString();
  const std::string pane = corvane::localizedText("error_msg_clip_not_played")
                               .arg(QString::fromStdString(name),
                                    corvane::localizedText("error_msg_system_busy"))
                               .toStdString();
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(clipWithoutThreads(cameraEnvironment(), files.video), testing::ExitedWithCode(0),
              "pane: " + quoted(pane) +
                  "\nway out: 0 lines\nthe day log has the detail\n"
                  "played once threads could be had");
  GTEST_FLAG_SET(death_test_style, style);
}

// A clip that opened, whose analysis then cannot have its queue's thread: it is refused in the
// pane with the reason, as one that cannot be played, and nothing ends the program.
TEST_F(RefusedThread, AClipWhoseAnalysisQueueGetsNoThreadIsRefusedInThePane) {
  const PlayerFiles& files = playerFiles();
  ASSERT_EQ(files.error, "");
  WayOutHeard wayOut;
  ClipRoad road(cameraEnvironment());
  {
    // The program's own threads; the libraries' (the decoder's, the vision library's pool) start.
    testsupport::RefusedThreadStarts refused(0, true);
    road.player.loadVideo(QString::fromStdString(files.video));
    road.settle();
  }
  const std::string name = QFileInfo(QString::fromStdString(files.video)).fileName().toStdString();
  // The user's words in the pane; the queue and the system's words in the day log.
  EXPECT_EQ(road.pane.cantFindCameraLabel->text(),
            corvane::localizedText("error_msg_clip_not_played")
                .arg(QString::fromStdString(name),
                     corvane::localizedText("error_msg_system_busy")));
  EXPECT_NE(dayLog().find("cannot play " + name +
                          ": no thread can be started for process.queue (Resource temporarily "
                          "unavailable)"),
            std::string::npos);
  EXPECT_FALSE(road.pane.cannotFindView->isHidden());
  EXPECT_FALSE(road.player.hasValidAsset());
  EXPECT_EQ(road.camera.connectMode->value(), ConnectMode::disconnected);
  EXPECT_TRUE(wayOut.lines.empty());
  road.player.close();
  road.camera.releaseAnalysis();
  road.settle();
}

// A camera plugged in after the start, in a process of its own where no loop of OpenCV's has run
// yet: its analysis asks the system for the pool's thread, and the analysis of the next camera
// for its queue's, while every thread is refused. The camera is refused in the pane, the reason
// in the user's words there and the system's in the day log, nothing ends the program, and once threads can be had, Try Again connects it. Said on
// standard error for the check outside.
void cameraWithoutThreads(corvane::CameraManager::Environment env) {
  WayOutHeard wayOut;
  using Camera = testsupport::SimulatedCamera;
  testsupport::FakeSysfs sys;
  testsupport::FakeV4l2Device v4l2;
  auto usbCamera = std::make_shared<Camera>();
  usbCamera->setApiLevel(4);
  usbCamera->addMode(3840, 1080, {360, 101, 360, 120, 1});
  platform::SerialQueue usbRequests{"usb-test-requests"};
  corvane::USBManager usb(usbCamera->connector(), &usbRequests, &MainQueue::shared());
  testsupport::RecordingCameraSettings settings;
  env.v4l2 = &v4l2;
  env.sysRoot = sys.sysRoot();
  env.devRoot = sys.devRoot();
  env.usb = &usb;
  env.settings = &settings;
  env.sessionOptions.decodeWorkers = 2;
  corvane::CameraManager camera(analysed(std::move(env)));
  corvane::ConnectController pane(
      camera.connectMode, [&camera] { camera.startConnection(); }, nullptr, camera.connectError);
  auto settle = [&] {
    for (int i = 0; i < 50; ++i) {
      camera.deviceQueue().drain();
      usbRequests.drain();
      if (MainQueue::shared().drain() == 0 && camera.deviceQueue().pendingCount() == 0 &&
          usbRequests.pendingCount() == 0)
        break;
    }
  };
  camera.startConnection();  // the start finds no camera
  settle();
  sys.addUsbVideoNode("video0", "1-2", Camera::kVendorId, Camera::kProductId, "Kestova Camera");
  testsupport::FakeV4l2Device::Node node;
  node.card = "Kestova Camera";
  node.formats = {{V4L2_PIX_FMT_MJPEG, {{3840, 1080}}, {30}}};
  v4l2.addNode(sys.devicePath("video0"), node);
  {
    testsupport::RefusedThreadStarts refused(0, true, testsupport::RefusedAt::system);
    camera.startConnection();  // as the camera's arrival starts a search
    settle();
  }
  QString shown = pane.cantFindCameraLabel->text();
  shown.replace('\n', " | ");
  std::fprintf(stderr, "pane: %s\n", shown.toStdString().c_str());
  std::fprintf(stderr, "way out: %zu lines\n", wayOut.lines.size());
  if (dayLog().find("The camera cannot be started: no thread can be started for the vision "
                    "library's loops (pthread_create has failed: Resource temporarily "
                    "unavailable)") != std::string::npos)
    std::fprintf(stderr, "the day log has the detail\n");
  const bool refused = !pane.cannotFindView->isHidden() && !camera.isCapturing();
  QTest::mouseClick(pane.tryAgainButton, Qt::LeftButton);
  settle();
  v4l2.pushFrame(testsupport::mjpegFrame(1, 3840, 1080));
  // The frame goes through the capture's threads: bounded by wall time, never by sleeping.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (camera.connectMode->value() != ConnectMode::connected &&
         std::chrono::steady_clock::now() < deadline) {
    camera.deliveryQueue().drain();
    settle();
    std::this_thread::yield();
  }
  const bool connected =
      camera.connectMode->value() == ConnectMode::connected && camera.connectError->value().empty();
  if (connected) std::fprintf(stderr, "connected once threads could be had\n");
  camera.releaseAnalysis();
  settle();
  std::fflush(stderr);
  std::_Exit(refused && connected && wayOut.lines.empty() ? 0 : 3);
}

TEST_F(RefusedThread,
       ACameraPluggedInAfterTheStartWithoutThreadsIsRefusedInThePaneAndTheProgramGoesOn) {
  const std::string pane =
      quoted(corvane::localizedText("error_msg_camera_no_thread").toStdString());
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(cameraWithoutThreads(cameraEnvironment()), testing::ExitedWithCode(0),
              "pane: " + pane +
                  "\nway out: 0 lines\nthe day log has the detail\n"
                  "connected once threads could be had");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace shelltest
