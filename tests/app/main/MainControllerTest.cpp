#include "FakeAssistantPeer.h"
#include "MainControllerFixture.h"
#include "RefusedThreadStarts.h"
#include "i18n/Localized.h"
#include "ipc/MachManager.h"
#include "shell/ConnectController.h"

TEST_F(MainControllerTest, StartUpOrderAndASecondShowRepeatsNothing) {
  makeController();
  EXPECT_EQ(startupLines(),
            (std::vector<std::string>{"viewDidLoad()", "initlayout()", "setupControlBoard()"}));
  // The twelve menu events get their closures, in the window's order.
  EXPECT_EQ(menuEvents, (std::vector<std::string>{
                            "menuLanguageEvent", "menuUpdateEvent", "menuAutoDetectEvent",
                            "menuDetectOnceEvent", "menuAutoTrackEvent", "menuCleanAllEvent",
                            "menuWebsiteEvent", "menuTrackAllEvent", "menuUntrackAllEvent",
                            "menuPreferencesiEvent", "menuLoadRoiEvent", "menuSaveRoiEvent"}));
  EXPECT_EQ(defaults->doubleValue("NSInitialToolTipDelay"), 0.8);
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 800);

  controller->show();
  settle();
  EXPECT_EQ(startupLines(),
            (std::vector<std::string>{"viewDidLoad()", "initlayout()", "setupControlBoard()",
                                      "viewDidAppear()", "setupBasePositionView()",
                                      "setupControlBoard()"}));
  EXPECT_FALSE(controller->firstAppear);
  ASSERT_TRUE(
      testsupport::LoopbackHttpServer::pumpUntil([&] { return rig.server.requestCount() == 1; }));
  EXPECT_NE(rig.server.requests()[0].path.find("version"), std::string::npos);
  EXPECT_EQ(activations, 1);

  // Hidden and shown again: only the views are routed again.
  controller->hide();
  controller->show();
  settle();
  for (int i = 0; i < 20; ++i) testsupport::LoopbackHttpServer::pumpUntil([] { return true; });
  EXPECT_EQ(rig.server.requestCount(), 1u);
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(controller->deviceObserverCount(), 1);
  auto lines = startupLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "viewDidAppear()"), 2);
  // No second notification check (it ends with the control-board set-up).
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "setupControlBoard()"), 2);
}

TEST_F(MainControllerTest, ListenersThatFireNowRunOnceAtRegistration) {
  makeManager();
  auto facade = manager->manager();
  settle();
  facades->last()->clearCalls();
  manager->displayMode->setValue(corvane::Display::focus);
  settle();
  facades->last()->clearCalls();
  makeController();
  // The ROI-record listener ran once: one read-back of each kind.
  EXPECT_EQ(facades->last()->callsStartingWith("GetFocusManualRect").size(), 1u);
  EXPECT_EQ(facades->last()->callsStartingWith("GetTransformingRect").size(), 1u);
  // The banner is read by the record listener, and again as the edit-mode listener lays the
  // navigator out.
  EXPECT_EQ(facades->last()->callsStartingWith("GetViewMoveIconRect").size(), 2u);
  // Connection state searching: the connection popup shows.
  EXPECT_FALSE(controller->popups().popupView()->isHidden());
  // The listeners that wait for a change have not run.
  settle();
  EXPECT_EQ(facades->last()->callsStartingWith("GetTransformingRect").size(), 1u);
  // A loaded record runs it again.
  manager->loadRecord->setValue(true);
  settle();
  EXPECT_EQ(facades->last()->callsStartingWith("GetTransformingRect").size(), 2u);
}

TEST_F(MainControllerTest, ACameraArrivingAfterTheSearchGaveUpIsConnected) {
  makeController();
  controller->show();
  manager->startConnection();
  settle();
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  EXPECT_FALSE(controller->popups().popupView()->isHidden());
  plugCamera();
  events->plugVideo("video0");
  deliverDeviceEvents();
  // Connected once the camera's first frame came.
  settle();
  deliverFrame(1);
  settle();
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
  // Connected: the popup fades out and goes, and the preview takes the camera's shape.
  EXPECT_FALSE(controller->popups().popupView()->isHidden());
  advance(300ms);
  EXPECT_TRUE(controller->popups().popupView()->isHidden());
  EXPECT_NEAR(controller->controlViewAspectConstraint, 3840.0 / 1080.0, 1e-9);
  QRect preview = controller->controlView->geometry();
  EXPECT_NEAR(double(preview.width()) / preview.height(), 3840.0 / 1080.0, 0.05);
  EXPECT_NEAR(controller->controlViewWidthMultiple, 3840.0 / preview.width(), 1e-9);
  EXPECT_EQ(controller->controlViewHeightMultiple, controller->controlViewWidthMultiple);
}

