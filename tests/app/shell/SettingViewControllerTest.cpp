/*
 * Tests SettingViewController by building it over a fixture that joins gtest with ShellTestRig,
 * which supplies the temporary folder, bundle, user defaults, alerts, workspace and the recorded
 * spawns and terminations. SetUp configures the bundle before it creates the ConfigManager, and
 * makeWindow wires the window's environment to counters and fixture fields, so each test reads
 * what the window asked for or did through facadeRequests, loads, closes, terminated and spawned.
 * The tests drive the language, gesture and start-up layout panes by clicks or by the handlers
 * themselves, confirm or cancel questions with answerAlert, then check the stored defaults, the
 * config and the process restart.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <chrono>
#include <thread>

#include "ISelvoServiceManage.h"
#include "RecordingAnalysisFacade.h"
#include "RecordingSelvoObjects.h"
#include "ShellTestRig.h"
#include "camera/SelvoAnalysisFacade.h"
#include "config/ConfigManager.h"
#include "dispatch/MainQueue.h"
#include "shell/LanguagePopUpButton.h"
#include "shell/SettingViewController.h"
#include "video/PixelBuffer.h"
#include "widgets/FocusScope.h"
#include "widgets/ImageView.h"

namespace corvane {
namespace {

// Builds a four-corner RectPoint walking (x0,y0), (x1,y0), (x1,y1), (x0,y1); box(0.5, 0.7, 0.2,
// 0.8) gives x1=0.5 y1=0.2, x2=0.7 y2=0.2, x3=0.7 y3=0.8, x4=0.5 y4=0.8.
RectPoint box(double x0, double x1, double y0, double y1) {
  RectPoint q;
  q.x1 = x0, q.y1 = y0, q.x2 = x1, q.y2 = y0, q.x3 = x1, q.y3 = y1, q.x4 = x0, q.y4 = y1;
  return q;
}

class SettingViewControllerTest : public ::testing::Test, public shelltest::ShellTestRig {
 protected:
  // Created lazily by makeWindow with "en"; a test that resets it must do so before building the
  // window that should use it.
  std::unique_ptr<LanguageManager> manager;
  std::unique_ptr<ConfigManager> config;
  std::shared_ptr<AnalysisFacade> facade;
  // Incremented by the environment's facade callback each time the window asks for a facade,
  // whether or not facade is null.
  int facadeRequests = 0;
  int loads = 0;
  int closes = 0;
  // Optional so a test can model a missing thumbnail folder; dir is a base-class member, so it is
  // already built when this initializer runs.
  std::optional<std::string> thumbnails = dir.path() + "/caches/corvane-studio/thumbnail";
  // Copied into the window's environment by makeWindow, so repointing it only affects windows
  // built afterwards.
  platform::UserDefaults* store = &defaults;

  void SetUp() override {
    // With its executable's name the settings have a folder of their own under the caches.
    bundle.configure({{"CFBundleName", "Corvane Studio"}, {"CFBundleExecutable", "corvane-studio"}},
                     "corvane-studio");
    config = makeConfig(dir.path() + "/caches");
  }

  // Takes the caches folder as a parameter so a test can point it at an unwritable place or reread
  // a second ConfigManager from the same folder.
  std::unique_ptr<ConfigManager> makeConfig(const std::string& caches) {
    ConfigManager::Environment env;
    env.defaults = &defaults;
    env.bundle = &bundle;
    env.localLibrary = dir.path() + "/library";
    env.cachesFolder = caches;
    return std::make_unique<ConfigManager>(env);
  }

  // Each callback captures this and reads the fixture field when called, so later changes to
  // facade or thumbnails reach an existing window, while defaults and config are fixed at
  // construction.
  std::unique_ptr<SettingViewController> makeWindow() {
    if (!manager) manager = languages("en");
    SettingViewController::Environment env;
    env.languages = manager.get();
    env.defaults = store;
    env.alerts = &alerts;
    env.config = config.get();
    // The comma operator counts the request and then returns the current facade, which may be
    // null.
    env.facade = [this] { return ++facadeRequests, facade; };
    env.loadRoiRecord = [this] { ++loads; };
    env.thumbnailFolder = [this] { return thumbnails; };
    env.workspace = &workspace;
    env.terminate = [this] { ++terminated; };
    auto window = std::make_unique<SettingViewController>(env);
    // closeAction is set on the built window rather than through the environment; each close bumps
    // closes.
    window->closeAction = [this] { ++closes; };
    return window;
  }

  // Lists the combo box entries in display order, for comparing whole menus.
  static std::vector<QString> titles(const QComboBox* box) {
    std::vector<QString> out;
    for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i));
    return out;
  }

  // Writes a solid-colour PNG named ROI_Thumbnail_<record>.png; it dereferences thumbnails, so it
  // must not run after a test clears it, and the ASSERT returns early from this void helper on a
  // failed save.
  void writeThumbnail(int record, QSize size, QColor color) {
    std::filesystem::create_directories(*thumbnails);
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(
        QString::fromStdString(*thumbnails + "/ROI_Thumbnail_" + std::to_string(record) + ".png")));
  }
};

TEST_F(SettingViewControllerTest, OpensOnTheLanguagePaneWithItsTexts) {
  auto window = makeWindow();
  EXPECT_EQ(window->currentState, SettingState::Language);
  EXPECT_EQ(window->titleLabel()->text(), "Settings");
  EXPECT_EQ(window->languageButton()->title(), "Language");
  EXPECT_EQ(window->gestureButton()->title(), "Gestures");
  EXPECT_EQ(window->roiButton()->title(), "Start-up Layout");
  EXPECT_EQ(window->languageOkButton()->title(), "OK");
  EXPECT_EQ(window->roiOkButton()->title(), "OK");
  EXPECT_EQ(window->roiDescLabel()->text(), "Choose the layout shown when the camera starts.");
  // The background view is expected to ignore mouse events.
  EXPECT_TRUE(window->backgroundView()->disableMouseEvent);
  EXPECT_TRUE(window->languageView()->isVisibleTo(window.get()));
  EXPECT_FALSE(window->gestureView()->isVisibleTo(window.get()));
  EXPECT_FALSE(window->roiView()->isVisibleTo(window.get()));
  EXPECT_TRUE(window->languageButton()->isSelected);
  // Both the selection flag and the button's state() mark the active tab.
  EXPECT_TRUE(window->languageButton()->state());
  EXPECT_FALSE(window->roiButton()->isSelected);
}

TEST_F(SettingViewControllerTest, TabsShowOnePaneAndRebuildTheirListsOnEverySelection) {
  writeTables({"en", "zh-Hans"});
  // A stored index of 2 makes the layout pull-down open on its third entry, "Layout 2".
  config->roiRecordIndex = 2;
  auto window = makeWindow();
  EXPECT_EQ(titles(window->languagePullDownButton()),
            (std::vector<QString>{"English", "中文（简体）"}));

  window->gestureButton()->click();
  EXPECT_EQ(window->currentState, SettingState::Gesture);
  EXPECT_TRUE(window->gestureView()->isVisibleTo(window.get()));
  EXPECT_FALSE(window->languageView()->isVisibleTo(window.get()));
  EXPECT_TRUE(window->gestureButton()->isSelected);
  EXPECT_FALSE(window->languageButton()->isSelected);
  EXPECT_FALSE(window->languageButton()->state());
  window->gestureUseButton()->click();
  // The gesture box only toggles; nothing else is expected to change.
  EXPECT_TRUE(window->gestureUseButton()->isChecked()) << "information only";

  window->roiButton()->click();
  EXPECT_TRUE(window->roiView()->isVisibleTo(window.get()));
  EXPECT_EQ(titles(window->roiPullDownButton()),
            (std::vector<QString>{"None", "Layout 1", "Layout 2", "Layout 3"}));
  EXPECT_EQ(window->roiPullDownButton()->currentIndex(), 2);
  // Picking index 3 and then changing panes discards the pick: returning to the layout pane shows
  // the stored 2 again.
  window->roiPullDownButton()->setCurrentIndex(3);
  window->onClickRoiPullDownButton();
  window->onClickGesture();
  window->onClickRoi();
  EXPECT_EQ(window->roiPullDownButton()->currentIndex(), 2) << "reset to the stored index";

  // A table added after the window exists appears only after the manager rescans and the language
  // tab is selected again.
  writeTables({"zh-Hant"});
  manager->getLocalizableList();
  window->languageButton()->click();
  EXPECT_EQ(titles(window->languagePullDownButton()),
            (std::vector<QString>{"English", "中文（简体）", "中文（繁體）"}));
}

TEST_F(SettingViewControllerTest, LanguageNamesAreEachInTheirOwnLanguageAndTheTableInUseIsChosen) {
  // The "xx" table gets no entry, so index 1 is zh-Hans and index 2 zh-Hant.
  writeTables({"en", "xx", "zh-Hans", "zh-Hant"});
  defaults.set("CurrentLanguage", QString::fromStdString(table("zh-Hans")));
  auto window = makeWindow();
  auto* box = window->languagePullDownButton();
  EXPECT_EQ(titles(box), (std::vector<QString>{"English", "中文（简体）", "中文（繁體）"}));
  EXPECT_EQ(box->currentIndex(), 1);
}

// The same restart as the language window's: the program starts again, with the clip it plays.
TEST_F(SettingViewControllerTest, LanguageOkStoresTheChosenTableClosesAndStartsTheProgramAgain) {
  writeTables({"en", "xx", "zh-Hans", "zh-Hant"});
  auto window = makeWindow();
  // Index 2 is zh-Hant, given the three listed entries.
  window->languagePullDownButton()->setCurrentIndex(2);
  window->languageOkButton()->click();
  // Confirms the restart question; only then are the defaults written and the process relaunched.
  answerAlert(true);
  EXPECT_EQ(defaults.string("CurrentLanguage").toStdString(), table("zh-Hant"));
  EXPECT_EQ(manager->collatorIdentifier(), table("zh-Hant"));
  EXPECT_EQ(manager->currentTablePath(), table("zh-Hant"));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(terminated, 1);
  ASSERT_EQ(spawned.size(), 1u);
  // The relaunch is a shell that sleeps two seconds and then execs the executable with the clip
  // the rig plays, path with its space intact.
  EXPECT_EQ(spawned[0], (shelltest::Argv{"/bin/sh", "-c", "sleep 2; exec \"$0\" \"$@\"",
                                         executable, "/home/user/clips/demo 360.mp4"}));
}

// A choice left without its OK (the close button, or Cancel in the question) is not what the
// window shows when it opens again: it shows what is in force.
TEST_F(SettingViewControllerTest, ReopenedItShowsWhatIsInForceNotAnAbandonedChoice) {
  writeTables({"en", "zh-Hans", "zh-Hant"});
  config->roiRecordIndex = 1;
  auto window = makeWindow();
  window->show();
  // Chosen and then abandoned through the close button, so the stored English should be shown on
  // reopening.
  window->languagePullDownButton()->setCurrentIndex(2);
  window->closeButton()->click();
  window->hide();
  window->show();
  EXPECT_EQ(window->languagePullDownButton()->selectedTable(), table("en"));

  window->languagePullDownButton()->setCurrentIndex(1);
  window->languageOkButton()->click();
  // Cancel in the restart question also leaves English in force and terminates nothing.
  answerAlert(false);
  window->hide();
  window->show();
  EXPECT_EQ(window->languagePullDownButton()->selectedTable(), table("en"));
  EXPECT_EQ(terminated, 0);

  window->onClickRoi();
  window->roiPullDownButton()->setCurrentIndex(2);
  window->onClickRoiPullDownButton();
  window->closeButton()->click();
  window->hide();
  window->show();
  // The pane survives reopening, but the unconfirmed layout pick does not.
  EXPECT_EQ(window->currentState, SettingState::Roi) << "the pane it was left on";
  EXPECT_EQ(window->roiPullDownButton()->currentIndex(), 1);
  EXPECT_EQ(config->roiRecordIndex, 1);
}

// Both of the window's choices are stored while the user is there; a store that fails is told
// with its reason, and a language that could not be stored restarts nothing.
TEST_F(SettingViewControllerTest, AChoiceThatCannotBeStoredIsToldAndNothingRestarts) {
  writeTables({"en", "zh-Hans", "zh-Hant"});
  // Both the defaults file and the caches folder are unwritable, so neither choice can be saved.
  platform::UserDefaults unwritable{QString::fromStdString(unwritableFile("defaults.conf"))};
  store = &unwritable;
  config = makeConfig(unwritableFile("caches"));
  auto window = makeWindow();
  window->languagePullDownButton()->setCurrentIndex(2);
  window->languageOkButton()->click();
  answerAlert(true);
  ASSERT_TRUE(alerts.isShow) << "the failure is told";
  QString told = alert->messageLabel()->text();
  EXPECT_TRUE(told.startsWith("The language was not changed: ")) << told.toStdString();
  // The message must carry a reason after its prefix, not just the prefix.
  EXPECT_GT(told.size(), QString("The language was not changed: ").size()) << "with its reason";
  EXPECT_TRUE(spawned.empty());
  EXPECT_EQ(terminated, 0);
  EXPECT_FALSE(unwritable.contains("CurrentLanguage"));
  // Dismisses the failure alert before the layout pane is tried.
  answerAlert(true);

  window->onClickRoi();
  window->roiPullDownButton()->setCurrentIndex(2);
  window->roiOkButton()->click();
  ASSERT_TRUE(alerts.isShow) << "the failure is told";
  told = alert->messageLabel()->text();
  EXPECT_TRUE(told.startsWith("The layout for the start was not saved: ")) << told.toStdString();
  EXPECT_GT(told.size(), QString("The layout for the start was not saved: ").size());
  // The record is still loaded for the current run even though saving failed.
  EXPECT_EQ(loads, 1) << "the layout still applies to this run";
  answerAlert(true);
  EXPECT_EQ(terminated, 0);
}

// The layout chosen for the start is on disk once the window says OK, not only at the quit.
TEST_F(SettingViewControllerTest, TheLayoutForTheStartIsStoredAtOnce) {
  auto window = makeWindow();
  window->onClickRoi();
  window->roiPullDownButton()->setCurrentIndex(2);
  window->roiOkButton()->click();
  EXPECT_FALSE(alerts.isShow);
  // A fresh ConfigManager over the same caches folder reads the index back from disk.
  auto reread = makeConfig(dir.path() + "/caches");
  reread->loadCustomConfig();
  EXPECT_EQ(reread->roiRecordIndex, 2);
}

TEST_F(SettingViewControllerTest, CancellingTheRestartOrTheFallbackChangesNoLanguage) {
  writeTables({"en", "zh-Hans"});
  auto window = makeWindow();
  window->languagePullDownButton()->setCurrentIndex(1);
  window->languageOkButton()->click();
  // Cancelling leaves no CurrentLanguage key and the collator still on English.
  answerAlert(false);
  EXPECT_FALSE(defaults.contains("CurrentLanguage"));
  EXPECT_EQ(manager->collatorIdentifier(), "en");
  EXPECT_EQ(terminated, 0);
  EXPECT_EQ(closes, 0);

  // With the table folder gone only the English fallback remains, and OK on it closes without
  // asking.
  std::filesystem::remove_all(tableFolder());
  manager->getLocalizableList();
  window->onClickLanguage();
  ASSERT_EQ(titles(window->languagePullDownButton()), std::vector<QString>{"English"});
  window->languageOkButton()->click();
  EXPECT_FALSE(alerts.isShow) << "the fallback stores nothing: nothing to restart for";
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(defaults.contains("CurrentLanguage"));
  EXPECT_EQ(manager->collatorIdentifier(), "en");
  EXPECT_EQ(terminated, 0);
  EXPECT_TRUE(spawned.empty());
}

// Opened from the keyboard the window's first stop (where the main window's focus scope puts
// the focus) is its first useful control, the close button its last; OK on the language in
// force closes without asking to restart.
TEST_F(SettingViewControllerTest, StartsOnAUsefulControlAndAsksToRestartOnlyForAChange) {
  writeTables({"en", "zh-Hans"});
  auto window = makeWindow();
  window->show();
  // The focus stops as the main window's focus scope computes them for this window.
  std::vector<QWidget*> stops = corvane::FocusScope::stops({window.get()});
  ASSERT_GE(stops.size(), 2u);
  EXPECT_EQ(stops.front(), window->languageButton());
  EXPECT_EQ(stops.back(), window->closeButton());

  const int chosen = window->languagePullDownButton()->currentIndex();
  window->languageOkButton()->click();
  EXPECT_FALSE(alerts.isShow);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(terminated, 0);
  EXPECT_TRUE(spawned.empty());
  // Another language asks.
  window->languagePullDownButton()->setCurrentIndex(chosen == 0 ? 1 : 0);
  window->languageOkButton()->click();
  EXPECT_TRUE(alerts.isShow);
  answerAlert(false);

  // The table in force is compared, not the way the stored choice spells its path.
  defaults.set("CurrentLanguage", QString::fromStdString(tableFolder() + "/./zh-Hans.json"));
  manager = languages("en");
  window = makeWindow();
  ASSERT_EQ(window->languagePullDownButton()->currentText(), "中文（简体）");
  window->languageOkButton()->click();
  EXPECT_FALSE(alerts.isShow);
  EXPECT_EQ(closes, 2);
}

TEST_F(SettingViewControllerTest, PreviewShowsTheThumbnailOrTheDefaultPictureWithFramesDrawn) {
  // Only record 1 gets a thumbnail, 400 by 100, so record 2 falls back to the default picture.
  writeThumbnail(1, QSize(400, 100), Qt::darkGray);
  config->roiRecord1 = {box(0.5, 0.7, 0.2, 0.8)};
  config->roiRecord1BasePos = 0.25;
  config->roiRecord2 = {box(0.5, 0.7, 0.2, 0.8)};
  config->roiRecord2BasePos = 0.25;
  config->roiRecord2Mirror = true;
  config->roiRecordIndex = 1;
  auto window = makeWindow();
  window->onClickRoi();
  ASSERT_FALSE(window->roiImageView()->image().isNull());
  EXPECT_EQ(window->roiImageView()->image().size(), QSize(400, 100));
  const QImage overlay = window->roiRectImageView()->image().toImage();
  ASSERT_EQ(overlay.size(), QSize(400, 100));
  // The frame colour is expected at a quarter of the width and transparency at three quarters; the
  // mirrored record 2 swaps these two places.
  EXPECT_EQ(overlay.pixelColor(100, 50).rgb(), QColor(40, 150, 245).rgb());
  EXPECT_EQ(overlay.pixelColor(300, 50).alpha(), 0);
  EXPECT_EQ(window->roiRecord, config->roiRecord1);

  // No thumbnail for record 2: the default room, the mirrored frame over it.
  window->roiPullDownButton()->setCurrentIndex(2);
  window->onClickRoiPullDownButton();
  const QPixmap fallback = window->roiImageView()->image();
  ASSERT_FALSE(fallback.isNull());
  // The fallback pixmap may carry a device pixel ratio, so the overlay is compared against its
  // device-independent size.
  const QSize points = fallback.deviceIndependentSize().toSize();
  const QImage mirrored = window->roiRectImageView()->image().toImage();
  ASSERT_EQ(mirrored.size(), points);
  EXPECT_EQ(mirrored.pixelColor(points.width() * 3 / 4, points.height() / 2).rgb(),
            QColor(40, 150, 245).rgb());
  EXPECT_EQ(mirrored.pixelColor(points.width() / 4, points.height() / 2).alpha(), 0);

  // "None" clears both the picture and the overlay.
  window->roiPullDownButton()->setCurrentIndex(0);
  window->onClickRoiPullDownButton();
  EXPECT_TRUE(window->roiImageView()->image().isNull());
  EXPECT_TRUE(window->roiRectImageView()->image().isNull());
}

TEST_F(SettingViewControllerTest, TheThumbnailFolderIsMadeWhenMissingAndItsAbsenceIsNoFault) {
  // Index 3 has no stored rectangles and no thumbnail, so the default picture shows with an empty
  // overlay.
  config->roiRecordIndex = 3;
  auto window = makeWindow();
  window->onClickRoi();
  EXPECT_TRUE(std::filesystem::is_directory(*thumbnails));
  EXPECT_FALSE(window->roiImageView()->image().isNull()) << "the default room";
  EXPECT_TRUE(window->roiRectImageView()->image().toImage().pixelColor(5, 5).alpha() == 0)
      << "an empty record draws no frame";

  // The thumbnailFolder callback reads this field on each call, so the next refresh sees no folder
  // and must still show the default picture.
  thumbnails = std::nullopt;
  window->onClickRoi();
  EXPECT_FALSE(window->roiImageView()->image().isNull());
}

TEST_F(SettingViewControllerTest, ApplyingStoresTheIndexLoadsTheRecordAndCloses) {
  auto registry = std::make_shared<testsupport::RecordingAnalysisFacade::Registry>();
  // A recording facade, so the calls the window makes on it can be counted.
  facade = testsupport::RecordingAnalysisFacade::factory(registry)();
  config->roiRecordIndex = 1;
  auto window = makeWindow();
  window->onClickRoi();
  window->roiPullDownButton()->setCurrentIndex(3);
  window->roiOkButton()->click();
  EXPECT_EQ(config->roiRecordIndex, 3);
  EXPECT_EQ(facadeRequests, 1);
  // Applying a layout clears every rectangle once before the record is loaded.
  EXPECT_EQ(registry->last()->callsStartingWith("ClearAllRect").size(), 1u);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(closes, 1);

  // With the facade callback returning null the index is still saved, the record loaded and the
  // window closed.
  facade = nullptr;  // no facade can be made: the index is still stored
  window->roiPullDownButton()->setCurrentIndex(0);
  window->onClickRoiOk();
  EXPECT_EQ(config->roiRecordIndex, 0);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(closes, 2);
}

// The real facade: before its set-up (no camera) clearing is a no-op and the index waits for
// the next connection; set up, applying "none" clears every rectangle.
TEST_F(SettingViewControllerTest, ApplyingWithTheRealFacadeWithAndWithoutACamera) {
  auto selvo = std::make_shared<orlith::ISelvoServiceManage>();
  selvo->initManager(std::make_shared<testsupport::RecordingSelvoFactory>());
  auto real = std::make_shared<SelvoAnalysisFacade>(selvo);
  facade = real;
  auto window = makeWindow();
  window->onClickRoi();
  window->roiPullDownButton()->setCurrentIndex(2);
  window->onClickRoiOk();
  EXPECT_EQ(config->roiRecordIndex, 2);
  EXPECT_EQ(loads, 1);

  // Edits reach the rectangles with the next frame the facade processes.
  int done = 0;
  // Submits one NV12 frame and drains the main queue until its completion runs, with a ten-second
  // cap so a stall fails the test instead of hanging it.
  auto frame = [&] {
    const int target = done + 1;
    real->imageProcessWithPixelBuffer(
        platform::PixelBuffer::create(3840, 1080, platform::PixelFormat::NV12FullRange),
        [&] { ++done; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < target && std::chrono::steady_clock::now() < deadline) {
      platform::MainQueue::shared().drain();
      std::this_thread::yield();
    }
    ASSERT_EQ(done, target);
  };
  auto manualRects = [&] {
    std::vector<orlith::SelvoRect> rects;
    selvo->GetManualRect(rects);
    return rects.size();
  };
  // The rectangles are added only after setup, and they reach the manual-rect list only once the
  // next frame is processed.
  real->setup(3840, 1080, 1280, 720, 1280, 360, 3840, 1080, true, dir.path() + "/face");
  real->AddNewRect(100, 100, 500, 500);
  real->AddNewRect(900, 100, 1300, 500);
  frame();
  ASSERT_EQ(manualRects(), 2u);
  window->roiPullDownButton()->setCurrentIndex(0);
  window->onClickRoiOk();
  frame();
  EXPECT_EQ(manualRects(), 0u);
  EXPECT_EQ(config->roiRecordIndex, 0);
  // Releases the instance and drains whatever it queued on the main queue before the fixture is
  // torn down.
  real->releaseSelvoInst();
  platform::MainQueue::shared().drain();
}

}  // namespace
}  // namespace corvane
