/*
 * Tests the main window's popup layer in two ways: through MainController over the real camera
 * manager, and through MainPopups built alone over a plain content view. In the second case, hooks
 * record each request the popups make of the window. The controller tests drive popups through
 * menu slots, the notification button, closeAllPopups and toggleSaveRoiPopup. They check
 * visibility, stacking, the stored notification id and which addresses reach the opener. The room
 * tests check where hosts are parented and laid out, how toggles and fades decide visibility, and
 * the order of hook calls. Delayed work runs only when advance() or held.run() is called.
 */
#include "MainControllerFixture.h"
#include "RoomTest.h"

// The main window's popups: their hosts, the notification, closing them all, and a popup over
// the preview taking the mouse.

using corvane::EditMode;
using corvane::VerticalFovMode;

// The window over the real camera manager, named for what these tests look at.
class MainPopupsTest : public MainControllerTest {};
// Adds nothing of its own; the window-level tests below use the helpers they inherit, such as
// makeWindowed, defaults, opened and advance.
class MainPopupsActionsTest : public MainWindowActionsTest {};

TEST_F(MainPopupsTest, TheLanguageAndSettingsPopupsLiveInTheirHostsAtTheirOwnSize) {
  auto env = controllerEnvironment();
  // Captures every menu event the controller assigns, by name, so the test can fire the Language
  // and Preferences actions without a real menu bar.
  std::map<std::string, std::function<void()>> menuSlots;
  env.assignMenuEvents = [&menuSlots](const auto& events) {
    for (const auto& [name, body] : events) menuSlots[name] = body;
  };
  // Each factory gives its popup a distinct size, so the checks below can tell that the host took
  // its child's size rather than a size of its own.
  env.makeLanguageViewController = [](QWidget* host) {
    auto* popup = new QWidget(host);
    popup->resize(360, 190);
    return popup;
  };
  env.makeSettingViewController = [](QWidget* host) {
    auto* popup = new QWidget(host);
    popup->resize(560, 420);
    return popup;
  };
  if (!manager) makeManager();
  controller = std::make_unique<MainController>(env);
  // A 1280 x 800 frame leaves room for both centred hosts at their own sizes.
  controller->resize(1280, 800);
  controller->show();
  ASSERT_TRUE(controller->popups().languageViewController() &&
              controller->popups().settingViewController());
  EXPECT_EQ(controller->popups().languageViewController()->parentWidget(),
            controller->popups().languageView());
  EXPECT_EQ(controller->popups().settingViewController()->parentWidget(),
            controller->popups().settingView());
  EXPECT_EQ(controller->popups().languageView()->size(), QSize(360, 190));
  EXPECT_EQ(controller->popups().settingView()->size(), QSize(560, 420));
  EXPECT_FALSE(controller->popups().languageView()->isVisible());
  // Both slots must exist before they are called, because operator[] on a missing name inserts an
  // empty std::function, and calling that throws std::bad_function_call.
  ASSERT_TRUE(menuSlots.count("menuLanguageEvent") && menuSlots.count("menuPreferencesiEvent"));
  menuSlots["menuLanguageEvent"]();
  EXPECT_TRUE(controller->popups().languageView()->isVisible());
  // Hit-tests the host's centre in its parent, then climbs from the deepest widget hit up to the
  // parent's direct child; that child must be the language host, so no sibling is stacked above
  // it.
  const QPoint centre = controller->popups().languageView()->geometry().center();
  QWidget* top = controller->popups().languageView()->parentWidget()->childAt(centre);
  while (top && top->parentWidget() != controller->popups().languageView()->parentWidget())
    top = top->parentWidget();
  EXPECT_EQ(top, controller->popups().languageView()) << "above the connection view";
  menuSlots["menuPreferencesiEvent"]();
  EXPECT_TRUE(controller->popups().settingView()->isVisible());
  // A single call hides both hosts, whichever was opened last.
  controller->closeAllPopups();
  EXPECT_FALSE(controller->popups().languageView()->isVisible());
  EXPECT_FALSE(controller->popups().settingView()->isVisible());
}

