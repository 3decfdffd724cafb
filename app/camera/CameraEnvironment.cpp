/*
 * Builds the camera manager's default Environment from the process-wide singletons. The frame
 * hooks are routed to RenderHandoff, denoise goes to MetalManager, and analysis threads come from
 * the parallel pool. Any Override adjustment is then applied to the result.
 */
#include "camera/CameraEnvironment.h"

#include <memory>

#include "camera/ConfigCameraSettings.h"
#include "camera/PlayerManager.h"
#include "camera/ReSpeakerManager.h"
#include "camera/SelvoAnalysisFacade.h"
#include "camera/USBManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardViewModel.h"
#include "render/EffectView.h"
#include "render/MetalManager.h"
#include "render/RenderHandoff.h"
#include "selvo/ParallelPool.h"

namespace corvane {

CameraManager::Environment CameraEnvironment::process() {
  // A function-local static, made on the first call and kept for the program's life, so the
  // env.settings pointer stays valid after process returns.
  static ConfigCameraSettings settings(ConfigManager::shared());
  CameraManager::Environment env;
  env.usb = &USBManager::shared();
  env.respeaker = &ReSpeakerManager::shared();
  env.player = &PlayerManager::shared();
  env.settings = &settings;
  env.config = &ConfigManager::shared();
  env.viewModel = &ControlBoardViewModel::shared();
  env.makeFacade = SelvoAnalysisFacade::factory();
  env.startAnalysisThreads = [] { selvo::ParallelPool::secure(); };
  env.setDenoise = [](float strength) { MetalManager::shared().denoise = strength; };
  // The effect pass and the preview run on the render queue, never on the delivering queue or
  // the main thread.
  env.publishFrame = [](const platform::PixelBufferRef& frame) {
    RenderHandoff::shared().publish(frame);
  };
  env.frameAdmitted = [](const platform::PixelBufferRef& frame) {
    RenderHandoff::shared().admitted(frame);
  };
  env.frameAnalysed = [](const platform::PixelBufferRef& frame) {
    RenderHandoff::shared().analysed(frame);
  };
  env.framesDropped = [] { return RenderHandoff::shared().skipped(); };
  env.makeEffectView = [] { return EffectView::lean(); };
  // The adjustment runs last, so it can replace any member set above, such as a simulated camera's
  // devices.
  if (Override::get()) Override::get()(env);
  return env;
}

}  // namespace corvane
