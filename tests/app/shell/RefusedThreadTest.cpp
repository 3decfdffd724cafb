// Work the user asks for while the program runs, at a moment the system gives no more threads:
// that work is refused where the user looks, and the program goes on.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "ManualClock.h"
#include "RefusedThreadStarts.h"
#include "ShellFixture.h"
#include "ShellTestMedia.h"
#include "camera/CameraManager.h"
#include "camera/PlayerManager.h"
#include "camera/SelvoAnalysisFacade.h"
#include "dispatch/MainQueue.h"
#include "i18n/Localized.h"
#include "selvo/ParallelPool.h"
#include "shell/ConnectController.h"
#include "util/CannotGoOnExit.h"

namespace shelltest {
namespace {

using corvane::ConnectMode;
using platform::MainQueue;

// The way out, as the program installs it, with an end the test hears instead of the process's.
struct WayOutHeard {
  WayOutHeard() {
    corvane::CannotGoOnExit::Environment env;
    env.log = [this](const std::string& line) { lines.push_back(line); };
    env.exit = [this](int) { lines.push_back("exit"); };
    corvane::CannotGoOnExit::install(env);
  }
  ~WayOutHeard() {
    std::set_terminate(before);
    platform::ThreadStart::setCannotGoOn({});
  }
  std::terminate_handler before = std::get_terminate();
  std::vector<std::string> lines;
};

class RefusedThread : public ShellFixture {};

// The clip's whole road in a process of its own, where no loop of OpenCV's has run yet: its pool
// starts its thread for the first time while the system refuses every thread. The clip is
// refused as one that cannot be played, with the reason in the pane; nothing ends the program;
// once threads can be had, Try Again plays it. Said on standard error for the check outside.
void clipWithoutThreads(corvane::CameraManager::Environment env, const std::string& clip) {
  WayOutHeard wayOut;
  testsupport::ManualClock clock;
  corvane::PlayerManager player(clock);
  env.player = &player;
  env.makeFacade = corvane::SelvoAnalysisFacade::factory();
  env.startAnalysisThreads = [] { selvo::ParallelPool::secure(); };
  corvane::CameraManager camera(std::move(env));
  corvane::ConnectController pane(
      camera.connectMode, [] {}, nullptr, nullptr, player.refusal,
      [&player](const std::string& path) { player.loadVideo(QString::fromStdString(path)); });
  camera.connectMode->setValue(ConnectMode::disconnected);
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) {
      player.videoOutputQueue().drain();
      if (MainQueue::shared().drain() == 0) break;
    }
  };
  {
    testsupport::RefusedThreadStarts refused(0, true, testsupport::RefusedAt::system);
    player.loadVideo(QString::fromStdString(clip));
    settle();
  }
  std::fprintf(stderr, "pane: %s\n", pane.cantFindCameraLabel->text().toStdString().c_str());
  std::fprintf(stderr, "way out: %zu lines\n", wayOut.lines.size());
  const bool refused = !pane.cannotFindView->isHidden() && !player.hasValidAsset() &&
                       !player.refusal->value().fileName.empty();
  QTest::mouseClick(pane.tryAgainButton, Qt::LeftButton);
  settle();
  const bool playedAgain = player.hasValidAsset() && player.refusal->value().fileName.empty();
  if (playedAgain) std::fprintf(stderr, "played once threads could be had\n");
  player.close();
  camera.connectMode->setValue(ConnectMode::disconnected);
  settle();
  std::fflush(stderr);
  std::_Exit(refused && playedAgain && wayOut.lines.empty() ? 0 : 3);
}

TEST_F(RefusedThread, AClipWhoseAnalysisGetsNoThreadIsRefusedInThePaneAndTheProgramGoesOn) {
  const PlayerFiles& files = playerFiles();
  ASSERT_EQ(files.error, "");
  const std::string name = QFileInfo(QString::fromStdString(files.video)).fileName().toStdString();
  const QString why = "no thread can be started for the vision library's loops";
  const std::string pane = corvane::localizedText("error_msg_clip_not_played")
                               .arg(QString::fromStdString(name), why)
                               .toStdString();
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process
  EXPECT_EXIT(clipWithoutThreads(cameraEnvironment(), files.video), testing::ExitedWithCode(0),
              "pane: " + pane +
                  " \\(pthread_create has failed: Resource temporarily unavailable\\)\n"
                  "way out: 0 lines\nplayed once threads could be had");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace shelltest
