#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CameraManagerFixture.h"
#include "ISelvoServiceManage.h"
#include "RecordingSelvoObjects.h"
#include "camera/CarriedBoxes.h"
#include "camera/SelvoAnalysisFacade.h"
#include "camera/SetUpRestore.h"
#include "video/PixelBuffer.h"

using corvane::CarriedBoxes;
using corvane::SetUpRestore;
using namespace std::chrono_literals;

TEST(SetUpRestore, WhatASetUpRestores) {
  struct Case {
    const char* what;
    SetUpRestore::Situation situation;
    SetUpRestore::Plan plan;
  } cases[] = {
      // reconnection, sameCamera, sameSize, boxes, ignore areas, launch detection asked, Auto
      // Track -> restoreRecord, recordView, carryBoxes, launchDetect
      {"the start", {false, false, false, 0, 0, false}, {true, true, false, false}},
      {"the start, launch detection on",
       {false, false, false, 0, 0, true},
       {true, true, false, true}},
      {"the start with boxes of an earlier source",
       {false, true, true, 5, 1, true},
       {true, true, false, true}},
      {"reconnected with boxes (a glitch, an unplug, Try Again)",
       {true, true, true, 5, 0, true},
       {true, false, true, true}},
      {"reconnected with boxes, detection off",
       {true, true, true, 5, 0, false},
       {true, false, true, false}},
      {"reconnected with ignore areas only",
       {true, true, true, 0, 2, false},
       {true, false, true, false}},
      {"reconnected, nothing to carry", {true, true, true, 0, 0, true}, {true, false, false, true}},
      {"reconnected at another size", {true, true, false, 5, 2, true}, {true, false, false, true}},
      {"another camera came", {true, false, true, 5, 2, false}, {true, false, false, false}},
      {"the start with Auto Track on: the people looked for at once",
       {false, false, false, 0, 0, true, true},
       {true, true, false, true}},
      {"reconnected with Auto Track on: the periodic detection finds them, the fixed boxes stay",
       {true, true, true, 5, 0, true, true},
       {true, false, true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(SetUpRestore::plan(c.situation), c.plan) << c.what;
}

TEST(CarriedBoxes, BoxesPinsAndIgnoreAreasGoIntoTheNewSetUp) {
  // As the framework's lists give them: no ids. The hit test finds a box where it lies.
  testsupport::RecordingAnalysisFacade before;
  orlith::SelvoRect drawn, detected, empty;
  drawn.rect = {100, 200, 300, 400};
  detected.rect = {1000, 210, 280, 380};
  empty.rect = {5, 5, 0, 0};
  orlith::SelvoRect unpinned;
  unpinned.rect = {2000, 200, 280, 380};
  before.manualRects = {drawn, empty};
  before.detectRects = {detected, unpinned};
  using Facade = testsupport::RecordingAnalysisFacade;
  auto answerAt = [](Facade& facade, std::vector<std::pair<int, Facade::IntRect>> boxes) {
    facade.displayRects = boxes;
    facade.findRect = [boxes](int x, int y) {
      for (const auto& [id, r] : boxes)
        if (x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height)
          return Facade::Hit{true, false, true, id};
      return Facade::Hit{};
    };
  };
  answerAt(before,
           {{4, {100, 200, 300, 400}}, {9, {1000, 210, 280, 380}}, {11, {2000, 200, 280, 380}}});
  before.pinnedIds = {9};
  before.ignoredRectCount = 1;
  before.ignoreRects = {{3000, 100, 200, 150}};
  CarriedBoxes carried = CarriedBoxes::take(before, 3840, 1080, false);
  ASSERT_TRUE(carried.taken());
  EXPECT_TRUE(carried.fits(3840, 1080));
  EXPECT_FALSE(carried.fits(4992, 1248));
  // The empty one is no box; the unpinned detected one comes back with the next detection.
  ASSERT_EQ(carried.boxes().size(), 2u);
  EXPECT_FALSE(carried.boxes()[0].pinned);
  EXPECT_TRUE(carried.boxes()[1].pinned);
  ASSERT_EQ(carried.ignoreAreas().size(), 1u);

  testsupport::RecordingAnalysisFacade after;
  carried.putInto(after);
  EXPECT_EQ(after.callsStartingWith("AddNewRect"),
            (std::vector<std::string>{"AddNewRect 100 200 400 600", "AddNewRect 1000 210 1280 590",
                                      "AddNewRect 3000 100 3200 250"}));
  EXPECT_EQ(after.callsStartingWith("StartIgnoreAreaEditing").size(), 1u);
  EXPECT_EQ(after.callsStartingWith("EndIgnoreAreaEditing").size(), 1u);
  // The facade takes the boxes with its next frame: not held yet, nothing to pin.
  carried.pinAgain(after, false);
  EXPECT_TRUE(after.callsStartingWith("PinRect").empty());
  EXPECT_TRUE(carried.pinsWaiting());
  // Held, with new ids and read back a pixel off: the pinned one is pinned where it lies, once.
  answerAt(after, {{1, {100, 200, 300, 400}}, {2, {1001, 211, 280, 380}}});
  carried.pinAgain(after, false);
  carried.pinAgain(after, false);
  EXPECT_EQ(after.callsStartingWith("PinRect"), std::vector<std::string>{"PinRect 2"});
  EXPECT_FALSE(carried.pinsWaiting());
}

// A pinned box the new set-up never shows (refused, or taken away at once) is given up after a
// few frames.
TEST(CarriedBoxes, APinnedBoxNeverHeldIsGivenUp) {
  testsupport::RecordingAnalysisFacade before;
  orlith::SelvoRect drawn;
  drawn.rect = {100, 200, 300, 400};
  before.manualRects = {drawn};
  before.displayRects = {{4, {100, 200, 300, 400}}};
  before.findRect = [](int, int) {
    return testsupport::RecordingAnalysisFacade::Hit{true, false, false, 4};
  };
  before.pinnedIds = {4};
  CarriedBoxes carried = CarriedBoxes::take(before, 3840, 1080, false);
  ASSERT_TRUE(carried.pinsWaiting());
  testsupport::RecordingAnalysisFacade after;
  carried.putInto(after);
  int frames = 0;
  while (carried.pinsWaiting() && frames < 1000) {
    carried.pinAgain(after, false);
    ++frames;
  }
  EXPECT_LT(frames, 1000);
  EXPECT_TRUE(after.callsStartingWith("PinRect").empty());
}

namespace {

// The framework's own facade over the vision library's recording doubles: its lists give no box
// an id, its hit test speaks the view's places (mirrored, turned), and what it is told reaches
// its boxes with the next frame it processes.
class FrameworkFacade {
 public:
  static constexpr int W = 3840, H = 1080;

  FrameworkFacade() {
    auto selvo = std::make_shared<orlith::ISelvoServiceManage>();
    selvo->initManager(std::make_shared<testsupport::RecordingSelvoFactory>());
    facade = std::make_shared<corvane::SelvoAnalysisFacade>(selvo);
    facade->setup(W, H, 1280, 720, 1280, 360, W, H, true, dir.path() + "/face");
    facade->setDisplayMode(10);  // compose
  }
  ~FrameworkFacade() {
    facade->releaseSelvoInst();
    platform::MainQueue::shared().drain();
  }

  void frame() {
    const int target = done + 1;
    facade->imageProcessWithPixelBuffer(
        platform::PixelBuffer::create(W, H, platform::PixelFormat::NV12FullRange),
        [this] { ++done; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < target && std::chrono::steady_clock::now() < deadline) {
      platform::MainQueue::shared().drain();
      std::this_thread::yield();
    }
    ASSERT_EQ(done, target);
  }

  // The view as it comes: neither mirrored nor turned.
  void plainView() {
    facade->setMirror(false);
    facade->setContentOffset(0);
  }

  // The id of the box on top at (x, y) of the plain view; -1 where there is none.
  int idAt(int x, int y) {
    bool isTrack = false, isDetect = false;
    int id = -1;
    return facade->FindRect(x, y, isTrack, isDetect, id) ? id : -1;
  }

  testsupport::TempDir dir;
  std::shared_ptr<corvane::SelvoAnalysisFacade> facade;
  int done = 0;
};

}  // namespace

// Pins survive a reconnection with the framework's own facade, whatever the view: Mirror on or
// off, the panorama turned (a box wrapping round the picture's seam too). A pinned box lying
// partly under another keeps its pin; an unpinned one under a pinned one does not take it.
TEST(CarriedBoxes, PinsComeBackThroughTheFrameworksFacade) {
  using IntRect = corvane::AnalysisFacade::IntRect;
  struct Box {
    IntRect at;  // in the picture's own places
    int x, y;    // a point of it no later box covers
    bool pinned;
  };
  // In the order drawn: later ones lie on top.
  const std::vector<Box> boxes = {
      {{400, 200, 600, 500}, 420, 220, true},  // its middle under the next one
      {{700, 300, 600, 500}, 1000, 600, false},
      {{3700, 100, 300, 300}, 3750, 200, true},   // round the seam
      {{2000, 400, 400, 400}, 2020, 420, false},  // its middle under the next one
      {{2200, 500, 400, 400}, 2500, 700, true},
  };
  for (bool mirror : {false, true}) {
    for (int turn : {0, 960, 3000}) {
      SCOPED_TRACE(std::string("Mirror ") + (mirror ? "on" : "off") + ", turned by " +
                   std::to_string(turn));
      auto pinsOf = [&](FrameworkFacade& f) {
        f.plainView();
        std::vector<bool> pins;
        for (const Box& b : boxes) {
          const int id = f.idAt(b.x, b.y);
          pins.push_back(id != -1 && f.facade->IsRectPinned(id));
        }
        return pins;
      };
      std::vector<bool> expected;
      for (const Box& b : boxes) expected.push_back(b.pinned);

      FrameworkFacade before;
      for (const Box& b : boxes)
        before.facade->AddNewRect(b.at.x, b.at.y, b.at.x + b.at.width, b.at.y + b.at.height);
      before.frame();
      for (const Box& b : boxes)
        if (b.pinned) before.facade->PinRect(before.idAt(b.x, b.y));
      before.frame();
      ASSERT_EQ(pinsOf(before), expected);
      // The user's view when the camera goes.
      before.facade->setMirror(mirror);
      before.facade->setContentOffset(turn);
      CarriedBoxes carried =
          CarriedBoxes::take(*before.facade, FrameworkFacade::W, FrameworkFacade::H, mirror);
      ASSERT_EQ(carried.boxes().size(), boxes.size());
      for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(carried.boxes()[i].pinned, boxes[i].pinned) << "box " << i;

      // As a reconnection's restore puts them back: in the picture's own places, then the
      // user's view again; the pins follow once the facade holds the boxes.
      FrameworkFacade after;
      after.plainView();
      carried.putBoxesInto(*after.facade);
      after.facade->setMirror(mirror);
      after.facade->setContentOffset(turn);
      for (int i = 0; i < 3 && carried.pinsWaiting(); ++i) {
        after.frame();
        carried.pinAgain(*after.facade, mirror);
      }
      EXPECT_FALSE(carried.pinsWaiting());
      after.frame();
      EXPECT_EQ(pinsOf(after), expected);
    }
  }
}

// Every camera set-up is followed by the first-frame step, not only the first after the start:
// the watch's reopening carries the boxes in force, a plug-in after a stop asks for the launch
// detection again.
TEST_F(CameraManagerTest, EverySetUpIsFollowedByTheFirstFrameStep) {
  settings.newDetectLayout = true;
  plugCamera();
  makeManager();
  connect();
  deliverFrame(1);
  settle();
  auto facade = facades->last();
  EXPECT_EQ(facade->callsStartingWith("detectOnce").size(), 1u);
  orlith::SelvoRect drawn;
  drawn.rect = {100, 200, 300, 400};
  drawn.rect_id = 1;
  facade->manualRects = {drawn};
  facade->clearCalls();

  // Frames stop: the watch reopens the camera once; its first frame puts the drawn box back and
  // asks for the detection again.
  advance(4s);
  ASSERT_EQ(manager->retryCount(), 1);
  EXPECT_TRUE(manager->firstFrame());
  deliverFrame(2);
  settle();
  EXPECT_FALSE(manager->firstFrame());
  EXPECT_EQ(facade->callsStartingWith("AddNewRect"),
            (std::vector<std::string>{"AddNewRect 100 200 400 600"}));
  EXPECT_EQ(facade->callsStartingWith("detectOnce").size(), 1u);

  // Stopped, then started again (Try Again, a plug-in after an unplug longer than the watch
  // waits): a fresh analysis, the launch detection runs and the drawn box comes back into it.
  manager->stopConnection();
  settle();
  connect();
  deliverFrame(1);
  settle();
  EXPECT_EQ(facades->last()->callsStartingWith("detectOnce").size(), 1u);
  EXPECT_EQ(facades->last()->callsStartingWith("AddNewRect"),
            (std::vector<std::string>{"AddNewRect 100 200 400 600"}));

  // A set-up whose analysis never saw a frame holds nothing of the user's: a stop then keeps
  // what the earlier one carried.
  drawn.rect_id = 7;
  facades->last()->manualRects = {drawn};
  manager->stopConnection();
  settle();
  connect();
  manager->stopConnection();
  settle();
  connect();
  deliverFrame(1);
  settle();
  EXPECT_EQ(facades->last()->callsStartingWith("AddNewRect"),
            (std::vector<std::string>{"AddNewRect 100 200 400 600"}));
}
