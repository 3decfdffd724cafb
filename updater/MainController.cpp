/*
 * Runs a camera firmware update as a Qt window that stacks its pages in one grid cell and shows
 * one at a time. The flow finds and opens the camera on the work queue and asks the cloud service
 * for newer firmware. It then downloads the package into the updater's own folder, checks its
 * SHA-256, unpacks it and finds its fw_file folder. An update.swu there first updates the audio
 * firmware; the camera pass then switches the camera into update mode, copies, ejects, triggers,
 * polls status, and finally copies other files and reboots. Every asynchronous callback is dropped
 * once the shared alive_ flag is false or generation_ has moved on, and statusLoop_ likewise
 * retires stale status loops and watchdogs.
 */
#include "MainController.h"

#include <sys/utsname.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "BoundedFile.h"
#include "CloudService.h"
#include "CompleteController.h"
#include "ConfigManager.h"
#include "ConnectController.h"
#include "ErrorController.h"
#include "LanguageManager.h"
#include "LocalFileController.h"
#include "LogManager.h"
#include "PackageArchive.h"
#include "Paths.h"
#include "PrivacyController.h"
#include "ProgresController.h"
#include "StringExtension.h"
#include "USBManager.h"
#include "UpdateManager.h"
#include "capture/CaptureDeviceDiscovery.h"
#include "dispatch/GlobalQueue.h"
#include "dispatch/MainQueue.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

// Wait before the first connection attempt, both in the normal flow and in the test flow.
constexpr auto kStartDelay = std::chrono::seconds(1);
// The one-second step shared by the reconnect retries, the audio device checks, the status
// watchdog and the restart search.
constexpr auto kTick = std::chrono::seconds(1);
// Pause between a finished copy of the other files and the completion page.
constexpr auto kCompleteDelay = std::chrono::seconds(3);
// Wait after an AI pass reports status 5 before the restarting camera is searched for.
constexpr auto kRestartDelay = std::chrono::seconds(5);
// uacCheckConnection retries while checkCount is at most 15, so the camera gets 16 attempts about
// a second apart.
constexpr int kReconnectTicks = 15;
// The restart search makes 61 attempts with a second of sleep between them, about one minute in
// all.
constexpr int kRestartAttempts = 61;
// Audio device checks in the wait loop; four sleeps of a second separate the five.
constexpr int kUacChecks = 5;
// The status loop reads once a second; this many seconds without a reading (the camera gone
// from the bus mid-install) end it on the install-error page.
constexpr int kStatusQuietTicks = 60;

// Lowercase hex with a 0x prefix and at least four digits: 1234 gives "0x04d2". Configured ids are
// compared as plain strings against this form, so they must be written the same way.
std::string hex4(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04lx", value);
  return text;
}

// Empty fields are kept: "1..2" gives {"1", "", "2"}. getline drops a trailing empty field, so it
// is added back: "1.2." gives {"1", "2", ""}. An empty text gives no parts at all.
std::vector<std::string> splitDots(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream s(text);
  for (std::string part; std::getline(s, part, '.');) parts.push_back(part);
  if (!text.empty() && text.back() == '.') parts.emplace_back();
  return parts;
}

// At most nine ASCII digits with no sign, so std::stol can neither throw nor overflow a long. "",
// "-1" and "12a" give nullopt, and "007" gives 7.
std::optional<long> decimal(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stol(text);
}

// A version text of the package folder, empty without one. A file of that name that is not a
// short regular file (a FIFO would hang the window) is refused and said.
std::string readVersionText(const std::string& path) {
  // BoundedFile::read is given kMarkerBytes as its limit; on failure it leaves its reason in why.
  std::string text, why;
  if (platform::BoundedFile::read(path, platform::BoundedFile::kMarkerBytes, text, &why))
    return text;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link also counts as present and is logged.
  // A path with nothing at it is the ordinary case and stays silent.
  if (fs::exists(fs::symlink_status(path, ec))) UPDATER_LOG_ERROR("Cannot read " + why);
  return {};
}

// Trailing whitespace is cut first, then leading; text of only whitespace ends up empty.
std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

// The first three dotted parts of the kernel release, each cut to its leading digits, with missing
// or digitless parts read as 0. "6.5.0-27-generic" gives "6.5.0" and "5.15" gives "5.15.0". A
// failing uname gives "0.0.0".
std::string kernelVersion() {
  struct utsname u;
  if (uname(&u) != 0) return "0.0.0";
  std::vector<std::string> parts = splitDots(u.release);
  std::string out;
  for (size_t i = 0; i < 3; ++i) {
    std::string digits = i < parts.size() ? parts[i] : "0";
    digits = digits.substr(0, digits.find_first_not_of("0123456789"));
    out += (i ? "." : "") + (digits.empty() ? std::string("0") : digits);
  }
  return out;
}

}  // namespace

// What one connection attempt found, made on the work queue.
struct MainController::Connection {
  // found means some device passed checkCamera. opened means the USB open succeeded and
  // isConnect() reported true. vid and pid are filled only when both ids parse and fit in 16 bits.
  bool found = false;
  bool opened = false;
  std::string vid, pid, name;
};

// The real process's wiring: shared singletons, live capture-device discovery and a quit that ends
// the Qt application. cloud and makeCompletePage stay unset here, so the constructor supplies its
// own CloudService and CompleteController.
MainController::Environment MainController::Environment::process() {
  Environment env;
  env.config = &ConfigManager::shared();
  env.usbManager = &USBManager::shared();
  env.updateManager = &UpdateManager::shared();
  env.captureDevices = [] { return platform::CaptureDeviceDiscovery().devices(); };
  env.makeAudioUpdater = AudioFirmwareUpdater::framework();
  env.workQueue = &platform::GlobalQueue::shared();
  env.mainQueue = &platform::MainQueue::shared();
  env.workFolder = privateWorkFolder();
  env.osVersion = kernelVersion();
  env.terminate = [] { QApplication::quit(); };
  return env;
}

MainController::MainController(Environment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)), alive_(std::make_shared<bool>(true)) {
  // Parented to the window, so Qt deletes the created service along with it.
  if (!env_.cloud) env_.cloud = new CloudService(this);
  if (!env_.workQueue) env_.workQueue = &platform::GlobalQueue::shared();
  if (!env_.mainQueue) env_.mainQueue = &platform::MainQueue::shared();
  setWindowTitle(
      QString::fromStdString(LanguageManager::shared().localized("updater_window_title_name")));
  resize(720, 480);
  privacyController_ = new PrivacyController(this);
  connectController_ = new ConnectController(this);
  progresController_ = new ProgresController(this);
  completeController_ =
      env_.makeCompletePage ? env_.makeCompletePage(this) : new CompleteController(this);
  errorController_ = new ErrorController(this);
  localFileController_ = new LocalFileController(this);
  // All six pages sit in cell (0, 0); only their hidden flag decides which one is seen.
  pages_ = {privacyController_,  connectController_, progresController_,
            completeController_, errorController_,   localFileController_};
  auto* layout = new QGridLayout(this);
  for (QWidget* page : pages_) layout->addWidget(page, 0, 0);  // stacked in one cell
  // A folder picked on the local-file page goes straight to the camera pass, skipping the
  // download, the digest check and the audio update. updateUvcFw runs only if the camera reports
  // idle (status 0).
  localFileController_->selectedComplete = [this](const QString& folder) {
    folderPath = folder.toStdString();
    isStartFwUpdate = true;
    readStatus([this] { updateUvcFw(); });
  };
  // Hides every page and loads the configuration before the window is first shown.
  viewDidLoad();
}

