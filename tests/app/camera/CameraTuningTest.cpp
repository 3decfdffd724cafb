#include <QFile>
#include <cmath>

#include "CameraManagerFixture.h"
#include "OutlineBudget.h"
#include "camera/CameraTuning.h"
#include "camera/PlayerManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardViewModel.h"

using corvane::CameraFormat;
using corvane::CameraTuning;
using corvane::Display;
using corvane::RectPoint;
using corvane::VerticalFovMode;

class CameraTuningTest : public CameraManagerTest {
 protected:
  void SetUp() override {
    CameraManagerTest::SetUp();
    corvane::ConfigManager::Environment e;
    e.defaults = defaults.get();
    config = std::make_unique<corvane::ConfigManager>(std::move(e));
    config->presets = {corvane::PresetModel{"Default", "", 0, 0, 0, 128, 3, 3, 200, 0},
                       corvane::PresetModel{"Custom", "", 0, 0, 0, 128, 3, 3, 200, 0}};
    config->doaOffset = 15;
    config->stableRoiMin = 3;
    config->stableRoiMax = 9;
    config->gridModeMaxCount = int64_t(1) << 40;  // does not fit 32 bits
    config->enableNewDetectLayout = false;
    config->detectRemoveThreshold = 7;
    config->defaultAutoDetect = true;
    config->detectInterval = 2000;
    config->manualFocusRect = {RectPoint(0.25, 0.1, 0.5, 0.1, 0.5, 0.3, 0.25, 0.3)};
    plugCamera();
    auto env = environment();
    env.config = config.get();
    env.viewModel = &viewModel;
    manager = std::make_unique<corvane::CameraManager>(env);
  }
  std::unique_ptr<corvane::ConfigManager> config;
  corvane::ControlBoardViewModel viewModel;

  // Field-of-view writes the camera received: its extension unit's selector 8, four bytes.
  size_t fovWrites() const {
    size_t n = 0;
    for (const auto& r : usbCamera->requests())
      n += (r.requestType & 0x80) == 0 && (r.value >> 8) == 0x08 && r.length == 4;
    return n;
  }

  // What a user does after the start: Mirror on, the top field of view, the grid, the panorama
  // turned and the band moved.
  void changeTheView() {
    viewModel.mirror->setValue(true);
    manager->verticalFov->setValue(VerticalFovMode::top);
    manager->displayMode->setValue(Display::grid);
    manager->editOffsetDatumPoint = 700;
    manager->bannerPositionY = 120;
    settle();
    ASSERT_EQ(usbCamera->verticalFov(), settings.fov[0]);
  }

  // Connected, with no saved layout current, and the view changed as changeTheView() does.
  void connectAndChangeTheView() {
    usbCamera->setApiLevel(5);
    config->roiRecordIndex = 0;
    connect();
    deliverFrame(1);
    settle();
    changeTheView();
  }

  // A stop and a new connection (an unplug longer than the watch waits, Try Again) up to its
  // first frame step; the facade set up anew.
  std::shared_ptr<Facade> newConnection() {
    manager->stopConnection();
    settle();
    connect();
    deliverFrame(1);
    settle();
    return facades->last();
  }

  // The view of changeTheView(), in the state and in `facade` set up anew; the camera, which may
  // come back at its own default, asked once more for the field of view in force since
  // `fovWritesBefore`.
  void expectTheViewKept(Facade& facade, size_t fovWritesBefore) {
    EXPECT_TRUE(viewModel.mirror->value());
    const std::vector<std::string> mirrors = facade.callsStartingWith("setMirror");
    ASSERT_FALSE(mirrors.empty());
    EXPECT_EQ(mirrors.back(), "setMirror 1") << "Mirror turned off";
    const std::vector<std::string> turns = facade.callsStartingWith("setContentOffset");
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns.back(), "setContentOffset 700") << "the panorama's turn lost";
    EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::top);
    EXPECT_EQ(defaults->integer("VerticalFov", -1), 0);
    EXPECT_EQ(fovWrites(), fovWritesBefore + 1) << "the field of view in force not sent once";
    EXPECT_EQ(usbCamera->verticalFov(), settings.fov[0]);
    EXPECT_EQ(manager->displayMode->value(), Display::grid);
    EXPECT_FALSE(facade.callsStartingWith("setDisplayMode 12").empty());
    EXPECT_EQ(facade.callsStartingWith("SetHeightOffsetFor180Video"),
              (std::vector<std::string>{"SetHeightOffsetFor180Video 120"}));
  }
};

