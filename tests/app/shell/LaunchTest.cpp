/*
 * Tests the launch screen: a LaunchViewController whose Environment callbacks count configuration
 * setups and camera searches, report a fixed connection state, hand out a RecordingMainController
 * and collect alerts instead of showing them. start() places the controller in a CustomWindow and
 * calls viewDidLoad, which loads the configuration, handles the stored version and schedules
 * either the tutorial or the main window on the fixture's clock. passTime advances that clock and
 * drains the main queue so scheduled steps run. Tests then page through the tutorial by calls,
 * clicks and keys, or call showMain and check the window's content, frame, flags and placement.
 */
#include <QGraphicsOpacityEffect>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "RecordingMainController.h"
#include "ShellFixture.h"
#include "i18n/Localized.h"
#include "shell/CustomWindow.h"
#include "shell/LaunchViewController.h"
#include "widgets/CustomButton.h"
#include "widgets/CustomView.h"
#include "widgets/FocusRing.h"

namespace shelltest {
namespace {

using corvane::LaunchViewController;
using namespace std::chrono_literals;

class Launch : public ShellFixture {
 protected:
  int setups = 0;
  int searches = 0;
  bool connected = false;
  std::vector<QString> told;  // the alerts shown
  // Runs right after config->setup() inside setupConfiguration, so a test can override values from
  // the shipped configuration before the controller reads them.
  std::function<void()> afterSetup;
  // Made without a parent and deleted by the fixture's destructor. QPointer turns that delete into
  // a no-op if the object is already gone.
  QPointer<RecordingMainController> main = new RecordingMainController();
  // The window asks for its connect mode through this function, so it follows connected at the
  // time of asking.
  corvane::CustomWindow window{[this] {
    return connected ? corvane::ConnectMode::connected : corvane::ConnectMode::searching;
  }};
  // QPointer lets tests observe when the controller has been destroyed after showMain.
  QPointer<LaunchViewController> launch;

  ~Launch() override { delete main; }

  // Screens report a single 1920x1080 rectangle, which later becomes the main window's maximum
  // size. env.arguments holds just the program path unless start replaces it.
  LaunchViewController::Environment environment() {
    LaunchViewController::Environment env;
    env.config = config.get();
    env.defaults = &defaults;
    env.bundle = &bundle;
    env.clock = &clock;
    env.main = &platform::MainQueue::shared();
    env.languages = &languages();
    env.setupConfiguration = [this] {
      ++setups;
      config->setup();
      if (afterSetup) afterSetup();
    };
    env.searchCamera = [this] { ++searches; };
    env.isCameraConnected = [this] { return connected; };
    env.mainController = [this] { return main.data(); };
    env.screens = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
    env.arguments = {"/usr/bin/corvane-studio"};
    env.showAlert = [this](const QString& message) { told.push_back(message); };
    return env;
  }

  // The launch screen in the window, loaded as at start.
  void start(std::vector<std::string> arguments = {"/usr/bin/corvane-studio"}) {
    auto env = environment();
    env.arguments = std::move(arguments);
    // viewDidLoad is called by hand, after the controller is the window's content and the window
    // has its 800x450 size.
    launch = new LaunchViewController(env);
    window.setMainContent(launch);
    window.resize(800, 450);
    launch->viewDidLoad();
  }