// Any callback still holding a weak copy of alive_ now sees false, or an expired pointer once the
// member is gone, and returns without touching this.
MainController::~MainController() { *alive_ = false; }

// The generation is taken when the wrapper is made, not when it runs. A startAgain or Try Again in
// between turns the task into a no-op, as does a destroyed controller. Raw this is used only after
// both checks pass.
std::function<void()> MainController::guarded(std::function<void()> task) {
  std::weak_ptr<bool> alive = alive_;
  int generation = generation_;
  return [this, alive, generation, task = std::move(task)] {
    auto still = alive.lock();
    if (!still || !*still || generation != generation_) return;
    task();
  };
}

// The bool-taking twin of guarded, with the same alive and generation checks.
std::function<void(bool)> MainController::guardedBool(std::function<void(bool)> task) {
  std::weak_ptr<bool> alive = alive_;
  int generation = generation_;
  return [this, alive, generation, task = std::move(task)](bool ok) {
    auto still = alive.lock();
    if (!still || !*still || generation != generation_) return;
    task(ok);
  };
}

// The clock's callback only posts to the main queue, so the task runs there. The guard is built
// now, so a generation change during the delay cancels it.
void MainController::after(platform::Clock::Duration delay, std::function<void()> task) {
  platform::Queue* main = env_.mainQueue;
  auto run = guarded(std::move(task));
  platform::Clock& clock = platform::Clock::shared();
  clock.callAt(clock.now() + delay, [main, run] { main->async(run); });
}

// task runs on the work queue with no guard, so it must not read the controller; callers hand it
// copies such as env_ or a USBManager pointer. Only done is guarded, and it runs on the main queue
// with the result copied into it.
template <typename Result>
void MainController::onWorker(std::function<Result()> task, std::function<void(Result)> done) {
  platform::Queue* main = env_.mainQueue;
  std::weak_ptr<bool> alive = alive_;
  int generation = generation_;
  env_.workQueue->async(
      [this, main, alive, generation, task = std::move(task), done = std::move(done)] {
        Result result = task();
        main->async([this, alive, generation, done, result] {
          auto still = alive.lock();
          if (!still || !*still || generation != generation_) return;
          done(result);
        });
      });
}

// The first connected device name, or a fixed fallback before any camera has been opened.
std::string MainController::cameraName() const {
  return kestovaDeviceNames.empty() ? std::string("Kestova Camera") : kestovaDeviceNames.front();
}

// ---- pages ----

