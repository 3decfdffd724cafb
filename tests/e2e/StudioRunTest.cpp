#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include "FakeAssistantPeer.h"
#include "FakeSysfs.h"
#include "FakeV4l2Device.h"
#include "OutputChecks.h"
#include "TempDir.h"
#include "camera/CameraManager.h"
#include "camera/PlayerManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardController.h"
#include "ipc/MachManager.h"
#include "main/MainController.h"
#include "main/SaveRoiViewController.h"
#include "main/VirtualCameraSink.h"
#include "qt/QueuedCallTarget.h"
#include "render/LayoutView.h"
#include "render/MetalManager.h"
#include "selvo/BlazeFaceModel.h"
#include "selvo/SpeakerTracker.h"
#include "shell/CustomWindow.h"
#include "shell/PlayerController.h"
#include "shell/StudioMain.h"
#include "widgets/CustomButton.h"

namespace {

using corvane::LayoutRoiPair;

// Deadlines bound a failure; they measure nothing.
constexpr int kDeadlineMs = 60000;
// Compositions after a mode change before its picture is judged: the cut, the people's joining
// and any eased move of the tiles (the engine's transition frames) are over by then.
constexpr int kSettleCompositions = 20;
// Compositions in a row with the same pairs that make a layout settled.
constexpr int kSteadyCompositions = 8;
// ... and for at least this long: the layout's people join 0.4 s after their box appears and
// leave 1 s after it went, on the wall clock, whatever the compositions' pace. Detect gives every
// box a new identity, so a layout steady for less may still be the boxes' before it.
constexpr auto kSteadyTime = std::chrono::milliseconds(1500);
// How far a tile may stray from OpenCV's crop and scale of the same source (mean per channel):
// the kernel's rounding and sampling differ a little; a misplaced tile differs by tens.
constexpr double kTileTolerance = 6.0;
// The voice-direction polling's statistics window (samples), the engine's speaker confirmation
// time plus its dwell, and its transition frames: the speaker's tile must be there by then.
constexpr int kDoaWindow = 10;
constexpr auto kConfirmAndDwell = std::chrono::milliseconds(400 + 2000);
constexpr int kTransitionFrames = 15;
// How far (face widths) a detected box's centre may lie from the face it claims: the boxes of a
// frame the turning clip showed earlier lie further off.
constexpr double kNearFace = 0.3;

// Boxes of the saved layout, drawn side by side across the picture.
constexpr int kSavedBoxes = 8;

// Runs the event loop until `done` holds, checked whenever a frame reaches the renderer; false when
// the deadline passed first.
bool waitForFrames(const std::function<bool()>& done) {
  QEventLoop loop;
  bool reached = false;
  static int waits = 0;
  const std::string name = "E2EWait" + std::to_string(++waits);
  // The check is handed from the render thread to this one through a target that tells
  // ThreadSanitizer of the hand-over Qt's event queue makes out of its sight.
  auto* alive = new platform::QueuedCallTarget;
  QPointer<platform::QueuedCallTarget> guard(alive);
  corvane::MetalManager::shared().registerSubscriber(name, [guard, &loop, &reached, done] {
    if (!guard) return;
    guard->post([&loop, &reached, done] {
      if (!reached && done()) {
        reached = true;
        loop.quit();
      }
    });
  });
  QTimer::singleShot(kDeadlineMs, alive, [&loop] { loop.quit(); });
  loop.exec();
  delete alive;
  return reached;
}

// One composed output picture with what it was made from.
struct Composition {
  cv::Mat picture;  // BGRA, the output's size
  cv::Mat source;   // BGR, the panorama it was composed from
  std::vector<LayoutRoiPair> pairs;
};

cv::Mat pictureOf(const platform::PixelBufferRef& buffer) {
  return cv::Mat(buffer->height(), buffer->width(), CV_8UC4, buffer->baseAddress(0),
                 buffer->bytesPerRow(0))
      .clone();
}

cv::Mat sourceOf(const corvane::compute::TextureRef& texture) {
  using corvane::compute::TextureFormat;
  cv::Mat view(texture->height(), texture->width(), CV_8UC4, const_cast<uint8_t*>(texture->row(0)),
               texture->bytesPerRow());
  cv::Mat out;
  cv::cvtColor(
      view, out,
      texture->format() == TextureFormat::RGBA8Unorm ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
  return out;
}

// Runs the event loop over the view's compositions: `step` sees each one (its pairs in the view)
// and says when it has seen enough. False when the deadline passed first.
bool eachComposition(corvane::LayoutView* view,
                     const std::function<bool(const platform::PixelBufferRef&,
                                              const corvane::compute::TextureRef&)>& step) {
  QEventLoop loop;
  bool reached = false;
  QObject context;
  QObject::connect(
      view, &corvane::LayoutView::composed, &context,
      [&](const platform::PixelBufferRef& picture, const corvane::compute::TextureRef& source) {
        if (reached || !picture || !source) return;
        if (step(picture, source)) {
          reached = true;
          loop.quit();
        }
      });
  QTimer::singleShot(kDeadlineMs, &context, [&loop] { loop.quit(); });
  loop.exec();
  return reached;
}

bool samePairs(const std::vector<LayoutRoiPair>& a, const std::vector<LayoutRoiPair>& b) {
  auto same = [](const corvane::LayoutRect& p, const corvane::LayoutRect& q) {
    return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same(a[i].src_rect, b[i].src_rect) || !same(a[i].dst_rect, b[i].dst_rect)) return false;
  return true;
}

// Waits out a mode change (the cut, people joining, any eased move of the tiles) until the still
// scene gives the same pairs composition after composition, then takes that composition.
bool settledComposition(corvane::LayoutView* view, Composition& out) {
  int count = 0;
  int steady = 0;
  auto steadySince = std::chrono::steady_clock::now();
  std::vector<LayoutRoiPair> last;
  return eachComposition(view, [&](const auto& picture, const auto& source) {
    const auto now = std::chrono::steady_clock::now();
    steady = samePairs(view->roiPairList, last) ? steady + 1 : 0;
    if (steady == 0) steadySince = now;
    last = view->roiPairList;
    if (++count < kSettleCompositions || steady < kSteadyCompositions ||
        now - steadySince < kSteadyTime)
      return false;
    out.picture = pictureOf(picture);
    out.source = sourceOf(source);
    out.pairs = view->roiPairList;
    return true;
  });
}

// Holds the clip still while the checks run: paused, then stepped with the player window's own
// Forward and Backward buttons between two neighbouring frames, one step for each composed
// output, so what the analysis sees does not move on while it lags behind on a loaded machine.
class StillScene {
 public:
  StillScene(corvane::PlayerController* player, corvane::LayoutView* output) : player_(player) {
    QObject::connect(output, &corvane::LayoutView::composed, &context_, [this] { schedule(); });
    // A frame the frame path drops composes nothing: the next step then comes from here.
    watchdog_.setInterval(1000);
    QObject::connect(&watchdog_, &QTimer::timeout, &context_, [this] { step(); });
    step();
  }

 private:
  void schedule() {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, &context_, [this] {
      pending_ = false;
      step();
    });
  }
  void step() {
    if (!player_) return;
    (forward_ ? player_->forwardButton : player_->backwardButton)->click();
    forward_ = !forward_;
    watchdog_.start();
  }

  QPointer<corvane::PlayerController> player_;
  QObject context_;
  QTimer watchdog_;
  bool forward_ = true;
  bool pending_ = false;
};

corvane::CustomButton* modeButton(corvane::ControlBoardController& board,
                                  std::initializer_list<corvane::Display> modes) {
  for (corvane::CustomButton* b : board.displayModeButtons())
    for (corvane::Display mode : modes)
      if (b && b->tag == int(corvane::rawValue(mode))) return b;
  return nullptr;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string describe(const LayoutRoiPair& t) {
  std::ostringstream s;
  s << "src " << t.src_rect.x << "," << t.src_rect.y << " " << t.src_rect.width << "x"
    << t.src_rect.height << " -> dst " << t.dst_rect.x << "," << t.dst_rect.y << " "
    << t.dst_rect.width << "x" << t.dst_rect.height;
  return s.str();
}

// The picture checks both modes share: every tile is OpenCV's own crop and scale of the source.
void expectTilesMatchTheSource(const Composition& c, const char* mode) {
  for (const LayoutRoiPair& tile : e2e::tiles(c.pairs)) {
    double difference = e2e::tileDifference(c.picture, c.source, tile);
    EXPECT_LT(difference, kTileTolerance) << mode << " tile " << describe(tile);
  }
}

// Mean lightness and saturation (0..1, HLS) of a BGRA picture.
std::pair<double, double> lightnessAndSaturation(const cv::Mat& bgra) {
  cv::Mat bgr, hls;
  cv::cvtColor(bgra, bgr, cv::COLOR_BGRA2BGR);
  cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS_FULL);
  cv::Scalar mean = cv::mean(hls);
  return {mean[1] / 255.0, mean[2] / 255.0};
}

struct Scene {
  e2e::Placement placement;
  std::vector<e2e::Person> people;
  cv::Mat unturned;
};

// Where the labelled people are in this composition's source frame.
std::vector<cv::Rect2d> facesIn(const Scene& scene, const cv::Mat& source) {
  int turn = e2e::measureTurn(source, scene.unturned);
  std::vector<cv::Rect2d> faces;
  for (const auto& p : scene.people) faces.push_back(e2e::turned(p.face, turn, source.cols));
  return faces;
}

// The direction the microphones would report for a column of the frame: the angle that the
// layout engine's own mapping turns into the column nearest it, less the offset the framework adds
// from the configuration. A file is a 360-degree source only at the camera's 360-degree width.
int angleFor(double column, int width, int offset) {
  selvo::VoiceGeometry geometry;
  geometry.is360 = width == 4992;
  geometry.width = width;
  int best = 0;
  double nearest = 1e18;
  for (int v = -179; v <= 180; ++v) {
    const double c = selvo::SpeakerTracker::columnForAngle(v, geometry);
    if (c >= 0 && std::abs(c - column) < nearest) {
      nearest = std::abs(c - column);
      best = v;
    }
  }
  const int angle = (((best - offset) % 360) + 360) % 360;
  return angle == 0 ? 360 : angle;  // 0 is "no direction" to the polling
}

// Whether the tile is the speaker's own shot: their head and shoulders whole in it, their face the
// one nearest its centre, and not a group shot of half the room or more.
bool showsSpeaker(const LayoutRoiPair& tile, const std::vector<cv::Rect2d>& faces, size_t speaker,
                  int width) {
  if (tile.src_rect.width >= width / 2.0) return false;
  if (!e2e::holds(tile.src_rect, e2e::headAndShoulders(faces[speaker]), width)) return false;
  const double centre = tile.src_rect.x + tile.src_rect.width / 2;
  auto distance = [&](const cv::Rect2d& f) {
    double d = std::fmod(std::abs(f.x + f.width / 2 - centre), double(width));
    return std::min(d, width - d);
  };
  for (size_t p = 0; p < faces.size(); ++p)
    if (p != speaker && distance(faces[p]) < distance(faces[speaker])) return false;
  return true;
}

// The tile that shows the most of the output.
const LayoutRoiPair* mainTile(const std::vector<LayoutRoiPair>& tiles) {
  auto it = std::max_element(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) {
    return a.dst_rect.width * a.dst_rect.height < b.dst_rect.width * b.dst_rect.height;
  });
  return it == tiles.end() ? nullptr : &*it;
}