// A camera given up while plugged in (its picture stopped) has the pane say so; unplugged then,
// the pane asks for it to be plugged in again, as for a camera never found. Another video
// device leaving changes nothing.
TEST_F(MainControllerTest, ACameraGivenUpAndThenUnpluggedIsAskedForAgainInThePane) {
  plugCamera();
  makeManager();
  auto env = controllerEnvironment();
  corvane::CameraManager* camera = manager.get();
  env.makeConnectController = [camera](QWidget* parent) -> QWidget* {
    return new corvane::ConnectController(
        camera->connectMode, [camera] { camera->startConnection(); }, parent,
        camera->connectError);
  };
  controller = std::make_unique<corvane::MainController>(env);
  controller->resize(1280, 800);
  controller->show();
  connect();
  settle();
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::connected);
  for (int i = 0; i < 14 && manager->connectMode->value() == ConnectMode::connected; ++i)
    advance(1s);
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  auto* pane = qobject_cast<corvane::ConnectController*>(controller->connectController());
  ASSERT_TRUE(pane);
  const QString stopped = corvane::localizedText("error_msg_camera_stopped");
  EXPECT_EQ(pane->cantFindCameraLabel->text(), stopped);
  events->push({"remove", "video4linux", "/dev/video1", ""});
  deliverDeviceEvents();
  EXPECT_EQ(pane->cantFindCameraLabel->text(), stopped);
  sys.removeUsbDevice("1-2");
  v4l2.unplug();
  // Named as the kernel names it, whatever folder the discovery read the nodes in.
  events->push({"remove", "video4linux", "/dev/video0", ""});
  deliverDeviceEvents();
  EXPECT_EQ(manager->connectError->value(), "");
  EXPECT_EQ(pane->cantFindCameraLabel->text(), corvane::localizedText("error_msg_not_find"));
  EXPECT_FALSE(pane->cannotFindView->isHidden());
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
}

TEST_F(MainControllerTest, RolesOfTheViewsWithTheSplitWindowOnAndOff) {
  corvane::LayoutView* boardView = nullptr;
  makeManager();
  auto env = controllerEnvironment();
  auto boardPreview = std::make_unique<corvane::LayoutView>(nullptr, metal);
  env.controlBoardMetalView = [&] { return boardView; };
  controller = std::make_unique<MainController>(env);
  controller->resize(1280, 800);
  controller->show();
  settle();
  using corvane::LayoutMode;
  // No board preview yet: the panel's view composes the output, hidden or not.
  EXPECT_TRUE(controller->navigatorView->isHidden());
  EXPECT_EQ(controller->metalView.data(), controller->navigatorMetalView.data());
  EXPECT_EQ(controller->metalView->mode, LayoutMode::navigator);
  EXPECT_TRUE(controller->metalView->activate_filter);
  EXPECT_EQ(controller->controlMetalView->mode, LayoutMode::control);
  EXPECT_FALSE(controller->controlMetalView->activate_filter);
  EXPECT_EQ(metal.navigatorSize(), QSizeF(1280, 720));

  boardView = boardPreview.get();
  controller->setupMetalViews();
  EXPECT_EQ(controller->metalView.data(), boardView);
  EXPECT_EQ(boardView->mode, LayoutMode::navigator);

  model.splitWindow->setValue(true);
  settle();
  EXPECT_TRUE(config.defaultLargeNavigator);
  EXPECT_FALSE(controller->navigatorView->isHidden());
  EXPECT_EQ(controller->metalView.data(), controller->navigatorMetalView.data());
  // The navigator box keeps 16:9 below its title strip, inside its panel.
  QRect box = controller->navigatorContentView->geometry();
  QRect picture = controller->navigatorMetalView->geometry();
  EXPECT_NEAR(double(picture.width()) / picture.height(), 16.0 / 9.0, 0.02);
  EXPECT_EQ(picture.top(), 30);
  EXPECT_LE(box.width(), controller->navigatorView->width());
  // The preview is pinned above it.
  EXPECT_LT(controller->controlView->geometry().bottom(), controller->navigatorView->y());

  model.splitWindow->setValue(false);
  settle();
  EXPECT_TRUE(controller->navigatorView->isHidden());
  EXPECT_EQ(controller->metalView.data(), boardView);
}