TEST_F(MainPopupsActionsTest, TheNotificationFollowsTheStoredIdAndOpensOnlyWebAddresses) {
  // No company record: the button stays as it is and does not animate.
  makeWindowed();
  EXPECT_TRUE(controller->notifyView->isHidden());
  EXPECT_FALSE(controller->isNotifyAnimating());
  controller->notificationButton->click();
  EXPECT_TRUE(opened.empty());
  // The controller is destroyed before the window each time, so the next makeWindowed starts from
  // a fresh pair.
  controller.reset();
  window.reset();

  fetchCompany(kCompanyWithNotification);
  ASSERT_TRUE(company->data.notification);
  // The stored id is the record's own id (a click later stores n-7), so the notification counts as
  // seen: it stays hidden and does not animate.
  defaults->set("NotificationId", "n-7");
  makeWindowed();
  EXPECT_TRUE(controller->notifyView->isHidden());
  EXPECT_FALSE(controller->isNotifyAnimating());
  // Detaches the controller first, so that resetting the window does not also delete it through
  // Qt's parent ownership before controller.reset() runs.
  controller->setParent(nullptr);
  controller.reset();
  window.reset();

  // A different stored id marks the record as unseen, so the view shows and its animation starts.
  defaults->set("NotificationId", "n-6");
  makeWindowed();
  EXPECT_FALSE(controller->notifyView->isHidden());
  EXPECT_TRUE(controller->isNotifyAnimating());
  ASSERT_TRUE(controller->popups().notifyAnimationLayer());
  auto* animation =
      controller->popups().notifyAnimationLayer()->findChild<corvane::ImageSequenceAnimation*>();
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->frameInterval(), 100);
  EXPECT_NEAR(animation->duration(), 1.2, 1e-6);
  // A second start keeps the one animation.
  controller->startNotifyAnimation();
  EXPECT_EQ(controller->notifyImageView->findChildren<QLabel*>().size(), 1);

  // Each click sends the record's address to the opener, so two clicks give two opens; the first
  // click also stores the record's id and stops the animation.
  controller->notificationButton->click();
  controller->notificationButton->click();
  EXPECT_EQ(defaults->string("NotificationId"), "n-7");
  EXPECT_FALSE(controller->isNotifyAnimating());
  EXPECT_EQ(opened, (std::vector<std::string>{"https://k.example/news/7",
                                              "https://k.example/news/7"}));

  // An address of another scheme from the cloud is logged and not opened.
  company->data.notification->content = "file:///etc/passwd";
  company->data.notification->_id = "n-8";
  // The new id is stored even though its address is refused, so the refused record counts as seen
  // too.
  controller->notificationButton->click();
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(defaults->string("NotificationId"), "n-8");
  EXPECT_TRUE(rig.logged("not a web address: file:///etc/passwd"));
}

TEST_F(MainPopupsActionsTest, ClosingPopupsRefusesNowAndTheSimpleLayoutFollows) {
  plugCamera();
  makeWindowed();
  connect();
  settle();
  // A shown settings host and an active fov edit are what closeAllPopups has to undo here.
  controller->popups().settingView()->show();
  model.editMode->setValue(EditMode::fov);
  settle();
  // closeAllPopups returns false in this state, as it does in the room test with an edit active;
  // the edit mode is reset to none.
  EXPECT_FALSE(controller->closeAllPopups());
  settle();
  EXPECT_TRUE(controller->popups().settingView()->isHidden());
  EXPECT_EQ(model.editMode->value(), EditMode::none);
  // The simple layout is not taken at once; it waits on the 100 ms delay that the room test sees
  // as afterDelay(0.1).
  EXPECT_FALSE(controller->isSimpleMode());
  advance(100ms);
  EXPECT_TRUE(controller->isSimpleMode());
  // 40 is the small board's width; with the 455-wide panorama beside it, the window's maximum
  // width is 495.
  EXPECT_EQ(controller->controlBoardWidthConstraints, 40.0);
  EXPECT_TRUE(controller->scrollView->isHidden());
  EXPECT_FALSE(controller->smallControlBoardView->isHidden());
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  // The panorama at 128 high beside the small board.
  EXPECT_EQ(window->maximumSize(), QSize(40 + 455, 128));
  // Leaving and entering an edit mode keeps the small column.
  model.editMode->setValue(EditMode::none);
  settle();
  EXPECT_EQ(controller->controlBoardWidthConstraints, 40.0);
  // Zooming does nothing in the simple view.
  QRect before = window->geometry();
  controller->windowZoom();
  EXPECT_EQ(window->geometry(), before);

  // A disconnection leaves the simple view for the stored frame, here too small.
  defaults->set("WindowWidth", 500.0);
  defaults->set("WindowHeight", 800.0);
  manager->connectMode->setValue(ConnectMode::disconnected);
  settle();
  EXPECT_FALSE(controller->isSimpleMode());
  // 285 is the board width of the normal layout; the disconnection also brings the connection
  // popup back and sets needInit.
  EXPECT_EQ(controller->controlBoardWidthConstraints, 285.0);
  EXPECT_FALSE(controller->popups().popupView()->isHidden());
  EXPECT_EQ(window->minimumSize(), QSize(640, 360));
  EXPECT_EQ(window->size(), QSize(640, 360));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(controller->needInit);
}

