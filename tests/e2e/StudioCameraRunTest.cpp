// The main program, in this process, with a Kestova Camera simulated at the kernel's boundary:
// its capture node streaming the demo clip as MJPEG, its sysfs entries, the udev events and its
// control requests. Everything from discovery to the windows and the virtual camera's device is
// the program's own code. The camera is unplugged and plugged back in, fails one buffer, stalls,
// and is brought back with Try Again; its streams then end right after they start; the program
// quits while it streams.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "SimulatedCameraRig.h"
#include "TempDir.h"
#include "camera/CameraManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardController.h"
#include "controlboard/ControlBoardViewModel.h"
#include "main/MainController.h"
#include "render/LayoutView.h"
#include "render/MetalManager.h"
#include "shell/ConnectController.h"
#include "shell/CustomWindow.h"
#include "shell/StudioMain.h"
#include "widgets/CustomSwitch.h"

namespace {

using corvane::ConnectMode;

// Runs the event loop until `done` holds, checking on every turn of a 20 ms timer; false when
// `deadlineMs` passed first.
bool waitUntil(const std::function<bool()>& done, int deadlineMs) {
  if (done()) return true;
  QEventLoop loop;
  bool reached = false;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (!reached && done()) {
      reached = true;
      loop.quit();
    }
  });
  check.start(20);
  QTimer::singleShot(deadlineMs, &loop, [&loop] { loop.quit(); });
  loop.exec();
  return reached;
}

int streamOns(testsupport::FakeV4l2Device& device) {
  int n = 0;
  for (const auto& call : device.calls()) n += call == "STREAMON";
  return n;
}

struct Boxes {
  std::vector<orlith::SelvoRect> manual, detected;
  size_t count() const { return manual.size() + detected.size(); }
};

Boxes boxesOf(corvane::CameraManager& camera) {
  Boxes boxes;
  if (auto facade = camera.manager()) {
    boxes.manual = facade->GetManualRect();
    boxes.detected = facade->GetDetectRect();
  }
  return boxes;
}

bool paneShown(corvane::CustomWindow& window) {
  for (auto* pane : window.findChildren<corvane::ConnectController*>())
    if (pane->isVisible()) return true;
  return false;
}

// The preview as a user sees it: no picture held and nothing lit on screen (what a start without
// a source shows).
bool previewDark(corvane::CustomWindow& window) {
  bool seen = false;
  for (auto* main : window.findChildren<corvane::MainController*>()) {
    corvane::LayoutView* preview = main->controlMetalView;
    if (!preview) continue;
    if (preview->composedPixelBuffer()) return false;
    QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < shown.height(); y += 9)
      for (int x = 0; x < shown.width(); x += 9)
        if (qGray(shown.pixel(x, y)) > 16) return false;
    seen = true;
  }
  return seen;
}

// The virtual camera's latest frame (YUYV) is the dark picture: no luma above black's.
bool loopbackDark(testsupport::SimulatedCameraRig& rig) {
  const std::vector<uint8_t> frame = rig.loopback().writtenBytes();
  if (frame.empty()) return false;
  for (size_t i = 0; i < frame.size(); i += 2 * 7)
    if (frame[i] > 20) return false;
  return true;
}

// What a user sets before the camera goes away: Mirror on, the lowest field of view, the
// panorama turned by a quarter of its width, a box drawn where nobody sits and pinned, and an
// area the analysis is to ignore.
struct UsersView {
  bool set = false;
  bool mirror = true;
  int turn = 0;
  corvane::AnalysisFacade::IntRect drawn{};
  corvane::AnalysisFacade::IntRect ignored{};  // as the mirrored, turned picture shows it
  uint16_t fov = 0;                            // what the camera holds for the chosen field of view
  size_t fovWrites = 0;  // field-of-view writes the camera had received by then
};

// Field-of-view writes: the extension unit's selector 8, four bytes from the host.
size_t fovWrites(testsupport::SimulatedCamera& usb) {
  size_t n = 0;
  for (const auto& r : usb.requests())
    n += (r.requestType & 0x80) == 0 && (r.value >> 8) == 0x08 && r.length == 4;
  return n;
}