TEST_F(MainControllerTest, BasePositionAnchoringFollowsTheNotification) {
  company = corvane::CompanyModel{};
  company->data.notification = corvane::NotificationModel{};
  company->data.notification->_id = "n-1";
  makeController();
  controller->show();
  settle();
  // An unseen notification: shown, and with the split window off the button sits in the content.
  EXPECT_FALSE(controller->notifyView->isHidden());
  EXPECT_EQ(controller->basePositionAnchor, corvane::BasePositionAnchor::content);
  model.splitWindow->setValue(true);
  settle();
  // With the split window on, the board's set-up puts it beside the notification ...
  controller->setupControlBoard();
  EXPECT_EQ(controller->basePositionAnchor, corvane::BasePositionAnchor::notify);
  EXPECT_EQ(controller->basePositionView->y(), controller->notifyView->y());
  EXPECT_GT(controller->basePositionView->x(), controller->notifyView->geometry().right());
  // ... until the navigator's own rule sees room enough below the preview.
  settle();
  double band = controller->contentView->height() - controller->controlView->geometry().bottom();
  EXPECT_GE(band, 80);
  EXPECT_EQ(controller->basePositionAnchor, corvane::BasePositionAnchor::content);

  // Seen before: the notification stays hidden and the button goes back to the content.
  defaults->set("NotificationId", "n-1");
  controller->checkNotification();
  settle();
  EXPECT_TRUE(controller->notifyView->isHidden());
  EXPECT_EQ(controller->basePositionAnchor, corvane::BasePositionAnchor::content);
}

TEST_F(MainControllerTest, ClickingTheBasePositionButtonEntersFovEditing) {
  makeController();
  controller->show();
  settle();
  manager->verticalFov->setValue(corvane::VerticalFovMode::down);
  settle();
  controller->basePositionView->button->click();
  settle();
  EXPECT_EQ(model.editMode->value(), corvane::EditMode::fov);
  EXPECT_EQ(controller->editing().currentCameraFov(), corvane::VerticalFovMode::down);
}

// The demo clip through the file source, the real facade and vision library: the preview shows
// the panorama and the navigator view (the control board's, the split window being off) the
// composed output.
TEST_F(MainControllerTest, DemoClipReachesThePreviewAndTheNavigator) {
  std::string clip = demoClip();
  if (!std::filesystem::exists(clip)) GTEST_SKIP() << "no demo clip: run scripts/setup";
  addLoopback();  // the virtual camera's device, so the sink road ends on the fake driver
  corvane::PlayerManager player(clock);
  startDemo(player);
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::connected);
  clock.advance(300ms);
  pumpDemo(player);
  EXPECT_TRUE(controller->popups().popupView()->isHidden());
  player.play();
  auto done = [&] {
    return controller->controlMetalView->composedPixelBuffer() && controller->metalView &&
           controller->metalView->composedPixelBuffer();
  };
  demoFramesUntil(player, done);
  player.pause();
  ASSERT_TRUE(done());
  EXPECT_FALSE(controller->controlMetalView->roiPairList.empty());
  EXPECT_EQ(controller->metalView.data(), controller->controlBoardController()->metalView);
  EXPECT_FALSE(controller->metalView->roiPairList.empty());
  auto output = metal.vxdPixelBuffer();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->width(), 1280);
  EXPECT_EQ(output->height(), 720);
  // Both roads got the composed output, the link first; the loopback device took frames.
  ASSERT_GE(handOffs.size(), 2u);
  for (size_t i = 0; i < handOffs.size(); ++i) EXPECT_EQ(handOffs[i], i % 2 ? "sink" : "link");
  EXPECT_EQ(linkFrames.back(), sinkFrames.back());
  // The fake loopback device holds whole YUYV frames: the black first one, then composed ones.
  sink.drain();
  auto written = v4l2.writtenBytes();
  constexpr size_t kYuyvFrame = 1280 * 720 * 2;
  ASSERT_GE(written.size(), 2 * kYuyvFrame);
  EXPECT_EQ(written.size() % kYuyvFrame, 0u);
  size_t bright = 0;
  for (size_t i = written.size() - kYuyvFrame; i < written.size(); i += 2) bright += written[i] > 40;
  EXPECT_GT(bright, kYuyvFrame / 2 / 10);  // the picture, not the black frame
  // The overlay holds the borders of the control list the preview composed.
  EXPECT_FALSE(controller->controlBorderView->borders().empty());
  // The preview is the panorama at the width it is shown, at most the preview width of 1280,
  // the clip's shape.
  auto preview = controller->controlMetalView->composedPixelBuffer();
  const QWidget* shown = controller->controlMetalView;
  EXPECT_EQ(preview->width(), shown->isVisible()
                                  ? std::min(1280, int(shown->width() * shown->devicePixelRatioF()))
                                  : 1280);
  EXPECT_NEAR(double(preview->width()) / preview->height(),
              double(manager->cameraFormat().width) / manager->cameraFormat().height, 0.02);
  endDemo(player);
}