TEST_F(CameraTuningTest, TuningIsPushedAfterTheSetUpAndBeforeTheListeners) {
  defaults->set("AutoTracking", true);
  connect();
  auto calls = facades->last()->calls();
  auto at = [&](const std::string& prefix) {
    return std::find_if(calls.begin(), calls.end(),
                        [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }) -
           calls.begin();
  };
  EXPECT_LT(at("enableSmallVideoWindow"), at("SetVoiceAngleOffset 15"));
  EXPECT_LT(at("SetVoiceAngleOffset"), at("SetStableROITolerance 3 9"));
  EXPECT_LT(at("SetMinSrcHeightScale"), at("replaceDefaultLogoPath"));
  EXPECT_NE(at("SetDetectRectDirtyThreshold 7"), std::ptrdiff_t(calls.size()));
  EXPECT_NE(at("SetMaxGridCount 2147483647"), std::ptrdiff_t(calls.size()));
  EXPECT_NE(at("enableAutoDetect 1 2000"), std::ptrdiff_t(calls.size()));
  // 3840 x 1080: x 960, width 960, height 0.5625 x 960 = 540 around the centre at y 216.
  EXPECT_NE(at("SetManualFocusRectInitPlace 960 0 960 540"), std::ptrdiff_t(calls.size()));
  EXPECT_NE(at("replaceDefaultLogoPath "), std::ptrdiff_t(calls.size()));
  EXPECT_TRUE(manager->isAutoDetect->value());
  EXPECT_TRUE(manager->isAutoTracking->value());
  EXPECT_EQ(manager->detectInterval, 2000);
}

TEST_F(CameraTuningTest, RectInitPlaceIsClampedIntoThePicture) {
  std::vector<int> got;
  auto send = [&](int x, int y, int w, int h) { got = {x, y, w, h}; };
  CameraTuning::applyRectInitPlace({RectPoint(-0.1, 0.9, 0.9, 0.9, 0.9, 1, -0.1, 1)},
                                   CameraFormat{1000, 500, 0, 0, false}, 0.5625, send);
  // x 0 (from -100), width 1000 (the picture's), height 562.5 -> 500 - y.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(got[2], 1000);
  EXPECT_NEAR(got[1] + got[3], 500, 1);
  // None saved, or one enclosing nothing: the middle of the picture (x 0.32 to 0.68, its
  // height around the centre of 0.2 to 0.8), so focus and presentation have something to show.
  for (const std::vector<RectPoint>& saved :
       {std::vector<RectPoint>{}, std::vector<RectPoint>{RectPoint()},
        std::vector<RectPoint>{RectPoint(0.5, 0.5, 0.5, 0.5, 0.5, 0.9, 0.5, 0.9)},
        std::vector<RectPoint>{RectPoint(NAN, 0.2, 0.6, 0.2, 0.6, 0.8, NAN, 0.8)}}) {
    got.clear();
    CameraTuning::applyRectInitPlace(saved, CameraFormat{1000, 500, 0, 0, false}, 0.5625, send);
    EXPECT_EQ(got, (std::vector<int>{320, 148, 360, 202}));
  }
}