void MainController::showPage(Page page) {
  // page_ is set before the switch so that defaultButton() below already looks at the new page.
  // Page::none leaves every page hidden.
  for (QWidget* p : pages_) p->setHidden(true);
  page_ = page;
  QWidget* target = nullptr;
  switch (page) {
    case Page::privacy:
      target = privacyController_;
      break;
    case Page::connect:
      target = connectController_;
      break;
    case Page::progress:
      target = progresController_;
      break;
    case Page::complete:
      target = completeController_;
      break;
    case Page::error:
      target = errorController_;
      break;
    case Page::localFile:
      target = localFileController_;
      break;
    case Page::none:
      return;
  }
  target->setHidden(false);
  // The keyboard follows the page: a focus left on a hidden page's button would press it
  // with Space (Try Again on the completion page would start the update over).
  QWidget* focused = focusWidget();
  // Focus already inside the target page is left where it is.
  if (!focused || !target->isAncestorOf(focused)) {
    if (QAbstractButton* button = defaultButton())
      button->setFocus(Qt::OtherFocusReason);
    else
      setFocus(Qt::OtherFocusReason);
  }
  // A fresh opacity effect on every show; setGraphicsEffect deletes the one set before. The
  // animation, parented to the page, fades it in over one second and deletes itself when it stops.
  auto* effect = new QGraphicsOpacityEffect(target);
  effect->setOpacity(0);
  target->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", target);
  fade->setDuration(1000);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainController::showPrivacyPage(const std::string& reason) {
  // The one place that says why the audio firmware could not be copied: the log and the page.
  UPDATER_LOG_ERROR(
      "uacSetPrivacyView(): " +
      (reason.empty() ? std::string("the audio firmware could not be saved") : reason));
  // The page gets the reason as given, even when it is empty and the log carries the generic text.
  privacyController_->setReason(reason);
  // Settings leads back to the whole flow from the connect page.
  privacyController_->action = [this] { startAgain(); };
  showPage(Page::privacy);
}

// Bumping generation_ silences every pending guarded callback, timer, worker result and cloud
// answer of the earlier run before the search starts again.
void MainController::startAgain() {
  ++generation_;
  isStartFwUpdate = false;
  showConnectPage();
  startConnect();
}

void MainController::showConnectPage() {
  connectController_->showSearching();
  showPage(Page::connect);
}

void MainController::showConnectErrorPage() {
  connectController_->showError("Cannot find camera device.");
  // Unlike startAgain, this leaves isStartFwUpdate as it is.
  connectController_->tryAgainAction = [this] {
    ++generation_;
    showConnectPage();
    startConnect();
  };
  showPage(Page::connect);
}

void MainController::showProgressPage(int mode) {
  // The progress page's phases by number: camera updating, camera start, audio updating, audio
  // start, downloading, AI updating, waiting for the camera to restart.
  using Phase = void (ProgresController::*)();
  static constexpr Phase phases[] = {
      &ProgresController::setCameraUpdating,   &ProgresController::setCameraStart,
      &ProgresController::setAudioUpdating,    &ProgresController::setAudioStart,
      &ProgresController::setDownloading,      &ProgresController::setAiUpdating,
      &ProgresController::setWaitingForRestart};
  // An index outside the table leaves the phase as it was and only shows the page.
  if (mode >= 0 && mode < int(std::size(phases))) (progresController_->*phases[mode])();
  showPage(Page::progress);
}

void MainController::showCompletePage() {
  completeController_->cameraName = QString::fromStdString(cameraName());
  showPage(Page::complete);
}

void MainController::showLatestVersionPage() {
  std::string names;
  // Every connected name, comma-separated, such as "A, B"; with no names the fallback camera name
  // is used.
  for (const auto& n : kestovaDeviceNames) names += (names.empty() ? "" : ", ") + n;
  errorController_->setFinished(QString::fromStdString(names.empty() ? cameraName() : names));
  errorController_->action = [this] {
    // On this page the action button quits rather than starting over.
    if (env_.terminate) env_.terminate();
  };
  showPage(Page::error);
}

void MainController::showCheckFailedPage(const VersionCheck& check) {
  // Only the network's own reason is the user's to act on; the others stand in the log.
  using Failure = ErrorController::CheckFailure;
  // For failures other than unreachable, the reason line stays empty.
  errorController_->setCheckFailed(
      check.failure, check.httpStatus,
      check.failure == Failure::unreachable ? ErrorController::reasonLine(check.error) : QString());
  errorController_->action = [this] { startAgain(); };
  showPage(Page::error);
}

void MainController::showInstallErrorPage(const std::string& reason) {
  // Every failure's reason reaches the page this one way, and stands in the log as shown.
  QString line = ErrorController::reasonLine(reason);
  if (!line.isEmpty()) UPDATER_LOG_ERROR("Install error: " + line.toStdString());
  errorController_->setFailed(QString::fromStdString(cameraName()), line);
  // A volume a search mounted stays mounted no longer than the update that needed it.
  if (env_.updateManager) env_.updateManager->releaseVolumes();
  errorController_->action = [this] { startAgain(); };
  showPage(Page::error);
}

void MainController::showLocalFilePage() { showPage(Page::localFile); }

// ---- start ----

void MainController::viewDidLoad() {
  // All pages start hidden; showPage later reveals exactly one.
  for (QWidget* p : pages_) p->setHidden(true);
  env_.config->loadUpdaterConfig();
  env_.config->loadCustomConfig();
  env_.config->loadKestovaSetting();
  LanguageManager::shared();
}

void MainController::showEvent(QShowEvent* event) {
  // Every show calls viewDidAppear, and flowStarted_ there keeps the flow to the first show.
  QWidget::showEvent(event);
  viewDidAppear();
}

void MainController::closeEvent(QCloseEvent* event) {
  event->accept();
  // Closing quits: a wait of the flow (the minute the camera's volume is looked for) ends now
  // rather than keep the process after its window.
  if (env_.updateManager) env_.updateManager->stop();
  if (env_.terminate) env_.terminate();
}

QAbstractButton* MainController::defaultButton() const {
  // The progress page and the search have none.
  const std::pair<Page, QAbstractButton*> buttons[] = {
      {Page::privacy, privacyController_->settingButton},
      {Page::connect, connectController_->tryAgainButton},
      {Page::complete, completeController_->openButton},
      {Page::error, errorController_->actionButton},
      {Page::localFile, localFileController_->selectButton}};
  // Only the button of the current page counts, and only if it is visible within this window and
  // enabled. Page::none matches nothing.
  for (const auto& [page, button] : buttons)
    if (page == page_ && button->isVisibleTo(this) && button->isEnabled()) return button;
  return nullptr;
}

void MainController::keyPressEvent(QKeyEvent* event) {
  // Keypad Enter carries KeypadModifier, so it is masked out and counts as a plain Enter.
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier &&
      (event->key() == Qt::Key_Q || event->key() == Qt::Key_W)) {
    // Through the window's own close, so that whatever the close button does on this page
    // (and whatever keeps the window open) holds for the keys as well.
    close();
    return;
  }
  if (modifiers == Qt::NoModifier &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // The buttons leave Return to their window (they take Space themselves).
    auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
    // A focused button is pressed only if it is visible and enabled; otherwise the page's default
    // button is pressed, if there is one.
    QAbstractButton* button =
        focused && focused->isVisibleTo(this) && focused->isEnabled() ? focused : defaultButton();
    if (button) button->click();
    return;
  }
  // Every other key takes QWidget's default handling.
  QWidget::keyPressEvent(event);
}

void MainController::viewDidAppear() {
  if (flowStarted_) return;
  flowStarted_ = true;
  // Test flow: one connection without a version check, then the local-file page whatever the
  // result.
  if (isTest) {
    after(kStartDelay, [this] { connectCamera(false, [this](bool) { showLocalFilePage(); }); });
    return;
  }
  // A folder already picked on the local-file page has started its own update, so no search
  // begins.
  if (isStartFwUpdate) return;
  showConnectPage();
  startConnect();
}

// A connection with the version check. On success connectCamera continues the flow itself, so only
// a failure needs handling here.
void MainController::startConnect() {
  after(kStartDelay, [this] {
    connectCamera(true, [this](bool ok) {
      if (!ok) showConnectErrorPage();
    });
  });
}

// ---- camera ----

MainController::CameraMatch MainController::checkCamera(const platform::CaptureDevice& device,
                                                        const ConfigManager& config) {
  // Ids from modelID are read as decimal and turned into hex4 form. For each configured vendor
  // equal to v, the device matches if its product is the storage-mode id or the product at the
  // same index; a later matching index overwrites an earlier one. Example: vendor 1234 and product
  // 5678 give "0x04d2" and "0x162e", which must equal cameraVendorIds[i] and cameraProductIds[i].
  UPDATER_LOG_INFO("search camera: " + device.localizedName);
  CameraMatch match;
  auto [vendorText, productText] = StringExtension::vendorProductIds(device.modelID);
  auto vendor = decimal(vendorText), product = decimal(productText);
  std::string v = vendor ? hex4(*vendor) : "", p = product ? hex4(*product) : "";
  // The ids the update volume is looked for by (UpdateManager::cameraDiskRule) are these.
  const std::string storageMode = hex4(UpdateManager::kStorageModeProductId);
  for (size_t i = 0; i < config.cameraVendorIds.size(); ++i) {
    // An unparsed vendor never matches, even against an empty configured entry.
    if (config.cameraVendorIds[i] != v || v.empty()) continue;
    if (p == storageMode) {
      UPDATER_LOG_INFO("Storage mode pid:" + storageMode);
    } else if (i < config.cameraProductIds.size() && config.cameraProductIds[i] == p) {
      UPDATER_LOG_INFO("==================== Verify the camera is successful ====================");
    } else {
      continue;
    }
    match = {true, v, p};
  }
  if (match.accepted) return match;
  // Fallbacks: the storage-mode product with the default vendor, or any non-empty configured name
  // found in the device name. The name fallback accepts even when v and p are empty.
  if (p == storageMode && v == hex4(UpdateManager::kDefaultCameraVendorId)) return {true, v, p};
  for (const std::string& name : config.cameraNames)
    if (!name.empty() && device.localizedName.find(name) != std::string::npos) return {true, v, p};
  return {};
}

