#include "MainControllerFixture.h"
#include "RoomTest.h"

// Editing on the preview: the mouse and its context menu, the keys, the read-backs of the
// facade's rectangles, and the field-of-view and ignore-area editors.

using corvane::EditMode;
using corvane::VerticalFovMode;

// The window over the real camera manager, named for what these tests look at.
class PreviewEditingTest : public MainControllerTest {};
class PreviewEditingActionsTest : public MainWindowActionsTest {};

TEST_F(PreviewEditingTest, FocusRectangleAndBannerReadBacks) {
  makeManager();
  manager->manager();
  auto recording = facades->last();
  recording->focusManualRect = {100, 20, 200, 300};
  config.manualFocusRect = {corvane::RectPoint()};
  manager->displayMode->setValue(corvane::Display::focus);
  model.mirror->setValue(true);
  settle();
  makeController();
  // Mirrored on the 1920-pixel default format.
  EXPECT_EQ(controller->editing().roiEditor().focusOriRect,
            (corvane::RoiEditor::Rect{1920 - 100 - 200, 20, 200, 300}));
  EXPECT_TRUE(rig.logged("focusOriRect: {{1620, 20}, {200, 300}}"));
  // Stored normalised in the settings, clockwise from the top-left.
  EXPECT_NEAR(config.manualFocusRect[0].x1, 100.0 / 1920, 1e-12);
  EXPECT_NEAR(config.manualFocusRect[0].y3, 320.0 / 1080, 1e-12);
  // None reported: the rectangle stays.
  recording->focusManualRect = {-1, 20, 200, 300};
  controller->updateFocusRect();
  EXPECT_EQ(controller->editing().roiEditor().focusOriRect,
            (corvane::RoiEditor::Rect{1620, 20, 200, 300}));

  // A 180-degree camera takes its banner from the move icon.
  recording->viewMoveIconRect = {10, 400, 32, 40};
  controller->updateBannerIconArea();
  EXPECT_EQ(controller->editing().roiEditor().bannerIconArea,
            (corvane::RoiEditor::Rect{10, 400, 32, 40}));
  EXPECT_EQ(controller->editing().roiEditor().bannerPositionY, 440 - 1920 / 6.0);
}

TEST_F(PreviewEditingTest, A360DegreeCameraLeavesTheBannerAlone) {
  makeManager();
  plugCamera();
  connect();
  ASSERT_TRUE(manager->is360Camera());
  makeController();
  auto recording = facades->last();
  recording->viewMoveIconRect = {10, 400, 32, 40};
  recording->clearCalls();
  controller->updateBannerIconArea();
  EXPECT_FALSE(controller->editing().roiEditor().bannerIconArea);
  EXPECT_EQ(controller->editing().roiEditor().bannerPositionY, 0);
  EXPECT_TRUE(recording->callsStartingWith("GetViewMoveIconRect").empty());

  // The camera's projection, field-of-view mode and api level reach both composing views.
  manager->verticalFov->setValue(corvane::VerticalFovMode::down);
  settle();
  controller->setupMetalViews();
  for (corvane::LayoutView* view :
       {controller->metalView.data(), controller->controlMetalView.data()}) {
    const auto& camera = view->environment().camera;
    EXPECT_EQ(camera.api_version, 4);
    EXPECT_TRUE(camera.is360Camera);
    EXPECT_EQ(camera.verticalFov, corvane::VerticalFovMode::down);
    EXPECT_EQ(camera.projection.max_vfov, manager->projection().max_vfov);
    EXPECT_EQ(camera.projection.hfov, manager->projection().hfov);
  }
}

TEST_F(PreviewEditingTest, ThePreviewGetsEveryPressThroughTheOverlay) {
  makeController();
  controller->show();
  settle();
  ASSERT_TRUE(controller->controlBorderView->testAttribute(Qt::WA_TransparentForMouseEvents));
  QPoint centre = controller->controlView->geometry().center();
  // Under the overlay (the popup hidden, as when connected) the press lands on the picture.
  controller->popups().popupView()->hide();
  QWidget* hit = controller->contentView->childAt(centre);
  EXPECT_EQ(hit, controller->controlMetalView.data());
}