TEST_F(CameraTuningTest, FirstFrameRestoresTheCurrentRecord) {
  config->roiRecordIndex = 2;
  config->roiRecord2 = {RectPoint(0.1, 0.2, 0.3, 0.2, 0.3, 0.6, 0.1, 0.6)};
  config->roiRecord2Fov = 1;  // the top position
  config->roiRecord2Mirror = true;
  config->roiRecord2BasePos = 0.25;
  config->roiRecord2180CropY = 0.5;
  config->roiRecord2DoTracking = true;
  config->roiRecord2DisplayMode = 12;  // grid
  config->ignoreRoiRecord2 = {RectPoint(0.5, 0.5, 0.6, 0.5, 0.6, 0.7, 0.5, 0.7)};
  config->roiRecord2ForcusedPreset = 1;
  config->roiRecord2CustomPreset = corvane::PresetModel{"Mine", "", 1, 2, 0, 100, 4, 5, 220, 3};
  connect();
  auto facade = facades->last();
  facade->clearCalls();
  deliverFrame(1);
  settle();
  auto calls = facade->calls();
  std::vector<std::string> expected = {
      "setMirror 0",
      "setContentOffset 0",
      "AddNewRect 384 216 1152 648",
      "setMirror 1",
      "setContentOffset 960",
      "StartIgnoreAreaEditing",
      "AddNewRect 1920 540 2304 756",
      "EndIgnoreAreaEditing 1",
      "SetHeightOffsetFor180Video 220",  // 0.5 x (1080 - 3840 / 6)
  };
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())),
            expected);
  // Then the listeners of the stores: the display mode among them.
  EXPECT_FALSE(facade->callsStartingWith("setDisplayMode 12").empty());
  EXPECT_EQ(manager->displayMode->value(), Display::grid);
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::top);
  EXPECT_TRUE(viewModel.mirror->value());
  EXPECT_EQ(viewModel.currentPresetIndex->value(), 1);
  EXPECT_EQ(defaults->string("CurrentPreset").toStdString(), "Custom");
  EXPECT_EQ(config->presets[1].name, "Mine");
  EXPECT_EQ(config->presets[1].contrast, 100);
  EXPECT_EQ(manager->editOffsetDatumPoint, 960);
  EXPECT_TRUE(manager->isFaceAutoTracking->value());
  EXPECT_TRUE(manager->loadRecord->value());
}

TEST_F(CameraTuningTest, BadIndicesFromTheUsersFileAreAbsent) {
  config->roiRecordIndex = 1;
  config->roiRecord1Fov = 9;              // no such position
  config->roiRecord1ForcusedPreset = -2;  // no such preset
  config->roiRecord1DisplayMode = 77;     // no such display
  viewModel.currentPresetIndex->setValue(3);
  manager->verticalFov->setValue(VerticalFovMode::down);
  connect();
  std::string presetBefore = defaults->string("CurrentPreset").toStdString();
  deliverFrame(1);
  settle();
  EXPECT_EQ(manager->verticalFov->value(), VerticalFovMode::down);
  EXPECT_EQ(viewModel.currentPresetIndex->value(), 3);
  EXPECT_EQ(defaults->string("CurrentPreset").toStdString(), presetBefore);
  EXPECT_EQ(manager->displayMode->value(), Display::compose);
}

// Tracking turned on by the user comes back at the next start when no saved layout is current;
// a saved layout still brings its own tracking state.
TEST_F(CameraTuningTest, TrackingTheUserTurnedOnSurvivesAStartWithoutASavedLayout) {
  config->enableNewDetectLayout = true;
  defaults->set("FaceAutoTracking", true);
  config->roiRecordIndex = 0;
  connect();
  deliverFrame(1);
  settle();
  EXPECT_TRUE(manager->isFaceAutoTracking->value());

  config->roiRecordIndex = 2;
  config->roiRecord2DoTracking = false;
  manager->loadRoiRecord();
  settle();
  EXPECT_FALSE(manager->isFaceAutoTracking->value());
}

TEST_F(CameraTuningTest, TheCamerasGammaAndFlickerGoIntoEveryPreset) {
  for (auto& preset : config->presets) {
    preset.gamma = 7;
    preset.flickr = 2;
  }
  connect();
  platform::MainQueue::shared().drain();
  for (const auto& preset : config->presets) {
    EXPECT_EQ(preset.gamma, 200) << preset.name;  // the camera's gamma, raw
    EXPECT_EQ(preset.flickr, 1) << preset.name;
    EXPECT_EQ(preset.contrast, 128) << preset.name;  // the rest is the preset's own
  }
}