TEST_F(MainPopupsActionsTest, APopupOverThePreviewTakesEveryMouseEventInItsFrame) {
  makeConnectedWindow();
  advance(std::chrono::seconds(1));  // the connection popup has faded out
  auto recording = facades->last();
  int menus = 0;
  // Counts the context menus the editor would pop up, so a right click that reached the preview
  // would show up here.
  controller->editing().popUpContextMenu = [&](QMenu&, QPoint) { ++menus; };
  controller->toggleSaveRoiPopup(true);
  settle();
  ASSERT_FALSE(controller->popups().saveRoiView()->isHidden());
  const QRect popup = controller->popups().saveRoiView()->geometry();
  const QRect preview = controller->controlView->geometry();
  // Only the part of the popup lying over the preview is probed; points outside it would say
  // nothing about the preview underneath.
  const QRect over = popup & preview;
  ASSERT_FALSE(over.isEmpty()) << "the record popup lies over the preview";
  // FindRect answers a default Hit, the same answer under which the final stroke adds a rectangle,
  // so any probe reaching the editor would leave calls behind.
  recording->findRect = [](int, int) { return testsupport::RecordingAnalysisFacade::Hit{}; };
  // Drops the calls made while connecting, so only the probes below are counted.
  recording->clearCalls();

  // Whatever part of the popup is under the pointer (its picture, its words, its own background).
  auto editorCalls = [&] {
    std::vector<std::string> seen;
    for (const char* call : {"FindRect", "SetTempRect", "AddNewRect", "EndTransformRect"})
      for (const auto& c : recording->callsStartingWith(call)) seen.push_back(c);
    return seen;
  };
  // Three probes: 20 px in from the overlap's top-left corner, its centre, and 20 px in from its
  // bottom-right corner.
  for (QPoint at : {over.topLeft() + QPoint(20, 20), over.center(),
                    over.bottomRight() - QPoint(20, 20)}) {
    // childAt returns the deepest widget at the point; it must be the popup host or one of its
    // descendants for the probe to test the popup.
    QWidget* target = controller->contentView->childAt(at);
    ASSERT_TRUE(target);
    ASSERT_TRUE(target == controller->popups().saveRoiView() ||
                controller->popups().saveRoiView()->isAncestorOf(target));
    // Each probe sends a hover, a drag of (120, 60) and a right press to the widget under the
    // point, in that widget's own coordinates.
    Mouse mouse{target};
    QPointF local = target->mapFrom(controller->contentView, at);
    mouse.hover(local);
    mouse.stroke(local, local + QPointF(120, 60));
    mouse.press(local, Qt::RightButton);
  }
  EXPECT_EQ(editorCalls(), std::vector<std::string>{});
  EXPECT_EQ(menus, 0);


  // With the popup gone the same stroke draws.
  controller->toggleSaveRoiPopup(true);
  settle();
  ASSERT_TRUE(controller->popups().saveRoiView()->isHidden());
  // With the popup gone, the same drag goes straight to controlMetalView at the overlap's centre,
  // and it adds exactly one rectangle.
  Mouse previewMouse{controller->controlMetalView};
  QPointF local = controller->controlMetalView->mapFrom(controller->contentView, over.center());
  previewMouse.stroke(local, local + QPointF(120, 60));
  EXPECT_EQ(recording->callsStartingWith("AddNewRect").size(), 1u);
}

// ---- the room on its own: its hosts over a plain content view, and its hooks ----

// The popups built from their slice: a plain content view with the notification, the
// base-position button and the navigator beside it, the camera manager over the fakes, and
// hooks that record what the popups ask the window.
class MainPopupsRoom : public RoomTest {
 protected:
  // Builds the views the popups take over, all owned by content: a 1000 x 800 content, a
  // notification holding its image label, a 145 x 30 base-position button and a hidden navigator.
  void SetUp() override {
    RoomTest::SetUp();
    content.resize(1000, 800);
    notify = new QWidget(&content);
    notifyImage = new QLabel(notify);
    basePosition = new corvane::BasePositionView(QRect(0, 0, 145, 30), &content);
    navigator = new QWidget(&content);
    navigator->hide();
  }
  // The popups are destroyed first, while the manager, model and defaults that their environment
  // points at still exist.
  void TearDown() override {
    popups.reset();
    RoomTest::TearDown();
  }