// Runs on the work queue and touches only env. The first accepted device is the one used; camera
// points into the local devices vector and is read only while that vector lives.
MainController::Connection MainController::connectNow(const Environment& env) {
  Connection c;
  std::vector<platform::CaptureDevice> devices =
      env.captureDevices ? env.captureDevices() : std::vector<platform::CaptureDevice>{};
  const platform::CaptureDevice* camera = nullptr;
  for (const auto& device : devices) {
    if (checkCamera(device, *env.config).accepted) {
      camera = &device;
      break;
    }
  }
  if (!camera) return c;
  c.found = true;
  c.name = camera->localizedName;
  auto [vendorText, productText] = StringExtension::vendorProductIds(camera->modelID);
  auto vendor = decimal(vendorText), product = decimal(productText);
  // An accepted device whose ids do not parse or exceed 16 bits comes back found but not opened,
  // with vid and pid empty.
  if (!vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) return c;
  c.vid = hex4(*vendor);
  c.pid = hex4(*product);
  // The range check above lets the uint16_t casts keep the exact values.
  env.usbManager->openUSBFromVID(uint16_t(*vendor), uint16_t(*product));
  if (!env.usbManager->isConnect()) return c;
  env.usbManager->getInfo();
  env.usbManager->setDeviceName(c.name);
  c.opened = true;
  return c;
}

void MainController::connectCamera(bool forDownload, std::function<void(bool)> completed) {
  // Cleared before the attempt, so it stays false on any failure path.
  isUvcConnected = false;
  onWorker<Connection>(
      [env = env_] { return connectNow(env); },
      [this, forDownload, completed](Connection c) {
        if (!c.found) {
          // No camera plugged in is the user's situation, which the connect page shows, not a
          // fault of the updater.
          UPDATER_LOG_INFO("connectCamera: no camera device found");
          return completed(false);
        }
        // vid and pid are kept even when the open then fails, once a device was found.
        vid = c.vid;
        pid = c.pid;
        if (!c.opened) {
          UPDATER_LOG_ERROR("connectCamera: cannot open the camera " + vid + ":" + pid);
          return completed(false);
        }
        // The name list is replaced by the single connected camera.
        kestovaDeviceNames = {c.name};
        UPDATER_LOG_INFO("Connect camera: " + c.name);
        isUvcConnected = true;
        // completed(true) runs before the version check, whose outcome then picks the page by
        // itself.
        completed(true);
        if (!forDownload) return;
        checkUpdate([this](const VersionCheck& check) {
          switch (check.outcome) {
            case VersionCheck::Outcome::cameraClosed:
              return showConnectErrorPage();
            case VersionCheck::Outcome::failed:
              return showCheckFailedPage(check);
            case VersionCheck::Outcome::nothingNewer:
              return showLatestVersionPage();
            case VersionCheck::Outcome::newer:
              // Newer firmware is downloaded only once a status reading is idle (0); a camera
              // already updating or finished goes to the status loop or the completion page
              // instead.
              return readStatus([this, link = check.link] { download(link); });
          }
        });
      });
}

void MainController::ensureConnected(std::function<void(bool)> completed) {
  // A connection already open is reused without searching for devices again.
  if (env_.usbManager->isConnect()) return completed(true);
  connectCamera(false, std::move(completed));
}

// ---- version check and package ----

void MainController::checkUpdate(std::function<void(const VersionCheck&)> completed) {
  if (!env_.usbManager->isConnect()) {
    UPDATER_LOG_ERROR("checkUpdate: the camera is not open");
    // The outcome that checkUpdate's caller in connectCamera turns into the connect error page.
    return completed({VersionCheck::Outcome::cameraClosed, {}, "the camera is not open"});
  }
  const ConfigManager& config = *env_.config;
  // Staging configurations ask the test endpoint instead.
  std::string url = CloudService::join(
      config.cloudBaseURL, config.isStaging ? "/1.5/version/check_test" : "/1.5/version/check");
  CloudService::Parameters parameters = {
      {"product", env_.usbManager->product_id()},
      {"vendor", env_.usbManager->vendor_id()},
      {"companyNo", config.companyNo},
      {"version", "1.0.0"},
      {"os", "Linux " + env_.osVersion},
      {"action", "2"},
      {"length", "0"},
      {"fwVersion", env_.usbManager->firmwareVersion()},
      {"customer", env_.usbManager->machineId()},
  };
  std::string logged;
  // Logged as "k: v" pairs joined by commas.
  for (const auto& [k, v] : parameters) logged += (logged.empty() ? "" : ", ") + k + ": " + v;
  UPDATER_LOG_INFO("parameters: [" + logged + "]");
  env_.cloud->checkVersion(
      url, parameters,
      [this, alive = std::weak_ptr<bool>(alive_), generation = generation_, completed](
          std::optional<nlohmann::json> response, const std::string& error,
          const std::string& requestURL, int httpStatus) {
        // An answer arriving after the controller is gone, or after a Try Again, is dropped.
        auto still = alive.lock();
        if (!still || !*still || generation != generation_) return;
        using Failure = ErrorController::CheckFailure;
        auto failed = [&](Failure failure, const std::string& why) {
          // Not an answer that nothing newer exists: the user is told.
          UPDATER_LOG_ERROR("checkUpdate failure: " + why);
          VersionCheck check{VersionCheck::Outcome::failed, {}, why};
          check.failure = failure;
          check.httpStatus = httpStatus;
          completed(check);
        };
        if (!response) {
          // No HTTP status at all means the server was never reached. A 200 without usable JSON is
          // unreadable, and any other status is an error answer.
          if (httpStatus == 0) return failed(Failure::unreachable, error);
          return failed(httpStatus == 200 ? Failure::unreadable : Failure::errorAnswer, error);
        }
        UPDATER_LOG_INFO("URL:" + requestURL);
        UPDATER_LOG_INFO("response:" + response->dump());
        CloudService::VersionAnswer answer =
            CloudService::parseVersionAnswer(*response, env_.config->storageBaseURL);
        std::string keys;
        for (const auto& k : answer.missingKeys) keys += (keys.empty() ? "" : ", ") + k;
        if (!keys.empty()) UPDATER_LOG_ERROR("Missing keys: " + keys);
        // The firmware version and digest are stored before the answer is judged; unpack later
        // compares the package with packageSha256.
        serverFwVersion = answer.fwVersion;
        packageSha256 = answer.sha256;
        // Only an answer that says whether something newer exists, and where, says anything.
        auto missing = [&](const char* key) {
          return std::find(answer.missingKeys.begin(), answer.missingKeys.end(), key) !=
                 answer.missingKeys.end();
        };
        if (missing("data") || missing("hasNewFwVersion"))
          return failed(Failure::unreadable, "the answer lacks " + keys);
        if (answer.hasNewFwVersion && answer.link.empty())
          return failed(Failure::unreadable, "the answer offers newer firmware without a link");
        // Firmware comes only over an authenticated connection: another link is no answer the
        // updater can use.
        if (answer.hasNewFwVersion && !CloudService::isSecureLink(answer.link))
          return failed(Failure::unreadable,
                        "the answer's package link is not an https address: " + answer.link);
        // Reaching here means data and hasNewFwVersion were present, and newer firmware comes with
        // an https link.
        if (answer.hasNewFwVersion)
          return completed({VersionCheck::Outcome::newer, answer.link, {}});
        completed({VersionCheck::Outcome::nothingNewer, {}, {}});
      });
}