// The virtual camera's link gets no thread when the window loads it: it is left off with its one
// line and the program goes on; the clip that connects then starts it again, and it registers.
TEST_F(MainControllerTest, ALinkLeftOffForWantOfAThreadIsStartedAgainWhenAClipConnects) {
  if (!std::filesystem::exists(demoClip())) GTEST_SKIP() << "no demo clip: run scripts/setup";
  const std::string socket = home.path() + "/assistant";
  testsupport::FakeAssistantPeer peer(socket);
  platform::MachManager::Environment linkEnv;
  linkEnv.socketPath = socket;
  std::atomic<int> linkLines{0};
  linkEnv.systemLog = [&linkLines](const std::string&) { ++linkLines; };
  std::unique_ptr<platform::MachManager> link;
  {
    testsupport::RefusedThreadStarts refused;
    link = std::make_unique<platform::MachManager>(linkEnv);
    EXPECT_EQ(refused.cannotGoOn(), 0);
  }
  corvane::PlayerManager player(clock);
  makeDemoManager(player);
  auto env = controllerEnvironment();
  env.setStreamStateDelegate = [&link](platform::MachManagerDelegate* d) { link->setDelegate(d); };
  env.startVirtualCameraLink = [&link] { link->startAgain(); };
  controller = std::make_unique<MainController>(env);
  controller->resize(1280, 800);
  controller->show();
  EXPECT_FALSE(link->hasAssistant());
  connectDemo(player);
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::connected);
  link->drain();
  ASSERT_TRUE(link->hasAssistant());
  EXPECT_TRUE(peer.acceptStudio());
  EXPECT_EQ(linkLines, 1);
  endDemo(player);
  link.reset();
}

// Focus and presentation on a file source (no fields of view to project through): the output
// shows the picture from the first composition in the mode, not black.
TEST_F(MainControllerTest, FocusAndPresentationShowTheClipFromTheirFirstComposition) {
  std::string clip = demoClip();
  if (!std::filesystem::exists(clip)) GTEST_SKIP() << "no demo clip: run scripts/setup";
  config.enablePerspectiveProjection = true;  // as the shipped configuration has it
  config.focusMode = config.presentationMode = true;
  corvane::PlayerManager player(clock);
  startDemo(player);
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::connected);
  player.play();
  auto output = [&] { return controller->metalView ? controller->metalView->composedPixelBuffer()
                                                   : platform::PixelBufferRef(); };
  ASSERT_TRUE(demoFramesUntil(player, [&] { return bool(output()); }));
  // The share of the picture that is not black.
  auto lit = [](const platform::PixelBufferRef& bgra) {
    size_t n = 0, total = 0;
    for (int y = 0; y < bgra->height(); y += 4)
      for (int x = 0; x < bgra->width(); x += 4, ++total)
        n += bgra->baseAddress(0)[y * bgra->bytesPerRow(0) + 4 * x + 1] > 40;
    return double(n) / double(std::max<size_t>(total, 1));
  };
  for (auto [mode, type] : {std::pair{corvane::Display::focus, 11},
                            std::pair{corvane::Display::presentation, 12}}) {
    SCOPED_TRACE(int(type));
    manager->displayMode->setValue(mode);
    const int wanted = type;  // Clang 14 captures no structured binding
    auto inMode = [&] {
      const auto& pairs = controller->metalView->roiPairList;
      return std::any_of(pairs.begin(), pairs.end(),
                         [&](const corvane::LayoutRoiPair& p) { return p.type == wanted; });
    };
    ASSERT_TRUE(demoFramesUntil(player, inMode));
    auto first = output();
    ASSERT_TRUE(first);
    EXPECT_GT(lit(first), 0.3) << "the mode's first composition is black";
    // The rectangle shown on the preview is the one composed.
    EXPECT_GT(controller->editing().roiEditor().focusOriRect.width, 0);
    EXPECT_GT(controller->editing().roiEditor().focusOriRect.height, 0);
  }
  endDemo(player);
}

