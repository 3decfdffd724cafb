/*
 * Carries out the virtual camera's activation and removal requests. Each public request is queued
 * on the manager's serial queue, where activate() or deactivate() inspects the sys and dev trees
 * and runs the commands built by the command builders through env_.run. An activation result goes
 * back to the main queue, which clears the running flag, asks the sink to connect and offers a
 * restart only when it cannot. A removal result becomes a Removal, handed to its handler on the
 * manager's queue. While a removal is pending or an activation is running, a new activation fails
 * at once. Environment holds every outside effect: process() wires the real ones, and a test can
 * pass its own.
 */
#include "main/SystemExtensionManager.h"

#include <QCoreApplication>
#include <QString>
#include <filesystem>
#include <future>

#include "Bundle.h"
#include "Process.h"
#include "Workspace.h"
#include "dispatch/MainQueue.h"
#include "i18n/Localized.h"
#include "log/LogManager.h"
#include "main/VirtualCameraSink.h"
#include "shell/AlertManager.h"
#include "shell/RelaunchArguments.h"
#include "vcam/LoopbackOutput.h"

namespace fs = std::filesystem;

namespace corvane {

namespace {

// Joins an argument vector for the log, quoting any argument that holds a space: {"modprobe",
// "card_label=Kestova Virtual Camera"} logs as modprobe "card_label=Kestova Virtual Camera".
std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) {
    if (!s.empty()) s += ' ';
    s += a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
  }
  return s;
}

// The helper beside the installed program: <prefix>/libexec/corvane-studio/.
std::string helperBesideProgram() {
  // Two parent_path() calls climb from the executable to the prefix: /usr/bin/corvane-studio gives
  // /usr/libexec/corvane-studio/corvane-studio-virtual-camera.
  fs::path exe(platform::Bundle::executablePath());
  return (exe.parent_path().parent_path() / "libexec/corvane-studio/corvane-studio-virtual-camera")
      .lexically_normal()
      .string();
}

}  // namespace

SystemExtensionManager::Environment SystemExtensionManager::Environment::process() {
  Environment env;
  env.run = [](const std::vector<std::string>& argv) { return platform::Process::run(argv); };
  env.api = &platform::V4l2Api::system();
  env.helperPath = helperBesideProgram();
  env.mainQueue = &platform::MainQueue::shared();
  env.connectSink = [] { return VirtualCameraSink::shared().connectCameraExtension(); };
  env.showAlert = [](const std::string& text, std::function<void(bool)> confirm) {
    // The program's one alert: never a second one over another.
    AlertManager::shared().showAlert(QString::fromStdString(text), std::move(confirm));
  };
  env.relaunch = [] {
    // Two seconds later, with the clip that plays: this instance has gone by then.
    return platform::Workspace::shared().relaunchApplication(RelaunchArguments::process());
  };
  env.terminate = [] { QCoreApplication::quit(); };
  return env;
}

SystemExtensionManager& SystemExtensionManager::shared() {
  // Kept past the end of main: a quit while the password prompt is up must not wait for it.
  static SystemExtensionManager* manager = new SystemExtensionManager();
  return *manager;
}

SystemExtensionManager::SystemExtensionManager() : SystemExtensionManager(Environment::process()) {}

SystemExtensionManager::SystemExtensionManager(Environment environment)
    : env_(std::move(environment)),
      queue_(std::make_unique<platform::SerialQueue>("virtual camera activation")) {
  // Only the device API and the main queue fall back to the system's; run and the callbacks stay
  // empty when a test leaves them out.
  if (!env_.api) env_.api = &platform::V4l2Api::system();
  if (!env_.mainQueue) env_.mainQueue = &platform::MainQueue::shared();
}

SystemExtensionManager::~SystemExtensionManager() { queue_.reset(); }

// card_label with its spaces stays one argv element, because no shell splits the vector.
std::vector<std::string> SystemExtensionManager::loadCommand() const {
  return {env_.pkexecPath,    env_.helperPath,
          "modprobe",         kModuleName,
          "exclusive_caps=1", std::string("card_label=") + VirtualCameraSink::kCardLabel};
}

std::vector<std::string> SystemExtensionManager::addCommand() const {
  return {env_.pkexecPath,
          env_.helperPath,
          "v4l2loopback-ctl",
          "add",
          "-n",
          VirtualCameraSink::kCardLabel,
          "-x",
          "1"};
}