  // Builds MainPopups over the fakes; adjust may replace parts of the environment, such as a popup
  // factory, before construction. Each hook appends its name to asked. cancelEdit also resets the
  // edit mode, isSimpleMode answers the simple flag, and openAddress always reports success.
  // afterDelay goes to held, so delayed steps run only on held.run().
  void makePopups(std::function<void(corvane::MainPopups::Environment&)> adjust = {}) {
    if (!manager) makeManager();
    corvane::MainPopups::Environment env;
    env.camera = manager.get();
    env.viewModel = &model;
    env.config = &config;
    env.logger = &logger;
    env.defaults = defaults.get();
    // The company is read through a lambda at each call, so a test may set company after
    // construction.
    env.companyModel = [this] { return company; };
    if (adjust) adjust(env);
    corvane::MainPopups::Hooks hooks;
    hooks.cancelEdit = [this] {
      asked.push_back("cancelEdit");
      model.editMode->setValue(EditMode::none);
    };
    hooks.isSimpleMode = [this] { return simple; };
    hooks.showSimpleLayout = [this] { asked.push_back("showSimple"); };
    hooks.leaveSimpleLayout = [this] { asked.push_back("leaveSimple"); };
    hooks.openAddress = [this](const std::string& address, const char* what) {
      asked.push_back(std::string("open ") + what + " " + address);
      return true;
    };
    hooks.closeNavigator = [this] { asked.push_back("closeNavigator"); };
    hooks.afterDelay = held.hook();
    popups = std::make_unique<corvane::MainPopups>(
        std::move(env),
        corvane::MainPopups::Views{&content, notify, notifyImage, basePosition, navigator},
        std::move(hooks), alive);
    content.show();
  }

  // Owns notify, basePosition and navigator as Qt children; the raw pointers below do not own
  // them.
  QWidget content;
  QWidget* notify = nullptr;
  QLabel* notifyImage = nullptr;
  corvane::BasePositionView* basePosition = nullptr;
  QWidget* navigator = nullptr;
  // Empty until a test sets it; the companyModel lambda returns whatever it holds at the time of
  // the call.
  std::optional<corvane::CompanyModel> company;
  bool simple = false;
  // The hook calls, in the order they were made.
  std::vector<std::string> asked;
  std::unique_ptr<corvane::MainPopups> popups;
};

TEST_F(MainPopupsRoom, TheHostsAreMadeInTheContentAndLaidOutOverThePreviewAndTheMiddle) {
  makePopups([](corvane::MainPopups::Environment& env) {
    env.makeLanguageViewController = [](QWidget* host) {
      auto* popup = new QWidget(host);
      popup->resize(360, 190);
      return popup;
    };
  });
  // The connection popup shows from the start; the others wait to be asked for.
  EXPECT_FALSE(popups->popupView()->isHidden());
  // Every centred host is a hidden child of content, and it stops mouse events from propagating to
  // the widgets beneath it.
  for (QWidget* host : popups->centredHosts()) {
    ASSERT_TRUE(host);
    EXPECT_EQ(host->parentWidget(), &content);
    EXPECT_TRUE(host->isHidden());
    EXPECT_TRUE(host->testAttribute(Qt::WA_NoMousePropagation));
  }
  ASSERT_TRUE(popups->updateController());
  EXPECT_EQ(popups->updateController()->parentWidget(), popups->updateView());
  EXPECT_EQ(popups->languageViewController()->parentWidget(), popups->languageView());
  // Only the language factory was given, so no settings controller is made.
  EXPECT_FALSE(popups->settingViewController());

  // The connection pane exists only after setupConnectionContent; layout then fills the connection
  // popup with it from its own origin.
  popups->setupConnectionContent();
  QWidget* pane = popups->connectController();
  EXPECT_EQ(pane->objectName(), "ConnectController");
  // layout takes the preview's frame and the content's width and height. The save-ROI host is 440
  // x 320, centred at ((1000-440)/2, (800-320)/2) = (280, 240).
  popups->layout(QRect(0, 100, 1000, 282), 1000, 800);
  EXPECT_EQ(popups->popupView()->geometry(), QRect(0, 100, 1000, 282));
  EXPECT_EQ(pane->geometry(), QRect(0, 0, 1000, 282));
  EXPECT_EQ(popups->saveRoiView()->geometry(), QRect(280, 240, 440, 320));
  // The language popup keeps its own size, centred.
  EXPECT_EQ(popups->languageView()->geometry(), QRect(320, 305, 360, 190));

  // A toggle shows a hidden host above the others and hides a shown one.
  corvane::MainPopups::toggleHost(popups->languageView());
  EXPECT_TRUE(popups->languageView()->isVisible());
  EXPECT_EQ(content.children().last(), popups->languageView());
  corvane::MainPopups::toggleHost(popups->languageView());
  EXPECT_TRUE(popups->languageView()->isHidden());
}

