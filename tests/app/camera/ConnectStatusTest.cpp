#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "CameraManagerFixture.h"
#include "camera/ConnectStatus.h"

using corvane::ConnectMode;
using corvane::ConnectStatus;

namespace {

// The events of one run and the state each stores ('-': none).
enum Event { fresh, reopen, prepared, frame, stopped };

std::string replay(const std::vector<Event>& events) {
  ConnectStatus status;
  std::string stored;
  for (Event e : events) {
    std::optional<ConnectMode> mode;
    switch (e) {
      case fresh:
        mode = status.runStarted(false);
        break;
      case reopen:
        mode = status.runStarted(true);
        break;
      case prepared:
        mode = status.prepared();
        break;
      case frame:
        mode = status.firstFrame();
        break;
      case stopped:
        status.stopped();
        break;
    }
    stored += !mode ? '-' : *mode == ConnectMode::connected ? 'C' : 'S';
  }
  return stored;
}

}  // namespace

TEST(ConnectStatus, ConnectedOncePreparedWithAFrame) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    const char* stored;
  } cases[] = {
      {"a fresh run, then its first frame", {fresh, prepared, frame}, "S-C"},
      {"the frame before the run's result", {fresh, frame, prepared}, "S-C"},
      {"prepared, no frame yet", {fresh, prepared}, "S-"},
      {"later frames change nothing", {fresh, prepared, frame, frame}, "S-C-"},
      {"the watch's reopening leaves the state shown", {reopen, prepared, frame}, "--C"},
      {"stopped before the frame", {fresh, prepared, stopped, frame}, "S---"},
      {"a stop's late news", {fresh, stopped, prepared, frame}, "S---"},
      {"Try Again after a stop", {fresh, stopped, fresh, prepared, frame}, "S-S-C"},
      {"a frame of no run", {frame, prepared}, "--"},
  };
  for (const Case& c : cases) EXPECT_EQ(replay(c.events), c.stored) << c.what;
}

// The window is told "connected" when the camera's first frame comes, not a fixed time after the
// run: a camera that sends nothing stays "searching", one that sends at once shows at once.
TEST_F(CameraManagerTest, TheStateShownFollowsTheCamerasFirstFrame) {
  plugCamera();
  makeManager();
  startRun();
  ASSERT_TRUE(manager->isCapturing());
  advance(std::chrono::seconds(2));
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::searching) << "connected by a timer";
  deliverFrame(1);
  settle();
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);

  // The next run after a stop: the frame comes at once, and so does the state.
  manager->stopConnection();
  settle();
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::disconnected);
  startRun();
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::searching);
  deliverFrame(1);
  settle();
  EXPECT_EQ(manager->connectMode->value(), ConnectMode::connected);
}