  // Draining after advancing runs whatever the clock's timers posted to the main queue, so any
  // step due by the new time has happened when this returns.
  void passTime(std::chrono::milliseconds by) {
    clock.advance(by);
    platform::MainQueue::shared().drain();
  }
};

TEST_F(Launch, FirstRunStoresTheVersionAndLoadsOnce) {
  // Cleared first, so count sees only the lines from this start.
  log.clear();
  start();
  EXPECT_EQ(defaults.string("CurrentVersion"), "2.3.0");
  EXPECT_EQ(setups, 1);
  // Each loader's lines once: a second load would write every start-up error twice.
  for (const char* line :
       {"loadCustomConfig from Bundle", "loadPresets from Bundle", "No setting file"})
    EXPECT_EQ(count(line), 1u) << line;
  // A normal start searches for the camera exactly once.
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(launch->versionLabel->text().toStdString(),
            corvane::localized("version_text") + " 2.3.0");
  EXPECT_EQ(launch->skipButton->title().toStdString(), corvane::localized("skip_name"));
  EXPECT_EQ(launch->rightLabel->text().toStdString(), corvane::localized("copyright_text"));
  // Three tutorial pages and the launch bar colour come from the shipped configuration, which
  // shows the setup actually loaded it.
  EXPECT_EQ(config->tutorialCount, 3);  // the shipped configuration was loaded
  EXPECT_EQ(launch->launchBottomView->layerBackgroundColor(), *config->launchBarColor);
  EXPECT_FALSE(launch->logoImageView->pixmap().isNull());
}

// The same stored version leaves stored keys alone. With TutorialSkip set, the main window is
// scheduled directly.
TEST_F(Launch, SameVersionKeepsTheStoredChoices) {
  defaults.set("CurrentVersion", "2.3.0");
  defaults.set("TutorialSkip", true);
  defaults.set("WindowWidth", 1000);
  start();
  EXPECT_TRUE(defaults.boolean("TutorialSkip"));
  EXPECT_EQ(defaults.integer("WindowWidth"), 1000);
  EXPECT_EQ(launch->scheduledStep(), "showMain");
}

// An older stored version removes every key, including the language and window frame, leaving only
// the new version. The preset saved with the Marker name is also replaced. The tutorial shows
// again because TutorialSkip went with the other keys.
TEST_F(Launch, UpgradeForgetsEveryPreferenceAndThePresets) {
  config->setup();
  config->presets.at(0).displayName = "Marker";
  config->savePresetFile();
  ASSERT_TRUE(fs::exists(userPresets()));
  defaults.set("CurrentVersion", "2.2.9");
  for (const char* key : {"TutorialSkip", "WindowWidth", "WindowHeight", "WindowX", "WindowY"})
    defaults.set(key, 1);
  defaults.set("CurrentLanguage", "zh-Hant");

  start();
  EXPECT_EQ(defaults.keys(), QStringList{"CurrentVersion"});
  EXPECT_EQ(defaults.string("CurrentVersion"), "2.3.0");
  EXPECT_EQ(setups, 1);
  for (const auto& preset : config->presets) EXPECT_NE(preset.displayName, "Marker");
  EXPECT_EQ(launch->scheduledStep(), "showTutorial");  // the tutorial shows again
}

TEST_F(Launch, SplashChoosesTheTutorialOrTheMainWindow) {
  struct Row {
    bool skip, enable;
    int count;
    const char* step;
  };
  // The tutorial is scheduled only when it is not skipped, is enabled and has a positive count. A
  // count of 1 still shows it; 0 and -1 do not.
  const Row rows[] = {{false, true, 3, "showTutorial"}, {true, true, 3, "showMain"},
                      {false, false, 3, "showMain"},    {false, true, 0, "showMain"},
                      {false, true, -1, "showMain"},    {false, true, 1, "showTutorial"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.count) + row.step);
    defaults.set("CurrentVersion", "2.3.0");
    defaults.set("TutorialSkip", row.skip);
    afterSetup = [this, row] {
      config->enableTutorial = row.enable;
      config->tutorialCount = row.count;
    };
    start();
    EXPECT_EQ(launch->scheduledStep(), row.step);
    // Each round deletes its controller before start builds the next one.
    delete launch;
  }
}

// The step fires at exactly 3000 ms. At 2999 ms the tutorial bar is still hidden; one more
// millisecond shows it and hides the launch bar, version label and Start. Ten more seconds leave
// the window's content as it was, so the timer fires only once.
TEST_F(Launch, TheSplashLastsThreeSecondsOnTheClock) {
  start();
  ASSERT_EQ(launch->scheduledStep(), "showTutorial");
  passTime(2999ms);
  EXPECT_TRUE(launch->tutorialBottomView->isHidden());
  passTime(1ms);
  EXPECT_FALSE(launch->tutorialBottomView->isHidden());
  EXPECT_TRUE(launch->launchBottomView->isHidden());
  EXPECT_TRUE(launch->versionLabel->isHidden());
  EXPECT_TRUE(launch->startButton->isHidden());
  EXPECT_FALSE(launch->skipButton->isHidden());
  passTime(10s);  // one shot
  EXPECT_EQ(window.mainContent(), launch.data());
}

// "Do not show again" is kept at once; when it cannot be, the user is told why.
TEST_F(Launch, ATutorialChoiceThatCannotBeKeptIsTold) {
  start();
  launch->showTutorial();
  // A folder where the settings file goes: no write reaches it, not even root's.
  const std::string file = defaults.filePath().toStdString();
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  QTest::mouseClick(launch->rememberButton, Qt::LeftButton);
  std::string why;
  // A second synchronize fails the same way, and the alert must carry that same reason inside the
  // localized template.
  ASSERT_FALSE(defaults.synchronize(&why));
  EXPECT_EQ(told, std::vector<QString>{QString::fromStdString(corvane::localized(
                                           "alert_setting_not_saved"))
                                           .arg(QString::fromStdString(why))});
  // told.empty() keeps the streamed message, which reads told[0], from being evaluated when no
  // alert was shown.
  EXPECT_TRUE(told.empty() || told[0].startsWith("The setting was not saved: "))
      << told[0].toStdString();
}

TEST_F(Launch, TutorialPagesMoveWithinTheirCount) {
  start();
  launch->showTutorial();
  // Dots fade through opacity effects: 1.0 marks the current page and 0.3 every other.
  auto opacities = [this] {
    std::vector<double> values;
    for (QLabel* dot : launch->dotIndexImageView)
      values.push_back(static_cast<QGraphicsOpacityEffect*>(dot->graphicsEffect())->opacity());
    return values;
  };
  ASSERT_EQ(launch->dotIndexImageView.size(), 3u);
  EXPECT_FALSE(launch->contentImage->pixmap().isNull());
  EXPECT_EQ(opacities(), (std::vector<double>{1.0, 0.3, 0.3}));
  // The previous arrow is fully transparent on the first page, and the next arrow on the last,
  // where Start replaces Skip.
  EXPECT_EQ(LaunchViewController::alpha(launch->prevButton), 0.0);

  // Paging past either end leaves the index unchanged.
  launch->onClickPrevTutorial();  // page 1: nothing
  EXPECT_EQ(launch->tutorialIndex(), 0);
  QTest::mouseClick(launch->nextButton, Qt::LeftButton);
  EXPECT_EQ(launch->tutorialIndex(), 1);
  EXPECT_EQ(LaunchViewController::alpha(launch->prevButton), 1.0);
  EXPECT_EQ(opacities(), (std::vector<double>{0.3, 1.0, 0.3}));
  launch->onClickNextTutorial();
  EXPECT_EQ(launch->tutorialIndex(), 2);
  EXPECT_EQ(LaunchViewController::alpha(launch->nextButton), 0.0);
  EXPECT_TRUE(launch->skipButton->isHidden());
  EXPECT_FALSE(launch->startButton->isHidden());
  launch->onClickNextTutorial();  // last page: nothing
  EXPECT_EQ(launch->tutorialIndex(), 2);
  launch->onClickPrevTutorial();
  EXPECT_EQ(launch->tutorialIndex(), 1);
  EXPECT_FALSE(launch->skipButton->isHidden());
  EXPECT_TRUE(launch->startButton->isHidden());
  EXPECT_EQ(LaunchViewController::alpha(launch->nextButton), 1.0);
  launch->onClickPrevTutorial();
  EXPECT_EQ(LaunchViewController::alpha(launch->prevButton), 0.0);
  EXPECT_EQ(opacities(), (std::vector<double>{1.0, 0.3, 0.3}));

  // Each press of the tick box flips TutorialSkip and writes it at once, so a second press clears
  // it.
  QTest::mouseClick(launch->rememberButton, Qt::LeftButton);
  EXPECT_TRUE(defaults.boolean("TutorialSkip"));
  EXPECT_TRUE(launch->rememberButton->isSelected);
  launch->onClickRemember();
  EXPECT_FALSE(defaults.boolean("TutorialSkip"));

  // Skip puts the main controller into the window.
  QTest::mouseClick(launch->skipButton, Qt::LeftButton);
  EXPECT_EQ(window.mainContent(), main.data());
}

// Escape passes the tutorial as Skip does, on whichever page and whichever control has the
// focus.
TEST_F(Launch, EscapePassesTheTutorial) {
  // Page 1 is reached with Return on the next arrow. Escape then goes to whichever widget inside
  // the launch view holds the focus.
  for (int page : {0, 1}) {
    SCOPED_TRACE(page);
    start();
    launch->showTutorial();
    window.show();
    QApplication::setActiveWindow(&window);
    if (page) QTest::keyClick(launch->nextButton, Qt::Key_Return);
    ASSERT_EQ(launch->tutorialIndex(), page);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused && launch->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(window.mainContent(), main.data());
    // Clearing the active window keeps focus from carrying over into the next round.
    QApplication::setActiveWindow(nullptr);
  }
}

// From the keyboard: Tab reaches the page's buttons that show, each outlined, never the faded
// out arrow; Return and Space press them, and the main window takes over from Skip.
TEST_F(Launch, TheKeyboardPagesThroughTheTutorial) {
  start();
  launch->showTutorial();
  window.show();
  QApplication::setActiveWindow(&window);
  auto ring = launch->findChild<corvane::FocusRing*>();
  ASSERT_TRUE(ring);
  // Presses Tab up to 12 times, stopping when focus is lost or comes back to the first stop, and
  // checks the ring follows each stop. The list is rotated to begin at the tick box, so the
  // expected order does not depend on where focus started.
  auto round = [&] {
    std::vector<QWidget*> stops;
    for (int i = 0; i < 12; ++i) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                      Qt::Key_Tab);
      QWidget* now = QApplication::focusWidget();
      if (!now || (!stops.empty() && now == stops.front())) break;
      stops.push_back(now);
      EXPECT_EQ(ring->target(), now);
      EXPECT_TRUE(ring->isVisible());
    }
    // One round, read from the tick box on.
    auto first = std::find(stops.begin(), stops.end(), launch->rememberButton);
    if (first != stops.end()) std::rotate(stops.begin(), first, stops.end());
    return stops;
  };
  EXPECT_EQ(round(), (std::vector<QWidget*>{launch->rememberButton, launch->nextButton,
                                            launch->skipButton}));
  // A tab focus reason makes the focus visible. Return moves to page 1, where the previous arrow
  // joins the round.
  launch->nextButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(launch->nextButton, Qt::Key_Return);
  EXPECT_EQ(launch->tutorialIndex(), 1);
  EXPECT_EQ(round(), (std::vector<QWidget*>{launch->rememberButton, launch->prevButton,
                                            launch->nextButton, launch->skipButton}));
  QTest::keyClick(launch->skipButton, Qt::Key_Space);
  EXPECT_EQ(window.mainContent(), main.data());
  QApplication::setActiveWindow(nullptr);
}