// Whether the tile's source rectangle cuts through the face: partly inside, partly out.
bool cuts(const corvane::LayoutRect& src, const cv::Rect2d& face, int width) {
  for (int k = -1; k <= 1; ++k) {
    cv::Rect2d shifted(face.x + k * width, face.y, face.width, face.height);
    cv::Rect2d inside = shifted & cv::Rect2d(src.x, src.y, src.width, src.height);
    if (inside.area() > 0.05 * face.area() && inside.area() < 0.95 * face.area()) return true;
  }
  return false;
}

std::string describeTiles(const std::vector<LayoutRoiPair>& cells,
                          const std::vector<cv::Rect2d>& faces) {
  std::ostringstream s;
  s << "tiles:";
  for (const auto& t : cells) s << "\n  " << describe(t);
  s << "\npeople (face boxes in this frame):";
  for (const auto& f : faces)
    s << "\n  x " << f.x << " y " << f.y << " " << f.width << "x" << f.height;
  return s.str();
}

// The face model run on a tile against the ground truth: it finds every face wholly inside the
// tile, and whatever it finds with confidence is one of the people there (a face cut by the tile's
// edge may be found or not).
constexpr float kConfidentFace = 0.75f;
void expectFacesFound(const Composition& c, const LayoutRoiPair& tile,
                      const std::vector<cv::Rect2d>& faces, selvo::BlazeFaceModel& model,
                      const char* mode) {
  const int width = c.source.cols;
  const cv::Mat pixels = e2e::tilePixels(c.picture, tile);
  const auto found = e2e::findFaces(model, pixels);
  std::vector<cv::Rect2d> inSource;
  for (const auto& f : found) inSource.push_back(e2e::toSource(tile, f.box));
  // Whether a found face's centre lies on a labelled face (grown by a quarter), at any turn.
  auto on = [&](const cv::Rect2d& foundBox, const cv::Rect2d& face) {
    const cv::Point2d centre(foundBox.x + foundBox.width / 2, foundBox.y + foundBox.height / 2);
    for (int k = -1; k <= 1; ++k) {
      cv::Rect2d grown(face.x + k * width - face.width / 4, face.y - face.height / 4,
                       face.width * 1.5, face.height * 1.5);
      if (grown.contains(centre)) return true;
    }
    return false;
  };
  bool wrong = false;
  for (size_t p = 0; p < faces.size(); ++p) {
    if (!e2e::holds(tile.src_rect, faces[p], width)) continue;
    bool seen = false;
    for (const auto& box : inSource) seen = seen || on(box, faces[p]);
    EXPECT_TRUE(seen) << mode << ": the face of person " << p << " not found in " << describe(tile);
    wrong = wrong || !seen;
  }
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].score < kConfidentFace) continue;
    bool someone = false;
    for (const auto& face : faces) someone = someone || on(inSource[i], face);
    EXPECT_TRUE(someone) << mode << ": a face (score " << found[i].score << ") where nobody is, at "
                         << inSource[i].x << "," << inSource[i].y << " in " << describe(tile);
    wrong = wrong || !someone;
  }
  if (wrong) {
    static int kept = 0;
    cv::imwrite(CORVANE_E2E_OUTPUT_DIR "/studio-faces-" + std::to_string(++kept) + ".png", pixels);
  }
}

