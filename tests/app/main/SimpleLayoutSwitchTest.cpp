#include "MainControllerFixture.h"
#include "RoomTest.h"

// The simple layout and the ways back to the full window.

using corvane::EditMode;
using corvane::VerticalFovMode;

// The window over the real camera manager, named for what these tests look at.
class SimpleLayoutSwitchTest : public MainWindowActionsTest {};

TEST_F(SimpleLayoutSwitchTest, TheSimpleLayoutHasWaysBackToTheFullWindow) {
  plugCamera();
  makeWindowed();
  window->setCustomWindowDelegate(controller.get(), controller.get());
  connect();
  settle();
  // The stored frame comes back (as far as the test's screen allows).
  defaults->set("WindowWidth", 900.0);
  defaults->set("WindowHeight", 600.0);
  const QSize simple(40 + 455, 128);
  const auto minimized = [&] { return bool(window->windowState() & Qt::WindowMinimized); };
  const auto full = [&] {
    return !controller->isSimpleMode() && !controller->scrollView->isHidden() &&
           controller->smallControlBoardView->isHidden() &&
           window->size() == QSize(900, 600).boundedTo(roomOnScreen()) &&
           !(window->windowFlags() & Qt::WindowStaysOnTopHint);
  };
  // The window manager's minimise of the full layout: refused, the simple layout follows.
  const auto minimiseToSimple = [&] {
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    EXPECT_FALSE(minimized());
    advance(100ms);
    ASSERT_TRUE(controller->isSimpleMode());
    EXPECT_EQ(window->maximumSize(), simple);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  };
  const auto previewCentre = [&] {
    return controller->contentView->mapTo(window.get(),
                                          controller->controlView->geometry().center());
  };

  // A double click on the mini preview.
  minimiseToSimple();
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, previewCentre());
  settle();
  EXPECT_TRUE(full());

  // The small board's button, with its tool tip.
  minimiseToSimple();
  corvane::CustomButton* back = controller->smallControlBoardController()->fullWindowButton;
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isVisibleTo(window.get()));
  EXPECT_FALSE(back->toolTip().isEmpty());
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    back->mapTo(window.get(), back->rect().center()));
  settle();
  EXPECT_TRUE(full());

  // A second minimise, from the simple layout, goes to the taskbar; coming back brings the
  // full window.
  minimiseToSimple();
  window->setWindowState(window->windowState() | Qt::WindowMinimized);
  settle();
  EXPECT_TRUE(minimized());
  EXPECT_TRUE(controller->isSimpleMode());
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  settle();
  EXPECT_FALSE(minimized());
  EXPECT_TRUE(full());
  // The program's own minimise takes the same way.
  minimiseToSimple();
  EXPECT_TRUE(window->miniaturize());
  EXPECT_TRUE(minimized());
  window->showNormal();
  settle();
  EXPECT_TRUE(full());

  // In the full layout a double click leaves the layout alone, and a window minimised from it
  // (nothing to close without a picture) comes back as it went.
  QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, previewCentre());
  settle();
  EXPECT_TRUE(full());
  manager->stopConnection();
  settle();
  ASSERT_FALSE(controller->isSimpleMode());
  window->setWindowState(window->windowState() | Qt::WindowMinimized);
  EXPECT_TRUE(minimized());
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  settle();
  EXPECT_FALSE(controller->isSimpleMode());
  EXPECT_FALSE(minimized());
}

TEST_F(SimpleLayoutSwitchTest, StoredFrameMissingGives1280By720AtTheOrigin) {
  makeWindowed();
  controller->showSimpleUI(true);
  EXPECT_TRUE(controller->isSimpleMode());
  controller->leaveSimpleUI();
  // As large as the screen allows, title bar included.
  EXPECT_EQ(window->size(), QSize(1280, 720).boundedTo(roomOnScreen()));
  EXPECT_EQ(window->pos(), QPoint(0, 0));
}

// ---- the room on its own: its views inside the program's frame, and its hooks ----