// The switches come back after a real restart: a new store over the same file, where every value
// is text, and a new camera manager; with the camera and with a file as the source.
class CameraTuningRestartTest : public CameraTuningTest {
 protected:
  void restartWith(bool fileSource) {
    settings.newDetectLayout = true;
    config->roiRecordIndex = 0;
    connect();
    manager->isAutoTracking->setValue(true);
    manager->isFaceAutoTracking->setValue(true);
    settle();
    ASSERT_TRUE(defaults->synchronize());
    manager.reset();

    // The file as the ended run left it, read by a new store (a copy: the process keeps its
    // own cache of a settings file it has open).
    previous = std::move(defaults);  // the ended run's store, which config still refers to
    const QString restarted = QString::fromStdString(home.path() + "/restarted.conf");
    ASSERT_TRUE(QFile::copy(previous->filePath(), restarted));
    defaults = std::make_unique<platform::UserDefaults>(restarted);
    ASSERT_EQ(defaults->object("AutoTracking").typeId(), QMetaType::QString);
    auto env = environment();
    env.config = config.get();
    env.viewModel = &viewModel;
    if (fileSource) {
      player = std::make_unique<corvane::PlayerManager>(clock);
      player->mode->setValue(corvane::PlayerMode::image);
      env.player = player.get();
    }
    manager = std::make_unique<corvane::CameraManager>(env);
    if (fileSource)
      player->loadImages({QString::fromStdString(testsupport::photoPath(1))});
    else
      connect();
    settle();
    ASSERT_EQ(manager->connectMode->value(), corvane::ConnectMode::connected);
    EXPECT_TRUE(manager->isAutoTracking->value());
    EXPECT_TRUE(manager->isFaceAutoTracking->value());
    EXPECT_TRUE(defaults->boolean("AutoTracking"));
    EXPECT_TRUE(defaults->boolean("FaceAutoTracking"));
    auto calls = facades->last()->calls();
    auto last = std::find_if(calls.rbegin(), calls.rend(), [](const std::string& c) {
      return c == "EnableAutoDetectTracking" || c == "DisableAutoDetectTracking";
    });
    ASSERT_NE(last, calls.rend());
    EXPECT_EQ(*last, "EnableAutoDetectTracking");
  }
  void TearDown() override {
    if (player) player->pause();
    if (manager) settle();
    manager.reset();
    if (player) player->pushImageQueue().drain();
    player.reset();
    CameraTuningTest::TearDown();
  }
  std::unique_ptr<platform::UserDefaults> previous;
  std::unique_ptr<corvane::PlayerManager> player;
};

TEST_F(CameraTuningRestartTest, WithTheCamera) { restartWith(false); }
TEST_F(CameraTuningRestartTest, WithAFile) { restartWith(true); }

TEST(CameraTuningStoredBoolean, ReadsTheStoresBooleansAndNothingElse) {
  testsupport::TempDir home;
  platform::UserDefaults defaults(QString::fromStdString(home.path() + "/d.conf"));
  struct Row {
    QVariant stored;
    std::optional<bool> read;
  } rows[] = {
      {QVariant(), std::nullopt},
      {QVariant(true), true},
      {QVariant(false), false},
      {QVariant(QString("true")), true},
      {QVariant(QString("false")), false},
      {QVariant(QString("1")), true},
      {QVariant(QString("0")), false},
      {QVariant(QString("TRUE")), true},
      {QVariant(QString("yes")), std::nullopt},
      {QVariant(qint64(7)), std::nullopt},
  };
  for (const Row& row : rows) {
    defaults.remove("Switch");
    if (row.stored.isValid()) defaults.set("Switch", row.stored);
    EXPECT_EQ(CameraTuning::storedBoolean(defaults, "Switch"), row.read)
        << row.stored.toString().toStdString();
  }
}

// A layout with more than the picture draws (one saved by an earlier build, or written by hand)
// comes in with its ignore areas first and as many boxes as fit, a box at the place of another
// once, and the window learns how many were left out.
TEST_F(CameraTuningTest, ARecordBeyondWhatThePictureDrawsIsFittedAndTheRestNamed) {
  config->roiRecordIndex = 1;
  config->roiRecord1DisplayMode = 10;
  for (int i = 0; i < 30; ++i) {
    const double x = 0.03 * i;
    config->roiRecord1.push_back(RectPoint(x, 0.2, x + 0.02, 0.2, x + 0.02, 0.4, x, 0.4));
  }
  // The first box twice, as earlier builds stored the start's detection on a restored box.
  config->roiRecord1.push_back(config->roiRecord1.front());
  config->ignoreRoiRecord1 = {RectPoint(0.5, 0.6, 0.6, 0.6, 0.6, 0.8, 0.5, 0.8),
                              RectPoint(0.7, 0.6, 0.8, 0.6, 0.8, 0.8, 0.7, 0.8)};
  connect();
  auto facade = facades->last();
  facade->clearCalls();
  deliverFrame(1);
  settle();
  const auto calls = facade->calls();
  const auto ignoreStart = std::find(calls.begin(), calls.end(), "StartIgnoreAreaEditing");
  ASSERT_NE(ignoreStart, calls.end());
  const auto boxes = std::count_if(calls.begin(), ignoreStart, [](const std::string& c) {
    return c.rfind("AddNewRect", 0) == 0;
  });
  const auto ignores = std::count_if(
      ignoreStart, calls.end(), [](const std::string& c) { return c.rfind("AddNewRect", 0) == 0; });
  EXPECT_EQ(ignores, 2);
  EXPECT_EQ(boxes, orlith::OutlineBudget::kOutlines - 2);
  // The window is told once.
  EXPECT_EQ(manager->recordBoxesLeftOut, 16);
  EXPECT_EQ(manager->recordIgnoreAreasLeftOut, 0);
  // The record itself keeps all it holds.
  EXPECT_EQ(config->roiRecord1.size(), 31u);
  EXPECT_EQ(config->ignoreRoiRecord1.size(), 2u);
}