// The boards live in the window's column: the full board scrolls there and composes the
// navigator picture while the split window is off; a connection lays both boards out with the
// configured default mode, and the microphone array decides whether audio fit is offered.
TEST_F(MainControllerTest, BothBoardsAreMountedAndFollowTheConnection) {
  config.displayModesPerRow = 4;
  config.gridComposeMode = config.gridMode = config.focusMode = config.audioFitMode = true;
  config.defaultDisplayMode = 2;  // grid
  plugCamera();
  makeController();
  controller->show();
  settle();
  corvane::ControlBoardController* board = controller->controlBoardController();
  corvane::SmallControlBoardController* small = controller->smallControlBoardController();
  EXPECT_EQ(controller->scrollView->widget(), board);
  EXPECT_EQ(small->parentWidget(), controller->smallControlBoardView.data());
  EXPECT_TRUE(controller->smallControlBoardView->isHidden());
  EXPECT_EQ(controller->metalView.data(), board->metalView);

  connect();
  settle();
  EXPECT_EQ(manager->displayMode->value(), corvane::Display::grid);
  auto selected = [](const std::vector<corvane::CustomButton*>& buttons) {
    std::vector<int> tags;
    for (auto* b : buttons)
      if (b->isSelected) tags.push_back(b->tag);
    return tags;
  };
  EXPECT_EQ(selected(board->displayModeButtons()), std::vector<int>{12});
  EXPECT_EQ(selected(small->displayModeButtons()), std::vector<int>{12});

  // A press on the board reaches the camera manager and the analysis framework.
  for (auto* b : board->displayModeButtons())
    if (b->tag == 11) b->click();
  settle();
  EXPECT_EQ(manager->displayMode->value(), corvane::Display::focus);
  EXPECT_FALSE(facades->last()->callsStartingWith("setDisplayMode 11").empty());

  auto offersAudioFit = [](const std::vector<int>& codes) {
    return std::find(codes.begin(), codes.end(), 91) != codes.end();
  };
  manager->isSpeakerConnect->setValue(false);
  settle();
  EXPECT_FALSE(offersAudioFit(board->displayModeArray()));
  EXPECT_FALSE(offersAudioFit(small->displayModeArray()));
  manager->isSpeakerConnect->setValue(true);
  settle();
  EXPECT_TRUE(offersAudioFit(board->displayModeArray()));
  EXPECT_TRUE(offersAudioFit(small->displayModeArray()));
}

// ---- the window's actions and its bindings to the camera and the board ----