// The demo clip through the file source and the real facade: gestures on the preview become
// the facade's rectangles with the next frames.
TEST_F(PreviewEditingTest, GesturesOnThePreviewEditTheFacadesRectangles) {
  std::string clip = demoClip();
  if (!std::filesystem::exists(clip)) GTEST_SKIP() << "no demo clip: run scripts/setup";
  config.minRectSideLength = 60;
  corvane::PlayerManager player(clock);
  startDemo(player);
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::connected);
  auto facade = manager->manager();
  ASSERT_TRUE(facade);
  facade->SetMinRectSideLength(60);
  player.play();
  auto frames = [&](const std::function<bool()>& done) { return demoFramesUntil(player, done); };
  ASSERT_TRUE(frames([&] { return bool(controller->controlMetalView->composedPixelBuffer()); }));
  controller->fillRoiEditorContext();
  const double k = controller->controlViewWidthMultiple;
  ASSERT_GT(k, 0);
  Mouse mouse{controller->controlMetalView};
  auto manual = [&] { return facade->GetManualRect(); };

  // Drawing: the ROI is there after the next frame.
  mouse.stroke({100, 40}, {220, 140});
  ASSERT_TRUE(frames([&] { return manual().size() == 1; }));
  orlith::DoubleRect drawn = manual()[0].rect;
  EXPECT_NEAR(drawn.x, 100 * k, 2);
  EXPECT_NEAR(drawn.width, 120 * k, 2);

  // First press selects it and already moves it; the move shows after a frame.
  mouse.stroke({160, 90}, {200, 90});
  EXPECT_EQ(controller->controlBorderView->selectedRectId(),
            controller->editing().roiEditor().selectRectIdx);
  ASSERT_TRUE(frames([&] { return manual().size() == 1 && manual()[0].rect.x > drawn.x + 20; }));
  orlith::DoubleRect moved = manual()[0].rect;
  EXPECT_NEAR(moved.x - drawn.x, 40 * k, 2);
  EXPECT_EQ(moved.width, drawn.width);

  // Its right edge resizes it.
  double right = (moved.x + moved.width) / k;
  mouse.stroke({right, 90}, {right + 30, 90});
  ASSERT_TRUE(frames([&] { return manual()[0].rect.width > moved.width + 20; }));
  EXPECT_NEAR(manual()[0].rect.width - moved.width, 30 * k, 2);
  EXPECT_EQ(manual()[0].rect.x, moved.x);

  // A drawing taken out of the preview sideways goes on along its edge, following the
  // pointer's height, and ends where it is let go; one taken out at the bottom ends where it
  // left, as a release would (the file source is not a 360-degree camera).
  controller->menuCleanAll();
  ASSERT_TRUE(frames([&] { return manual().empty(); }));
  const double w = controller->controlView->width(), h = controller->controlView->height();
  ASSERT_GT(h, 100);
  mouse.press({w - 120.0, 20});
  mouse.drag({w - 60.0, 40});
  mouse.drag({w + 30, 50});
  EXPECT_TRUE(controller->editing().roiEditor().startLocation)
      << "the drawing goes on beside the preview";
  mouse.drag({w + 60, h - 10});
  mouse.release({w + 60, h - 10});
  EXPECT_FALSE(controller->editing().roiEditor().startLocation);
  ASSERT_TRUE(frames([&] { return manual().size() == 1; }));
  const orlith::DoubleRect beside = manual()[0].rect;
  EXPECT_NEAR(beside.y, 20 * k, 2);
  EXPECT_NEAR(beside.y + beside.height, (h - 10) * k, 3) << "down to the pointer's height";
  EXPECT_NEAR(beside.x + beside.width, w * k, 3) << "out to the edge";
  controller->menuCleanAll();
  ASSERT_TRUE(frames([&] { return manual().empty(); }));
  mouse.press({w - 120.0, 20});
  mouse.drag({w - 60.0, h - 40});
  mouse.drag({w - 60.0, h + 30});
  EXPECT_FALSE(controller->editing().roiEditor().startLocation);
  mouse.release({w - 60.0, h + 30});
  ASSERT_TRUE(frames([&] { return manual().size() == 1; }));

  // The menu's protected area: the ROI becomes an ignore area around it and is gone.
  QMenu* shown = nullptr;
  std::vector<std::string> items;
  controller->editing().popUpContextMenu = [&](QMenu& menu, QPoint) {
    shown = &menu;
    for (QAction* a : menu.actions()) items.push_back(a->objectName().toStdString());
    for (QAction* a : menu.actions())
      if (a->objectName() == "rect_menu_protect_name") a->trigger();
  };
  orlith::DoubleRect roi = manual()[0].rect;
  mouse.press({(roi.x + roi.width / 2) / k, (roi.y + roi.height / 2) / k}, Qt::RightButton);
  ASSERT_TRUE(shown);
  EXPECT_EQ(items, (std::vector<std::string>{"rect_menu_tracking_name", "rect_menu_pin_name",
                                             "rect_menu_delete_name", "rect_menu_protect_name"}));
  ASSERT_TRUE(frames([&] { return manual().empty(); }));
  ASSERT_EQ(facade->GetIgnoredRectCount(), 1);
  auto area = facade->GetIgnoreRect(0);
  // Grown by 5 % a side (then fitted into the picture by the facade).
  EXPECT_NEAR(area.width, roi.width * 1.1, 3);
  EXPECT_LE(area.x, roi.x);
  EXPECT_GE(area.x + area.width, roi.x + roi.width - 1);

  endDemo(player);
}