// A stall that the watch reopens keeps the view the user has, with no saved layout current: the
// start's neutral view (Mirror off, the middle field of view, no turn) stays the start's.
TEST_F(CameraTuningTest, TheWatchsReopeningKeepsTheUsersView) {
  connectAndChangeTheView();
  auto facade = facades->last();
  facade->clearCalls();
  const size_t fovWritesBefore = fovWrites();

  advance(std::chrono::seconds(4));
  ASSERT_EQ(manager->retryCount(), 1);
  deliverFrame(2);
  settle();
  ASSERT_EQ(facades->last(), facade);
  expectTheViewKept(*facade, fovWritesBefore);
}

// An unplug longer than the watch waits ends in a stop; the camera plugged back (or Try Again) is
// a new connection in the same run. The current layout brings its preset back, the view stays the
// one the user made after loading it, and the boxes in force (the layout's and the one the user
// drew) and the ignore area come back, once each.
TEST_F(CameraTuningTest, AStopAndANewConnectionKeepTheViewOverTheCurrentLayout) {
  usbCamera->setApiLevel(5);
  config->roiRecordIndex = 2;
  config->roiRecord2 = {RectPoint(0.1, 0.2, 0.3, 0.2, 0.3, 0.6, 0.1, 0.6)};
  config->roiRecord2Fov = 2;  // the middle position
  config->roiRecord2Mirror = false;
  config->roiRecord2BasePos = 0.25;
  config->roiRecord2DisplayMode = 10;  // compose
  config->roiRecord2ForcusedPreset = 1;
  connect();
  deliverFrame(1);
  settle();
  ASSERT_EQ(manager->editOffsetDatumPoint, 960);
  changeTheView();
  viewModel.currentPresetIndex->setValue(0);
  // The layout's box as the analysis holds it, and one the user drew.
  orlith::SelvoRect layoutBox, drawn;
  layoutBox.rect = {384, 216, 768, 432};
  layoutBox.rect_id = 1;
  drawn.rect = {2000, 300, 250, 350};
  drawn.rect_id = 2;
  facades->last()->manualRects = {layoutBox, drawn};
  // An ignore area the user drew, as the picture (mirrored and turned) shows it; the layout holds
  // one at that place too.
  facades->last()->ignoredRectCount = 1;
  facades->last()->ignoreRects = {{3000, 100, 300, 200}};
  config->ignoreRoiRecord2 = {RectPoint(3000.0 / 3840, 100.0 / 1080, 3300.0 / 3840, 100.0 / 1080,
                                        3300.0 / 3840, 300.0 / 1080, 3000.0 / 3840, 300.0 / 1080)};
  const size_t fovWritesBefore = fovWrites();
  auto before = facades->last();

  auto after = newConnection();
  ASSERT_NE(after, before);
  expectTheViewKept(*after, fovWritesBefore);
  EXPECT_EQ(after->callsStartingWith("AddNewRect"),
            (std::vector<std::string>{"AddNewRect 384 216 1152 648", "AddNewRect 2000 300 2250 650",
                                      "AddNewRect 3000 100 3300 300"}))
      << "the layout's box once, the drawn one with it, the ignore area once";
  // The analysis reads its boxes back in the picture's own places: they go back in before the
  // picture is mirrored and turned again.
  const std::vector<std::string> calls = after->calls();
  auto last = [&](const std::string& call) {
    return std::find(calls.rbegin(), calls.rend(), call).base() - calls.begin() - 1;
  };
  EXPECT_LT(last("setMirror 0"), last("AddNewRect 2000 300 2250 650"));
  EXPECT_LT(last("setContentOffset 0"), last("AddNewRect 2000 300 2250 650"));
  EXPECT_LT(last("AddNewRect 2000 300 2250 650"), last("setMirror 1"));
  EXPECT_LT(last("AddNewRect 2000 300 2250 650"), last("setContentOffset 700"));
  // Ignore areas are read back as the picture shows them: they go back in once the picture is
  // mirrored and turned as it was when they were taken.
  EXPECT_LT(last("setMirror 1"), last("AddNewRect 3000 100 3300 300"));
  EXPECT_LT(last("setContentOffset 700"), last("AddNewRect 3000 100 3300 300"));
  EXPECT_LT(last("StartIgnoreAreaEditing"), last("AddNewRect 3000 100 3300 300"));
  EXPECT_LT(last("AddNewRect 3000 100 3300 300"), last("EndIgnoreAreaEditing 1"));
  EXPECT_EQ(viewModel.currentPresetIndex->value(), 1) << "the layout's preset at each connection";
}