namespace {

using corvane::EditMode;
using corvane::VerticalFovMode;

TEST_F(MainWindowActionsTest, WebsiteAndUpdateCommands) {
  makeWindowed();
  // Neither a company page nor a configured one: nothing opens, one line says so.
  controller->menuWebsite();
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(rig.logged("no web page to open"));
  controller.reset();
  window.reset();

  makerURL = "https://maker.example";
  makeWindowed();
  controller->menuWebsite();
  EXPECT_EQ(opened, std::vector<std::string>{"https://maker.example"});
  fetchCompany(kCompanyWithNotification);
  controller->menuWebsite();
  EXPECT_EQ(opened.back(), "https://k.example");
  EXPECT_TRUE(rig.logged("default browser was successfully opened"));
  company->data.kestovaUrl = "file:///home";
  controller->menuWebsite();
  EXPECT_EQ(opened.size(), 2u);

  // A vendor with its own download page opens it; the others ask for the version check.
  config.vendor = "Tobrin";
  company->data.downloadUrl = "smb://k.example/download";
  controller->onMenuUpdate();
  EXPECT_EQ(opened.size(), 2u);
  company->data.downloadUrl = "https://k.example/download";
  controller->onMenuUpdate();
  EXPECT_EQ(opened.back(), "https://k.example/download");
  config.vendor = "42";
  size_t requests = rig.server.requestCount();
  controller->onMenuUpdate();
  EXPECT_EQ(controller->popups().updateController()->mode, corvane::UpdateMode::manual);
  ASSERT_TRUE(testsupport::LoopbackHttpServer::pumpUntil(
      [&] { return rig.server.requestCount() > requests; }));
}

// A window that has the preview's commands, to see the menus reach them.
class MenuRecordingController : public MainController {
  Q_OBJECT
 public:
  using MainController::MainController;
  std::vector<std::string> seen;
 public slots:
  void menuDetectBody() { seen.push_back("menuDetectBody"); }
  void menuDetectOnce() { seen.push_back("menuDetectOnce"); }
  void menuAutoTrack() { seen.push_back("menuAutoTrack"); }
  void menuCleanAll() { seen.push_back("menuCleanAll"); }
  void menuTrackAll() { seen.push_back("menuTrackAll"); }
  void menuUntrackAll() { seen.push_back("menuUntrackAll"); }
  // The record menus reach the window's actions by name, which then open the popup.
  void menuLoadRoi() {
    seen.push_back("menuLoadRoi");
    MainController::menuLoadRoi();
  }
  void menuSaveRoi() {
    seen.push_back("menuSaveRoi");
    MainController::menuSaveRoi();
  }
};

TEST_F(MainWindowActionsTest, MenusRouteToTheWindowsActions) {
  makeManager();
  std::map<std::string, std::function<void()>> menuSlots;
  auto env = actionsEnvironment();
  env.makerURL = "https://maker.example";
  env.assignMenuEvents = [&](const auto& events) {
    for (const auto& [name, body] : events) menuSlots[name] = body;
  };
  auto* recording = new MenuRecordingController(env);
  controller.reset(recording);
  const std::pair<const char*, const char*> routes[] = {
      {"menuAutoDetectEvent", "menuDetectBody"}, {"menuDetectOnceEvent", "menuDetectOnce"},
      {"menuAutoTrackEvent", "menuAutoTrack"},   {"menuCleanAllEvent", "menuCleanAll"},
      {"menuTrackAllEvent", "menuTrackAll"},     {"menuUntrackAllEvent", "menuUntrackAll"}};
  for (auto [event, action] : routes) {
    ASSERT_TRUE(menuSlots[event]) << event;
    menuSlots[event]();
    EXPECT_EQ(recording->seen.back(), action);
  }
  EXPECT_EQ(recording->seen.size(), 6u);
  // The record menus open the record popup in its save or load state.
  menuSlots["menuSaveRoiEvent"]();
  EXPECT_FALSE(recording->popups().saveRoiView()->isHidden());
  EXPECT_TRUE(recording->saveRoi()->isSaveState);
  menuSlots["menuSaveRoiEvent"]();
  EXPECT_TRUE(recording->popups().saveRoiView()->isHidden());
  menuSlots["menuLoadRoiEvent"]();
  EXPECT_FALSE(recording->saveRoi()->isSaveState);
  EXPECT_EQ(recording->seen.back(), "menuLoadRoi");
  recording->popups().saveRoiView()->hide();
  menuSlots["menuWebsiteEvent"]();
  EXPECT_EQ(opened, std::vector<std::string>{"https://maker.example"});
  // The popups' menus toggle them.
  menuSlots["menuLanguageEvent"]();
  EXPECT_FALSE(recording->popups().languageView()->isHidden());
  menuSlots["menuLanguageEvent"]();
  EXPECT_TRUE(recording->popups().languageView()->isHidden());
  menuSlots["menuPreferencesiEvent"]();
  EXPECT_FALSE(recording->popups().settingView()->isHidden());
  menuSlots["menuUpdateEvent"]();
  EXPECT_EQ(recording->popups().updateController()->mode, corvane::UpdateMode::manual);
  // Without the action the menu is only logged.
  EXPECT_FALSE(controller->sendAction("menuNoSuchThing"));
  EXPECT_TRUE(rig.logged("no action menuNoSuchThing"));
}

TEST_F(MainWindowActionsTest, FovBindingsOnEveryConnection) {
  usbCamera->addMode(3840, 1080, {360, 120, 360, 120, 1});  // no room to tilt the view
  plugCamera();
  makeWindowed();
  // The simulated camera reports no vertical field of view: the controls go on each connection.
  connect();
  settle();
  ASSERT_FALSE(manager->cameraFormat().enableVFov);
  for (QWidget* view : {static_cast<QWidget*>(controller->basePositionView.data()),
                        static_cast<QWidget*>(controller->fov1Button.data()),
                        static_cast<QWidget*>(controller->fov2Button.data()),
                        static_cast<QWidget*>(controller->fov3Button.data())})
    EXPECT_EQ(MainController::alphaOf(view), 0.0);
  controller->fov1Button->setAlphaValue(1.0);
  manager->stopConnection();
  settle();
  connect();
  settle();
  EXPECT_EQ(MainController::alphaOf(controller->fov1Button), 0.0);

  // The stored field of view comes back on connection.
  defaults->set("VerticalFov", qint64(0));
  manager->connectMode->setValue(ConnectMode::connected);
  settle();
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::top);
  EXPECT_TRUE(controller->fov1Button->isSelected);
  defaults->set("VerticalFov", qint64(9));
  manager->connectMode->setValue(ConnectMode::connected);
  settle();
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::mid);

  // Without a button for the value the row falls back to mid once, and stops there.
  int notified = 0;
  manager->verticalFov->bind([&](VerticalFovMode) { ++notified; });
  delete controller->fov2Button.data();
  manager->verticalFov->setValue(VerticalFovMode::mid);
  settle();
  EXPECT_EQ(notified, 1);
  for (auto* b : {controller->fov1Button.data(), controller->fov3Button.data()})
    EXPECT_FALSE(b->isSelected);
  qDeleteAll(controller->fovStackView->findChildren<corvane::CustomButton*>());
  notified = 0;
  manager->verticalFov->setValue(VerticalFovMode::down);
  settle();
  EXPECT_EQ(notified, 2);  // down, then mid, then quiet
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::mid);
}