// Grid: every person whole in some cell, no cell edge through a face, no cell empty, and in each
// cell the face model finds as many faces as people the ground truth puts there.
// The detected boxes the layout had when the grid settled, for the grid checks' messages.
std::string boxesAtGrid;

void checkGrid(const Composition& c, const Scene& scene, selvo::BlazeFaceModel& model) {
  const auto cells = e2e::tiles(c.pairs);
  const auto faces = facesIn(scene, c.source);
  const int width = c.source.cols;
  ASSERT_GE(cells.size(), 2u) << "a grid of one cell for " << faces.size() << " people";
  ASSERT_LE(cells.size(), faces.size()) << "more cells than people";
  SCOPED_TRACE(describeTiles(cells, faces) + boxesAtGrid);
  std::vector<int> peopleInCell(cells.size(), 0);
  for (size_t p = 0; p < faces.size(); ++p) {
    int holding = 0;
    for (size_t k = 0; k < cells.size(); ++k) {
      if (!e2e::holds(cells[k].src_rect, e2e::headAndShoulders(faces[p]), width)) continue;
      ++holding;
      ++peopleInCell[k];
    }
    EXPECT_GE(holding, 1) << "person " << p << " (" << scene.people[p].photo
                          << ") whole in no cell";
    for (const auto& cell : cells)
      EXPECT_FALSE(cuts(cell.src_rect, faces[p], width))
          << "cell " << describe(cell) << " cuts through the face of person " << p;
  }
  for (size_t k = 0; k < cells.size(); ++k) {
    EXPECT_GE(peopleInCell[k], 1) << "empty cell " << describe(cells[k]);
    expectFacesFound(c, cells[k], faces, model, "grid");
  }
  expectTilesMatchTheSource(c, "grid");
}

// Compose: the band over the row shows the whole picture and cuts no face at its top or bottom;
// below it every person is whole in exactly one tile and no tile edge runs through a face.
void checkCompose(const Composition& c, const Scene& scene) {
  const auto all = e2e::tiles(c.pairs);
  const auto faces = facesIn(scene, c.source);
  const int width = c.source.cols;
  SCOPED_TRACE(describeTiles(all, faces));
  std::vector<LayoutRoiPair> row;
  for (const auto& t : all) {
    const bool band = t.dst_rect.y == 0 && t.dst_rect.width >= c.picture.cols - 1;
    if (!band) row.push_back(t);
  }
  ASSERT_GE(row.size(), 2u) << "no row of tiles under the band";
  for (size_t p = 0; p < faces.size(); ++p) {
    int holding = 0;
    for (const auto& t : row)
      holding += e2e::holds(t.src_rect, e2e::headAndShoulders(faces[p]), width) ? 1 : 0;
    EXPECT_EQ(holding, 1) << "person " << p << " (" << scene.people[p].photo << ") whole in "
                          << holding << " tiles";
    for (const auto& t : all)
      EXPECT_FALSE(cuts(t.src_rect, faces[p], width))
          << "tile " << describe(t) << " cuts through the face of person " << p;
  }
  expectTilesMatchTheSource(c, "compose");
}

// The grid composition and the scene, for the checks that run after the program has ended.
Composition gridSeen;
Scene sceneSeen;

}  // namespace

