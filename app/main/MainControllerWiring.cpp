/*
 * Fills MainController's Environment for the running program. The manager pointers are the
 * process-wide shared instances, and the update, record and advertisement environments come from
 * their own process() calls. Each closure looks up its singleton (the sink, the extension manager,
 * the stream-state manager, the workspace or the application delegate) when it runs, not when the
 * environment is built. The popup factories build the shell's connection, language and settings
 * views inside whatever host the window passes in. Building the environment starts nothing; the
 * window decides when each closure is called.
 */
#include "main/MainControllerWiring.h"

#include <QPointer>
#include <map>
#include <utility>

#include "Workspace.h"
#include "camera/CameraManager.h"
#include "config/ConfigManager.h"
#include "controlboard/ControlBoardViewModel.h"
#include "ipc/MachManager.h"
#include "log/LogManager.h"
#include "main/SystemExtensionManager.h"
#include "main/VirtualCameraSink.h"
#include "qt/UserDefaults.h"
#include "render/MetalManager.h"
#include "shell/AppDelegate.h"
#include "shell/ConnectController.h"
#include "shell/LanguageViewController.h"
#include "shell/SettingViewController.h"

namespace corvane {

MainController::Environment mainControllerWiring() {
  MainController::Environment env;
  env.camera = &CameraManager::shared();
  env.viewModel = &ControlBoardViewModel::shared();
  env.config = &ConfigManager::shared();
  env.metal = &MetalManager::shared();
  env.logger = &LogManager::shared();
  env.defaults = &platform::UserDefaults::shared();
  env.deviceMonitor = &platform::DeviceMonitor::shared();
  env.update = UpdateController::Environment::process();
  // The virtual camera: the sink stream on our loopback device, the link to its assistant and
  // the activation that makes the device.
  env.startSinkStream = [] { return VirtualCameraSink::shared().connectCameraExtension(); };
  env.isSinkConnected = [] { return VirtualCameraSink::shared().isConnected(); };
  env.activateCameraExtension = [] { SystemExtensionManager::shared().activateCameraExtension(); };
  env.isStreaming = [] { return platform::MachManager::shared().isStreaming(); };
  env.saveRoi = SaveRoiViewController::Environment::process();
  env.advertisement = AdvertisementViewController::Environment::process();
  env.setStreamStateDelegate = [](platform::MachManagerDelegate* delegate) {
    platform::MachManager::shared().setDelegate(delegate);
  };
  env.startVirtualCameraLink = [] { platform::MachManager::shared().startAgain(); };
  env.sendPixelBuffer = [](const platform::PixelBufferRef& frame) {
    platform::MachManager::shared().sendPixelBuffer(frame);
  };
  env.enqueueFrame = [](const platform::PixelBufferRef& frame) {
    VirtualCameraSink::shared().enqueueFrame(frame);
  };
  // The delegate is looked up at each call, so before it exists or after it is gone the window
  // gets an empty optional instead of a pointer captured too early.
  env.companyModel = [] {
    AppDelegate* delegate = AppDelegate::current();
    return delegate ? delegate->companyModel() : std::optional<CompanyModel>();
  };
  env.assignMenuEvents =
      [](const std::vector<std::pair<std::string, std::function<void()>>>& list) {
        AppDelegate* delegate = AppDelegate::current();
        if (!delegate) return;
        // Maps each menu event name to a pointer to the delegate's Event member of that name. The
        // table is rebuilt on every call. For example, the pair {"menuSaveRoiEvent", f} assigns f
        // to delegate->menuSaveRoiEvent.
        const std::map<std::string, AppDelegate::Event AppDelegate::*> eventSlots = {
            {"menuLanguageEvent", &AppDelegate::menuLanguageEvent},
            {"menuPreferencesiEvent", &AppDelegate::menuPreferencesiEvent},
            {"menuUpdateEvent", &AppDelegate::menuUpdateEvent},
            {"menuAutoDetectEvent", &AppDelegate::menuAutoDetectEvent},
            {"menuDetectOnceEvent", &AppDelegate::menuDetectOnceEvent},
            {"menuAutoTrackEvent", &AppDelegate::menuAutoTrackEvent},
            {"menuCleanAllEvent", &AppDelegate::menuCleanAllEvent},
            {"menuLoadRoiEvent", &AppDelegate::menuLoadRoiEvent},
            {"menuSaveRoiEvent", &AppDelegate::menuSaveRoiEvent},
            {"menuTrackAllEvent", &AppDelegate::menuTrackAllEvent},
            {"menuUntrackAllEvent", &AppDelegate::menuUntrackAllEvent},
            {"menuWebsiteEvent", &AppDelegate::menuWebsiteEvent}};
        // Names missing from the table are skipped without a message. If the list repeats a name,
        // the later body overwrites the earlier one, because each match is a plain assignment.
        for (const auto& [name, body] : list)
          if (auto it = eventSlots.find(name); it != eventSlots.end())
            delegate->*(it->second) = body;
      };
  env.makerURL = CORVANE_MAKER_URL;
  env.vendorProductURL = CORVANE_VENDOR_PRODUCT_URL;
  env.openURL = [](const std::string& address) {
    return platform::Workspace::shared().openURL(address);
  };
  env.makeConnectController = [](QWidget* parent) -> QWidget* {
    return ConnectController::make(parent);
  };
  env.makeLanguageViewController = [](QWidget* host) -> QWidget* {
    auto* language =
        new LanguageViewController(LanguageViewController::Environment::process(), host);
    // The close action holds only a QPointer to its host, so a close that arrives after the host
    // is destroyed does nothing instead of touching a deleted widget.
    QPointer<QWidget> weak(host);
    language->closeAction = [weak] {
      if (weak) weak->hide();
    };
    return language;
  };
  env.makeSettingViewController = [](QWidget* host) -> QWidget* {
    // Built in the same way as the language popup: the popup is parented to its host, and its
    // close hides the host only while the host still exists.
    auto* setting = new SettingViewController(SettingViewController::Environment::process(), host);
    QPointer<QWidget> weak(host);
    setting->closeAction = [weak] {
      if (weak) weak->hide();
    };
    return setting;
  };
  return env;
}

}  // namespace corvane