// The analysis's lists give no box an id: a reconnection finds the box the user pinned where the
// view (mirrored, turned) shows it, and pins it again once the new set-up holds it, which is with
// a frame after the first.
TEST_F(CameraTuningTest, AReconnectionPinsTheBoxTheUserPinnedAgain) {
  connectAndChangeTheView();
  // The framework's hit test and read-back over one box, the picture mirrored and turned by 700.
  auto holds = [](Facade& facade, int id, Facade::IntRect box) {
    constexpr int W = 3840, turn = 700;
    Facade::IntRect shown = box;
    shown.x = ((W - (box.x - turn) - box.width) % W + W) % W;
    facade.contentOffset = turn;
    facade.displayRects = {{id, shown}};
    facade.findRect = [=](int x, int y) {
      const int d = ((W - x + turn) % W + W) % W;
      const bool in = d >= box.x && d <= box.x + box.width && y >= box.y && y <= box.y + box.height;
      return in ? Facade::Hit{true, false, false, id} : Facade::Hit{};
    };
  };
  orlith::SelvoRect drawn;
  drawn.rect = {2000, 300, 250, 350};
  auto before = facades->last();
  before->manualRects = {drawn};
  holds(*before, 5, {2000, 300, 250, 350});
  before->pinnedIds = {5};

  auto after = newConnection();
  ASSERT_NE(after, before);
  EXPECT_EQ(after->callsStartingWith("AddNewRect"),
            std::vector<std::string>{"AddNewRect 2000 300 2250 650"});
  EXPECT_TRUE(after->callsStartingWith("PinRect").empty());
  // Held from the next frame on, under an id of its own: pinned there, once.
  holds(*after, 8, {2000, 300, 250, 350});
  deliverFrame(2);
  settle();
  deliverFrame(3);
  settle();
  EXPECT_EQ(after->callsStartingWith("PinRect"), std::vector<std::string>{"PinRect 8"});
}

