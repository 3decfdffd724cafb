// The main window's per-frame ROI road: the borders from 20 control pairs, one overlay paint of
// 20 ROIs with tags, icons and handles into a 1280 x 360 picture beside painting the same 20
// bare outlines, and the whole road (merge, both compositions, borders, hand-offs) with 20 pairs
// per list beside the two compositions alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <filesystem>

#include "Bundle.h"
#include "camera/CameraManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardViewModel.h"
#include "log/LogManager.h"
#include "main/MainController.h"
#include "qt/UserDefaults.h"
#include "render/BorderView.h"
#include "render/LayoutView.h"
#include "render/MetalManager.h"
#include "render/compute/Texture.h"

using namespace corvane;

namespace {

// Both lists hold this many pairs, so every benchmark measures 20 ROIs.
constexpr int kPairs = 20;

// Control pairs across the 1280-unit panorama, one crossing the seam, with every decoration.
MainController::RoiPairs controlPairs() {
  MainController::RoiPairs pairs;
  for (int i = 0; i < kPairs; ++i) {
    auto p = std::make_shared<orlith::SelvoRoiPair>();
    p->roi_id = i + 1;
    // Types cycle with i: i = 0 gives 2, i = 1 gives 1, i = 2 gives 0, then the cycle repeats.
    p->type = i % 3 == 0 ? 2 : (i % 3 == 1 ? 1 : 0);
    p->has_border = true;
    p->has_nametag = true;
    p->has_pin_icon = i % 2 == 0;
    p->has_anchor_point = i % 4 == 0;
    p->name = "Person " + std::to_string(i + 1);
    // Source rectangles step 190 units and are 380 wide, so neighbours overlap by half. Control
    // destinations step 63 units, so i = 19 spans x 1202 to 1262.
    p->src_rect.rect = {i * 190.0, 100, 380, 600};
    p->dst_rect.rect = {i * 63.0 + 5, 60 + (i % 3) * 30.0, 60, 120};
    p->dst_rect.rect_id = i + 1;
    pairs.push_back(p);
  }
  return pairs;
}

// Output pairs: a grid of tiles over 1280 x 720.
MainController::RoiPairs outputPairs() {
  MainController::RoiPairs pairs;
  for (int i = 0; i < kPairs; ++i) {
    auto p = std::make_shared<orlith::SelvoRoiPair>();
    p->roi_id = i + 1;
    p->src_rect.rect = {i * 190.0, 100, 380, 600};
    // Five tiles of 256 x 180 per row: i = 7 sits at (512, 180), and the 20 pairs fill four rows,
    // 1280 x 720.
    p->dst_rect.rect = {(i % 5) * 256.0, (i / 5) * 180.0, 256, 180};
    p->edge_config = {0, 0, 0, 0};
    pairs.push_back(p);
  }
  return pairs;
}

compute::TextureRef panoramaTexture() {
  auto texture = compute::Texture::create(3840, 1080, compute::TextureFormat::BGRA8Unorm);
  std::vector<uint8_t> bytes(size_t(3840) * 1080 * 4);
  // A varying byte pattern, so the texture is not uniform; i = 5 gives 7.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 / 5);
  // Row stride in bytes: 3840 BGRA pixels of 4 bytes each.
  texture->replace(bytes.data(), 3840 * 4);
  return texture;
}

ConfigManager& config() {
  // One ConfigManager, built on first use, shared by every benchmark and by Road.
  static ConfigManager c{ConfigManager::Environment{}};
  return c;
}

QImage canvas() {
  QImage image(1280, 360, QImage::Format_ARGB32_Premultiplied);
  // The image is cleared only when it is made, so later iterations paint over what earlier ones
  // left.
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

static void BM_MakeBorders(benchmark::State& state) {
  auto pairs = controlPairs();
  // DoNotOptimize keeps the returned borders from being discarded as unused.
  for (auto _ : state) benchmark::DoNotOptimize(OutputFeed::makeBorders(pairs, 1280, true));
}
BENCHMARK(BM_MakeBorders)->Unit(benchmark::kMicrosecond);

static void BM_OverlayBareOutlines(benchmark::State& state) {
  BorderView view(config(), nullptr);
  view.setBorders(OutputFeed::makeBorders(controlPairs(), 1280, true));
  QImage image = canvas();
  for (auto _ : state) {
    // The painter is built and destroyed in each iteration, so the timing includes beginning and
    // ending the paint.
    QPainter painter(&image);
    view.drawOutlines(painter, QSizeF(1280, 360));
  }
}
BENCHMARK(BM_OverlayBareOutlines)->Unit(benchmark::kMicrosecond);

static void BM_OverlayFull(benchmark::State& state) {
  BorderView view(config(), nullptr);
  view.setBorders(OutputFeed::makeBorders(controlPairs(), 1280, true));
  // One ROI is selected, so the full paint also draws a selected state.
  view.setSelectedRectId(3);
  QImage image = canvas();
  for (auto _ : state) {
    QPainter painter(&image);
    view.draw(painter, QSizeF(1280, 360));
  }
}
BENCHMARK(BM_OverlayFull)->Unit(benchmark::kMicrosecond);

namespace {

struct Road {
  MetalManager metal;
  ControlBoardViewModel model;
  LogManager logger{LogManager::Environment{}};
  // User defaults go to a file under /tmp, kept apart from the user's own settings.
  platform::UserDefaults defaults{"/tmp/bench-main-roi-road.conf"};
  std::unique_ptr<CameraManager> camera;
  std::unique_ptr<MainController> controller;
  int handOffs = 0;

  Road() {
    CameraManager::Environment env;
    env.cachesFolder = [] { return std::optional<std::string>("/tmp"); };
    env.executableName = [] { return std::optional<std::string>("bench"); };
    camera = std::make_unique<CameraManager>(env);
    MainController::Environment main;
    main.camera = camera.get();
    main.viewModel = &model;
    main.config = &config();
    main.metal = &metal;
    main.logger = &logger;
    main.defaults = &defaults;
    // Both hand-off routes only count calls, so no frame leaves the process.
    main.sendPixelBuffer = [this](const platform::PixelBufferRef&) { ++handOffs; };
    main.enqueueFrame = [this](const platform::PixelBufferRef&) { ++handOffs; };
    controller = std::make_unique<MainController>(main);
    // setupMetalViews runs before the texture is handed over, and before metalView and
    // controlMetalView are used by the benchmarks.
    controller->resize(1280, 800);
    controller->setupMetalViews();
    metal.exchangeEffectTexture(panoramaTexture());
  }
};

}  // namespace

static void BM_UpdateRoiPairList(benchmark::State& state) {
  Road road;
  auto output = outputPairs();
  auto control = controlPairs();
  // A first update outside the timed loop, so one-time work is not measured.
  road.controller->updateRoiPairList(output, control);
  for (auto _ : state) road.controller->updateRoiPairList(output, control);
  // The counter includes the warm-up call as well as every timed one.
  state.counters["handOffs"] = road.handOffs;
}
// Wall time is reported and CPU time is counted for the whole process, since work may run on other
// threads.
BENCHMARK(BM_UpdateRoiPairList)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The baseline: the two compositions of the same lists alone.
static void BM_TwoCompositionsAlone(benchmark::State& state) {
  Road road;
  std::vector<LayoutRoiPair> output, control;
  for (const auto& p : outputPairs()) output.push_back(LayoutRoiPair::from(*p));
  for (const auto& p : controlPairs()) control.push_back(LayoutRoiPair::from(*p));
  // Setting the lists directly skips updateRoiPairList's merge, borders and hand-offs, leaving
  // only the two compositions to time.
  road.controller->metalView->roiPairList = output;
  road.controller->controlMetalView->roiPairList = control;
  for (auto _ : state) {
    road.controller->metalView->updateEffectFrame();
    road.controller->controlMetalView->updateEffectFrame();
  }
}
BENCHMARK(BM_TwoCompositionsAlone)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char** argv) {
  // The offscreen platform must be set before QApplication exists, so that no display is needed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Resources sit two levels above the executable: /opt/x/bin/bench gives
  // /opt/x/share/corvane-studio.
  std::string share =
      std::filesystem::path(platform::Bundle::executablePath()).parent_path().parent_path() /
      "share" / "corvane-studio";
  qputenv("CORVANE_RESOURCES_DIR", share.c_str());
  // QApplication is created before any benchmark runs, since the widgets and painters need it.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