TEST_F(PreviewEditingTest, ContextMenuSelectionStatesAndActions) {
  makeManager();
  plugCamera();
  connect();
  makeController();
  controller->show();
  settle();
  auto recording = facades->last();
  placeTwoRois();
  std::vector<std::string> items;
  std::vector<bool> enabled, checked;
  controller->editing().popUpContextMenu = [&](QMenu& menu, QPoint) {
    EXPECT_EQ(menu.title(), "Contextual menu");
    items.clear();
    enabled.clear();
    checked.clear();
    for (QAction* a : menu.actions()) {
      items.push_back(a->objectName().toStdString());
      enabled.push_back(a->isEnabled());
      checked.push_back(a->isChecked());
    }
  };
  Mouse mouse{controller->controlMetalView};
  // Empty preview, face tracking on: detect once is disabled, auto track marked.
  config.enableNewDetectLayout = true;
  manager->isFaceAutoTracking->setValue(true);
  mouse.press({500, 50}, Qt::RightButton);
  EXPECT_EQ(items, (std::vector<std::string>{"control_panel_detect_name",
                                             "control_panel_tracking_name",
                                             "menu_edit_remove_name"}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(checked, (std::vector<bool>{false, true, false}));

  // A right click on another ROI moves the selection to it before the menu shows.
  recording->clearCalls();
  mouse.press({150, 50}, Qt::RightButton);
  EXPECT_EQ(controller->editing().roiEditor().selectRectIdx, 7);
  EXPECT_EQ(controller->controlBorderView->selectedRectId(), 7);
  EXPECT_EQ(recording->callsStartingWith("StartTransformRect"),
            std::vector<std::string>{"StartTransformRect 0 7"});
  EXPECT_EQ(items.size(), 4u);
  // A tracked one: deselected, the menu's track item marked, its actions address it.
  recording->pinnedIds = {8};
  mouse.press({350, 50}, Qt::RightButton);
  EXPECT_EQ(controller->controlBorderView->selectedRectId(), -1);
  EXPECT_EQ(checked, (std::vector<bool>{true, true, false, false}));
  recording->clearCalls();
  controller->menuDelete();
  EXPECT_EQ(recording->callsStartingWith("RemoveRect"), std::vector<std::string>{"RemoveRect 1 8"});

  // (No menu in focus mode: the editor's tables cover it; with the boards mounted, a mode with
  // no button of its own falls back to compose here.)

  // The application menu's commands reach the facade.
  recording->clearCalls();
  controller->menuTrackAll();
  controller->menuUntrackAll();
  controller->menuCleanAll();
  EXPECT_EQ(recording->calls(),
            (std::vector<std::string>{"TrackAllRects", "UntrackAllRects", "ClearAllRect"}));
}

TEST_F(PreviewEditingTest, HoverSetsTheCursorAndTheOverlaysHoveredRectangle) {
  makeManager();
  plugCamera();
  connect();
  makeController();
  controller->show();
  settle();
  auto recording = facades->last();
  recording->findRect = [](int x, int) {
    return x < 1000 ? Facade::Hit{true, false, false, 5} : Facade::Hit{};
  };
  Mouse mouse{controller->controlMetalView};
  mouse.hover({10, 10});
  EXPECT_EQ(controller->controlBorderView->hoveringRectId(), 5);
  EXPECT_EQ(controller->controlView->property("mouseState").toInt(),
            int(corvane::MouseState::anyMove));
  mouse.hover({controller->controlView->width() - 2.0, 10});
  EXPECT_EQ(controller->controlBorderView->hoveringRectId(), -1);
  EXPECT_EQ(controller->controlView->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PreviewEditingTest, AWrappingRoiIsGrabbedAtItsRightEdgeAtThePanoramasLeftEnd) {
  makeManager();
  plugCamera();
  connect();
  ASSERT_TRUE(manager->is360Camera());
  makeController();
  controller->show();
  settle();
  auto recording = facades->last();
  controller->fillRoiEditorContext();
  const double k = controller->controlViewWidthMultiple;
  const int W = manager->cameraFormat().width;
  // From W - 150, 300 wide: its wrapped part ends at x 150.
  recording->findRect = [](int x, int y) {
    bool rows = y >= 300 && y <= 500;
    return rows && x <= 150 ? Facade::Hit{true, false, false, 4} : Facade::Hit{};
  };
  recording->transformingRect = {W - 150, 300, 300, 200};
  Mouse mouse{controller->controlMetalView};
  recording->clearCalls();
  // Whole view points, as the window system gives them: just left of the wrapped edge.
  const double x = std::floor(150 / k), y = std::floor(400 / k);
  mouse.press({x, y});
  EXPECT_EQ(controller->editing().roiEditor().dragDirection, corvane::MouseState::dragRight);
  mouse.drag({x + 10, y});
  mouse.release({x + 10, y});
  auto sent = recording->callsStartingWith("SetTransformingRect");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], "SetTransformingRect " + std::to_string(W - 150) + " 300 " +
                         std::to_string(int(300 + 10 * k)) + " 200");
}

TEST_F(PreviewEditingActionsTest, FovEditCancelRestoresAndOkMakesTheNewDatum) {
  plugCamera();
  makeWindowed();
  connect();
  settle();
  auto recording = facades->last();
  ASSERT_TRUE(manager->is360Camera());
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::mid);  // nothing stored: mid
  manager->editOffsetDatumPoint = 100;
  recording->contentOffset = 320;
  recording->clearCalls();

  controller->basePositionView->button->click();
  settle();
  EXPECT_EQ(model.editMode->value(), EditMode::fov);
  EXPECT_EQ(controller->controlBoardWidthConstraints, 0.0);
  EXPECT_FALSE(controller->editButtonStackView->isHidden());
  EXPECT_TRUE(rig.logged("Edit mode: fov"));
  EXPECT_EQ(recording->callsStartingWith("enableDrawRefLine 1").size(), 1u);
  controller->fov3Button->click();
  settle();
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::down);
  EXPECT_TRUE(controller->fov3Button->isSelected);
  EXPECT_FALSE(controller->fov2Button->isSelected);
  controller->editCancelButton->click();
  settle();
  // The field of view and the content offset return; the Cancel clears nothing.
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::mid);
  EXPECT_EQ(recording->callsStartingWith("setContentOffset 100").size(), 1u);
  EXPECT_TRUE(recording->callsStartingWith("ClearAllRect").empty());
  EXPECT_EQ(recording->callsStartingWith("EndIgnoreAreaEditing 0").size(), 1u);
  EXPECT_EQ(model.editMode->value(), EditMode::none);
  EXPECT_EQ(controller->controlBoardWidthConstraints, 285.0);
  EXPECT_TRUE(rig.logged("Edit mode: none"));

  controller->basePositionView->button->click();
  settle();
  controller->fov3Button->click();
  settle();
  recording->contentOffset = 640;
  controller->editOKButton->click();
  settle();
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::down);
  EXPECT_EQ(recording->callsStartingWith("ClearAllRect").size(), 1u);
  EXPECT_EQ(manager->editOffsetDatumPoint, 640);
  EXPECT_EQ(controller->editing().roiEditor().tempEditOffset, 0);
  EXPECT_EQ(recording->callsStartingWith("EndIgnoreAreaEditing 1").size(), 1u);
  EXPECT_EQ(controller->editing().roiEditor().selectRectIdx, -1);
  EXPECT_EQ(defaults->integer("VerticalFov", -1), 2);
}