// The program as a user runs it, in this process: fresh folders, no camera, the demo clip opened
// through the file player window, grid, compose and speaker modes chosen on the control board, the
// output checked against the clip's ground truth and OpenCV's own crops, and a clean quit on
// closing.
TEST(StudioRun, DemoClipThroughGridAndSpeakerModesAndACleanQuit) {
  const std::string clip = std::string(CORVANE_ASSETS_DIR) + "/demo/demo_360.mp4";
  if (!QFile::exists(QString::fromStdString(clip)))
    GTEST_SKIP() << "no demo clip (scripts/setup makes it)";
  if (!std::getenv("DISPLAY"))
    GTEST_SKIP() << "no X server (scripts/test runs this under xvfb-run)";
  Scene scene;
  std::string error;
  scene.placement = e2e::Placement::load(
      std::string(CORVANE_ASSETS_DIR) + "/demo/demo_360.placement.json", &error);
  ASSERT_FALSE(scene.placement.photos.empty()) << error;
  scene.people = e2e::labelledPeople(
      scene.placement, std::string(CORVANE_TEST_DATA_DIR) + "/vision/face_boxes.json");
  scene.unturned =
      e2e::unturnedPanorama(scene.placement, std::string(CORVANE_ASSETS_DIR) + "/photos");
  ASSERT_FALSE(scene.people.empty());
  ASSERT_FALSE(scene.unturned.empty());
  selvo::BlazeFaceModel model;
  ASSERT_TRUE(model.Load(std::string(CORVANE_ASSETS_DIR) + "/models/" +
                         "face_detection_back_256x256.onnx"));

  testsupport::ScopedHome home;
  const QString settingsPath =
      QString::fromStdString(home.config() + "/corvane-studio/corvane-studio.conf");
  {
    // A user who has seen the tutorial: the main window comes up at once.
    QDir().mkpath(QString::fromStdString(home.config() + "/corvane-studio"));
    QSettings defaults(settingsPath, QSettings::IniFormat);
    defaults.setValue("TutorialSkip", true);
  }
  struct stat before {};
  ASSERT_EQ(::stat(settingsPath.toLocal8Bit().constData(), &before), 0);
  {
    // The language tables where scripts/setup installs them.
    QString tables = QString::fromStdString(home.localLibrary() + "/Corvane Studio/localizable");
    QDir().mkpath(tables);
    QDir source(QStringLiteral(CORVANE_SOURCE_DIR "/resources/app/localizable"));
    for (const QString& name : source.entryList({"*.json"}))
      QFile::copy(source.filePath(name), tables + "/" + name);
  }

  // The virtual camera's loopback device, made beforehand as scripts/setup's module makes it.
  testsupport::FakeSysfs sysfs;
  sysfs.addVirtualNode("video7", corvane::VirtualCameraSink::kCardLabel);
  // The program's sink is made once for the process and stops its output on the way out, so the
  // device and the output live on to the end of the process.
  static auto* device = new testsupport::FakeV4l2Device;
  testsupport::FakeV4l2Device& loopback = *device;
  loopback.addNode(sysfs.devicePath("video7"), testsupport::FakeV4l2Device::loopbackNode(
                                                   corvane::VirtualCameraSink::kCardLabel, 7,
                                                   platform::LoopbackOutput::kClientUsageEvent));
  loopback.keepLastWriteOnly();
  static auto* loopbackOutput =
      new platform::LoopbackOutput(loopback, sysfs.sysRoot(), sysfs.devRoot());
  corvane::VirtualCameraSink::Override::use(loopbackOutput);

  // The virtual camera's assistant at the end of the link, in this run's runtime folder: it takes
  // every frame the link hands over, on its own thread.
  const std::string runtime = home.root() + "/runtime";
  QDir().mkpath(QString::fromStdString(runtime));
  // Private, as a session's runtime folder is, whatever the umask: the program keeps its lock and
  // socket only in a folder of the user's own.
  ::chmod(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // Where the link's two ends meet, by the rule both use.
  const std::optional<std::string> linkSocket = platform::MachManager::assistantSocketPath();
  ASSERT_TRUE(linkSocket.has_value());
  ASSERT_EQ(*linkSocket, runtime + "/" + platform::MachManager::kAssistantServiceName);
  testsupport::FakeAssistantPeer peer(*linkSocket);
  std::atomic<int> linkFrames{0};
  std::mutex linkMutex;
  testsupport::FakeAssistantPeer::Frame lastLinkFrame;
  std::thread assistant([&] {
    if (!peer.acceptStudio()) return;
    testsupport::FakeAssistantPeer::Frame frame;
    while (peer.readFrame(frame)) {
      std::lock_guard lock(linkMutex);
      lastLinkFrame = frame;
      ++linkFrames;
    }
  });

  bool playing = false;
  cv::Mat lastOutput;
  std::vector<uint8_t> lastWritten;
  Composition grid, compose, speakerGroup, speakerHeld;
  // Compose after a saved layout was loaded.
  std::vector<Composition> loadedSamples;
  int savedBoxes = 0, loadedBoxes = 0;
  bool gridSettled = false, composeSettled = false, groupSettled = false, held = false,
       everyoneFound = false;
  std::vector<size_t> unfound;
  int heldAfter = -1, speakerBound = 0;
  std::string lastVoiceScene;
  const QString gridShot = QStringLiteral(CORVANE_E2E_OUTPUT_DIR "/studio-grid.png");
  const QString speakerShot = QStringLiteral(CORVANE_E2E_OUTPUT_DIR "/studio-speaker.png");
  int shotsSaved = 0;
  QImage gridScreen;
  cv::Mat previewAtShot, outputAtShot;
  QRect previewArea, outputArea;
  bool outputShown = false;
  // Focus and presentation, the presets, a drag on a popup over the preview.
  Composition focusSeen, presentationSeen;
  bool focusSettled = false, presentationSettled = false;
  std::pair<double, double> beforePreset{-1, -1}, standardPreset{-1, -1}, brightPreset{-1, -1};
  size_t roisBeforeDrag = 0, roisAfterDrag = 0;
  bool dragOverPreview = false;
  char arg0[] = "corvane-studio";
  char* argv[] = {arg0, nullptr};
  int rc = corvane::studioMain(1, argv, [&](corvane::StudioRun& run) {
    QTimer::singleShot(0, &run.window, [&] {
      // The file player's own open path, its chooser answered here.
      auto* player = corvane::PlayerController::windowController().showWindow();
      ASSERT_NE(player, nullptr);
      player->selectFileButton->click();
      auto* chooser = player->window()->findChild<QFileDialog*>();
      ASSERT_NE(chooser, nullptr);
      chooser->selectFile(QString::fromStdString(clip));
      // Played with the window's own button once the clip is open.
      QPointer<corvane::PlayerController> window(player);
      player->playerManager().setupComplete->bind([window](bool ok) {
        if (ok && window) window->videoPlayButton->click();
      });
      QMetaObject::invokeMethod(chooser, "accept");
      auto finish = [&] {
        player->window()->close();
        run.window.close();
      };

      corvane::MainController* main = nullptr;
      playing = waitForFrames([&] {
        main = run.window.findChild<corvane::MainController*>();
        auto out = corvane::MetalManager::shared().vxdPixelBuffer();
        return main && main->metalView && out && e2e::greyLevels(pictureOf(out)) > 8;
      });
      if (!playing) return finish();
      // The player window beside the main window, so the screenshots show the main window whole.
      player->window()->move(run.window.frameGeometry().right() + 10, run.window.y());
      corvane::LayoutView* output = main->metalView;
      // Paused with the window's play button, then held still.
      player->videoPlayButton->click();
      StillScene still(player, output);
      corvane::ControlBoardController* board = main->controlBoardController();
      corvane::CustomButton* gridButton = modeButton(*board, {corvane::Display::grid});
      corvane::CustomButton* composeButton = modeButton(*board, {corvane::Display::compose});
      corvane::CustomButton* speakerButton =
          modeButton(*board, {corvane::Display::speaker, corvane::Display::singleSpeaker});
      EXPECT_NE(gridButton, nullptr);
      EXPECT_NE(composeButton, nullptr);
      EXPECT_NE(speakerButton, nullptr);
      if (!gridButton || !composeButton || !speakerButton) return finish();

      // Everybody found where they are in the still picture. Automatic detection stays off for a
      // user who has not turned tracking on, so the boxes are the launch detection's, made on a
      // frame of the turning clip: found again here as a user does it, with the board's Detect
      // button once its face-scan animation lets it be pressed.
      waitForFrames([&] {
        return board->faceAutoDetectButton->isEnabled() && !run.camera.isFaceAutoDetect->value();
      });
      board->faceAutoDetectButton->click();
      bool taken = false;
      everyoneFound = eachComposition(output, [&](const auto&, const auto& source) {
        // The request is taken with the next analysed frame; its result, which may come frames
        // later (a slow machine, or the launch detection's pass still running), replaces every
        // box. Boxes of an older pass near enough to everyone do not count.
        taken = taken || !run.camera.isFaceAutoDetect->value();
        auto facade = run.camera.manager();
        if (!taken || !facade || facade->detectionAskedPending()) return false;
        std::vector<cv::Rect2d> found;
        for (const auto& r : facade->GetDetectRect())
          found.emplace_back(r.rect.x, r.rect.y, r.rect.width, r.rect.height);
        const cv::Mat src = sourceOf(source);
        unfound = e2e::unfoundPeople(facesIn(scene, src), found, src.cols, kNearFace);
        return unfound.empty();
      });

      // Grid, pressed as a user presses it.
      gridButton->click();
      gridSettled = settledComposition(output, grid);
      if (auto facade = run.camera.manager()) {
        std::ostringstream boxes;
        boxes << "detected boxes:";
        for (const auto& r : facade->GetDetectRect())
          boxes << " " << r.rect.x << "," << r.rect.y << " " << r.rect.width << "x"
                << r.rect.height;
        boxesAtGrid = boxes.str();
      }
      auto grab = [&](const QString& path) {
        // Painted now, so the screen shows the pictures the renderer holds at this moment.
        run.window.repaint();
        QImage shot;
        if (QScreen* screen = run.window.screen())
          shot = screen->grabWindow(run.window.winId()).toImage();
        if (!shot.isNull() && shot.save(path)) ++shotsSaved;
        return shot;
      };
      gridScreen = grab(gridShot);
      // What the preview and the output view held when the screen was grabbed.
      if (auto control = corvane::MetalManager::shared().controlPixelBuffer())
        previewAtShot = pictureOf(control);
      if (auto out = corvane::MetalManager::shared().vxdPixelBuffer())
        outputAtShot = pictureOf(out);
      if (main->controlMetalView)
        previewArea = QRect(main->controlMetalView->mapTo(&run.window, QPoint(0, 0)),
                            main->controlMetalView->size());
      outputShown = output->isVisible();
      if (outputShown) outputArea = QRect(output->mapTo(&run.window, QPoint(0, 0)), output->size());

      // Compose, pressed as a user presses it.
      composeButton->click();
      composeSettled = settledComposition(output, compose);

      // Speaker: first nobody speaks (a file has no voice direction).
      speakerButton->click();
      groupSettled = settledComposition(output, speakerGroup);
      // Then one person's direction, handed on each frame the way the polling hands it.
      {
        const size_t speaker = 1 + scene.people.size() / 2;
        const int offset = int(corvane::ConfigManager::shared().doaOffset);
        int samples = 0, afterVoiced = 0;
        std::optional<std::chrono::steady_clock::time_point> voiced;
        held = eachComposition(output, [&](const auto& picture, const auto& source) {
          cv::Mat src = sourceOf(source);
          const auto faces = facesIn(scene, src);
          const cv::Rect2d& face = faces[speaker];
          run.camera.voiceDirection().handleDoa(angleFor(face.x + face.width / 2, src.cols, offset),
                                                true);
          // The polling's statistics pass the direction on as voiced once a window of samples
          // agrees; from then on the engine has its confirmation time and dwell, then the cut.
          const auto now = std::chrono::steady_clock::now();
          if (++samples == kDoaWindow) voiced = now;
          if (voiced) {
            ++afterVoiced;
            if (now - *voiced <= kConfirmAndDwell) speakerBound = afterVoiced + kTransitionFrames;
          }
          auto pairs = e2e::tiles(output->roiPairList);
          const LayoutRoiPair* main = mainTile(pairs);
          lastVoiceScene = describeTiles(pairs, faces);
          if (!main || !showsSpeaker(*main, faces, speaker, src.cols)) return false;
          heldAfter = afterVoiced;
          speakerHeld.picture = pictureOf(picture);
          speakerHeld.source = src;
          speakerHeld.pairs = output->roiPairList;
          return true;
        });
      }
      grab(speakerShot);

      // Focus and presentation: the focus rectangle's content, the presentation layout.
      for (auto [mode, seen, settled, shot] :
           {std::tuple{corvane::Display::focus, &focusSeen, &focusSettled, "studio-focus.png"},
            std::tuple{corvane::Display::presentation, &presentationSeen, &presentationSettled,
                       "studio-presentation.png"}}) {
        corvane::CustomButton* button = modeButton(*board, {mode});
        EXPECT_NE(button, nullptr) << "no button for mode " << int(corvane::rawValue(mode));
        if (!button) continue;
        button->click();
        *settled = settledComposition(output, *seen);
        grab(QStringLiteral(CORVANE_E2E_OUTPUT_DIR "/") + shot);
      }

      // A preset: the preview's picture before, with the neutral one, then with a bright one.
      auto previewNow = [&] {
        std::pair<double, double> measured{-1, -1};
        eachComposition(main->controlMetalView, [&](const auto& picture, const auto&) {
          measured = lightnessAndSaturation(pictureOf(picture));
          return true;
        });
        return measured;
      };
      auto choosePreset = [&](const QString& name) {
        int index = board->pullDownButton->findText(name);
        EXPECT_GE(index, 0) << name.toStdString();
        if (index < 0) return;
        board->pullDownButton->setCurrentIndex(index);
        emit board->pullDownButton->activated(index);
        // The compositions after the choice have the preset's values.
        int n = 0;
        eachComposition(main->controlMetalView, [&](const auto&, const auto&) { return ++n > 3; });
      };
      beforePreset = previewNow();
      choosePreset(QStringLiteral("Standard"));
      standardPreset = previewNow();
      choosePreset(QStringLiteral("Bright"));
      brightPreset = previewNow();
      choosePreset(QStringLiteral("Standard"));

      // A drag across the record popup where it lies over the preview adds no ROI.
      if (auto facade = run.camera.manager()) {
        main->toggleSaveRoiPopup(true);
        QApplication::processEvents();
        QRect over = main->popups().saveRoiView()->geometry() & main->controlView->geometry();
        dragOverPreview =
            !main->popups().saveRoiView()->isHidden() && over.width() > 100 && over.height() > 40;
        roisBeforeDrag = facade->GetManualRect().size();
        if (dragOverPreview) {
          QWindow* handle = run.window.windowHandle();
          auto at = [&](QPoint p) { return main->contentView->mapTo(&run.window, p); };
          QPoint from = over.topLeft() + QPoint(20, 20), to = over.bottomRight() - QPoint(20, 20);
          QTest::mouseMove(handle, at(from));
          QTest::mousePress(handle, Qt::LeftButton, {}, at(from));
          for (int i = 1; i <= 8; ++i) QTest::mouseMove(handle, at(from + (to - from) * i / 8));
          QTest::mouseRelease(handle, Qt::LeftButton, {}, at(to));
          int n = 0;
          eachComposition(output, [&](const auto&, const auto&) { return ++n > 5; });
          grab(QStringLiteral(CORVANE_E2E_OUTPUT_DIR "/studio-popup-drag.png"));
        }
        roisAfterDrag = facade->GetManualRect().size();
        main->toggleSaveRoiPopup(true);
      }
      // The output as the virtual camera's device last took it, beside the last composed one.
      auto out = corvane::MetalManager::shared().vxdPixelBuffer();
      eachComposition(output, [&](const auto& picture, const auto&) {
        lastWritten = loopback.writtenBytes();
        lastOutput = pictureOf(picture);
        return !lastWritten.empty();
      });

      // A layout of eight boxes saved as "Layout 1", every box removed, the layout loaded again
      // through the same popup, then compose: samples of the output over the next frames.
      if (auto facade = run.camera.manager()) {
        const corvane::CameraFormat format = run.camera.cameraFormat();
        const int w = format.width, h = format.height;
        // The boxes' changes are taken with the frames that follow.
        const auto someFrames = [&] {
          int n = 0;
          eachComposition(output, [&](const auto&, const auto&) { return ++n > 5; });
        };
        facade->ClearAllRect();
        someFrames();
        for (int i = 0; i < kSavedBoxes; ++i) {
          const int x = w / 200 + i * w / kSavedBoxes;
          facade->AddNewRect(x, h / 8, x + w * 9 / (10 * kSavedBoxes), h * 4 / 5);
        }
        someFrames();
        savedBoxes = int(facade->GetManualRect().size());
        corvane::SaveRoiViewController* popup = main->saveRoi();
        main->toggleSaveRoiPopup(true);
        QApplication::processEvents();
        popup->roiPullDownButton->setCurrentIndex(0);  // "Layout 1"
        popup->roiOkButton->click();
        facade->ClearAllRect();
        someFrames();
        main->toggleSaveRoiPopup(false);
        QApplication::processEvents();
        popup->roiPullDownButton->setCurrentIndex(1);  // "Layout 1" after "None"
        popup->onClickRoiPullDownButton();
        popup->roiOkButton->click();
        someFrames();
        loadedBoxes = int(facade->GetManualRect().size());
        composeButton->click();
        Composition settled;
        if (settledComposition(output, settled)) {
          int count = 0;
          eachComposition(output, [&](const auto& picture, const auto& source) {
            if (++count % 5 != 0) return false;
            loadedSamples.push_back({pictureOf(picture), sourceOf(source), output->roiPairList});
            return loadedSamples.size() >= 7;
          });
        }
      }
      finish();
    });
  });

  peer.shutdown();
  assistant.join();
  peer.disconnect();

  EXPECT_EQ(rc, 0);
  ASSERT_TRUE(playing) << "no composed picture within the deadline";

  {
    std::ostringstream who;
    for (size_t p : unfound) who << " " << p << " (" << scene.people[p].photo << ")";
    ASSERT_TRUE(everyoneFound) << "the program's detection never found everybody; missed:"
                               << who.str();
  }

  // Grid mode.
  ASSERT_TRUE(gridSettled) << "no grid composition within the deadline";
  cv::imwrite(CORVANE_E2E_OUTPUT_DIR "/studio-grid-output.png", grid.picture);
  gridSeen = grid;
  sceneSeen = scene;
  checkGrid(grid, scene, model);

  // Compose mode.
  ASSERT_TRUE(composeSettled) << "no compose composition within the deadline";
  cv::imwrite(CORVANE_E2E_OUTPUT_DIR "/studio-compose-output.png", compose.picture);
  checkCompose(compose, scene);

  // The screenshot: the preview shows the panorama the renderer composed, the output view the
  // composed output.
  ASSERT_FALSE(gridScreen.isNull()) << "no screenshot";
  {
    QImage screen = gridScreen.convertToFormat(QImage::Format_RGB888);
    cv::Mat shot(screen.height(), screen.width(), CV_8UC3, screen.bits(), screen.bytesPerLine());
    cv::cvtColor(shot, shot, cv::COLOR_RGB2BGR);
    const double dpr = double(screen.width()) / std::max(1, gridScreen.width());
    auto region = [&](const QRect& r) {
      cv::Rect area(int(r.x() * dpr), int(r.y() * dpr), int(r.width() * dpr),
                    int(r.height() * dpr));
      return shot(area & cv::Rect(0, 0, shot.cols, shot.rows)).clone();
    };
    ASSERT_FALSE(previewAtShot.empty());
    ASSERT_FALSE(previewArea.isEmpty());
    cv::Mat preview = region(previewArea), expected;
    cv::cvtColor(previewAtShot, expected, cv::COLOR_BGRA2BGR);
    cv::resize(expected, expected, preview.size(), 0, 0, cv::INTER_AREA);
    EXPECT_GT(e2e::greyLevels(preview), 8) << "blank preview";
    EXPECT_LT(e2e::meanDifference(preview, expected), 12.0) << "the preview region does not show "
                                                               "the composed panorama";
    if (outputShown) {
      cv::Mat shown = region(outputArea), composed;
      cv::cvtColor(outputAtShot, composed, cv::COLOR_BGRA2BGR);
      cv::resize(composed, composed, shown.size(), 0, 0, cv::INTER_AREA);
      EXPECT_GT(e2e::greyLevels(shown), 8) << "blank output view";
      EXPECT_LT(e2e::meanDifference(shown, composed), 12.0)
          << "the output view does not show the composed output";
    }
  }

  // Speaker mode, nobody speaking: everyone is in the picture.
  ASSERT_TRUE(groupSettled) << "no speaker-mode composition within the deadline";
  {
    const auto faces = facesIn(scene, speakerGroup.source);
    for (size_t p = 0; p < faces.size(); ++p) {
      bool shown = false;
      for (const auto& tile : e2e::tiles(speakerGroup.pairs))
        shown = shown || e2e::holds(tile.src_rect, faces[p], speakerGroup.source.cols);
      EXPECT_TRUE(shown) << "person " << p << " (" << scene.people[p].photo
                         << ") not in the output";
    }
    expectTilesMatchTheSource(speakerGroup, "speaker (nobody speaking)");
  }
  // One person speaking: they take the main tile within the engine's confirmation time and
  // transition, and it is their face there.
  {
    ASSERT_TRUE(held) << "the speaker (person " << 1 + scene.people.size() / 2
                      << ") never held the main tile; the last output's " << lastVoiceScene;
    cv::imwrite(CORVANE_E2E_OUTPUT_DIR "/studio-speaker-output.png", speakerHeld.picture);
    EXPECT_LE(heldAfter, speakerBound) << "compositions until the speaker held the main tile";
    {
      auto pairs = e2e::tiles(speakerHeld.pairs);
      const LayoutRoiPair* main = mainTile(pairs);
      ASSERT_NE(main, nullptr);
      expectFacesFound(speakerHeld, *main, facesIn(scene, speakerHeld.source), model, "speaker");
      expectTilesMatchTheSource(speakerHeld, "speaker");
    }
  }
  // Focus and presentation show people: each tile is the source's picture there (not black),
  // and somebody's face lies in the picture.
  for (auto [name, seen, settled] : {std::tuple{"focus", &focusSeen, focusSettled},
                                     std::tuple{"presentation", &presentationSeen,
                                                presentationSettled}}) {
    ASSERT_TRUE(settled) << "no " << name << " composition within the deadline";
    cv::imwrite(std::string(CORVANE_E2E_OUTPUT_DIR "/studio-") + name + "-output.png",
                seen->picture);
    EXPECT_GT(e2e::greyLevels(seen->picture), 8) << "a blank " << name << " output";
    cv::Mat gray;
    cv::cvtColor(seen->picture, gray, cv::COLOR_BGRA2GRAY);
    EXPECT_GT(size_t(cv::countNonZero(gray > 24)), gray.total() / 2) << name << " output mostly black";
    expectTilesMatchTheSource(*seen, name);
    const auto faces = facesIn(scene, seen->source);
    size_t shown = 0;
    for (const auto& face : faces)
      for (const auto& tile : e2e::tiles(seen->pairs))
        if (e2e::holds(tile.src_rect, face, seen->source.cols)) {
          ++shown;
          break;
        }
    EXPECT_GT(shown, 0u) << "nobody in the " << name << " output";
  }
  // The neutral preset leaves the picture as it was; a bright one lifts it.
  ASSERT_GE(beforePreset.first, 0) << "no preview picture before the preset";
  EXPECT_NEAR(standardPreset.first, beforePreset.first, 0.02) << "the neutral preset's lightness";
  EXPECT_NEAR(standardPreset.second, beforePreset.second, 0.02)
      << "the neutral preset's saturation";
  EXPECT_GT(brightPreset.first, standardPreset.first + 0.02) << "Bright is not brighter";
  // The drag went to the popup, not to the ROI editor beneath it.
  EXPECT_TRUE(dragOverPreview) << "the record popup did not lie over the preview";
  EXPECT_EQ(roisAfterDrag, roisBeforeDrag) << "a drag on the popup added a ROI";

  EXPECT_EQ(shotsSaved, 5) << "the screenshots kept in the build folder";

  // The frames reached the virtual camera's device as 1280 x 720 YUYV, the composed output.
  {
    v4l2_pix_format format = loopback.lastFormat();
    EXPECT_EQ(format.pixelformat, uint32_t(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(format.width, 1280u);
    EXPECT_EQ(format.height, 720u);
    auto sizes = loopback.writeSizes();
    EXPECT_GT(sizes.size(), size_t(kSettleCompositions)) << "frames written to the loopback device";
    for (size_t n : sizes) ASSERT_EQ(n, size_t(1280 * 720 * 2)) << "a partial frame";
    ASSERT_EQ(lastWritten.size(), size_t(1280 * 720 * 2));
    cv::Mat yuyv(720, 1280, CV_8UC2, lastWritten.data()), written, composed;
    cv::cvtColor(yuyv, written, cv::COLOR_YUV2BGR_YUYV);
    cv::cvtColor(lastOutput, composed, cv::COLOR_BGRA2BGR);
    cv::imwrite(CORVANE_E2E_OUTPUT_DIR "/studio-loopback-frame.png", written);
    EXPECT_GT(e2e::greyLevels(written), 8) << "a blank frame on the loopback device";
    EXPECT_LT(e2e::meanDifference(written, composed), 12.0)
        << "the loopback device's frame is not the composed output";
  }

  // The same output went the link's way to the assistant, whole BGRA pictures of the output size.
  {
    std::lock_guard lock(linkMutex);
    EXPECT_GT(linkFrames.load(), kSettleCompositions) << "frames the link handed the assistant";
    const auto& d = lastLinkFrame.description;
    EXPECT_EQ(d.width, 1280);
    EXPECT_EQ(d.height, 720);
    EXPECT_EQ(d.format, uint32_t(platform::PixelFormat::BGRA));
    ASSERT_GE(lastLinkFrame.bytes.size(), size_t(d.bytesPerRow[0]) * 720);
    cv::Mat bgra(720, 1280, CV_8UC4, lastLinkFrame.bytes.data(), d.bytesPerRow[0]), linked;
    cv::cvtColor(bgra, linked, cv::COLOR_BGRA2BGR);
    EXPECT_GT(e2e::greyLevels(linked), 8) << "a blank frame over the link";
  }

  // Compose after the saved layout was loaded: no tile of the output, nor the band, holds a black
  // block the source does not have there, in any sample.
  EXPECT_EQ(savedBoxes, kSavedBoxes) << "boxes drawn for the saved layout";
  EXPECT_EQ(loadedBoxes, savedBoxes) << "boxes the loaded layout brought back";
  ASSERT_EQ(loadedSamples.size(), 7u) << "no compose composition after loading the layout";
  for (size_t k = 0; k < loadedSamples.size(); ++k) {
    const Composition& c = loadedSamples[k];
    SCOPED_TRACE("sample " + std::to_string(k) + " " + describeTiles(e2e::tiles(c.pairs), {}));
    EXPECT_GE(e2e::tiles(c.pairs).size(), 3u) << "compose shows the band and a row of tiles";
    const std::vector<cv::Rect> holes = e2e::blackBlocks(c.picture, c.source, c.pairs);
    if (!holes.empty()) {
      cv::imwrite(CORVANE_E2E_OUTPUT_DIR "/studio-loaded-" + std::to_string(k) + ".png", c.picture);
      ADD_FAILURE() << holes.size() << " black blocks in the output, the first at " << holes[0].x
                    << "," << holes[0].y;
    }
    expectTilesMatchTheSource(c, "compose after a loaded layout");
  }
  if (!loadedSamples.empty())
    cv::imwrite(CORVANE_E2E_OUTPUT_DIR "/studio-loaded-compose-output.png",
                loadedSamples.back().picture);

  // A clean quit: the settings rewritten whole (a new file renamed over the old one, nothing left
  // beside it), and no Error line in the day log.
  struct stat after {};
  ASSERT_EQ(::stat(settingsPath.toLocal8Bit().constData(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "the settings file was not rewritten by a rename";
  {
    QSettings written(settingsPath, QSettings::IniFormat);
    EXPECT_EQ(written.status(), QSettings::NoError);
    EXPECT_TRUE(written.value("TutorialSkip").toBool());
    QDir folder(QFileInfo(settingsPath).absolutePath());
    for (const QString& name : folder.entryList(QDir::Files))
      EXPECT_TRUE(name.endsWith(".conf") || name.endsWith(".json") || name.endsWith(".plist"))
          << "left beside the settings: " << name.toStdString();
  }
  QDir logs(QString::fromStdString(home.caches() + "/corvane-studio/log"));
  QStringList days = logs.entryList({"*.log"});
  ASSERT_EQ(days.size(), 1);
  std::string log = readFile(logs.filePath(days.first()).toStdString());
  EXPECT_NE(log.find("starting"), std::string::npos);
  EXPECT_NE(log.find("Corvane Studio quits"), std::string::npos);
  // Expected here: the cloud client's failed requests (no network), the absent optional setting
  // file of a fresh machine, the alert that the missing v4l2loopback module asks for while no
  // alert window is registered yet, and the camera search giving up (no camera is attached) when
  // the run outlasts its retries.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[Error]") == std::string::npos) continue;
    if (line.find("KestovaAPIManager") != std::string::npos ||
        line.find("UpdateController") != std::string::npos ||
        line.find("loadKestovaSetting") != std::string::npos ||
        line.find("no alert controller") != std::string::npos ||
        line.find("Disconnected!!") != std::string::npos)
      continue;
    ADD_FAILURE() << "Error line in the day log: " << line;
  }
}

// The grid's stricter promise: each person whole in exactly one cell, and no cell edge through
// anyone's face. On the demo clip's crowded scene (seven people packed in the panorama, a
// 3840-wide file being a 180-degree source) neighbours share cells, each cell keeping everyone
// else's face out.
TEST(StudioRun, GridCellsHoldEachPersonOnceAndCutNobody) {
  if (gridSeen.picture.empty()) GTEST_SKIP() << "runs after StudioRun.DemoClipThrough...";
  const auto cells = e2e::tiles(gridSeen.pairs);
  const auto faces = facesIn(sceneSeen, gridSeen.source);
  const int width = gridSeen.source.cols;
  SCOPED_TRACE(describeTiles(cells, faces) + boxesAtGrid);
  for (size_t p = 0; p < faces.size(); ++p) {
    int holding = 0;
    for (const auto& cell : cells)
      holding += e2e::holds(cell.src_rect, e2e::headAndShoulders(faces[p]), width) ? 1 : 0;
    EXPECT_EQ(holding, 1) << "person " << p << " whole in " << holding << " cells";
    for (const auto& cell : cells)
      EXPECT_FALSE(cuts(cell.src_rect, faces[p], width))
          << "cell " << describe(cell) << " cuts through the face of person " << p;
  }
}

// The black-block check tells a hole from a dark part of the room: a shadow a level or two above
// black in the source, drawn a level or two darker by the band's projection, is the picture; black
// over a lit source, or where no tile lies, is a hole.
TEST(StudioRun, BlackBlocksAreHolesOverALitSourceOrNoTile) {
  struct Case {
    const char* what;
    int sourceLevel;  // the source's grey level under the tile
    int outputLevel;  // the output's level where the tile lies
    bool tileCoversAll;
    size_t holes;
  };
  const Case cases[] = {
      {"a shadow just above black, drawn just below it", 12, 6, true, 0},
      {"black where the source is black", 3, 3, true, 0},
      {"black over a lit source", 90, 0, true, 4},
      {"a lit source drawn lit", 90, 90, true, 0},
      {"black where no tile lies", 90, 0, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cv::Mat source(64, 256, CV_8UC3, cv::Scalar::all(c.sourceLevel));
    cv::Mat picture(32, 32, CV_8UC4, cv::Scalar(c.outputLevel, c.outputLevel, c.outputLevel, 255));
    LayoutRoiPair tile;
    tile.src_rect = {0, 0, 64, 64};
    tile.dst_rect = {0, 0, 32, c.tileCoversAll ? 32.0 : 16.0};
    if (!c.tileCoversAll) picture(cv::Rect(0, 0, 32, 16)).setTo(cv::Scalar::all(c.sourceLevel));
    EXPECT_EQ(e2e::blackBlocks(picture, source, {tile}).size(), c.holes);
  }
}