std::vector<std::string> SystemExtensionManager::unloadCommand() const {
  return {env_.pkexecPath, env_.helperPath, "modprobe", "-r", kModuleName};
}

std::vector<std::string> SystemExtensionManager::deleteCommand(
    const std::string& devicePath) const {
  return {env_.pkexecPath, env_.helperPath, "v4l2loopback-ctl", "delete", devicePath};
}

// The error_code overload keeps a failing check from throwing: it counts as not loaded.
bool SystemExtensionManager::moduleLoaded() const {
  std::error_code ec;
  return fs::exists(fs::path(env_.sysRoot) / "module" / kModuleName, ec);
}

bool SystemExtensionManager::hasControlDevice() const {
  std::error_code ec;
  return fs::exists(fs::path(env_.devRoot) / kModuleName, ec);
}

bool SystemExtensionManager::ourNodeExists() const {
  return platform::LoopbackOutput::findDevice(*env_.api, env_.sysRoot, env_.devRoot,
                                              VirtualCameraSink::kCardLabel)
      .has_value();
}

void SystemExtensionManager::activateCameraExtension() { activateCameraExtension(nullptr); }

void SystemExtensionManager::activateCameraExtension(ActivationHandler handler) {
  CV_LOG_DEBUG("Activate camera extension");
  // Each request carries its own kind; an activation never overlaps a removal.
  if (deactivationsRunning_ > 0) {
    CV_LOG_DEBUG("A deactivation is running; the activation is not started");
    if (handler) env_.mainQueue->async([handler] { handler(Outcome::failed); });
    return;
  }
  // exchange returns the old value, so only the caller that finds it false starts an activation;
  // it is set false again on the main queue, just before the handler.
  if (activationRunning_.exchange(true)) {
    CV_LOG_DEBUG("An activation is running already");
    if (handler) env_.mainQueue->async([handler] { handler(Outcome::failed); });
    return;
  }
  queue_->async([this, handler] {
    Result r = activate();
    env_.mainQueue->async([this, r, handler] {
      activationRunning_ = false;
      activationFinished(r, handler);
    });
  });
}

SystemExtensionManager::Result SystemExtensionManager::activate() {
  // The device exists already: nothing runs, but activationFinished still tries to connect the
  // sink.
  if (ourNodeExists()) return {Outcome::completed, {}, false};
  if (!moduleLoaded()) {
    // A nonzero modinfo status is read as the module not being installed.
    if (env_.run({env_.modinfoPath, kModuleName}) != 0)
      return {Outcome::failed,
              std::string("the ") + kModuleName + " module is not installed; install the package " +
                  kModulePackage,
              false};
    auto argv = loadCommand();
    CV_LOG_DEBUG("run " + joined(argv));
    return afterPrivilegedStep(env_.run(argv), "loading the module");
  }
  // Loaded for another program: add our device beside its devices, never reload the module.
  if (!hasControlDevice()) return {Outcome::willCompleteAfterReboot, {}, false};
  auto argv = addCommand();
  CV_LOG_DEBUG("run " + joined(argv));
  return afterPrivilegedStep(env_.run(argv), "adding the device");
}

SystemExtensionManager::Result SystemExtensionManager::afterPrivilegedStep(
    int status, const std::string& what) {
  // pkexec statuses 126 and 127 are reported as a refused authorisation rather than as a failing
  // command.
  if (status == 126 || status == 127)
    return {Outcome::failed, what + " was not authorised (pkexec " + std::to_string(status) + ")",
            false};
  if (status != 0)
    return {Outcome::failed, what + " failed (exit status " + std::to_string(status) + ")", false};
  // The module makes the node before modprobe returns; udev makes its /dev entry a moment later.
  // Waiting for udev lets the sink connect at once instead of offering a needless restart.
  env_.run({env_.udevadmPath, "settle", "--timeout=5"});
  // The settle status is ignored; what decides success is a node carrying our card label under
  // sysRoot.
  if (!platform::LoopbackOutput::hasNodeNamed(env_.sysRoot, VirtualCameraSink::kCardLabel))
    return {Outcome::failed,
            what + " left no device named \"" + std::string(VirtualCameraSink::kCardLabel) + "\"",
            false};
  return {Outcome::completed, {}, false};
}