TEST_F(PreviewEditingActionsTest, IgnoreEditOkTurnsDetectionOnAndCancelPutsDeletedAreasBack) {
  plugCamera();
  makeWindowed();
  connect();
  settle();
  auto recording = facades->last();
  recording->clearCalls();
  manager->isAutoTracking->setValue(false);
  manager->isFaceAutoDetect->setValue(false);
  model.editMode->setValue(EditMode::ignore);
  settle();
  EXPECT_TRUE(rig.logged("Edit mode: ignore"));
  EXPECT_EQ(recording->callsStartingWith("StartIgnoreAreaEditing").size(), 1u);
  EXPECT_FALSE(controller->ignoreView->isHidden());
  EXPECT_TRUE(controller->basePositionView->isHidden());
  EXPECT_EQ(controller->controlBoardWidthConstraints, 0.0);
  // Nothing in the corner covers the buttons.
  QPoint ok = controller->editOKButton->mapTo(controller.get(),
                                              controller->editOKButton->rect().center());
  EXPECT_EQ(controller->childAt(ok), controller->editOKButton.data());
  controller->editOKButton->click();
  settle();
  EXPECT_TRUE(manager->isFaceAutoDetect->value());
  EXPECT_EQ(model.editMode->value(), EditMode::none);

  model.editMode->setValue(EditMode::ignore);
  settle();
  controller->editing().keepDeletedIgnoreRect(QRectF(10, 20, 100, 50));
  controller->editing().keepDeletedIgnoreRect(QRectF(300.7, 40, 60, 30));
  recording->clearCalls();
  controller->editCancelButton->click();
  settle();
  EXPECT_TRUE(recording->callsStartingWith("AddIgnoreNewRect").empty());
  advance(100ms);
  EXPECT_EQ(recording->callsStartingWith("AddIgnoreNewRect"),
            (std::vector<std::string>{"AddIgnoreNewRect 10 20 110 70",
                                      "AddIgnoreNewRect 300 40 360 70"}));
  EXPECT_GT(callIndex("EndIgnoreAreaEditing 1"), callIndex("AddIgnoreNewRect"));
  EXPECT_TRUE(controller->editing().deletedIgnoreRects().empty());
}