// The last page's arrow goes under the keyboard's focus: the focus moves on to Start, so the
// next Space starts instead of unticking "Don't ask again"; the first page's arrow likewise.
TEST_F(Launch, TheArrowThatGoesHandsItsFocusOnAndNeverToTheTickBox) {
  start();
  launch->showTutorial();
  window.show();
  QApplication::setActiveWindow(&window);
  launch->nextButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(launch->nextButton, Qt::Key_Space);
  ASSERT_EQ(launch->tutorialIndex(), 1);
  launch->prevButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(launch->prevButton, Qt::Key_Space);
  ASSERT_EQ(launch->tutorialIndex(), 0);
  // On page 0 the previous arrow fades, so the focus goes to the next arrow, not the tick box.
  EXPECT_EQ(QApplication::focusWidget(), launch->nextButton);
  QTest::keyClick(launch->nextButton, Qt::Key_Space);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  ASSERT_EQ(launch->tutorialIndex(), 2);
  // On the last page the next arrow fades and the focus moves to Start. The following Space
  // therefore starts rather than ticking the box, and TutorialSkip stays unset.
  EXPECT_EQ(QApplication::focusWidget(), launch->startButton);
  EXPECT_FALSE(launch->rememberButton->isSelected);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_FALSE(defaults.boolean("TutorialSkip"));
  EXPECT_EQ(window.mainContent(), main.data());
  QApplication::setActiveWindow(nullptr);
}

