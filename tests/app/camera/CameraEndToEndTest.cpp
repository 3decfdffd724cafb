#include <QString>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "CameraManagerFixture.h"
#include "camera/PlayerManager.h"
#include "camera/SelvoAnalysisFacade.h"

using corvane::ConnectMode;
using corvane::Display;
using namespace std::chrono_literals;

// The demo panorama (composed from the test photographs) played through the file source into
// the real facade and vision library: the layout results show the people of the video.
TEST_F(CameraManagerTest, DemoVideoThroughTheRealFacadeShowsThePeople) {
  std::string clip = std::string(CORVANE_ASSETS_DIR) + "/demo/demo_360.mp4";
  if (!std::filesystem::exists(clip)) GTEST_SKIP() << "no demo clip: run scripts/setup";
  corvane::PlayerManager player(clock);
  auto env = environment();
  env.player = &player;
  env.makeFacade = corvane::SelvoAnalysisFacade::factory();
  // Frames the facade took and frames it finished: the run waits for this work, not for a time.
  std::atomic<int64_t> admitted{0}, analysed{0};
  env.frameAdmitted = [&](const platform::PixelBufferRef&) { ++admitted; };
  env.frameAnalysed = [&](const platform::PixelBufferRef&) { ++analysed; };
  manager = std::make_unique<corvane::CameraManager>(env);
  corvane::CameraManager::RoiPairs latest;
  int results = 0;
  manager->setRoiDicEntry("EndToEndTest", [&](const auto& main, const auto&) {
    latest = main;
    ++results;
  });
  auto pump = [&] {
    player.videoOutputQueue().drain();
    settle();
  };
  player.loadVideo(QString::fromStdString(clip));
  for (int i = 0; i < 20 && manager->connectMode->value() != ConnectMode::connected; ++i) pump();
  ASSERT_EQ(manager->connectMode->value(), ConnectMode::connected);
  ASSERT_EQ(manager->cameraFormat().width, 3840);
  manager->isAutoDetect->setValue(true);
  manager->displayMode->setValue(Display::grid);
  pump();
  player.play();
  pump();
  // A minute of the clip for each step.
  constexpr int kFrames = 1800;

  // Plays the clip in clock time, a frame at a time, until `done` or `frames` frames: each frame
  // the facade took is finished before the clock moves on, and frames played while the detection
  // asked for is still under way do not count, so a slow machine (the sanitizer build on a loaded
  // one) sees the same analysis as a fast one, only later; nothing is timed.
  auto playUntil = [&](const std::function<bool()>& done, int frames) {
    for (int i = 0; i < frames && !done();) {
      clock.advance(33ms);
      pump();
      while (analysed.load() < admitted.load()) {
        pump();
        std::this_thread::yield();
      }
      auto facade = manager->manager();
      if (!facade || !facade->detectionAskedPending()) ++i;
    }
    return done();
  };
  auto tiles = [&] {
    size_t n = 0;
    for (const auto& p : latest)
      if (p->src_rect.rect.width > 0 && p->src_rect.rect.height > 0) ++n;
    return n;
  };
  // The people looked for as the detect button does, the pass awaited however long it takes.
  ASSERT_TRUE(manager->manager());
  manager->manager()->detectOnce();
  EXPECT_TRUE(playUntil([&] { return tiles() >= 2; }, kFrames))
      << "grid tiles: " << tiles() << " after " << analysed.load() << " frames analysed";

  // Tiles of people, not the whole panorama.
  for (const auto& p : latest) EXPECT_LT(p->src_rect.rect.width, 3840 / 2);
  // Speaker mode, the voice coming from the person of the first tile. The clip turns, so the
  // voice follows that person as a speaker's voice would: each frame it comes from the detected
  // box nearest where the person was last. A file of this width plays as a 180-degree picture, so
  // the device's angle runs from -90 at the left edge through 0 at the middle to 90 at the right
  // (told as 0-359, as the array tells it).
  ASSERT_FALSE(latest.empty());
  constexpr double kWidth = 3840;
  const auto first = latest.front()->src_rect.rect;
  double speaker = first.x + first.width / 2;
  auto follow = [&] {
    std::optional<double> nearest;
    for (const auto& box : manager->manager()->GetDetectRect()) {
      double centre = box.rect.x + box.rect.width / 2;
      if (!nearest || std::fabs(centre - speaker) < std::fabs(*nearest - speaker)) nearest = centre;
    }
    if (nearest) speaker = *nearest;
    int degrees = int(std::lround((speaker - kWidth / 2) / kWidth * 180));
    return (degrees + 360) % 360;
  };
  // A close view of that person: a tile narrower than half the picture round their centre (the
  // whole picture, shown while no speaker is chosen, does not count).
  auto framed = [&] {
    for (const auto& p : latest) {
      const auto& r = p->src_rect.rect;
      if (r.width > 0 && r.width < kWidth / 2 && r.x <= speaker && speaker <= r.x + r.width)
        return true;
    }
    return false;
  };
  manager->displayMode->setValue(Display::speaker);
  pump();
  int before = results;
  EXPECT_TRUE(playUntil(
      [&] {
        manager->voiceDirection().handleDoa(follow(), true);
        return results >= before + 30 && framed();
      },
      kFrames))
      << "the speaker at " << speaker << " is not framed after " << analysed.load()
      << " frames analysed";
  player.pause();
  pump();
  manager.reset();
  player.videoOutputQueue().drain();
  platform::MainQueue::shared().drain();
}