UsersView setTheView(corvane::StudioRun& run, testsupport::SimulatedCameraRig& rig) {
  UsersView view;
  corvane::CameraManager& camera = run.camera;
  std::shared_ptr<corvane::AnalysisFacade> facade = camera.manager();
  if (!facade) return view;
  // The control board's Mirror switch.
  corvane::ControlBoardViewModel::shared().mirror->setValue(true);
  // The field of view picked and confirmed, as the editor's OK does: the camera is asked for it.
  camera.verticalFov->setValue(corvane::VerticalFovMode::down);
  view.fov = uint16_t(corvane::ConfigManager::shared().fov3Value);
  if (!waitUntil(
          [&] {
            return rig.usb().verticalFov() == view.fov && camera.uvcQueue().empty() &&
                   !camera.inCheckUVCProcess();
          },
          5000))
    return view;
  // The panorama turned and confirmed.
  const corvane::CameraFormat format = camera.cameraFormat();
  view.turn = format.width / 4;
  facade->setContentOffset(view.turn);
  camera.editOffsetDatumPoint = view.turn;
  // A box drawn in the top left corner, above the people's heads.
  view.drawn = {format.width / 50, format.height / 40, format.width / 25, format.height / 8};
  const size_t before = facade->GetManualRect().size();
  const auto& d = view.drawn;
  if (!facade->AddNewRect(d.x, d.y, d.x + d.width, d.y + d.height)) return view;
  // Where the analysis holds it (the picture is mirrored and turned), once its next frame took it.
  std::vector<orlith::SelvoRect> held;
  if (!waitUntil(
          [&] {
            held = facade->GetManualRect();
            return held.size() > before;
          },
          5000))
    return view;
  // Pinned from its menu: the box under the pointer, at its middle where it was drawn.
  bool isTrack = false, isDetect = false;
  int id = -1;
  if (!facade->FindRect(d.x + d.width / 2, d.y + d.height / 2, isTrack, isDetect, id)) return view;
  const auto& r = held.back().rect;
  view.drawn = {int(r.x), int(r.y), int(r.width), int(r.height)};
  facade->PinRect(id);
  if (!waitUntil([&] { return facade->IsRectPinned(id); }, 5000)) return view;
  // An area to ignore drawn in the top right corner, as the editor draws one.
  const corvane::AnalysisFacade::IntRect area{format.width * 17 / 20, format.height / 40,
                                              format.width / 16, format.height / 6};
  facade->StartIgnoreAreaEditing();
  facade->AddNewRect(area.x, area.y, area.x + area.width, area.y + area.height);
  facade->EndIgnoreAreaEditing(true);
  if (facade->GetIgnoredRectCount() != 1) return view;
  view.ignored = facade->GetIgnoreRect(0);
  view.fovWrites = fovWrites(rig.usb());
  view.set = true;
  return view;
}

bool boxAt(const std::vector<orlith::SelvoRect>& boxes,
           const corvane::AnalysisFacade::IntRect& at) {
  for (const auto& r : boxes)
    if (std::abs(int(r.rect.x) - at.x) <= 2 && std::abs(int(r.rect.y) - at.y) <= 2 &&
        std::abs(int(r.rect.width) - at.width) <= 2 &&
        std::abs(int(r.rect.height) - at.height) <= 2)
      return true;
  return false;
}

// Whether the box at `at` (in the picture's own places) is pinned, as its menu tells it: the
// box under the pointer where the view (mirrored or not, turned) shows its middle.
bool pinnedAt(corvane::AnalysisFacade& facade, const corvane::AnalysisFacade::IntRect& at,
              int width, bool mirror, int turn) {
  const int shown = ((at.x + at.width / 2 - turn) % width + width) % width;
  bool isTrack = false, isDetect = false;
  int id = -1;
  return facade.FindRect(mirror ? width - shown : shown, at.y + at.height / 2, isTrack, isDetect,
                         id) &&
         facade.IsRectPinned(id);
}