// The tutorial comes up with the keyboard on its arrow: the first Space pages on, with no Tab first.
TEST_F(Launch, TheTutorialStartsOnItsArrow) {
  start();
  launch->showTutorial();
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_EQ(QApplication::focusWidget(), launch->nextButton);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(launch->tutorialIndex(), 1);
  QApplication::setActiveWindow(nullptr);
}

TEST_F(Launch, OnePageHasNoDots) {
  // With a count of one there are no dots, and next does nothing.
  afterSetup = [this] { config->tutorialCount = 1; };
  start();
  launch->showTutorial();
  EXPECT_TRUE(launch->dotIndexImageView.empty());
  launch->onClickNextTutorial();
  EXPECT_EQ(launch->tutorialIndex(), 0);
}

TEST_F(Launch, MainWindowTakesTheMainControllerAndTheStoredFrame) {
  defaults.set("CurrentVersion", "2.3.0");
  defaults.set("WindowWidth", 1000);
  // The height is stored as a string and still read back as 600.
  defaults.set("WindowHeight", "600");
  defaults.set("WindowX", 100);
  defaults.set("WindowY", 50);
  start();
  launch->showMain();
  EXPECT_EQ(window.mainContent(), main.data());
  EXPECT_EQ(window.customWindowDelegate(), main.data());
  EXPECT_EQ(window.size(), QSize(1000, 600));
  EXPECT_EQ(window.pos(), QPoint(100, 50));
  // The minimum is 640x360, and the maximum is the single screen rectangle from environment().
  EXPECT_EQ(window.minimumSize(), QSize(640, 360));
  EXPECT_EQ(window.maximumSize(), QSize(1920, 1080));
  // Without a live camera the window is not kept on top, and the simple UI is never requested.
  EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  // The launch controller is destroyed only once posted deferred deletes are delivered, which is
  // why they are flushed before checking the pointer.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(launch.isNull());
  EXPECT_TRUE(main->simpleUI.empty());
}