// The switch built from its slice: a plain content view in the program's frame with the two
// board columns, the badge and the base-position button, and hooks that record what it asks.
class SimpleLayoutRoom : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    content = new QWidget;
    fullBoard = new QWidget(content);
    smallBoard = new QWidget(content);
    smallBoard->hide();
    badge = new QWidget(content);
    basePosition = new QWidget(content);
    window = std::make_unique<corvane::CustomWindow>([] { return ConnectMode::connected; });
    window->setMainContent(content);
    window->resize(1280, 800);
    window->show();
  }
  void TearDown() override {
    layout.reset();
    window.reset();
    RoomTest::TearDown();
  }

  void makeSwitch(QWidget* in = nullptr) {
    if (!manager) makeManager();
    corvane::SimpleLayoutSwitch::Hooks hooks;
    hooks.checkNotification = [this] { asked.push_back("notification"); };
    hooks.setControlBoardWidth = [this](double width) {
      asked.push_back("width " + std::to_string(int(width)));
    };
    hooks.layout = [this] { asked.push_back("layout"); };
    hooks.showNavigator = [this](bool shown) {
      asked.push_back(shown ? "navigator" : "no navigator");
    };
    hooks.showBoardsSimple = [this](bool on) {
      asked.push_back(on ? "boards simple" : "boards full");
    };
    hooks.focusChanged = [this] { asked.push_back("focus"); };
    layout = std::make_unique<corvane::SimpleLayoutSwitch>(
        corvane::SimpleLayoutSwitch::Environment{manager.get(), &model, &config, defaults.get()},
        corvane::SimpleLayoutSwitch::Views{in ? in : content, fullBoard, smallBoard, badge,
                                           basePosition},
        std::move(hooks), alive);
  }

  std::unique_ptr<corvane::CustomWindow> window;
  QWidget* content = nullptr;
  QWidget* fullBoard = nullptr;
  QWidget* smallBoard = nullptr;
  QWidget* badge = nullptr;
  QWidget* basePosition = nullptr;
  std::vector<std::string> asked;
  std::unique_ptr<corvane::SimpleLayoutSwitch> layout;
};

TEST_F(SimpleLayoutRoom, InAndOutTheSwitchShowsItsColumnsAndAsksTheWindowInOrder) {
  makeSwitch();
  layout->showSimpleUI();
  EXPECT_TRUE(layout->isSimpleMode());
  EXPECT_TRUE(fullBoard->isHidden());
  EXPECT_FALSE(smallBoard->isHidden());
  EXPECT_TRUE(badge->isHidden());
  EXPECT_TRUE(basePosition->isHidden());
  EXPECT_EQ(asked, (std::vector<std::string>{"width 40", "no navigator", "boards simple", "layout",
                                             "focus"}));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);

  asked.clear();
  config.defaultLargeNavigator = true;
  config.showPowerby = true;
  layout->leaveSimpleUI();
  EXPECT_FALSE(layout->isSimpleMode());
  EXPECT_FALSE(fullBoard->isHidden());
  EXPECT_TRUE(smallBoard->isHidden());
  EXPECT_FALSE(badge->isHidden());
  EXPECT_TRUE(model.splitWindow->value());
  EXPECT_EQ(asked, (std::vector<std::string>{"notification", "width 285", "layout", "boards full",
                                             "focus"}));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(SimpleLayoutRoom, AMinimiseFromTheSimpleLayoutComesBackFullAndOutsideTheFrameNothingMoves) {
  makeSwitch();
  layout->showSimpleUI();
  layout->windowDidMiniaturize();
  layout->windowDidDeminiaturize();
  EXPECT_TRUE(layout->isSimpleMode()) << "the way back runs from the main queue";
  platform::MainQueue::shared().drain();
  EXPECT_FALSE(layout->isSimpleMode());
  // From the full layout it comes back as it went.
  layout->windowDidMiniaturize();
  layout->windowDidDeminiaturize();
  platform::MainQueue::shared().drain();
  EXPECT_FALSE(layout->isSimpleMode());
  // Gone with the window: the queued way back does nothing.
  layout->showSimpleUI();
  layout->leaveSimpleUILater();
  *alive = false;
  platform::MainQueue::shared().drain();
  EXPECT_TRUE(layout->isSimpleMode());

  // Outside the program's frame the switch leaves the window alone.
  *alive = true;
  QWidget loose;
  asked.clear();
  makeSwitch(&loose);
  layout->showSimpleUI();
  EXPECT_FALSE(layout->isSimpleMode());
  EXPECT_TRUE(asked.empty());
}
