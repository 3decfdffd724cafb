/*
 * Tests the diagnostics window controller, built over a real CameraManager, a USBManager opened on
 * a simulated camera, a PlayerManager and a LogManager. The controller's environment hands it
 * callbacks for choosing an archive path, showing the player window and writing to standard
 * output, and the fixture records each of these in vectors. A test sets a value on the camera
 * manager, drains the main queue so the window's bindings run, then reads the widgets. Export
 * tests read the written archive back with libzip, and TearDown takes the parts down in dependency
 * order.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ManualClock.h"
#include "RefusedThreadStarts.h"
#include "ShellTestMedia.h"
#include "SimulatedCamera.h"
#include "TempDir.h"
#include "camera/CameraManager.h"
#include "camera/CpuUsageMonitor.h"
#include "camera/PlayerManager.h"
#include "camera/USBManager.h"
#include "dispatch/MainQueue.h"
#include "i18n/Localized.h"
#include "log/LogManager.h"
#include "shell/AlertController.h"
#include "shell/AlertManager.h"
#include "shell/BackDoorController.h"
#include "shell/PlayerController.h"
#include "shell/SmallWindowKeys.h"
#include "shell/WindowOnScreen.h"
#include "util/CannotGoOnExit.h"
#include "widgets/CustomButton.h"
#include "widgets/FocusRing.h"
#include "widgets/FocusScope.h"
#include "widgets/PixelBufferView.h"

using corvane::BackDoorController;
using corvane::CameraManager;
using corvane::PlayerController;
using corvane::PlayerManager;
using corvane::PlayerMode;
using platform::CaptureDevice;
using platform::MainQueue;
namespace fs = std::filesystem;

namespace {

// Path and unique ID both come from the node, so two devices with one name still differ, e.g.
// "video0" and "video4".
CaptureDevice device(const std::string& name, const std::string& node) {
  CaptureDevice d;
  d.localizedName = name;
  d.devicePath = "/dev/" + node;
  d.uniqueID = "/sys/devices/usb/" + node;
  return d;
}

// Returns every entry name of the archive. If an entry named dayEntry exists, its bytes are
// written into *dayLog, so dayLog must be non-null whenever that entry can be present.
std::vector<std::string> zipEntries(const std::string& path, std::string* dayLog,
                                    const std::string& dayEntry) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &err);
  // An archive that cannot be opened yields an empty list, and *dayLog is left as it was.
  if (!z) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
    names.push_back(zip_get_name(z, i, 0));
  zip_stat_t st;
  // zip_stat with flags 0 matches the exact name; a nonzero result means the entry is absent and
  // *dayLog stays untouched.
  if (zip_stat(z, dayEntry.c_str(), 0, &st) == 0) {
    // The buffer is sized to the entry's uncompressed size first, so the read can fill it in
    // place.
    dayLog->assign(st.size, '\0');
    if (zip_file_t* f = zip_fopen(z, dayEntry.c_str(), 0)) {
      zip_fread(f, dayLog->data(), st.size);
      zip_fclose(f);
    }
  }
  zip_close(z);
  return names;
}

}  // namespace

// The diagnostics window over a real camera manager whose observables the test sets (no camera
// is connected), its USB side over the simulated camera, and a real player and logger.
class BackDoorTest : public ::testing::Test {
 protected:
  // The API level and firmware text are set before the open, so getInfo reads them; the firmware
  // text is what cameraVersionLabel later shows ("3.2.1").
  void SetUp() override {
    usbCamera->setApiLevel(4);
    usbCamera->setFirmwareText("3.2.1");
    usb = std::make_unique<corvane::USBManager>(usbCamera->connector(), &usbRequests,
                                                &MainQueue::shared());
    ASSERT_EQ(usb->openUSBFromVID(Camera::kVendorId, Camera::kProductId), 0);
    usb->getInfo();
    usbSide = usb.get();
    // The camera manager is built after the USB side is open and handed that side. A test may
    // still null usbSide afterwards, which only changes what environment() passes to the window.
    camera = makeCamera(usbSide);
  }
  // The window goes first and the player window next, since both refer to the camera and the
  // player. The main queue is drained while the player still exists, so work posted to it runs
  // against a live object. The USB queue and main queue are drained last for anything the resets
  // posted.
  void TearDown() override {
    window.reset();
    players.reset();
    camera.reset();
    MainQueue::shared().drain();
    player->videoOutputQueue().drain();
    player.reset();
    usbRequests.drain();
    MainQueue::shared().drain();
  }

  // Every root sits under the temporary home, so device lookups find nothing real. The folder and
  // name lambdas are only evaluated when the manager asks for them.
  std::unique_ptr<CameraManager> makeCamera(corvane::USBManager* usbSide) {
    CameraManager::Environment env;
    env.sysRoot = home.file("sys");
    env.devRoot = home.file("dev");
    env.usb = usbSide;
    env.usageMonitor = &monitor;
    env.cachesFolder = [this] { return std::optional<std::string>(home.file("caches")); };
    env.executableName = [] { return std::optional<std::string>("corvane-studio"); };
    return std::make_unique<CameraManager>(std::move(env));
  }

  // Built fresh on each call, so it picks up the current camera, usbSide and player.
  // selectLogArchivePath records its parent and returns `answer`, where an empty optional plays
  // the part of a cancelled dialog.
  BackDoorController::Environment environment() {
    BackDoorController::Environment env;
    env.camera = camera.get();
    env.usb = usbSide;
    env.player = player.get();
    env.logger = &logger;
    env.osVersion = "Linux 6.1.0";
    env.studioVersion = "2.3.0";
    env.selectLogArchivePath = [this](QWidget* parent) {
      asked.push_back(parent);
      return answer;
    };
    env.showPlayerWindow = [this] { players->showWindow(); };
    env.standardOutput = [this](const std::string& line) { out.push_back(line); };
    return env;
  }

  // The drain runs the bindings posted when the window is constructed and shown, so the labels
  // hold their first values before the test reads them.
  BackDoorController& open() {
    window = std::make_unique<BackDoorController>(environment());
    window->show();
    MainQueue::shared().drain();
    return *window;
  }

  // The manual clock fixes every timestamp. Info lines go to `commentary`, and system log lines
  // are discarded.
  corvane::LogManager::Environment logEnvironment() {
    corvane::LogManager::Environment e;
    e.cachesFolder = home.file("caches");
    e.executableName = "corvane-studio";
    e.shortVersion = "2.3.0";
    e.osVersion = "Linux 6.1.0";
    e.systemLanguage = "en-US";
    e.clock = &clock;
    e.standardOutput = [this](const std::string& line) { commentary.push_back(line); };
    e.systemLog = [](const std::string&) {};
    return e;
  }

  using Camera = testsupport::SimulatedCamera;
  testsupport::ManualClock clock;
  testsupport::ScopedClock scopedClock{clock};
  testsupport::TempDir home;
  // The CPU-times source always returns an empty optional.
  corvane::CpuUsageMonitor monitor{[] { return std::optional<platform::SystemInfo::CpuTimes>(); },
                                   clock};
  std::shared_ptr<Camera> usbCamera = std::make_shared<Camera>();
  // Drained in TearDown so no queued USB request outlives the managers.
  platform::SerialQueue usbRequests{"usb-test-requests"};
  std::unique_ptr<corvane::USBManager> usb;
  std::unique_ptr<CameraManager> camera;
  corvane::USBManager* usbSide = nullptr;  // the camera manager's USB side
  std::unique_ptr<PlayerManager> player = std::make_unique<PlayerManager>(clock);
  // The factory runs only when showWindow first needs a controller, and it builds that controller
  // over *player.
  std::unique_ptr<corvane::SharedWindow<PlayerController>> players =
      std::make_unique<corvane::SharedWindow<PlayerController>>(
          [this] { return std::make_unique<PlayerController>(*player); });
  // The logger's Info lines (its commentary, on the terminal only with the debug switch).
  std::vector<std::string> commentary;
  // The device lines among them, without the line's time and place.
  std::vector<std::string> deviceLines() const {
    // For each line and each key found in it, the substring from the key onward is kept. A line
    // holding both keys yields two entries, and a line with neither yields none.
    std::vector<std::string> lines;
    for (const auto& line : commentary)
      for (const char* key : {"deviceName: ", "cameraIndex: "})
        if (auto at = line.find(key); at != std::string::npos) lines.push_back(line.substr(at));
    return lines;
  }
  // Declared after `commentary`, which is constructed first because members are built in
  // declaration order; logEnvironment's output lambda pushes into it.
  corvane::LogManager logger{logEnvironment()};
  std::optional<QString> answer;
  std::vector<QWidget*> asked;
  std::vector<std::string> out;
  std::unique_ptr<BackDoorController> window;
};

TEST_F(BackDoorTest, LabelsAtLoad) {
  // Set and drained before open(), so the window shows the current values from its first drain.
  camera->FPS->setValue(30);
  camera->selvoFPS->setValue(12);
  MainQueue::shared().drain();
  BackDoorController& w = open();
  EXPECT_EQ(w.macosLabel->text(), "Linux 6.1.0");
  EXPECT_EQ(w.studioVersionLabel->text(), "2.3.0");
  EXPECT_EQ(w.cameraVersionLabel->text(), "3.2.1");
  EXPECT_EQ(w.fpsLabel->text(), "30");
  EXPECT_EQ(w.selvoFPSLabel->text(), "12");
  EXPECT_EQ(w.openFileButton->text(), "Open file");
  for (QLineEdit* field : {w.fpsLabel, w.selvoFPSLabel, w.cameraVersionLabel, w.studioVersionLabel})
    EXPECT_TRUE(field->isReadOnly());
  // The player's mode picks the source button.
  EXPECT_TRUE(w.videoModeButton->isChecked());
  EXPECT_FALSE(w.imageModeButton->isChecked());

  // While reading is true, the open button reads "Stop".
  camera->inReading->setValue(true);
  MainQueue::shared().drain();
  EXPECT_EQ(w.openFileButton->text(), "Stop");
}

TEST_F(BackDoorTest, AMissingFirmwareVersionShowsAnEmptyLabel) {
  // The camera manager keeps its USB side; only the window is given none, and its version label
  // then stays empty.
  usbSide = nullptr;
  EXPECT_EQ(open().cameraVersionLabel->text(), "");
}

TEST_F(BackDoorTest, TheAnalysisRateIsNeverShownAboveTheCaptureRate) {
  BackDoorController& w = open();
  struct Row {
    int64_t fps, selvo;
    const char* shownFps;
    const char* shownSelvo;
  };
  // The shown analysis rate is the smaller of the two rates: (10, 25) shows 10 and 10, and (0, 5)
  // shows 0 and 0.
  for (const Row& row : {Row{30, 12, "30", "12"}, Row{10, 25, "10", "10"}, Row{0, 5, "0", "0"},
                         Row{24, 24, "24", "24"}}) {
    camera->FPS->setValue(row.fps);
    camera->selvoFPS->setValue(row.selvo);
    MainQueue::shared().drain();
    EXPECT_EQ(w.fpsLabel->text(), row.shownFps) << row.fps << " " << row.selvo;
    EXPECT_EQ(w.selvoFPSLabel->text(), row.shownSelvo) << row.fps << " " << row.selvo;
  }
  // The capture rate falling alone brings the analysis rate down with it.
  camera->FPS->setValue(30);
  camera->selvoFPS->setValue(20);
  MainQueue::shared().drain();
  // Only the capture rate changes here, from 30 to 8 with the analysis rate at 20, and the
  // analysis label follows it down to 8.
  camera->FPS->setValue(8);
  MainQueue::shared().drain();
  EXPECT_EQ(w.selvoFPSLabel->text(), "8");
}

TEST_F(BackDoorTest, TheDeviceMenuSelectsTheDeviceInUse) {
  BackDoorController& w = open();
  // No device: an empty menu, nothing selected.
  out.clear();
  commentary.clear();
  // With no devices listed, the menu stays empty with index -1, yet the logged index is 0.
  camera->currentDeviceName->setValue("Kestova Camera");
  MainQueue::shared().drain();
  EXPECT_EQ(w.cameraMenu->count(), 0);
  EXPECT_EQ(w.cameraMenu->currentIndex(), -1);
  EXPECT_EQ(deviceLines(),
            (std::vector<std::string>{"deviceName: Kestova Camera", "cameraIndex: 0"}));
  EXPECT_TRUE(out.empty());  // nothing on standard output

  // Two devices of one name: the last of them.
  camera->cameraDevices->setValue({device("Kestova Camera", "video0"),
                                   device("Integrated Webcam", "video2"),
                                   device("Kestova Camera", "video4")});
  MainQueue::shared().drain();
  ASSERT_EQ(w.cameraMenu->count(), 3);
  EXPECT_EQ(w.cameraMenu->itemText(1), "Integrated Webcam");
  EXPECT_EQ(w.cameraMenu->currentIndex(), 2);
  out.clear();
  commentary.clear();
  camera->currentDeviceName->setValue("Integrated Webcam");
  MainQueue::shared().drain();
  EXPECT_EQ(w.cameraMenu->currentIndex(), 1);
  EXPECT_EQ(deviceLines(),
            (std::vector<std::string>{"deviceName: Integrated Webcam", "cameraIndex: 1"}));
  EXPECT_TRUE(out.empty());  // nothing on standard output

  // A name not in the list: the first item.
  out.clear();
  commentary.clear();
  camera->currentDeviceName->setValue("C615");
  MainQueue::shared().drain();
  EXPECT_EQ(w.cameraMenu->currentIndex(), 0);
  EXPECT_EQ(deviceLines(), (std::vector<std::string>{"deviceName: C615", "cameraIndex: 0"}));
  EXPECT_TRUE(out.empty());  // nothing on standard output

  // cameraIndex gives the last position whose name matches, e.g. "B" in {A, B, A, B} gives 3. An
  // empty list, an unmatched name or an empty name gives 0.
  EXPECT_EQ(BackDoorController::cameraIndex({}, "A"), 0);
  EXPECT_EQ(BackDoorController::cameraIndex({"A", "B", "A", "B"}, "B"), 3);
  EXPECT_EQ(BackDoorController::cameraIndex({"A", "B"}, ""), 0);
}

TEST_F(BackDoorTest, TheModeButtonsAreAnExclusivePair) {
  BackDoorController& w = open();
  w.imageModeButton->click();
  EXPECT_TRUE(w.imageModeButton->isChecked());
  EXPECT_FALSE(w.videoModeButton->isChecked());
  w.videoModeButton->click();
  EXPECT_TRUE(w.videoModeButton->isChecked());
  EXPECT_FALSE(w.imageModeButton->isChecked());
  // Calling the slot directly unchecks the video button just as a click does.
  w.onClickImageModeButton();
  EXPECT_FALSE(w.videoModeButton->isChecked());
}

TEST_F(BackDoorTest, OpenFileOpensThePlayerInTheChosenMode) {
  BackDoorController& w = open();
  std::vector<PlayerMode> told;
  // Every mode change is recorded, so a single image entry means the click set the mode exactly
  // once.
  player->mode->bind([&](PlayerMode m) { told.push_back(m); });

  w.imageModeButton->click();
  w.openFileButton->click();
  MainQueue::shared().drain();
  PlayerController* shown = players->contentViewController();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(player->mode->value(), PlayerMode::image);
  EXPECT_EQ(told, std::vector<PlayerMode>{PlayerMode::image});
  EXPECT_FALSE(shown->imageView->isHidden());
  EXPECT_TRUE(shown->videoView->isHidden());

  // Closing only hides the player; switching the mode and reopening shows the other view.
  shown->close();
  EXPECT_FALSE(shown->isVisible());
  w.videoModeButton->click();
  w.openFileButton->click();
  MainQueue::shared().drain();
  EXPECT_EQ(players->contentViewController(), shown);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(player->mode->value(), PlayerMode::video);
  EXPECT_TRUE(shown->imageView->isHidden());
  EXPECT_FALSE(shown->videoView->isHidden());
}

// "Open file" while the system gives no thread for the player window's view: no window, an
// alert that says why, and the program goes on (its way out not taken); the next "Open file",
// with room for the thread, opens the window.
TEST_F(BackDoorTest, OpenFileWithoutAThreadForThePlayerWindowSaysSoAndTheProgramGoesOn) {
  std::vector<std::string> wayOut;
  corvane::CannotGoOnExit::Environment exit;
  exit.log = [&](const std::string& line) { wayOut.push_back(line); };
  exit.exit = [&](int) { wayOut.push_back("exit"); };
  std::terminate_handler before = std::get_terminate();
  corvane::CannotGoOnExit::install(exit);
  BackDoorController& w = open();
  {
    // Thread starts are refused only while this object lives; the braces end the refusal before
    // anything is checked.
    testsupport::RefusedThreadStarts refused(0, true);
    w.openFileButton->click();
    MainQueue::shared().drain();
  }
  std::set_terminate(before);
  // Clears the cannot-go-on hook that install set, so later tests do not see it.
  platform::ThreadStart::setCannotGoOn({});
  // Neither the log nor the exit callback ran, which shows the program did not take its way out.
  EXPECT_EQ(wayOut, std::vector<std::string>{});
  EXPECT_EQ(players->contentViewController(), nullptr);
  corvane::AlertManager& alerts = corvane::AlertManager::shared();
  ASSERT_TRUE(alerts.isShow);
  // The window named as the user sees it, the reason in the user's words; the queue that could
  // not have its thread is for the day log.
  const std::string said = alerts.alertController()->messageLabel()->text().toStdString();
  // The alert shows the localized message with the window's name as its argument, while the queue
  // name and the word "thread" are kept out of it.
  EXPECT_EQ(said,
            corvane::localizedText("error_msg_window_not_opened").arg("Player").toStdString());
  EXPECT_EQ(said.find("pixel.buffer.view"), std::string::npos) << said;
  EXPECT_EQ(said.find("thread"), std::string::npos) << said;
  std::ifstream dayLog(corvane::LogManager::shared().logFilePath());
  const std::string logged((std::istreambuf_iterator<char>(dayLog)), {});
  EXPECT_NE(logged.find("the window \"Player\" cannot be opened: no thread can be started for "
                        "pixel.buffer.view (Resource temporarily unavailable)"),
            std::string::npos);
  // Confirming hides the alert, and the next click, with threads allowed again, opens the player
  // window.
  alerts.alertController()->confimButton()->click();
  EXPECT_FALSE(alerts.isShow);

  w.openFileButton->click();
  MainQueue::shared().drain();
  ASSERT_NE(players->contentViewController(), nullptr);
  EXPECT_TRUE(players->contentViewController()->isVisible());
}

TEST_F(BackDoorTest, OpeningTwiceShowsTheSameWindow) {
  // showWindow creates the controller on its first call and returns the same instance after a
  // close.
  corvane::SharedWindow<BackDoorController> windows(
      [this] { return std::make_unique<BackDoorController>(environment()); });
  EXPECT_EQ(windows.contentViewController(), nullptr);
  BackDoorController* first = windows.showWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->isWindow());
  first->close();
  EXPECT_FALSE(first->isVisible());
  EXPECT_EQ(windows.showWindow(), first);
  EXPECT_TRUE(first->isVisible());
}

// Tab reaches the window's controls only: not the read-only values (still selectable with the
// mouse for a report), nor a camera list with nothing in it.
TEST_F(BackDoorTest, TabPassesTheValuesAndAnEmptyCameraList) {
  // A read-only line edit or an empty combo box counts as a value, and none of these may be a tab
  // stop.
  auto isValueOrEmpty = [](QWidget* stop) {
    auto* field = qobject_cast<QLineEdit*>(stop);
    auto* list = qobject_cast<QComboBox*>(stop);
    return (field && field->isReadOnly()) || (list && list->count() == 0);
  };
  open();
  for (QWidget* stop : corvane::FocusScope::stops({window.get()}))
    EXPECT_FALSE(isValueOrEmpty(stop)) << stop->metaObject()->className();
  // Click focus keeps the version selectable with the mouse while Tab skips it.
  EXPECT_EQ(window->studioVersionLabel->focusPolicy(), Qt::ClickFocus);
  std::vector<QWidget*> stops = corvane::FocusScope::stops({window.get()});
  for (QWidget* control : std::initializer_list<QWidget*>{
           window->videoModeButton, window->openFileButton, window->exportButton})
    EXPECT_NE(std::find(stops.begin(), stops.end(), control), stops.end());
  // A camera list with the cameras in it is a stop.
  camera->cameraDevices->setValue({platform::CaptureDevice{}});
  MainQueue::shared().drain();
  stops = corvane::FocusScope::stops({window.get()});
  EXPECT_NE(std::find(stops.begin(), stops.end(), window->cameraMenu), stops.end());
  camera->cameraDevices->setValue({});
  MainQueue::shared().drain();
  stops = corvane::FocusScope::stops({window.get()});
  EXPECT_EQ(std::find(stops.begin(), stops.end(), window->cameraMenu), stops.end());
}

// As the other windows do, the window outlines the control it starts on ("Video") as it opens,
// before any key is pressed: an outline that shows on the window's light ground.
TEST_F(BackDoorTest, TheWindowOutlinesTheControlItStartsOnAsItOpens) {
  // Built by hand rather than with open(), so the key handling is installed before the window
  // first shows.
  window = std::make_unique<BackDoorController>(environment());
  corvane::SmallWindowKeys::install(window.get());
  auto* ring = window->findChild<corvane::FocusRing*>();
  ASSERT_TRUE(ring);
  corvane::WindowOnScreen::show(window.get(), nullptr);
  QApplication::setActiveWindow(window.get());
  MainQueue::shared().drain();
  ASSERT_EQ(QApplication::focusWidget(), window->videoModeButton);
  EXPECT_EQ(ring->target(), window->videoModeButton);
  ASSERT_TRUE(ring->isVisible());
  const QColor ground = window->palette().color(QPalette::Window);
  const QImage shot =
      window->grab(QRect(ring->mapTo(window.get(), QPoint(0, 0)), ring->size())).toImage();
  int strongest = 0;
  // Scans the ring's top rows down through kGap + kWidth at its middle column, keeping the largest
  // gray-level difference from the window's ground.
  for (int y = 0; y < corvane::FocusRing::kGap + corvane::FocusRing::kWidth; ++y)
    strongest =
        std::max(strongest, std::abs(qGray(shot.pixel(shot.width() / 2, y)) - qGray(ground.rgb())));
  EXPECT_GT(strongest, 96) << "the outline does not show on the window's ground "
                           << ground.name().toStdString();
  QApplication::setActiveWindow(nullptr);
}

// Return and Enter press the focused button, as Space does.
TEST_F(BackDoorTest, ReturnAndEnterPressTheFocusedButton) {
  BackDoorController& w = open();
  QApplication::setActiveWindow(&w);
  // With each key, export asks for a path once (answer is empty, so it cancels). Any open player
  // is closed first, so the visibility check after the open button proves the key reopened it.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    asked.clear();
    w.exportButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.exportButton, key);
    EXPECT_EQ(asked.size(), 1u) << "the export asked where to";
    if (players->contentViewController()) players->contentViewController()->close();
    w.openFileButton->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.openFileButton, key);
    MainQueue::shared().drain();
    ASSERT_NE(players->contentViewController(), nullptr);
    EXPECT_TRUE(players->contentViewController()->isVisible());
  }
  QApplication::setActiveWindow(nullptr);
}

TEST_F(BackDoorTest, ExportWritesTheDayLogsIntoTheChosenArchive) {
  // Logged before the export, so the day log already holds the line when it is archived.
  logger.log("a line to export");
  BackDoorController& w = open();
  std::string archive = home.file("exports/Corvane_Logs_2026_12_09_10_00.zip");
  fs::create_directories(home.file("exports"));
  answer = QString::fromStdString(archive);
  w.exportButton->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], &w);
  // The chosen path is echoed to standard output with this prefix.
  EXPECT_EQ(out.back(), "file selected: " + archive);

  std::string dayLog;
  // The day log is expected in the archive under "log/" plus its own file name.
  std::string dayEntry = "log/" + fs::path(logger.logFilePath()).filename().string();
  std::vector<std::string> entries = zipEntries(archive, &dayLog, dayEntry);
  EXPECT_NE(std::find(entries.begin(), entries.end(), dayEntry), entries.end());
  EXPECT_NE(dayLog.find("a line to export"), std::string::npos);
}

TEST_F(BackDoorTest, CancellingTheExportPrintsTheLineAndWritesNothing) {
  BackDoorController& w = open();
  fs::create_directories(home.file("exports"));
  // An empty answer stands for a cancelled dialog, so nothing is written.
  answer.reset();
  w.exportButton->click();
  EXPECT_EQ(out.back(), "File selection was canceled");
  EXPECT_TRUE(fs::is_empty(home.file("exports")));
}

TEST_F(BackDoorTest, AnArchiveThatCannotBeWrittenIsReportedByTheLogger) {
  BackDoorController& w = open();
  // The parent folder does not exist, so the archive cannot be created and the logger records the
  // failure.
  answer = QString::fromStdString(home.file("no-such-folder/logs.zip"));
  w.exportButton->click();
  EXPECT_FALSE(fs::exists(home.file("no-such-folder/logs.zip")));
  std::ifstream in(logger.logFilePath());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Something went wrong"), std::string::npos);
}

// As after any save dialog: an alert names a failed export and its reason, and a successful
// one says where the archive went.
TEST_F(BackDoorTest, TheExportTellsWhereTheArchiveWentOrWhyItDidNot) {
  BackDoorController& w = open();
  // A regular file used as a folder makes the first path fail with ENOTDIR, and a missing folder
  // makes the second fail with ENOENT.
  std::ofstream(home.file("a-file")) << "not a folder";
  struct Case {
    std::string path;
    bool written;
    const char* reason;
  } cases[] = {{home.file("a-file/logs.zip"), false, "Not a directory"},
               {home.file("no-such-folder/logs.zip"), false, "No such file or directory"},
               {home.file("logs.zip"), true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    answer = QString::fromStdString(c.path);
    w.exportButton->click();
    QMessageBox* box = nullptr;
    // Only a visible box counts, so a box left from an earlier case is not mistaken for this one.
    for (QMessageBox* found : w.findChildren<QMessageBox*>())
      if (found->isVisible()) box = found;
    ASSERT_NE(box, nullptr) << "the user is told";
    EXPECT_EQ(fs::exists(c.path), c.written);
    if (c.written) {
      EXPECT_EQ(box->text(), QString::fromStdString("The logs were exported to " + c.path));
      EXPECT_EQ(box->icon(), QMessageBox::Information);
    } else {
      EXPECT_EQ(box->text(), QString::fromStdString("The logs could not be exported to " + c.path));
      EXPECT_EQ(box->icon(), QMessageBox::Warning);
      EXPECT_TRUE(box->informativeText().contains(c.reason))
          << box->informativeText().toStdString();
    }
    box->close();
    // Runs any pending deferred deletions before the next case starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Pictures play, then Open file in video mode: the pictures' source closes before a clip is
// chosen, so the player window shows no file, no time and no playing mark, and only the clip
// chosen then hands out frames.
TEST_F(BackDoorTest, OpenFileForVideoWhilePicturesPlayClosesThemFirst) {
  shelltest::PlayerFiles& files = shelltest::playerFiles();
  ASSERT_EQ(files.error, "");
  // Atomics because the output callback may run on the player's own queue rather than the test
  // thread.
  std::atomic<int> frames{0};
  std::atomic<int> lastWidth{0};
  player->setOutputBuffer([&](platform::PixelBufferRef buffer) {
    ++frames;
    lastWidth = buffer->width();
  });
  // Up to 20 rounds of draining the player's queues and the main queue, stopping early once the
  // main queue ran nothing and no video output is pending.
  auto settle = [this] {
    for (int i = 0; i < 20; ++i) {
      player->videoOutputQueue().drain();
      player->pushImageQueue().drain();
      if (MainQueue::shared().drain() == 0 && player->videoOutputQueue().pendingCount() == 0)
        return;
    }
  };
  BackDoorController& w = open();
  // The clip of the command line plays.
  player->loadVideo(QString::fromStdString(files.video));
  settle();
  player->play();
  settle();

  w.imageModeButton->click();
  w.openFileButton->click();
  // In image mode the picture is loaded after the window opens, and its play button shows as
  // playing.
  player->loadImages({QString::fromStdString(files.png)});
  settle();
  PlayerController* shown = players->contentViewController();
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->imagePlayButton->isSelected);

  w.videoModeButton->click();
  w.openFileButton->click();
  settle();
  // Drained so any pending conversion of the old source lands before the empty picture is checked.
  shown->videoPicture->convertQueue().drain();
  settle();
  EXPECT_EQ(shown->fileNameLabel->text(), "No file");
  EXPECT_EQ(shown->currentTimeLabel->text(), "00:00:00");
  EXPECT_FALSE(shown->videoPlayButton->isSelected);
  EXPECT_TRUE(shown->videoPicture->image().isNull()) << "no picture of the closed source";
  frames = 0;
  for (int i = 0; i < 10; ++i) {
    // Ten 100 ms steps advance the manual clock by one second.
    clock.advance(std::chrono::milliseconds(100));
    settle();
  }
  EXPECT_EQ(frames.load(), 0) << "nothing plays until a clip is chosen";

  player->loadVideo(QString::fromStdString(files.video));
  settle();
  shown->videoPlayButton->click();
  settle();
  EXPECT_EQ(shown->fileNameLabel->text(), "clip.mp4");
  EXPECT_TRUE(shown->videoPlayButton->isSelected);
  frames = 0;
  for (int i = 0; i < 10; ++i) {
    clock.advance(std::chrono::milliseconds(100));
    settle();
  }
  // The clip's ten frames a second, and only its frames.
  EXPECT_NEAR(frames.load(), 10, 1);
  // A width of 320 shows the frames came from the clip and not from the picture.
  EXPECT_EQ(lastWidth.load(), 320);
}