TEST_F(PreviewEditingActionsTest, CursorsOfTheGestures) {
  makeWindowed();
  using corvane::MouseState;
  controller->setCursor(MouseState::anyMove);
  QCursor cursor = controller->controlView->cursor();
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.hotSpot(), QPoint(13, 13));
  controller->setCursor(MouseState::dragTop);
  EXPECT_EQ(controller->controlView->cursor().hotSpot(), QPoint(6, 10));
  controller->setCursor(MouseState::dragRightBottom);
  EXPECT_EQ(controller->controlView->cursor().hotSpot(), QPoint(10, 10));
  EXPECT_FALSE(controller->controlView->cursor().pixmap().isNull());
  controller->setCursor(MouseState::noDraw);
  EXPECT_EQ(controller->controlView->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PreviewEditingActionsTest, TheRoiJustDrawnIsTheOneTheArrowKeysMove) {
  makeConnectedWindow();
  advance(std::chrono::seconds(1));
  auto recording = facades->last();
  // The facade has the new ROI (id 9) once a frame has taken it in.
  bool added = false;
  recording->findRect = [&](int x, int y) {
    testsupport::RecordingAnalysisFacade::Hit hit;
    if (added && x >= 100 && x <= 400 && y >= 40 && y <= 300) {
      hit.found = true;
      hit.idx = 9;
    }
    return hit;
  };
  recording->transformingRect = {100, 40, 300, 260};
  controller->fillRoiEditorContext();
  const double k = controller->controlViewWidthMultiple;
  Mouse mouse{controller->controlMetalView};
  mouse.stroke({110 / k, 50 / k}, {390 / k, 290 / k});
  ASSERT_EQ(recording->callsStartingWith("AddNewRect").size(), 1u);
  ASSERT_FALSE(controller->editing().roiEditor().isStartTransform);
  added = true;
  recording->clearCalls();
  QTest::keyClick(window.get(), Qt::Key_Right);
  EXPECT_EQ(recording->callsStartingWith("StartTransformRect 0 9").size(), 1u);
  EXPECT_EQ(recording->callsStartingWith("SetTransformingRect 105 40 300 260").size(), 1u);
  EXPECT_EQ(controller->editing().roiEditor().selectRectIdx, 9);
  EXPECT_EQ(controller->controlBorderView->selectedRectId(), 9);
  QTest::keyClick(window.get(), Qt::Key_Down);
  EXPECT_EQ(recording->callsStartingWith("SetTransformingRect 105 45 300 260").size(), 1u);

  // A press elsewhere after drawing: the keys wait for a new choice.
  controller->selectRect(false, -1);
  mouse.stroke({110 / k, 50 / k}, {390 / k, 290 / k});
  mouse.press({600 / k, 400 / k});
  mouse.release({600 / k, 400 / k});
  recording->clearCalls();
  QTest::keyClick(window.get(), Qt::Key_Right);
  EXPECT_TRUE(recording->callsStartingWith("StartTransformRect").empty());
  EXPECT_TRUE(recording->callsStartingWith("SetTransformingRect").empty());
}