void MainController::readStatus(std::function<void()> idle) {
  // One status reading, guarded like every other callback, handed to checkFwUpdateFlow.
  auto handle = [this, idle](uint8_t status, uint8_t progress) {
    checkFwUpdateFlow(status, progress, idle);
  };
  std::weak_ptr<bool> alive = alive_;
  int generation = generation_;
  env_.usbManager->checkStatus([this, alive, generation, handle](uint8_t s, uint8_t p) {
    auto still = alive.lock();
    if (!still || !*still || generation != generation_) return;
    handle(s, p);
  });
}

void MainController::checkFwUpdateFlow(int status, int progress,
                                       const std::function<void()>& idle) {
  UPDATER_LOG_INFO("Camera status: " + std::to_string(status) +
                   ", progress: " + std::to_string(progress));
  // 0 is idle, so the caller's next step runs. 1 to 4 is an update already running, which resumes
  // the status loop. 5 is finished. Any other value, 6 included, is an error.
  if (status == 0) return idle();
  if (status >= 1 && status <= 4) return startCheckStatusLoop();
  if (status == 5) return showCompletePage();
  UPDATER_LOG_ERROR("Camera status error: " + std::to_string(status));
  showInstallErrorPage("the camera reports an update error (status " + std::to_string(status) +
                       ")");
}

// Inside the user's caches folder when one is known. Otherwise mkdtemp replaces the XXXXXX with a
// unique suffix and creates the folder with owner-only permissions.
std::string MainController::privateWorkFolder() {
  constexpr const char* kName = "corvane-studio-updater";
  if (auto caches = platform::Paths::caches())
    return platform::Paths::join(platform::Paths::join(*caches, kName), "update");
  // No home: a folder made for this run alone, never a fixed name others could prepare.
  std::string pattern = platform::Paths::join(platform::Paths::temporary(), kName) + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // A failed mkdtemp gives an empty path, which prepareWorkFolder reports as having no folder.
  if (!mkdtemp(buffer.data())) return {};
  return buffer.data();
}

// Empty on success, otherwise the reason. symlink_status is used so a link at this path is refused
// instead of followed.
std::string MainController::prepareWorkFolder(const std::string& folder) {
  if (folder.empty()) return "the updater has no folder of its own";
  std::error_code ec;
  fs::file_status status = fs::symlink_status(folder, ec);
  if (fs::is_symlink(status)) return folder + " is a symbolic link";
  if (!fs::exists(status)) {
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    // Only the innermost folder gets owner-only permissions, and a failure to set them is not
    // reported.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return {};
  }
  if (!fs::is_directory(status)) return folder + " is not a folder";
  // Entries are listed first and removed afterwards, so removal never disturbs the iteration.
  // Every entry is removed, not only the two that are logged.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    entries.push_back(it->path());
  if (ec) return "cannot list " + folder + ": " + ec.message();
  for (const fs::path& entry : entries) {
    if (entry.filename() == "update") UPDATER_LOG_INFO("[Updater] Find the update folder");
    if (entry.filename() == "update.zip") UPDATER_LOG_INFO("[Updater] Find the update.zip");
    fs::remove_all(entry, ec);
    if (ec) return "cannot remove " + entry.string() + ": " + ec.message();
  }
  return {};
}

void MainController::download(const std::string& url) {
  // Try Again after a failure further on: the package this run already downloaded and checked
  // is still in the updater's own folder.
  std::error_code present;
  // Reuse needs the same link, the same announced digest and the package folder still on disk.
  // checkedPackage_ is filled only after a package passed its digest and unpacked.
  if (!checkedPackage_.empty() && url == checkedPackageLink_ &&
      packageSha256 == checkedPackageSha256_ && fs::is_directory(checkedPackage_, present)) {
    UPDATER_LOG_INFO("[Updater] Using the package already downloaded and checked: " +
                     checkedPackage_);
    return usePackage(checkedPackage_, {});
  }
  // The link is recorded now, and the package folder is recorded by unpack only after success, so
  // a failure further on never leaves a reusable package.
  checkedPackage_.clear();
  checkedPackageLink_ = url;
  // Phase 4 is downloading.
  showProgressPage(4);
  // Firmware goes into the camera: only what came over an authenticated connection.
  if (!CloudService::isSecureLink(url)) {
    UPDATER_LOG_ERROR("[Updater] Refused the package link, it is not https: " + url);
    return showInstallErrorPage("The update package was offered over an insecure link.");
  }
  std::string folder = env_.workFolder;
  std::string zipPath = platform::Paths::join(folder, "update.zip");
  std::string unzipPath = platform::Paths::join(folder, "update");
  onWorker<std::string>(
      [folder] { return prepareWorkFolder(folder); },
      [this, url, zipPath, unzipPath](std::string problem) {
        if (!problem.empty()) {
          // Old files left beside the new ones could take part in the update: stop here.
          UPDATER_LOG_ERROR("[Updater] download remove update folder or zip file error: " +
                            problem);
          return showInstallErrorPage("the updater's folder could not be emptied: " + problem);
        }
        env_.cloud->download(
            url, zipPath,
            [this, alive = std::weak_ptr<bool>(alive_)](double fraction) {
              auto still = alive.lock();
              if (!still || !*still) return;
              UPDATER_LOG_DEBUG("Download Progress: " + std::to_string(fraction));
              progresController_->setCameraProgress(int(fraction * 100));
            },
            [this, zipPath, unzipPath, alive = std::weak_ptr<bool>(alive_),
             generation = generation_](bool ok, const std::string& error) {
              auto still = alive.lock();
              if (!still || !*still || generation != generation_) return;
              if (!ok) {
                UPDATER_LOG_ERROR("Download error: " + error);
                UPDATER_LOG_INFO("success: false");
                return showInstallErrorPage("the update package could not be downloaded: " + error);
              }
              // The downloaded zip and the unpack folder both sit in the emptied work folder.
              unpack(zipPath, unzipPath);
            });
      });
}