TEST_F(MainPopupsRoom, ClosingThemAllCancelsAnEditAndAsksForTheSimpleLayoutAMomentLater) {
  makePopups();
  popups->settingView()->show();
  popups->advertisementView()->show();
  notify->show();
  model.editMode->setValue(EditMode::ignore);
  // All centred hosts and the notification are hidden at once. cancelEdit runs at once because an
  // edit was active. The simple layout is asked for only through afterDelay.
  EXPECT_FALSE(popups->closeAllPopups());
  for (QWidget* host : popups->centredHosts()) EXPECT_TRUE(host->isHidden());
  EXPECT_TRUE(notify->isHidden());
  EXPECT_EQ(asked, std::vector<std::string>{"cancelEdit"});
  ASSERT_EQ(held.seconds, std::vector<double>{0.1});
  held.run();
  EXPECT_EQ(asked, (std::vector<std::string>{"cancelEdit", "showSimple"}));
  // Without an edit nothing is cancelled.
  asked.clear();
  // The previous call left the edit mode at none through the cancelEdit hook, so this call cancels
  // nothing.
  popups->closeAllPopups();
  held.run();
  EXPECT_EQ(asked, std::vector<std::string>{"showSimple"});
}

TEST_F(MainPopupsRoom, FadesHideOnlyWhenNotAskedForAgainAndTheUpdateLeavesTheSimpleLayout) {
  makePopups();
  // The connection popup: hidden once its fade has run, unless shown again meanwhile.
  popups->hideConnectionPopup();
  EXPECT_FALSE(popups->popupView()->isHidden());
  // Showing again before the held step runs cancels the hide, so running that step leaves the
  // popup up.
  popups->showConnectionPopup();
  held.run();
  EXPECT_FALSE(popups->popupView()->isHidden());
  popups->hideConnectionPopup();
  held.run();
  EXPECT_TRUE(popups->popupView()->isHidden());
  // Once hidden, the popup's alpha is back at 1.0.
  EXPECT_EQ(corvane::MainPopups::alphaOf(popups->popupView()), 1.0);

  // The update popup brings the full layout back first.
  simple = true;
  popups->showUpdatePopup(true);
  EXPECT_EQ(asked, std::vector<std::string>{"leaveSimple"});
  EXPECT_TRUE(popups->updateView()->isVisible());
  popups->showUpdatePopup(false);
  popups->showUpdatePopup(true);
  held.run();
  EXPECT_TRUE(popups->updateView()->isVisible());
  popups->showUpdatePopup(false);
  held.run();
  EXPECT_TRUE(popups->updateView()->isHidden());
}

TEST_F(MainPopupsRoom, EscapeClosesThePopupOnTopThenThePanelAndTheNotificationOpensItsAddress) {
  makePopups();
  popups->setupPopupControllers();
  popups->languageView()->show();
  popups->languageView()->raise();
  navigator->show();
  int cancels = 0;
  auto cancel = [&] { ++cancels; };
  // escapeKey.top() is the raised, visible popup.
  EXPECT_EQ(popups->escapeKey.top(), popups->languageView());
  // The first Escape hides the top popup and calls no hook. With no popup left, the second closes
  // the shown navigator through closeNavigator. Neither press calls cancel, since the edit mode
  // given is none.
  EXPECT_TRUE(popups->escapeKey.press(EditMode::none, cancel));
  EXPECT_TRUE(popups->languageView()->isHidden());
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(popups->escapeKey.press(EditMode::none, cancel));
  EXPECT_EQ(asked, std::vector<std::string>{"closeNavigator"});
  EXPECT_EQ(cancels, 0);

  // The notification's address goes to the window's opener; its id is kept as seen.
  corvane::CompanyModel record;
  corvane::NotificationModel notification;
  notification._id = "n-7";
  notification.content = "https://k.example/news/7";
  record.data.notification = notification;
  company = record;
  asked.clear();
  // onClickNotify passes the record's content to openAddress, labelled notification, and stores
  // the record's id.
  popups->onClickNotify();
  EXPECT_EQ(asked, std::vector<std::string>{"open notification https://k.example/news/7"});
  EXPECT_EQ(defaults->string("NotificationId"), "n-7");
  // Seen: the notification stays hidden.
  notify->show();
  // The stored id now equals the record's, so showNotification hides the view.
  popups->showNotification();
  EXPECT_TRUE(notify->isHidden());
}