// A reconnection puts back what the user left, not the layout again: after Mirror was switched
// the layout's ignore area is where the picture now shows it, and the layout's own place (the
// mirror image of the room) stays free; an ignore area or a box the user removed after loading
// the layout stays removed.
TEST_F(CameraTuningTest, AReconnectionPutsBackWhatTheUserLeftNotTheLayoutAgain) {
  usbCamera->setApiLevel(5);
  config->roiRecordIndex = 1;
  config->roiRecord1 = {RectPoint(0.1, 0.2, 0.3, 0.2, 0.3, 0.6, 0.1, 0.6)};
  config->roiRecord1Fov = 2;
  config->roiRecord1Mirror = false;
  config->roiRecord1DisplayMode = 10;
  config->ignoreRoiRecord1 = {RectPoint(0.5, 0.1, 0.6, 0.1, 0.6, 0.3, 0.5, 0.3)};
  connect();
  deliverFrame(1);
  settle();
  ASSERT_EQ(
      facades->last()->callsStartingWith("AddNewRect"),
      (std::vector<std::string>{"AddNewRect 384 216 1152 648", "AddNewRect 1920 108 2304 324"}));
  // Mirror switched: the analysis shows the layout's box and ignore area at their mirror places.
  viewModel.mirror->setValue(true);
  settle();
  orlith::SelvoRect box;
  box.rect = {384, 216, 768, 432};
  box.rect_id = 1;
  facades->last()->manualRects = {box};
  facades->last()->ignoredRectCount = 1;
  facades->last()->ignoreRects = {{1536, 108, 384, 216}};

  auto reconnect = [&] { return newConnection()->callsStartingWith("AddNewRect"); };
  EXPECT_EQ(reconnect(), (std::vector<std::string>{"AddNewRect 384 216 1152 648",
                                                   "AddNewRect 1536 108 1920 324"}))
      << "the box and the ignore area once each, the area where the picture showed it";
  EXPECT_TRUE(viewModel.mirror->value());

  // The user deletes the ignore area: it stays deleted.
  facades->last()->manualRects = {box};
  facades->last()->ignoredRectCount = 0;
  facades->last()->ignoreRects = {};
  EXPECT_EQ(reconnect(), (std::vector<std::string>{"AddNewRect 384 216 1152 648"}));
  EXPECT_TRUE(facades->last()->callsStartingWith("StartIgnoreAreaEditing").empty());

  // And Remove All: nothing comes back.
  facades->last()->manualRects = {};
  EXPECT_EQ(reconnect(), std::vector<std::string>{});
}

// A layout saved with Auto Track on and its people followed comes back with Auto Track lit and
// the people looked for at once (the one-shot detection follows a person found in one of its
// boxes in that box). A reconnection under Auto Track leaves the people to the periodic
// detection, so the fixed box the user drew stays fixed. A layout saved without it leaves its
// boxes fixed and looks for nobody.
TEST_F(CameraTuningTest, ALayoutSavedWithItsPeopleFollowedLooksForThemAtOnce) {
  usbCamera->setApiLevel(5);
  config->enableNewDetectLayout = true;
  settings.newDetectLayout = true;
  settings.launchDetect = false;
  config->roiRecordIndex = 3;
  config->roiRecord3 = {RectPoint(0.1, 0.2, 0.3, 0.2, 0.3, 0.6, 0.1, 0.6),
                        RectPoint(0.5, 0.2, 0.7, 0.2, 0.7, 0.6, 0.5, 0.6)};
  config->roiRecord3Fov = 2;
  config->roiRecord3DisplayMode = 10;
  config->roiRecord3DoTracking = true;
  connect();
  auto facade = facades->last();
  facade->clearCalls();
  deliverFrame(1);
  settle();
  auto boxesAndDetection = [](Facade& f) {
    std::vector<std::string> out;
    for (const std::string& c : f.calls())
      if (c.rfind("AddNewRect", 0) == 0 || c == "detectOnce") out.push_back(c);
    return out;
  };
  EXPECT_EQ(boxesAndDetection(*facade),
            (std::vector<std::string>{"AddNewRect 384 216 1152 648", "AddNewRect 1920 216 2688 648",
                                      "detectOnce"}));
  EXPECT_TRUE(manager->isFaceAutoTracking->value());
  EXPECT_TRUE(manager->isAutoTracking->value());

  // The user's fixed box comes back fixed over a reconnection: nobody is looked for at once.
  settings.launchDetect = true;
  orlith::SelvoRect drawn;
  drawn.rect = {3000, 100, 300, 200};
  facade->manualRects = {drawn};
  manager->stopConnection();
  settle();
  connect();
  deliverFrame(1);
  settle();
  EXPECT_EQ(boxesAndDetection(*facades->last()),
            std::vector<std::string>{"AddNewRect 3000 100 3300 300"});
  EXPECT_TRUE(manager->isFaceAutoTracking->value());

  // Without its people followed, the layout's boxes stay fixed.
  config->roiRecord3DoTracking = false;
  facades->last()->clearCalls();
  manager->loadRoiRecord();
  settle();
  EXPECT_EQ(facades->last()->callsStartingWith("AddNewRect").size(), 2u);
  EXPECT_TRUE(facades->last()->callsStartingWith("detectOnce").empty());
  EXPECT_FALSE(manager->isFaceAutoTracking->value());
}