TEST_F(MainWindowActionsTest, ThirteenListenersHaveTheirBodies) {
  config.focusMode = true;  // offered by the boards
  plugCamera();
  makeManager();
  auto facade = manager->manager();
  settle();
  auto recording = facades->last();
  recording->clearCalls();
  makeWindowed();
  // Those that fire at registration ran in order: the record read-backs, the selection cleared
  // by the tracking listener, the editors closed by the edit-mode listener.
  EXPECT_LT(callIndex("GetTransformingRect"), callIndex("EndTransformRect"));
  EXPECT_LT(callIndex("EndTransformRect"), callIndex("enableSmallVideoWindow 1"));
  EXPECT_TRUE(controller->fov2Button->isSelected);  // the field-of-view listener: mid
  connect();
  settle();
  recording = facades->last();

  // Auto tracking ends any transform and clears the selection.
  controller->editing().roiEditor().isRectTrack = true;
  controller->selectRect(true, 12);
  EXPECT_EQ(controller->controlBorderView->selectedRectId(), 12);
  EXPECT_EQ(recording->callsStartingWith("StartTransformRect 1 12").size(), 1u);
  EXPECT_TRUE(controller->editing().roiEditor().isStartTransform);
  manager->isAutoTracking->setValue(true);
  settle();
  EXPECT_EQ(controller->editing().roiEditor().selectRectIdx, -1);
  EXPECT_FALSE(controller->editing().roiEditor().isStartTransform);

  // Display mode from another thread: the work is done on the main queue.
  config.manualFocusRect = {corvane::RectPoint()};
  recording->focusManualRect = {100, 20, 200, 300};
  controller->selectRect(true, 3);
  std::thread([&] { manager->displayMode->setValue(corvane::Display::focus); }).join();
  settle();
  EXPECT_TRUE(controller->editing().roiEditor().isStartFocusTransform);
  EXPECT_EQ(controller->editing().roiEditor().selectRectIdx, -1);
  controller->selectRect(true, 4);
  manager->setFitModeDicEntry("Other", [] {});
  manager->setFitModeDicEntry("MainController", [] {});  // the first registration stays
  controller->onFitModeChanged();
  EXPECT_EQ(controller->editing().roiEditor().selectRectIdx, -1);

  // Mirror: the overlay, the facade and its log line.
  model.mirror->setValue(true);
  settle();
  EXPECT_TRUE(controller->controlBorderView->mirror());
  EXPECT_EQ(recording->callsStartingWith("setMirror 1").size(), 1u);
  EXPECT_TRUE(rig.logged("setMirror():  true"));

  // The split window's button closes the navigator panel.
  model.splitWindow->setValue(true);
  settle();
  EXPECT_FALSE(controller->navigatorView->isHidden());
  controller->splitWindowButton->click();
  settle();
  EXPECT_TRUE(controller->navigatorView->isHidden());
  EXPECT_FALSE(config.defaultLargeNavigator);

  // Opening the advanced effects brings the end of the board into view.
  controller->controlBoardController()->resize(285, 3000);
  model.advancedEffect->setValue(true);
  settle();
  QScrollBar* bar = controller->scrollView->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  model.frame->setValue(QRectF(0, 0, 285, 900));
  settle();
  EXPECT_EQ(bar->value(), 0);
  (void)facade;
}

}  // namespace