// What of `view` the program no longer has; empty when it kept all of it.
std::string viewLost(corvane::StudioRun& run, testsupport::SimulatedCameraRig& rig,
                     const UsersView& view) {
  std::string lost;
  corvane::CameraManager& camera = run.camera;
  const char* mirror = view.mirror ? "on" : "off";
  if (corvane::ControlBoardViewModel::shared().mirror->value() != view.mirror)
    lost += std::string(" Mirror not ") + mirror + ";";
  for (auto* board : run.window.findChildren<corvane::ControlBoardController*>())
    if (board->mirrorSwitch && board->mirrorSwitch->on() != view.mirror)
      lost += std::string(" the Mirror switch not ") + mirror + ";";
  if (camera.verticalFov->value() != corvane::VerticalFovMode::down)
    lost += " the field of view picked is no longer the one shown;";
  // The camera comes back from the unplug at its own default: the one in force is sent again.
  if (rig.usb().verticalFov() != view.fov) lost += " the camera's field of view is not the user's;";
  if (fovWrites(rig.usb()) <= view.fovWrites) lost += " the field of view was not sent;";
  std::shared_ptr<corvane::AnalysisFacade> facade = camera.manager();
  const int turn = facade ? facade->getContentOffset() : -1;
  if (turn != view.turn || camera.editOffsetDatumPoint != view.turn)
    lost += " the turn (" + std::to_string(turn) + " for " + std::to_string(view.turn) + ");";
  if (!boxAt(boxesOf(camera).manual, view.drawn)) {
    lost += " the drawn box at " + std::to_string(view.drawn.x) + "," +
            std::to_string(view.drawn.y) + " " + std::to_string(view.drawn.width) + "x" +
            std::to_string(view.drawn.height) + " (held:";
    for (const auto& r : boxesOf(camera).manual)
      lost += " " + std::to_string(int(r.rect.x)) + "," + std::to_string(int(r.rect.y)) + " " +
              std::to_string(int(r.rect.width)) + "x" + std::to_string(int(r.rect.height));
    lost += ");";
  } else if (!facade ||
             !pinnedAt(*facade, view.drawn, camera.cameraFormat().width, view.mirror, view.turn)) {
    lost += " the drawn box's pin;";
  }
  // The ignore area where it was, once.
  const long areas = facade ? facade->GetIgnoredRectCount() : 0;
  std::vector<orlith::SelvoRect> areasHeld;
  for (long i = 0; i < areas; ++i) {
    const corvane::AnalysisFacade::IntRect r = facade->GetIgnoreRect(int(i));
    orlith::SelvoRect held;
    held.rect = {float(r.x), float(r.y), float(r.width), float(r.height)};
    areasHeld.push_back(held);
  }
  if (areas != 1 || !boxAt(areasHeld, view.ignored)) {
    lost += " the ignore area at " + std::to_string(view.ignored.x) + "," +
            std::to_string(view.ignored.y) + " " + std::to_string(view.ignored.width) + "x" +
            std::to_string(view.ignored.height) + " (held " + std::to_string(areas) + ":";
    for (const auto& r : areasHeld)
      lost += " " + std::to_string(int(r.rect.x)) + "," + std::to_string(int(r.rect.y)) + " " +
              std::to_string(int(r.rect.width)) + "x" + std::to_string(int(r.rect.height));
    lost += ");";
  }
  return lost;
}

}  // namespace