// Finds a folder named fw_file directly under unzipPath, or else one level deeper. Entries are
// sorted first so the first hit does not depend on listing order. A listing error only stops that
// listing, and nothing found gives an empty path.
std::string MainController::getFolderPathFrom(const std::string& unzipPath) {
  std::error_code ec;
  std::vector<fs::path> items;
  for (fs::directory_iterator it(unzipPath, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    items.push_back(it->path());
  std::sort(items.begin(), items.end());
  UPDATER_LOG_DEBUG("items count:" + std::to_string(items.size()));
  for (const fs::path& item : items) {
    UPDATER_LOG_DEBUG("item:" + item.filename().string());
    if (item.filename() == "fw_file" && fs::is_directory(item, ec)) return item.string();
  }
  for (const fs::path& item : items) {
    if (!fs::is_directory(item, ec)) continue;
    std::vector<fs::path> subItems;
    for (fs::directory_iterator it(item, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      subItems.push_back(it->path());
    std::sort(subItems.begin(), subItems.end());
    UPDATER_LOG_DEBUG("subItems count:" + std::to_string(subItems.size()));
    for (const fs::path& sub : subItems) {
      UPDATER_LOG_DEBUG("subItem:" + sub.filename().string());
      if (sub.filename() == "fw_file" && fs::is_directory(sub, ec)) return sub.string();
    }
  }
  return {};
}

void MainController::unpack(const std::string& zipPath, const std::string& unzipPath) {
  // The package folder, or why there is none.
  using Unpacked = std::pair<std::string, std::string>;
  onWorker<Unpacked>(
      [zipPath, unzipPath, digest = packageSha256]() -> Unpacked {
        if (!digest.empty()) {
          // Checked before a single file is unpacked.
          std::string actual = CloudService::sha256OfFile(zipPath);
          if (actual != digest) {
            UPDATER_LOG_ERROR("[Updater] The package's SHA-256 " +
                              (actual.empty() ? std::string("cannot be read") : actual) +
                              " is not the announced " + digest);
            UPDATER_LOG_INFO("success: false");
            return {{}, "the update package is not the one the server announced"};
          }
          UPDATER_LOG_INFO("[Updater] The package's SHA-256 matches");
        }
        std::string error;
        bool ok = PackageArchive::extract(zipPath, unzipPath, std::nullopt, &error);
        UPDATER_LOG_INFO(std::string("success: ") + (ok ? "true" : "false"));
        UPDATER_LOG_INFO("unzipFolderPath: " + unzipPath);
        if (!ok) {
          UPDATER_LOG_ERROR("Unpack error: " + error);
          // What did unpack must never be taken for the package.
          std::error_code ec;
          fs::remove_all(unzipPath, ec);
          if (ec) UPDATER_LOG_ERROR("Cannot remove " + unzipPath + ": " + ec.message());
          return {{}, "the update package could not be unpacked (" + error + ")"};
        }
        // The reason travels even with a found folder; usePackage uses it only when the folder is
        // empty.
        return {getFolderPathFrom(unzipPath), "the update package holds no firmware folder"};
      },
      [this](Unpacked unpacked) {
        // Only a package that yielded a folder becomes the one download may reuse.
        if (!unpacked.first.empty()) {
          checkedPackage_ = unpacked.first;
          checkedPackageSha256_ = packageSha256;
        }
        usePackage(unpacked.first, unpacked.second);
      });
}

void MainController::usePackage(const std::string& packageFolder, const std::string& whyNone) {
  // folderPath is set even when empty, and checkMode derives its version file path from it.
  folderPath = packageFolder;
  UPDATER_LOG_INFO("folderPath: " + folderPath);
  if (folderPath.empty()) return showInstallErrorPage(whyNone);
  std::string swu = folderPath + "/update.swu";
  std::error_code ec;
  // A package with update.swu updates the audio firmware first; the camera pass follows through
  // uacCompleteUpdate.
  if (fs::exists(swu, ec)) return updateAudio(swu);
  isStartFwUpdate = true;
  readStatus([this] { updateUvcFw(); });
}

// ---- audio firmware ----

void MainController::updateAudio(const std::string& swuPath) {
  // The audio device ids are looked up from the camera ids that connectCamera stored.
  auto [audioVid, audioPid] = env_.config->audioIdsForCamera(vid, pid);
  const char* noFramework = "the audio firmware update could not be started";
  if (!env_.makeAudioUpdater) return showInstallErrorPage(noFramework);
  qd4718Updater = env_.makeAudioUpdater(int(audioVid), int(audioPid), swuPath);
  if (!qd4718Updater) return showInstallErrorPage(noFramework);
  // The framework calls back on its own thread: every callback moves to the main queue.
  platform::Queue* main = env_.mainQueue;
  // Each wrapped callback gets its guard, and so its generation, now, and posts its task to the
  // main queue when called.
  auto onMain = [this, main](std::function<void()> task) {
    return [main, run = guarded(std::move(task))] { main->async(run); };
  };
  std::weak_ptr<bool> alive = alive_;
  int generation = generation_;
  // In the order given: show audio phase 2, report progress, show the privacy page, show the
  // install error page, and finish the audio update.
  qd4718Updater->RegisterDeviceCB(
      onMain([this] { showProgressPage(2); }),
      [this, main, alive, generation](int value) {
        // The progress callback takes a value, so it builds its own alive and generation check
        // instead of guarded.
        main->async([this, alive, generation, value] {
          auto still = alive.lock();
          if (!still || !*still || generation != generation_) return;
          progresController_->setAudioProgress(value);
        });
      },
      onMain([this] {
        // qd4718Updater is read when the callback runs; a null updater gives an empty reason.
        showPrivacyPage(qd4718Updater ? qd4718Updater->failureReason() : std::string());
      }),
      onMain([this] {
        UPDATER_LOG_ERROR("uacSetInstallationErrorView()");
        showInstallErrorPage(qd4718Updater ? qd4718Updater->failureReason() : std::string());
      }),
      onMain([this] { uacCompleteUpdate(); }));
  // A shared copy keeps the updater alive in the worker even if the member is replaced meanwhile.
  std::shared_ptr<AudioFirmwareUpdater> audio = qd4718Updater;
  onWorker<bool>(
      [audio] {
        UPDATER_LOG_INFO("Wait check UAC connect");
        // Five checks a second apart, plus one final check after the loop.
        for (int i = 0; i < kUacChecks; ++i) {
          if (audio->isUacConnected()) return true;
          if (i + 1 < kUacChecks) platform::Clock::sleepFor(kTick);
        }
        return audio->isUacConnected();
      },
      [this, audio](bool connected) {
        if (!connected) {
          UPDATER_LOG_ERROR("Wait check UAC connect: the audio device is not connected");
          // Cleared so that the flow counts as not updating.
          isStartFwUpdate = false;
          return showConnectErrorPage();
        }
        showProgressPage(3);
        // Called on the main thread; what follows arrives through the callbacks registered above.
        audio->FirmwareUpdate();
      });
}

void MainController::uacCompleteUpdate() {
  UPDATER_LOG_INFO("Check UAC connect finished");
  // Restarts the retry count that uacCheckConnection compares with kReconnectTicks; the first
  // attempt comes after a second.
  checkCount = 0;
  after(kTick, [this] { uacCheckConnection(); });
}

void MainController::uacCheckConnection() {
  ++checkCount;
  connectCamera(false, [this](bool ok) {
    // Each attempt is a full connection without the version check. On success the camera pass
    // starts once a status reading is idle.
    if (ok) return readStatus([this] { updateUvcFw(); });
    if (checkCount <= kReconnectTicks) return after(kTick, [this] { uacCheckConnection(); });
    UPDATER_LOG_ERROR("Seconnect camera error");
    showInstallErrorPage("the camera did not come back after its audio update");
  });
}

// ---- camera firmware ----

UpdateMode MainController::decideMode(const std::string& versionFileText,
                                      const std::string& serverVersion,
                                      const std::string& cameraVersion, bool safeMode,
                                      bool hasZip) {
  // The package's version file decides; the server version fills package only when there is no
  // such file. Without the file, no comparison is made and the mode stays Fw. With three parts on
  // both sides and a greater package minor, equal major and patch give Ai and anything else gives
  // All. File "2.4.1" against camera "2.3.1" gives Ai, "3.4.0" gives All, and "2.3.5" stays Fw.
  std::string package = versionFileText.empty() ? serverVersion : versionFileText;
  std::vector<std::string> server = splitDots(package), camera = splitDots(cameraVersion);
  UpdateMode mode = UpdateMode::Fw;
  if (!versionFileText.empty() && server.size() == 3 && camera.size() == 3) {
    auto serverMinor = decimal(server[1]), cameraMinor = decimal(camera[1]);
    // A minor component that is not a decimal number gives no comparison: the plain firmware.
    if (serverMinor && cameraMinor && *serverMinor > *cameraMinor) {
      auto same = [](const std::string& a, const std::string& b) {
        auto x = decimal(a), y = decimal(b);
        // Two non-decimal components count as equal; one decimal and one not count as different.
        if (!x && !y) return true;
        return x && y && *x == *y;
      };
      mode = same(server[0], camera[0]) && same(server[2], camera[2]) ? UpdateMode::Ai
                                                                      : UpdateMode::All;
    }
  }
  // Safe mode forces plain firmware, and a zip in the package overrides even that.
  if (safeMode) mode = UpdateMode::Fw;
  if (hasZip) mode = UpdateMode::Zip;
  return mode;
}

UpdateMode MainController::checkMode() const {
  // The version file lies beside the package folder, not in it: folderPath ".../pkg/fw_file" gives
  // ".../pkg/FW version.txt".
  std::string versionFilePath = (fs::path(folderPath).parent_path() / "FW version.txt").string();
  UPDATER_LOG_INFO("versionFilePath:" + versionFilePath);
  std::string version = trimmed(readVersionText(versionFilePath));
  std::string cameraVersion = env_.usbManager->firmwareVersion();
  UPDATER_LOG_INFO("version:" + version);
  UPDATER_LOG_INFO("serverVersions:" + (version.empty() ? serverFwVersion : version));
  UPDATER_LOG_INFO("cameraVersions:" + cameraVersion);
  std::error_code ec;
  UpdateMode mode =
      decideMode(version, serverFwVersion, cameraVersion, env_.usbManager->isSafeMode(),
                 fs::exists(folderPath + "/update.zip", ec));
  UPDATER_LOG_INFO("[Updater] Mode: " + std::to_string(rawValue(mode)));
  return mode;
}

void MainController::updateUvcFw() {
  UPDATER_LOG_INFO("Start update uvc");
  // Phase 1 is camera start, and the mode is decided once per pass.
  isStartFwUpdate = true;
  showProgressPage(1);
  updateMode = checkMode();
  startCameraPass();
}

void MainController::startCameraPass() {
  USBManager* usb = env_.usbManager;
  onWorker<bool>(
      [usb] {
        bool ok = false;
        usb->setUpdateMode([&](bool r) { ok = r; });
        return ok;
      },
      [this](bool ok) {
        if (!ok) {
          UPDATER_LOG_ERROR("[Updater] startUpdate setUpdateMode srror");
          return showInstallErrorPage("the camera did not switch into its update mode");
        }
        // The camera may show its volume late (or the user mounts it by hand): the page says
        // that it is being waited for.
        env_.updateManager->setLookingForVolume(guardedBool([this](bool looking) {
          if (!looking) return showProgressPage(1);
          progresController_->setWaitingForVolume(int(UpdateManager::kVolumeWait.count()));
        }));
        // Copy, then eject, then trigger; each step starts only after the one before it succeeded.
        moveFileToCamera([this](bool moved) {
          // The camera is triggered only after a copy that is whole on its own volume.
          if (!moved) {
            UPDATER_LOG_ERROR("Move file to camera error: " + env_.updateManager->lastProblem());
            return showInstallErrorPage(env_.updateManager->lastProblem());
          }
          env_.updateManager->unmountDevice(guardedBool([this](bool ejected) {
            if (!ejected) {
              UPDATER_LOG_ERROR("Unmount device error");
              return showInstallErrorPage(env_.updateManager->lastProblem());
            }
            triggerUpdate();
          }));
        });
      });
}

void MainController::moveFileToCamera(std::function<void(bool)> completed) {
  // Ai and All copy the AI files, Zip copies the zip, and Fw or None copies the firmware. Every
  // branch reports through one guarded completion.
  auto done = guardedBool(std::move(completed));
  switch (updateMode) {
    case UpdateMode::Ai:
    case UpdateMode::All:
      return env_.updateManager->moveAiFileToCamera(folderPath, done);
    case UpdateMode::Zip:
      return env_.updateManager->moveZipFileToCamera(folderPath, done);
    case UpdateMode::Fw:
    case UpdateMode::None:
      return env_.updateManager->moveFwFileToCamera(folderPath, done);
  }
}

void MainController::triggerUpdate() {
  // Reconnects without a version check only if the camera is not open now.
  ensureConnected([this](bool connected) {
    if (!connected) {
      UPDATER_LOG_ERROR("Reconnect camera error");
      return showInstallErrorPage("the camera could not be reached to start its update");
    }
    USBManager* usb = env_.usbManager;
    onWorker<bool>(
        [usb] {
          bool ok = false;
          usb->triggerUpdate([&](bool r) { ok = r; });
          return ok;
        },
        [this](bool ok) {
          if (!ok) {
            UPDATER_LOG_ERROR("[Updater] triggerUpdate triggerUpdate srror");
            return showInstallErrorPage("the camera did not start its update");
          }
          UPDATER_LOG_INFO("Set trigger update:true");
          // Phase 0, camera updating, for Fw and Zip, and phase 5, AI updating, for Ai and All.
          bool firmware = updateMode == UpdateMode::Fw || updateMode == UpdateMode::Zip;
          showProgressPage(firmware ? 0 : 5);
          startCheckStatusLoop();
        });
  });
}

void MainController::startCheckStatusLoop() {
  std::weak_ptr<bool> alive = alive_;
  int generation = generation_;
  // A new token: readings from an earlier loop, and that loop's watchdog, see a different
  // statusLoop_ and stop.
  int loop = ++statusLoop_;
  // The watchdog starts with the same token and a cleared quiet count.
  statusQuietTicks_ = 0;
  watchStatusLoop(loop);
  env_.usbManager->startCheckStatusLoop(
      [this, alive, generation, loop](uint8_t status, uint8_t progress) {
        auto still = alive.lock();
        if (!still || !*still || generation != generation_ || loop != statusLoop_) return;
        // Every reading resets the watchdog's quiet count.
        statusQuietTicks_ = 0;
        UPDATER_LOG_INFO("status: " + std::to_string(status) +
                         ", progress: " + std::to_string(progress));
        // The bar only moves forward: a reading below the best one so far is not shown.
        if (progress > otherFilesUpdateProgress) {
          otherFilesUpdateProgress = progress;
          progresController_->setCameraProgress(progress);
        }
        if (status == 6) {
          // Bumping the token ends both the readings and the watchdog of this loop.
          ++statusLoop_;
          UPDATER_LOG_ERROR("Camera status: 6");
          return showInstallErrorPage("the camera reports that its update failed");
        }
        if (status == 5) {
          ++statusLoop_;
          statusLoopFinished();
        }
      });
}

// Runs once a second for as long as statusLoop_ holds this loop's token. A closed camera ends it
// at once; otherwise the quiet count grows until readings reset it, and the 60th quiet second ends
// it.
void MainController::watchStatusLoop(int loop) {
  after(kTick, [this, loop] {
    if (loop != statusLoop_) return;
    bool closed = !env_.usbManager->isConnect();
    if (!closed && ++statusQuietTicks_ < kStatusQuietTicks) return watchStatusLoop(loop);
    ++statusLoop_;  // a reading that still arrives belongs to an ended loop
    UPDATER_LOG_ERROR(closed ? std::string("Camera status: the camera closed during the update")
                             : "Camera status: no answer for " + std::to_string(kStatusQuietTicks) +
                                   " s");
    showInstallErrorPage(closed ? "the camera was disconnected during its update"
                                : "the camera stopped answering during its update");
  });
}

void MainController::statusLoopFinished() {
  // Every mode but All goes on to the other files. All has only finished its AI pass, so it waits
  // for the restart and then runs a second, plain firmware pass.
  if (updateMode != UpdateMode::All) return comfirmUpdateOtherFiles();
  // Phase 6 is waiting for the camera to restart.
  showProgressPage(6);
  after(kRestartDelay, [this] {
    onWorker<Connection>(
        [env = env_, alive = std::weak_ptr<bool>(alive_)] {
          Connection c;
          for (int attempt = 0; attempt < kRestartAttempts; ++attempt) {
            // A controller gone meanwhile ends the search; nobody waits for its answer.
            if (alive.expired()) break;
            c = connectNow(env);
            if (c.opened) break;
            // The camera is restarting: give it a second between attempts.
            if (attempt + 1 < kRestartAttempts) platform::Clock::sleepFor(kTick);
          }
          return c;
        },
        [this](Connection c) {
          if (!c.opened) {
            UPDATER_LOG_ERROR("Reconnect camera error");
            return showInstallErrorPage("the camera did not come back after its restart");
          }
          kestovaDeviceNames = {c.name};
          isUvcConnected = true;
          // The second pass starts its progress from zero, so the bar may drop back.
          otherFilesUpdateProgress = 0;
          // The second pass copies firmware, and its status 5 then leads to the other files.
          updateMode = UpdateMode::Fw;
          showProgressPage(1);
          startCameraPass();
        });
  });
}

// ---- other files and the end ----

std::vector<std::string> MainController::checkOtherFilesIsExist(const std::string& folder) {
  // Only the top level of the folder, names accepted by UpdateManager::isOtherFile, sorted. A
  // listing error returns what was collected before it.
  std::vector<std::string> others;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (UpdateManager::isOtherFile(name)) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  UPDATER_LOG_INFO(others.empty() ? "No other files exist" : "Other files exist");
  return others;
}

void MainController::comfirmUpdateOtherFiles() {
  if (checkOtherFilesIsExist(folderPath).empty()) {
    // No other files: reboot and finish as a success.
    return rebootCamera([this] { copyOtherFilesComplete(true); });
  }
  // The camera is reconnected and switched into update mode again before the other files are
  // copied.
  connectCamera(false, [this](bool connected) {
    if (!connected) {
      UPDATER_LOG_ERROR("Reconnect camera error");
      return showInstallErrorPage("the camera could not be reached for its other files");
    }
    USBManager* usb = env_.usbManager;
    onWorker<bool>(
        [usb] {
          bool ok = false;
          usb->setUpdateMode([&](bool r) { ok = r; });
          return ok;
        },
        [this](bool ok) {
          if (!ok) {
            UPDATER_LOG_ERROR("[Updater] startUpdate setUpdateMode srror");
            // This failure skips the reboot and goes straight to the error page.
            return copyOtherFilesComplete(false, "the camera did not switch into its update mode");
          }
          env_.updateManager->moveOtherFilesToCamera(
              folderPath, guardedBool([this](bool copied) {
                env_.updateManager->unmountDevice(guardedBool([this, copied](bool ejected) {
                  if (!ejected) UPDATER_LOG_ERROR("Unmount device error");
                  // The eject runs even after a failed copy, and the reboot runs in every case.
                  // The reason names the copy failure first, then the eject.
                  bool result = copied && ejected;
                  std::string why = !copied    ? "the other files could not be copied to the camera"
                                    : !ejected ? "the camera's update volume could not be ejected"
                                               : "";
                  rebootCamera([this, result, why] { copyOtherFilesComplete(result, why); });
                }));
              }));
        });
  });
}

// then runs on every path: a camera that cannot be reached or a failed reboot is only logged.
void MainController::rebootCamera(std::function<void()> then) {
  ensureConnected([this, then](bool connected) {
    if (!connected) {
      UPDATER_LOG_ERROR("Reconnect camera error");
      return then();
    }
    USBManager* usb = env_.usbManager;
    onWorker<bool>(
        [usb] {
          bool ok = false;
          usb->reboot([&](bool r) { ok = r; });
          return ok;
        },
        [then](bool ok) {
          UPDATER_LOG_INFO(std::string("Set reboot:") + (ok ? "true" : "false"));
          then();
        });
  });
}

void MainController::copyOtherFilesComplete(bool ok, const std::string& reason) {
  // A failure shows at once; a success waits three seconds before the completion page.
  if (!ok) return showInstallErrorPage(reason);
  after(kCompleteDelay, [this] { showCompletePage(); });
}

}  // namespace updater