// ---- the room on its own: its views, the camera manager over the fakes and its hooks ----

// The editing built from its slice: plain widgets for the views it is handed, the camera manager
// over the fake driver with the recording facade, and hooks that record what it asks the window.
class PreviewEditingRoom : public RoomTest {
 protected:
  void SetUp() override {
    RoomTest::SetUp();
    host.resize(1280, 720);
    content = new QWidget(&host);
    content->setGeometry(0, 0, 1000, 720);
    preview = new QWidget(content);
    preview->setGeometry(0, 100, 1000, 282);
    badge = new QLabel(content);
    overlay = new corvane::BorderView(config, preview);
    basePosition = new corvane::BasePositionView(QRect(0, 0, 145, 30), content);
    fovButtons = new QWidget(content);
  }
  void TearDown() override {
    editing.reset();
    RoomTest::TearDown();
  }

  void makeEditing() {
    if (!manager) makeManager();
    corvane::PreviewEditing::Hooks hooks;
    hooks.showNote = [this](const QString& note) { notes.push_back(note); };
    hooks.menuWebsite = [this] { ++websites; };
    hooks.isSimpleMode = [this] { return simple; };
    hooks.leaveSimpleLayout = [this] { ++leaves; };
    hooks.viewMultiple = [this] { return multiple; };
    hooks.afterDelay = held.hook();
    editing = std::make_unique<corvane::PreviewEditing>(
        corvane::PreviewEditing::Environment{manager.get(), &model, &config, &logger},
        corvane::PreviewEditing::Views{&host, content, preview, badge, overlay, basePosition,
                                       fovButtons},
        std::move(hooks), alive);
    editing->setupRoiEditing();
  }
  // The editing over the connected camera, whose facade finds box 7 at frame x 100 to 200.
  std::shared_ptr<Facade> editBoxSeven() {
    makeManager();
    plugCamera();
    connect();
    makeEditing();
    auto recording = facades->last();
    recording->findRect = [](int x, int) {
      if (x >= 100 && x <= 200) return Facade::Hit{true, false, false, 7};
      return Facade::Hit{};
    };
    return recording;
  }

  QWidget host;
  QWidget* content = nullptr;
  QWidget* preview = nullptr;
  QLabel* badge = nullptr;
  corvane::BorderView* overlay = nullptr;
  corvane::BasePositionView* basePosition = nullptr;
  QWidget* fovButtons = nullptr;
  std::vector<QString> notes;
  int websites = 0, leaves = 0;
  bool simple = false;
  QSizeF multiple{2.0, 2.0};
  std::unique_ptr<corvane::PreviewEditing> editing;
};