TEST(StudioCameraRun, UnplugPlugFailedBufferStallTryAgainAndQuitWithACamera) {
  const std::string clip = std::string(CORVANE_ASSETS_DIR) + "/demo/demo_360.mp4";
  if (!QFile::exists(QString::fromStdString(clip)))
    GTEST_SKIP() << "no demo clip (scripts/setup makes it)";
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X server (scripts/test runs this under xvfb-run)";

  testsupport::ScopedHome home;
  {
    // A user who has seen the tutorial: the main window comes up at once.
    QDir().mkpath(QString::fromStdString(home.config() + "/corvane-studio"));
    QSettings defaults(
        QString::fromStdString(home.config() + "/corvane-studio/corvane-studio.conf"),
        QSettings::IniFormat);
    defaults.setValue("TutorialSkip", true);
    QString tables = QString::fromStdString(home.localLibrary() + "/Corvane Studio/localizable");
    QDir().mkpath(tables);
    QDir source(QStringLiteral(CORVANE_SOURCE_DIR "/resources/app/localizable"));
    for (const QString& name : source.entryList({"*.json"}))
      QFile::copy(source.filePath(name), tables + "/" + name);
  }
  const std::string runtime = home.root() + "/runtime";
  QDir().mkpath(QString::fromStdString(runtime));
  ::chmod(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  testsupport::SimulatedCameraRig::Options options;
  std::string error;
  // A second of the clip in a loop: the people stay where the clip has them.
  options.frames =
      testsupport::SimulatedCameraRig::clipFrames(clip, options.width, options.height, 30, &error);
  ASSERT_FALSE(options.frames.empty()) << error;
  // The program's managers keep the rig's devices for the process's life.
  static auto* rig = new testsupport::SimulatedCameraRig(std::move(options));
  rig->install();
  rig->start();

  bool started = false, boxedAtStart = false, composed = false, reachedLoopback = false;
  bool paneAfterUnplug = false, darkAfterUnplug = false, backAfterPlug = false,
       peopleBoxedAgain = false;
  bool keptThroughFailedBuffer = false, stalledOnce = false, backAfterTryAgain = false;
  int reopensAfterFailedBuffer = -1, reopensForStall = -1;
  size_t boxesBefore = 0, boxesAfterPlug = 0, boxesAfterTryAgain = 0;
  bool viewSet = false, mirroredArea = false;
  std::string viewLostOverReplug = "not checked", viewLostOverTryAgain = "not checked";
  bool endingGivenUp = false, endingDark = false, backAfterEnding = false;
  int reopensForEnding = -1;
  std::string endingPane;
  qint64 endingMs = -1;
  qint64 awayMs = -1;
  qint64 quitMs = -1;
  QElapsedTimer quitting;

  char arg0[] = "corvane-studio";
  char* argv[] = {arg0, nullptr};
  int rc = corvane::studioMain(1, argv, [&](corvane::StudioRun& run) {
    QTimer::singleShot(0, &run.window, [&] {
      corvane::CameraManager& camera = run.camera;
      auto connected = [&] { return camera.connectMode->value() == ConnectMode::connected; };
      auto finish = [&] {
        quitting.start();
        run.window.close();
      };
      started = waitUntil(connected, 30000);
      if (!started) return finish();

      // The start: everybody boxed, the composed picture made, frames reaching the virtual
      // camera's device.
      boxedAtStart = waitUntil([&] { return boxesOf(camera).count() >= 3; }, 30000);
      composed = waitUntil(
          [] { return corvane::MetalManager::shared().vxdPixelBuffer() != nullptr; }, 10000);
      const size_t before = rig->loopbackFrames();
      reachedLoopback = waitUntil([&] { return rig->loopbackFrames() > before + 30; }, 10000);
      if (!boxedAtStart) return finish();

      // The layout now on the picture is saved and current (as Save Layout leaves it).
      corvane::ConfigManager& config = corvane::ConfigManager::shared();
      const corvane::CameraFormat format = camera.cameraFormat();
      const Boxes atStart = boxesOf(camera);
      config.roiRecord1.clear();
      for (const auto& list : {atStart.manual, atStart.detected})
        for (const auto& r : list) {
          const double x1 = r.rect.x / format.width, y1 = r.rect.y / format.height;
          const double x3 = (r.rect.x + r.rect.width) / format.width;
          const double y3 = (r.rect.y + r.rect.height) / format.height;
          config.roiRecord1.push_back({x1, y1, x3, y1, x3, y3, x1, y3});
        }
      config.roiRecord1DisplayMode = 12;  // grid
      config.roiRecordIndex = 1;
      // Everybody boxed, and the box drawn below.
      boxesBefore = config.roiRecord1.size() + 1;

      // The user's view, then the layout saved and Mirror switched, then the camera away for
      // eight seconds: more than the watch waits, so the camera is given up and comes back as a
      // new connection, with the view as the user left it and the ignore area once, where the
      // picture showed it.
      UsersView view = setTheView(run, *rig);
      viewSet = view.set;
      // The layout holds the ignore area too, where the picture shows it (as Save Layout keeps
      // it).
      if (view.set) {
        const auto& a = view.ignored;
        const double x1 = double(a.x) / format.width, y1 = double(a.y) / format.height;
        const double x3 = double(a.x + a.width) / format.width;
        const double y3 = double(a.y + a.height) / format.height;
        config.ignoreRoiRecord1 = {{x1, y1, x3, y1, x3, y3, x1, y3}};
        // Mirror switched after the save, as the board's switch does: the area shows at the
        // mirror image of its place, and the layout's place is now another part of the room.
        corvane::ControlBoardViewModel::shared().mirror->setValue(false);
        view.mirror = false;
        std::shared_ptr<corvane::AnalysisFacade> facade = camera.manager();
        mirroredArea = facade && waitUntil(
                                     [&] {
                                       return facade->GetIgnoredRectCount() == 1 &&
                                              facade->GetIgnoreRect(0).x != view.ignored.x;
                                     },
                                     5000);
        if (mirroredArea) view.ignored = facade->GetIgnoreRect(0);
      }
      QElapsedTimer away;

      // Unplugged: the connection pane.
      rig->unplug();
      away.start();
      paneAfterUnplug = waitUntil(
          [&] {
            return camera.connectMode->value() == ConnectMode::disconnected &&
                   paneShown(run.window);
          },
          20000);
      darkAfterUnplug = waitUntil([&] { return previewDark(run.window); }, 2000);
      waitUntil([&] { return away.elapsed() >= 8000; }, 10000);
      awayMs = away.elapsed();

      // Plugged back in: connected by the udev event alone, everybody found and boxed again
      // beside the drawn box (the saved layout's own boxes are the start's and a load's).
      rig->plug();
      backAfterPlug = waitUntil(connected, 20000);
      peopleBoxedAgain = waitUntil([&] { return boxesOf(camera).count() >= boxesBefore; }, 10000);
      boxesAfterPlug = boxesOf(camera).count();
      if (!backAfterPlug) return finish();
      // The view as the user left it: the drawn box, still pinned, and the ignore area, each once.
      if (view.set) {
        waitUntil([&] { return viewLost(run, *rig, view).empty(); }, 10000);
        viewLostOverReplug = viewLost(run, *rig, view);
      }

      // One failed buffer is no unplug: the capture goes on, nothing is reopened. Five seconds of
      // frames reach the virtual camera meanwhile, more than the watch's three.
      const int streamsBefore = streamOns(rig->capture());
      rig->failOneBuffer(EIO);
      const size_t sent = rig->loopbackFrames();
      keptThroughFailedBuffer =
          waitUntil([&] { return rig->loopbackFrames() > sent + 150; }, 20000) && connected();
      reopensAfterFailedBuffer = streamOns(rig->capture()) - streamsBefore;

      // A stall: reopened once, then disconnected; Try Again brings it back, framed.
      const int streamsBeforeStall = streamOns(rig->capture());
      rig->setStalled(true);
      stalledOnce = waitUntil(
          [&] {
            return camera.connectMode->value() == ConnectMode::disconnected &&
                   paneShown(run.window);
          },
          30000);
      reopensForStall = streamOns(rig->capture()) - streamsBeforeStall;
      rig->setStalled(false);
      for (auto* pane : run.window.findChildren<corvane::ConnectController*>())
        if (pane->isVisible() && pane->tryAgainButton) pane->tryAgainButton->click();
      backAfterTryAgain = waitUntil(connected, 30000) &&
                          waitUntil([&] { return boxesOf(camera).count() >= boxesBefore; }, 15000);
      boxesAfterTryAgain = boxesOf(camera).count();
      if (view.set && backAfterTryAgain) {
        waitUntil([&] { return viewLost(run, *rig, view).empty(); }, 10000);
        viewLostOverTryAgain = viewLost(run, *rig, view);
      }

      // A camera whose every stream ends 0.1 s after it starts: reopened once, then given up
      // with the pane, within the stall rule's time; the virtual camera sends the dark picture.
      const int streamsBeforeEnding = streamOns(rig->capture());
      QElapsedTimer ending;
      ending.start();
      rig->endStreamsAfter(std::chrono::milliseconds(100));
      endingGivenUp = waitUntil(
          [&] {
            return camera.connectMode->value() == ConnectMode::disconnected &&
                   paneShown(run.window);
          },
          20000);
      endingMs = ending.elapsed();
      reopensForEnding = streamOns(rig->capture()) - streamsBeforeEnding;
      for (auto* pane : run.window.findChildren<corvane::ConnectController*>())
        if (pane->isVisible()) endingPane = pane->cantFindCameraLabel->text().toStdString();
      endingDark = waitUntil([&] { return loopbackDark(*rig); }, 3000);
      // Streams that run again, and Try Again.
      rig->endStreamsAfter(std::nullopt);
      for (auto* pane : run.window.findChildren<corvane::ConnectController*>())
        if (pane->isVisible() && pane->tryAgainButton) pane->tryAgainButton->click();
      backAfterEnding = waitUntil(connected, 30000);

      // The quit while frames stream.
      const size_t streaming = rig->loopbackFrames();
      waitUntil([&] { return rig->loopbackFrames() > streaming + 10; }, 5000);
      finish();
    });
  });
  if (quitting.isValid()) quitMs = quitting.elapsed();
  rig->stop();

  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(started) << "the simulated camera was never connected";
  EXPECT_TRUE(boxedAtStart) << "nobody boxed at the start";
  EXPECT_TRUE(composed) << "no composed picture";
  EXPECT_TRUE(reachedLoopback) << "no frames reached the virtual camera's device";
  EXPECT_TRUE(paneAfterUnplug) << "no connection pane after the unplug";
  EXPECT_TRUE(darkAfterUnplug) << "the pane is drawn over the last picture, not a dark preview";
  EXPECT_TRUE(backAfterPlug) << "not connected again after the plug-in";
  EXPECT_TRUE(viewSet) << "Mirror, the field of view, the turn or the pinned box could not be set";
  EXPECT_TRUE(mirroredArea) << "the ignore area did not move with Mirror switched off";
  EXPECT_GE(awayMs, 8000);
  EXPECT_EQ(viewLostOverReplug, "") << "lost over an unplug of " << awayMs << " ms";
  EXPECT_TRUE(peopleBoxedAgain) << "not everybody boxed again after the plug-in, with the drawn "
                                   "box: "
                                << boxesAfterPlug << " of " << boxesBefore << " boxes";
  EXPECT_TRUE(keptThroughFailedBuffer) << "the stream did not go on after one failed buffer";
  EXPECT_EQ(reopensAfterFailedBuffer, 0) << "one failed buffer made the camera reopen";
  EXPECT_TRUE(stalledOnce) << "a stalled camera did not end disconnected";
  EXPECT_EQ(reopensForStall, 1) << "a stall reopens the camera once";
  EXPECT_TRUE(backAfterTryAgain) << "Try Again did not bring the camera back framed: "
                                 << boxesAfterTryAgain << " of " << boxesBefore << " boxes";
  EXPECT_EQ(viewLostOverTryAgain, "") << "lost over a stall and Try Again";
  EXPECT_TRUE(endingGivenUp) << "a camera whose streams keep ending was never given up";
  EXPECT_LE(endingMs, 10000) << "given up only after " << endingMs << " ms";
  EXPECT_EQ(reopensForEnding, 1) << "streams that keep ending reopen the camera once";
  EXPECT_EQ(endingPane, "The camera was found but its picture stopped.")
      << "the pane does not say the camera is there";
  EXPECT_TRUE(endingDark) << "the virtual camera does not send the dark picture";
  EXPECT_TRUE(backAfterEnding) << "Try Again did not bring the camera back";
  EXPECT_GE(quitMs, 0);
  EXPECT_LT(quitMs, 2000) << "the quit while streaming took " << quitMs << " ms";
}