void SystemExtensionManager::activationFinished(const Result& r, const ActivationHandler& handler) {
  if (r.outcome == Outcome::failed) {
    CV_LOG_DEBUG("Failed to activate the camera, the " + std::string(kModuleName) +
                 " module (package " + kModulePackage + ") is needed");
    CV_LOG_DEBUG(r.error);
  } else {
    CV_LOG_DEBUG("Request finished with result: " + std::to_string(int(r.outcome)));
  }
  if (r.outcome == Outcome::willCompleteAfterReboot)
    CV_LOG_INFO("Please reboot to finish activating the Vantrel camera");
  if (r.outcome == Outcome::completed) {
    CV_LOG_DEBUG("The camera is activated");
    // Linux needs no restart: the sink connects now. Only when it still cannot is the restart
    // offered.
    bool connected = env_.connectSink && env_.connectSink();
    if (!connected) offerRestart();
  }
  if (handler) handler(r.outcome);
}

void SystemExtensionManager::offerRestart() {
  if (!env_.showAlert) return;
  env_.showAlert(localized("camera_extension_desc"), [this](bool confirmed) {
    if (!confirmed) return;
    CV_LOG_DEBUG("User confirm to restart");
    // A failed relaunch leaves this instance running; with no relaunch hook the program quits
    // without starting again.
    if (env_.relaunch && !env_.relaunch()) {
      CV_LOG_ERROR("The program could not be started again");
      return;
    }
    if (env_.terminate) env_.terminate();
  });
}

void SystemExtensionManager::deactivateCameraExtension(CompletionHandler completionHandler) {
  CV_LOG_DEBUG("Deactivate camera extension");
  ++deactivationsRunning_;
  queue_->async([this, completionHandler] {
    Result r = deactivate();
    deactivationFinished(r, completionHandler);
    --deactivationsRunning_;
  });
}

SystemExtensionManager::Result SystemExtensionManager::deactivate() {
  auto devices = platform::LoopbackOutput::loopbackDevices(*env_.api, env_.sysRoot, env_.devRoot);
  std::vector<std::string> ours;
  for (const auto& d : devices)
    if (d.name == VirtualCameraSink::kCardLabel) ours.push_back(d.devicePath);
  // The only place notFound is set; deactivationFinished turns it into noneOfOurs, which still
  // counts as deactivated.
  if (ours.empty()) return {Outcome::failed, "not found", true};
  // Every loopback device is ours, so the whole module is unloaded: two devices, both labelled
  // ours, give one modprobe -r.
  if (ours.size() == devices.size()) {
    auto argv = unloadCommand();
    CV_LOG_DEBUG("run " + joined(argv));
    int status = env_.run(argv);
    if (status != 0)
      return {Outcome::failed,
              "unloading the module failed (exit status " + std::to_string(status) + ")", false};
    return {Outcome::completed, {}, false};
  }
  // Other programs' devices stay: ours goes through the control device, or not at all.
  if (!hasControlDevice())
    return {Outcome::failed,
            "other programs' loopback devices are present and the module has no control device",
            false};
  // Stops at the first failing delete; devices removed before it stay removed.
  for (const auto& path : ours) {
    auto argv = deleteCommand(path);
    CV_LOG_DEBUG("run " + joined(argv));
    int status = env_.run(argv);
    if (status != 0)
      return {Outcome::failed,
              "removing " + path + " failed (exit status " + std::to_string(status) + ")", false};
  }
  return {Outcome::completed, {}, false};
}

void SystemExtensionManager::deactivationFinished(const Result& r,
                                                  const CompletionHandler& handler) {
  // Removal starts as failed, so a failure needs only its reason filled in.
  Removal removal;
  if (r.outcome == Outcome::completed) {
    CV_LOG_DEBUG("Request finished with result: 0");
    CV_LOG_DEBUG("The camera is deactivated");
    removal.kind = Removal::Kind::removed;
  } else if (r.notFound) {
    CV_LOG_DEBUG("Failed to deactivate the camera, the extension is not found");
    removal.kind = Removal::Kind::noneOfOurs;
  } else {
    CV_LOG_DEBUG("Failed to deactivate the camera, error: " + r.error);
    removal.reason = r.error;
  }
  if (handler) handler(removal);
}

// Waits for the queue, including any removal handlers that run on it.
void SystemExtensionManager::drain() { queue_->drain(); }

}  // namespace corvane