TEST_F(PreviewEditingRoom, TheFieldOfViewEditorCancelsBackAndOkKeepsTheNewOne) {
  makeManager();
  plugCamera();
  connect();
  ASSERT_TRUE(manager->is360Camera());
  makeEditing();
  auto recording = facades->last();
  manager->verticalFov->setValue(VerticalFovMode::mid);
  settle();

  // The base-position button opens the editor from the field of view now.
  editing->beginFovEdit();
  EXPECT_EQ(model.editMode->value(), EditMode::fov);
  EXPECT_EQ(editing->currentCameraFov(), VerticalFovMode::mid);
  editing->showFovEditor(true);
  EXPECT_FALSE(fovButtons->isHidden());
  EXPECT_FALSE(basePosition->isHidden());
  editing->onClickFOV3();
  EXPECT_EQ(editing->tempCameraFov(), VerticalFovMode::down);
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::down);
  // A full panorama keeps its rectangles while the choice is tried.
  EXPECT_TRUE(recording->callsStartingWith("ClearAllRect").empty());
  recording->clearCalls();
  editing->onClickEditCancel();
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::mid);
  EXPECT_EQ(model.editMode->value(), EditMode::none);
  EXPECT_EQ(recording->callsStartingWith("EndIgnoreAreaEditing 0").size(), 1u);
  editing->showFovEditor(false);
  EXPECT_TRUE(fovButtons->isHidden());
  EXPECT_TRUE(basePosition->isHidden());

  editing->beginFovEdit();
  editing->onClickFOV1();
  recording->contentOffset = 640;
  recording->clearCalls();
  editing->onClickEditOK();
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::top);
  EXPECT_EQ(recording->callsStartingWith("ClearAllRect").size(), 1u);
  EXPECT_EQ(manager->editOffsetDatumPoint, 640);
  EXPECT_EQ(editing->roiEditor().tempEditOffset, 0);
  EXPECT_EQ(editing->roiEditor().selectRectIdx, -1);
  EXPECT_EQ(model.editMode->value(), EditMode::none);
}

TEST_F(PreviewEditingRoom, TheIgnoreAreaCancelPutsTheDeletedAreasBackAfterTheEditIsDropped) {
  makeManager();
  plugCamera();
  connect();
  makeEditing();
  auto recording = facades->last();
  model.editMode->setValue(EditMode::ignore);
  editing->keepDeletedIgnoreRect(QRectF(10, 20, 100, 50));
  editing->keepDeletedIgnoreRect(QRectF(300.7, 40, 60, 30));
  recording->clearCalls();
  editing->onClickEditCancel();
  EXPECT_EQ(model.editMode->value(), EditMode::none);
  // The facade drops the edit with its next frame: the areas go back a tenth of a second later.
  EXPECT_TRUE(recording->callsStartingWith("AddIgnoreNewRect").empty());
  ASSERT_EQ(held.seconds, std::vector<double>{0.1});
  held.run();
  EXPECT_EQ(recording->callsStartingWith("AddIgnoreNewRect"),
            (std::vector<std::string>{"AddIgnoreNewRect 10 20 110 70",
                                      "AddIgnoreNewRect 300 40 360 70"}));
  auto calls = recording->calls();
  EXPECT_EQ(calls.back(), "EndIgnoreAreaEditing 1");
  EXPECT_TRUE(editing->deletedIgnoreRects().empty());

  // The OK keeps the deletions: nothing to put back.
  model.editMode->setValue(EditMode::ignore);
  editing->keepDeletedIgnoreRect(QRectF(10, 20, 100, 50));
  manager->isAutoTracking->setValue(false);
  manager->isFaceAutoDetect->setValue(false);
  editing->onClickEditOK();
  EXPECT_TRUE(editing->deletedIgnoreRects().empty());
  EXPECT_TRUE(manager->isFaceAutoDetect->value());
  EXPECT_TRUE(held.work.empty());
}

TEST_F(PreviewEditingRoom, TheContextMenuIsMadeForTheHitAndItsActionsReachTheFacade) {
  auto recording = editBoxSeven();
  std::vector<std::string> items;
  QMenu* shown = nullptr;
  editing->popUpContextMenu = [&](QMenu& menu, QPoint) {
    EXPECT_EQ(menu.title(), "Contextual menu");
    EXPECT_EQ(menu.parent(), &host);
    shown = &menu;
    items.clear();
    for (QAction* a : menu.actions()) items.push_back(a->objectName().toStdString());
    // The user picks Delete.
    for (QAction* a : menu.actions())
      if (a->objectName() == "rect_menu_delete_name") a->trigger();
  };
  recording->clearCalls();
  editing->rightMouseDown({150, 50}, QPoint(10, 10));
  ASSERT_TRUE(shown);
  EXPECT_EQ(editing->roiEditor().selectRectIdx, 7);
  EXPECT_EQ(overlay->selectedRectId(), 7);
  EXPECT_NE(std::find(items.begin(), items.end(), "rect_menu_delete_name"), items.end());
  EXPECT_EQ(recording->callsStartingWith("RemoveRect").size(), 1u);

  // With the window gone the menu's actions do nothing.
  *alive = false;
  recording->clearCalls();
  editing->rightMouseDown({150, 50}, QPoint(10, 10));
  EXPECT_TRUE(recording->callsStartingWith("RemoveRect").empty());

  // The editor's context takes the window's view multiples.
  editing->fillRoiEditorContext();
  EXPECT_EQ(editing->roiEditor().context.widthMultiple, 2.0);
  EXPECT_EQ(editing->roiEditor().context.heightMultiple, 2.0);
}