#include "MainControllerTest.moc"

// ---- the preview's neighbours: hidden controls and the panorama's edges ----

TEST_F(MainWindowActionsTest, HiddenFovControlsTakeNoClick) {
  usbCamera->addMode(3840, 1080, {360, 120, 360, 120, 1});  // no vertical field of view
  plugCamera();
  makeWindowed();
  connect();
  advance(std::chrono::seconds(3));  // the base-position button has collapsed
  ASSERT_FALSE(manager->cameraFormat().enableVFov);
  ASSERT_TRUE(manager->is360Camera());
  // Shown but see-through: the window system hands a click there to what lies beneath.
  QWidget* base = controller->basePositionView;
  ASSERT_TRUE(base->isVisible());
  EXPECT_EQ(MainController::alphaOf(base), 0.0);
  const QPoint centre = base->geometry().center();
  QWidget* hit = controller->contentView->childAt(centre);
  EXPECT_TRUE(hit != base && !base->isAncestorOf(hit));
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    controller->contentView->mapTo(window.get(), centre));
  settle();
  EXPECT_EQ(model.editMode->value(), corvane::EditMode::none);
  // The FOV buttons likewise, wherever a layout shows their row.
  controller->fovStackView->show();
  controller->fovStackView->raise();
  const QPoint fov = controller->fov2Button->mapTo(controller->contentView,
                                                    controller->fov2Button->rect().center());
  hit = controller->contentView->childAt(fov);
  EXPECT_NE(hit, controller->fov2Button.data());
  const VerticalFovMode before = manager->verticalFov->value();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                    controller->contentView->mapTo(window.get(), fov));
  settle();
  EXPECT_EQ(manager->verticalFov->value(), before);

  // A camera with a vertical field of view: the same controls are there and take clicks.
  manager->stopConnection();
  settle();
  usbCamera->addMode(3840, 1080, {360, 90, 360, 120, 1});
  connect();
  settle();
  ASSERT_TRUE(manager->cameraFormat().enableVFov);
  EXPECT_EQ(MainController::alphaOf(base), 1.0);
  // Dimmed through an opacity effect, its caption holds none of its own: Qt would draw nothing of
  // it inside the button's.
  ASSERT_TRUE(controller->basePositionView->title);
  EXPECT_EQ(controller->basePositionView->title->graphicsEffect(), nullptr);
  EXPECT_FALSE(base->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_FALSE(controller->fov2Button->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(MainControllerTest, OnlyAFullPanoramaWrapsAtItsEdges) {
  makeManager();
  makeController();
  controller->setupMetalViews();
  ASSERT_FALSE(manager->is360Camera());
  for (corvane::LayoutView* view :
       {controller->metalView.data(), controller->controlMetalView.data()})
    EXPECT_FALSE(view->environment().wrapSource);
  plugCamera();
  connect();
  settle();
  ASSERT_TRUE(manager->is360Camera());
  for (corvane::LayoutView* view :
       {controller->metalView.data(), controller->controlMetalView.data()})
    EXPECT_TRUE(view->environment().wrapSource);
}