// Where the compositor places every window and never says where, a stored place is not applied
// (it is no place at all there) and the window is shown anew at its size, which fits its screen,
// so the compositor puts it where it fits instead of growing it from the launch screen's corner.
TEST_F(Launch, WhereThePlatformPlacesWindowsOnlyTheSizeIsTheProgramsAndFitsTheScreen) {
  window.setWindowSystem(platform::WindowSystem::of("wayland"));
  defaults.set("CurrentVersion", "2.3.0");
  defaults.set("WindowWidth", 4000);
  defaults.set("WindowHeight", 3000);
  defaults.set("WindowX", 307);
  defaults.set("WindowY", 143);
  start();
  window.show();
  int hides = 0;
  // Counts Hide events on the window: showMain must hide and reshow it exactly once, so the window
  // is placed anew.
  struct HideCount : QObject {
    int* count;
    explicit HideCount(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide) ++*count;
      return false;
    }
  } counter(&hides);
  window.installEventFilter(&counter);
  launch->showMain();
  window.removeEventFilter(&counter);
  EXPECT_EQ(hides, 1);
  EXPECT_TRUE(window.isVisible());
  // 4000x3000 exceeds the screen, so the window must lie within the available area, and the stored
  // position 307,143 is not applied.
  const QRect area = window.screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window.geometry()));
  EXPECT_LE(window.frameGeometry().width(), area.width());
  EXPECT_LE(window.frameGeometry().height(), area.height());
  EXPECT_NE(window.frameGeometry().topLeft(), QPoint(307, 143));
  // The screen bounds that size: the compositor, which knows its panels, sizes the window.
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  // Its restore leaves the panels room: the size of the screen, its bottom was under a panel.
  window.showNormal();
  EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
  // After restoring, each side is at most nine tenths of the available area, with one pixel of
  // rounding allowed on the width. The window is still no smaller than the 640x360 minimum.
  EXPECT_LE(window.frameGeometry().height(), area.height() * 9 / 10);
  EXPECT_LE(window.frameGeometry().width(), area.width() * 9 / 10 + 1);
  EXPECT_GE(window.width(), 640);
  EXPECT_GE(window.height(), 360);
}

// A stored size the screen holds stays the window's own, unmaximised, there too.
TEST_F(Launch, WhereThePlatformPlacesWindowsASizeThatFitsIsNotMaximised) {
  window.setWindowSystem(platform::WindowSystem::of("wayland"));
  defaults.set("CurrentVersion", "2.3.0");
  defaults.set("WindowWidth", 660);
  defaults.set("WindowHeight", 380);
  start();
  window.show();
  launch->showMain();
  EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);
  // 660x380 fits the screen, so it is applied as stored and the window is not maximised.
  EXPECT_EQ(window.size(), QSize(660, 380));
}

TEST_F(Launch, CompactStartWithALiveCameraAsksTheMainController) {
  // A compact default with a connected camera: the main controller is asked once for the simple
  // UI, and the window stays on top.
  afterSetup = [this] { config->defaultSimple = true; };
  connected = true;
  start();
  launch->showMain();
  EXPECT_EQ(main->simpleUI, std::vector<bool>{true});
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(Launch, TheRemovalRunShowsNothingAndLoadsNothing) {
  // The switch after the program path marks a removal run. The launch view stays hidden, and
  // nothing is loaded, searched, stored or scheduled.
  start({"/usr/bin/corvane-studio", "-deactivateExt"});
  EXPECT_TRUE(launch->isHidden());
  EXPECT_EQ(setups, 0);
  EXPECT_EQ(searches, 0);
  EXPECT_FALSE(defaults.contains("CurrentVersion"));
  EXPECT_EQ(launch->scheduledStep(), "");
}

}  // namespace
}  // namespace shelltest