TEST_F(PreviewEditingRoom, FocusRectangleMinimumsAndModes) {
  makeEditing();
  config.minRectSideLength = 120;
  config.manualFocusRect = {corvane::RectPoint()};
  config.presentRect = {corvane::RectPoint()};
  const double W = 1920, H = 1080;  // the format before any camera
  manager->displayMode->setValue(corvane::Display::focus);
  settle();
  editing->roiEditor().isStartTransform = false;
  editing->saveFocusRect(QRectF(96, 54, 60, 50));
  // Outside a transform the height is at least 180, the width at least the side length.
  EXPECT_NEAR(config.manualFocusRect[0].y4 - config.manualFocusRect[0].y1, 180 / H, 1e-12);
  EXPECT_NEAR(config.manualFocusRect[0].x2 - config.manualFocusRect[0].x1, 120 / W, 1e-12);
  EXPECT_NEAR(config.manualFocusRect[0].x1, 96 / W, 1e-12);
  editing->roiEditor().isStartTransform = true;
  editing->saveFocusRect(QRectF(96, 54, 60, 50));
  EXPECT_NEAR(config.manualFocusRect[0].y3 - config.manualFocusRect[0].y2, 120 / H, 1e-12);

  manager->displayMode->setValue(corvane::Display::presentation);
  settle();
  editing->saveFocusRect(QRectF(192, 108, 400, 300));
  EXPECT_NEAR(config.presentRect[0].x3, (192.0 + 400) / W, 1e-12);
  EXPECT_NEAR(config.presentRect[0].y3, (108.0 + 300) / H, 1e-12);

  // Grid mode keeps neither.
  manager->displayMode->setValue(corvane::Display::grid);
  settle();
  auto focus = config.manualFocusRect[0];
  auto present = config.presentRect[0];
  editing->saveFocusRect(QRectF(0, 0, 500, 500));
  EXPECT_EQ(config.manualFocusRect[0].x3, focus.x3);
  EXPECT_EQ(config.presentRect[0].x3, present.x3);
}

TEST_F(PreviewEditingRoom, TheMouseOnTheViewsItIsHandedReachesTheEditorAndTheHooks) {
  auto recording = editBoxSeven();
  int menus = 0;
  editing->popUpContextMenu = [&](QMenu&, QPoint) { ++menus; };
  auto send = [&](QEvent::Type type, QPointF inPreview, Qt::MouseButton button) {
    QPointF at = preview->geometry().topLeft() + inPreview;
    QMouseEvent event(type, at, at, content->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(content, &event);
  };
  // A right press 75 view points in is frame x 150 at the window's multiple of 2: box 7.
  send(QEvent::MouseButtonPress, {75, 25}, Qt::RightButton);
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(editing->roiEditor().selectRectIdx, 7);
  EXPECT_EQ(overlay->selectedRectId(), 7);

  // A double click in the full layout is not the window's; in the simple layout it is the way
  // back, the gesture's own selection dropped.
  send(QEvent::MouseButtonDblClick, {300, 100}, Qt::LeftButton);
  EXPECT_EQ(leaves, 0);
  simple = true;
  send(QEvent::MouseButtonDblClick, {300, 100}, Qt::LeftButton);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(editing->roiEditor().selectRectIdx, -1);

  // A press on the shown badge opens the website.
  badge->setGeometry(0, 600, 124, 28);
  badge->show();
  host.show();
  QPointF onBadge(10, 610);
  QMouseEvent press(QEvent::MouseButtonPress, onBadge, onBadge, content->mapToGlobal(onBadge),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(content, &press);
  EXPECT_EQ(websites, 1);
}
