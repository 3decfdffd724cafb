/*
 * Tests a PlayerController window shown over a PlayerManager that runs on a manual clock, driving
 * the player and the window's buttons and checking labels, button selection, focus, pictures and
 * refusal messages. Work lands asynchronously on the player's queues, the view's conversion queue
 * and the main queue, so each check comes after settle() has drained them. Media paths come from
 * the shared playerFiles(). TearDown destroys the window before the player it was built over, then
 * drains the main queue.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ManualClock.h"
#include "ShellTestMedia.h"
#include "TempDir.h"
#include "TestMedia.h"
#include "camera/PlayerManager.h"
#include "camera/VideoDecoder.h"
#include "dispatch/MainQueue.h"
#include "shell/PlayerController.h"
#include "shell/SmallWindowKeys.h"
#include "util/ImageExtension.h"
#include "widgets/CustomButton.h"
#include "widgets/FocusRing.h"
#include "widgets/ImageView.h"
#include "widgets/PixelBufferView.h"

using corvane::CustomButton;
using corvane::PlayerController;
using corvane::PlayerManager;
using corvane::PlayerMode;
using corvane::PlayerStatus;
using platform::MainQueue;

namespace {

// Largest difference of any colour channel between two pictures of one size; 255 otherwise.
int maxDifference(const QImage& a, const QImage& b) {
  // Any size mismatch or a null first picture yields 255, the largest channel difference, so every
  // tolerance check in the tests fails.
  if (a.size() != b.size() || a.isNull()) return 255;
  // Both pictures are converted to RGB32 so each pixel can be read as a 32-bit QRgb whatever the
  // source format; alpha takes no part in the comparison.
  QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  int worst = 0;
  for (int r = 0; r < x.height(); ++r) {
    auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
    auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
    for (int c = 0; c < x.width(); ++c) {
      // Keeps the largest red, green or blue difference seen so far. For example, (10,20,30)
      // against (12,17,30) gives 3.
      worst =
          std::max({worst, std::abs(qRed(p[c]) - qRed(q[c])), std::abs(qGreen(p[c]) - qGreen(q[c])),
                    std::abs(qBlue(p[c]) - qBlue(q[c]))});
    }
  }
  return worst;
}

}  // namespace

class PlayerControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test before the window is built if the shared media could not be prepared.
    ASSERT_EQ(files.error, "");
    // The window keeps the player by reference. The player member is declared before the window,
    // so it already exists here.
    window = std::make_unique<PlayerController>(*player);
    window->resize(720, 520);
    window->show();
    settle();
  }
  void TearDown() override {
    // The window goes first because it refers to the player. The final drain runs whatever either
    // one left on the main queue before the next test.
    window.reset();
    player.reset();
    MainQueue::shared().drain();
  }

  // Runs the player's queues, the view's conversion and the main queue until all is quiet.
  void settle() {
    // One pass may not be enough, because draining one queue can post work to another, for example
    // output to the main queue. The loop stops early once the main queue ran nothing and no video
    // output is pending. After 20 rounds it gives up rather than loop on work that keeps
    // reposting.
    for (int i = 0; i < 20; ++i) {
      player->videoOutputQueue().drain();
      player->pushImageQueue().drain();
      // The window is checked for null because settle() touches only the player when there is no
      // window.
      if (window) window->videoPicture->convertQueue().drain();
      if (MainQueue::shared().drain() == 0 && player->videoOutputQueue().pendingCount() == 0)
        return;
    }
  }
  void loadPictures() {
    // Switches to image mode first; the tests then expect the image view shown and the video view
    // hidden.
    player->mode->setValue(PlayerMode::image);
    player->loadImages({QString::fromStdString(files.png), QString::fromStdString(files.jpg)});
    settle();
  }
  void loadVideo() {
    player->loadVideo(QString::fromStdString(files.video));
    settle();
  }
  QString text(QLabel* label) const { return label->text(); }

  // A reference to media built once for all tests; its error string is checked in SetUp.
  shelltest::PlayerFiles& files = shelltest::playerFiles();
  testsupport::ManualClock clock;
  // Built on the fixture's clock, which is declared just before it and so already exists.
  std::unique_ptr<PlayerManager> player = std::make_unique<PlayerManager>(clock);
  std::unique_ptr<PlayerController> window;
};

// Opened again, the window starts on the play button of the mode it shows, not on the control
// used last.
TEST_F(PlayerControllerTest, ReopenedItStartsOnThePlayButton) {
  // The window must be active for QApplication::focusWidget() to report a widget inside it.
  QApplication::setActiveWindow(window.get());
  for (const PlayerMode mode : {PlayerMode::video, PlayerMode::image}) {
    player->mode->setValue(mode);
    settle();
    CustomButton* play =
        mode == PlayerMode::image ? window->imagePlayButton : window->videoPlayButton;
    // Moves focus away from the play button, so the check after hide and show shows that reopening
    // resets focus.
    window->forwardButton->setFocus(Qt::TabFocusReason);
    window->hide();
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_EQ(QApplication::focusWidget(), play);
  }
  QApplication::setActiveWindow(nullptr);
}

// Opened again, the window outlines the play button that has the focus, as on its first
// opening, even where the pointer led last (the window that opened it was clicked).
TEST_F(PlayerControllerTest, ReopenedItsPlayButtonIsOutlined) {
  // Installs the key handling that creates the FocusRing child found on the next line.
  corvane::SmallWindowKeys::install(window.get());
  auto* ring = window->findChild<corvane::FocusRing*>();
  ASSERT_TRUE(ring);
  QApplication::setActiveWindow(window.get());
  for (bool pointerLast : {false, true}) {
    SCOPED_TRACE(pointerLast);
    // A Tab key press counts as keyboard use before the window closes.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    window->close();
    QApplication::setActiveWindow(nullptr);
    // In the second round, a mouse click is the last input before reopening.
    if (pointerLast) QTest::mouseClick(window->forwardButton, Qt::LeftButton);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_EQ(QApplication::focusWidget(), window->videoPlayButton);
    EXPECT_EQ(ring->target(), window->videoPlayButton);
    EXPECT_TRUE(ring->isVisible());
  }
  QApplication::setActiveWindow(nullptr);
}

TEST_F(PlayerControllerTest, WithoutAFileShowsZeroOfZeroAndNoFile) {
  EXPECT_EQ(text(window->totalCountLabel), "0");
  EXPECT_EQ(text(window->currentIndexLabel), "0");
  EXPECT_EQ(text(window->fileNameLabel), "No file");
  EXPECT_EQ(text(window->totalTimeLabel), "00:00:00");
  EXPECT_EQ(text(window->currentTimeLabel), "00:00:00");
  EXPECT_FALSE(window->videoPlayButton->isSelected);
  EXPECT_FALSE(window->imagePlayButton->isSelected);
  // The player starts in video mode.
  EXPECT_FALSE(window->videoView->isHidden());
  EXPECT_TRUE(window->imageView->isHidden());
}

TEST_F(PlayerControllerTest, PicturesShowTheirCountAndPositionThroughSteps) {
  loadPictures();
  EXPECT_FALSE(window->imageView->isHidden());
  EXPECT_TRUE(window->videoView->isHidden());
  EXPECT_EQ(text(window->totalCountLabel), "2");
  EXPECT_EQ(text(window->currentIndexLabel), "1");
  // The first picture shown is the PNG, so the sizes match.
  EXPECT_EQ(window->imagePicture->image().size(), files.pngImage.size());
  // Pictures start playing at once; both play buttons follow.
  EXPECT_EQ(player->status->value(), PlayerStatus::playing);
  EXPECT_TRUE(window->imagePlayButton->isSelected);
  EXPECT_TRUE(window->imagePlayButton->state());
  EXPECT_TRUE(window->videoPlayButton->isSelected);

  // Stepping wraps around: forward from 2 of 2 goes to 1, and backward from 1 goes to 2.
  window->forwardButton->click();
  EXPECT_EQ(text(window->currentIndexLabel), "2");
  EXPECT_EQ(window->imagePicture->image().size(), files.jpgImage.size());
  window->forwardButton->click();
  EXPECT_EQ(text(window->currentIndexLabel), "1");
  window->backwardButton->click();
  EXPECT_EQ(text(window->currentIndexLabel), "2");
  // The player's index starts at zero while the label starts at one: label "2" is index 1.
  EXPECT_EQ(player->currentIndex(), 1);
}

TEST_F(PlayerControllerTest, AVideoShowsItsNameDurationAndPosition) {
  loadVideo();
  EXPECT_EQ(text(window->fileNameLabel), "clip.mp4");
  // Seconds are truncated, so 1.5 s shows as 00:00:01.
  EXPECT_EQ(text(window->totalTimeLabel), "00:00:01");  // 1.5 s
  EXPECT_EQ(player->status->value(), PlayerStatus::pause);
  EXPECT_FALSE(window->videoPlayButton->isSelected);
  // Twelve frames on at ten frames a second: 1.2 s in.
  for (int i = 0; i < 12; ++i) window->forwardButton->click();
  settle();
  // 1.2 s is also truncated to whole seconds.
  EXPECT_EQ(text(window->currentTimeLabel), "00:00:01");
}

TEST_F(PlayerControllerTest, PlayAndPauseFollowTheStatus) {
  loadVideo();
  window->videoPlayButton->click();
  settle();
  EXPECT_EQ(player->status->value(), PlayerStatus::playing);
  EXPECT_TRUE(window->videoPlayButton->isSelected);
  EXPECT_TRUE(window->videoPlayButton->state());
  EXPECT_TRUE(window->imagePlayButton->isSelected);
  window->videoPlayButton->click();
  settle();
  EXPECT_EQ(player->status->value(), PlayerStatus::pause);
  EXPECT_FALSE(window->videoPlayButton->isSelected);
  EXPECT_FALSE(window->videoPlayButton->state());
  // A status from elsewhere (the player itself) moves the buttons too.
  player->play();
  settle();
  EXPECT_TRUE(window->videoPlayButton->isSelected);
}

TEST_F(PlayerControllerTest, TheVideoButtonWithoutAValidVideoStaysDeselectedAndStartsNothing) {
  // Preset so the click must actively clear the selection.
  window->videoPlayButton->isSelected = true;  // whatever it showed before
  window->videoPlayButton->click();
  settle();
  EXPECT_FALSE(window->videoPlayButton->isSelected);
  EXPECT_FALSE(window->videoPlayButton->state());
  EXPECT_EQ(player->status->value(), PlayerStatus::noFile);
}

TEST_F(PlayerControllerTest, TheImageButtonTogglesAndPlaysOrPausesInAnyCase) {
  player->mode->setValue(PlayerMode::image);
  settle();
  window->imagePlayButton->click();
  EXPECT_TRUE(window->imagePlayButton->isSelected);
  settle();
  EXPECT_EQ(player->status->value(), PlayerStatus::playing);
  window->imagePlayButton->click();
  EXPECT_FALSE(window->imagePlayButton->isSelected);
  settle();
  EXPECT_EQ(player->status->value(), PlayerStatus::pause);
}

TEST_F(PlayerControllerTest, SelectingAFileDeselectsTheButtonAndAsksOnThisWindowByMode) {
  window->selectFileButton->isSelected = true;
  // Preset so the check can show that a click clears both the selection and the state.
  window->selectFileButton->setState(true);
  player->mode->setValue(PlayerMode::image);
  settle();
  window->selectFileButton->click();
  EXPECT_FALSE(window->selectFileButton->isSelected);
  EXPECT_FALSE(window->selectFileButton->state());
  auto* chooser = window->findChild<QFileDialog*>();
  ASSERT_NE(chooser, nullptr);
  // The chooser must block only this window.
  EXPECT_EQ(chooser->windowModality(), Qt::WindowModal);
  EXPECT_TRUE(chooser->nameFilters().join(" ").contains("*.png"));
  chooser->setDirectory(QString::fromStdString(files.dir.path()));
  chooser->selectFile("a.png");
  // Calls accept synchronously on the dialog, without an event loop, so the choice is taken before
  // settle().
  QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
  settle();
  // One picture was chosen, so the count is one.
  EXPECT_EQ(text(window->totalCountLabel), "1");
}

TEST_F(PlayerControllerTest, TheVideoViewAfterAStepShowsTheFilesDecodedFrame) {
  // A fixed size gives the grab below a definite size to scale from.
  window->videoPicture->setFixedSize(320, 240);
  settle();
  loadVideo();
  window->forwardButton->click();
  window->forwardButton->click();
  settle();

  std::string error;
  auto decoder = corvane::VideoDecoder::open(files.video, error);
  ASSERT_TRUE(decoder) << error;
  // Two advances match the two forward clicks; markerIndex confirms that this is frame 2.
  ASSERT_TRUE(decoder->advance());
  ASSERT_TRUE(decoder->advance());
  platform::PixelBufferRef frame = decoder->currentBuffer();
  ASSERT_TRUE(frame);
  EXPECT_EQ(testmedia::markerIndex(frame->baseAddress(0), frame->bytesPerRow(0), frame->width()),
            2);
  QImage expected = corvane::ImageExtension::imageWithPixelBuffer(*frame, 1.0);

  QImage shown = window->videoPicture->image();
  // The stored picture may differ from the decoder's conversion by at most 2 per channel.
  EXPECT_LE(maxDifference(shown, expected), 2);
  // What the view draws on screen, too.
  QImage drawn = window->videoPicture->grab().toImage();
  // The on-screen grab is scaled back to the frame's size and allowed up to 8 per channel.
  EXPECT_LE(maxDifference(drawn.scaled(expected.size()), expected), 8);
}

// A FIFO or a device in place of the video or a picture is refused at once: the player's queue
// and the main thread go on, and the player keeps what it had.
TEST_F(PlayerControllerTest, AVideoOrPictureThatIsNoRegularFileIsRefusedWithoutWaiting) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("clip.mp4");
  // A FIFO named like a video; opening it for reading would block until a writer appeared.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A PNG-named link to an endless device.
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.png"));
  // The temp directory itself is the third case. Every path must fail to open with an error that
  // begins with the path and ": ".
  for (const std::string& path : {fifo, dir.file("zero.png"), dir.path()}) {
    std::string error;
    EXPECT_FALSE(corvane::VideoDecoder::open(path, error)) << path;
    EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
  }
  player->loadVideo(QString::fromStdString(fifo));
  settle();
  // Setup never completes for the FIFO.
  EXPECT_FALSE(player->setupComplete->value());

  player->mode->setValue(PlayerMode::image);
  player->loadImages({QString::fromStdString(fifo), QString::fromStdString(dir.file("zero.png")),
                      QString::fromStdString(files.png)});
  settle();
  // Of the three paths, only the real PNG is counted.
  EXPECT_EQ(text(window->totalCountLabel), "1");  // only the real picture
}

// A file chosen in the window that cannot be played: the window says which and why, the clip
// before plays on, and the word goes once a file plays.
TEST_F(PlayerControllerTest, AClipThatCannotBePlayedShowsWhyWhileTheOneBeforePlaysOn) {
  testsupport::TempDir dir;
  // An empty file named like a clip.
  std::ofstream(dir.file("empty.mp4")).flush();
  // A directory named like a clip.
  std::filesystem::create_directory(dir.file("x.mp4"));
  loadVideo();
  window->videoPlayButton->click();
  settle();
  EXPECT_TRUE(window->refusalLabel->isHidden());
  struct Case {
    std::string path, shown;
  } cases[] = {
      {dir.file("empty.mp4"), "empty.mp4 could not be played: cannot read the file (Invalid data "
                              "found when processing input)"},
      {dir.file("x.mp4"), "x.mp4 could not be played: cannot read the file (" + dir.file("x.mp4")},
      {dir.file("missing.mp4"), "missing.mp4 could not be played: cannot read the file"},
  };
  // Each case must show its refusal while the earlier clip stays loaded and keeps playing.
  for (const Case& c : cases) {
    player->loadVideo(QString::fromStdString(c.path));
    settle();
    EXPECT_FALSE(window->refusalLabel->isHidden()) << c.path;
    EXPECT_TRUE(text(window->refusalLabel).startsWith(QString::fromStdString(c.shown)))
        << text(window->refusalLabel).toStdString();
    // The file name still names the clip loaded before, so the refused file replaced nothing.
    EXPECT_EQ(text(window->fileNameLabel), "clip.mp4");
    EXPECT_TRUE(window->videoPlayButton->isSelected);
  }
  loadVideo();
  // Loading a playable clip hides the refusal label again.
  EXPECT_TRUE(window->refusalLabel->isHidden());
}
