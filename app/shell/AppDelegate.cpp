/*
 * Builds the program's menu bar and handles the launch and quit hooks, reaching every outside
 * service through an Environment of pointers and callbacks that Environment::process fills with
 * the shared instances. The constructor builds the menus, registers a menu refresh with the camera
 * manager and runs it once; attachTo then gives the menu bar and the back-door shortcut to a
 * window. A run with the deactivate switch only removes the camera extension on a worker queue,
 * writes one terminal line and quits. Other runs filter and localize the menus and fetch company
 * info at launch. Menu actions forward to Event callbacks, windows or company pages, and the
 * terminate hook saves settings and sends a time-bounded usage report only once.
 */
#include "shell/AppDelegate.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <algorithm>
#include <cstdio>
#include <syslog.h>

#include "Bundle.h"
#include "SystemInfo.h"
#include "Workspace.h"
#include "camera/CameraManager.h"
#include "camera/USBManager.h"
#include "config/ConfigManager.h"
#include "dispatch/GlobalQueue.h"
#include "dispatch/MainQueue.h"
#include "i18n/Localized.h"
#include "log/LogManager.h"
#include "main/SystemExtensionManager.h"
#include "qt/UserDefaults.h"
#include "shell/AlertManager.h"
#include "shell/ExitReport.h"
#include "shell/MenuRules.h"
#include "shell/PageOpener.h"
#include "shell/SmallWindowKeys.h"
#include "shell/WindowOnScreen.h"
#include "shell/WindowStart.h"
#include "util/CommandLine.h"

// Each macro passes the call site's file, function and line to the delegate's logger, which is
// env_.logger or else the shared one.
#define SHELL_LOG_DEBUG(msg) logger().debug((msg), __FILE__, __func__, __LINE__)
#define SHELL_LOG_INFO(msg) logger().info((msg), __FILE__, __func__, __LINE__)
#define SHELL_LOG_ERROR(msg) logger().error((msg), __FILE__, __func__, __LINE__)

namespace corvane {

namespace {

// Set to the first delegate constructed and cleared when that delegate is destroyed.
AppDelegate* currentDelegate = nullptr;

QAction* addItem(QMenu* menu, const char* name, bool checkable) {
  // Titles start empty; localizeMenuTitles sets them. The object name lets others find the action.
  QAction* action = menu->addAction(QString());
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(checkable);
  return action;
}

QString text(const char* key) { return QString::fromStdString(localized(key)); }

void apply(QAction* action, const MenuRules::Item& item) {
  if (!action) return;
  action->setEnabled(item.enabled);
  // An item with no checked value leaves the action's check state as it is.
  if (item.checked) action->setChecked(*item.checked);
}

}  // namespace

AppDelegate::Environment AppDelegate::Environment::process() {
  Environment env;
  env.config = &ConfigManager::shared();
  env.api = &KestovaAPIManager::shared();
  env.reportApi = KestovaAPIManager::Environment::process();
  env.workspace = &platform::Workspace::shared();
  env.alert = [](const std::string& message) {
    AlertManager::shared().showMessage(QString::fromStdString(message));
  };
  env.bundle = &platform::Bundle::main();
  env.defaults = &platform::UserDefaults::shared();
  env.clock = &platform::Clock::shared();
  env.worker = &platform::GlobalQueue::shared();
  env.main = &platform::MainQueue::shared();
  env.logger = &LogManager::shared();
  env.extensions = &SystemExtensionManager::shared();
  // Both USB reads are deferred inside lambdas, so they run only when called, as on the worker
  // queue in openCompanyPage or during the quit report.
  env.customerIdentifier = [] { return USBManager::shared().getXuid(); };
  env.cameraIdentity = [] {
    USBManager& usb = USBManager::shared();
    return CameraIdentity{usb.firmwareVersion(), usb.vendor_id(), usb.product_id()};
  };
  env.terminate = [] { QCoreApplication::quit(); };
  env.terminalLine = [](const std::string& line, bool failed) {
    // Failures go to stderr and everything else to stdout; the flush makes the line appear before
    // the program quits.
    std::FILE* terminal = failed ? stderr : stdout;
    std::fprintf(terminal, "corvane-studio: %s\n", line.c_str());
    std::fflush(terminal);
  };
  // The first argument is the program itself, which hasDeactivateSwitch skips.
  for (const QString& argument : QCoreApplication::arguments())
    env.arguments.push_back(argument.toStdString());
  env.osVersion = platform::SystemInfo::osVersionText();
  return env;
}

AppDelegate* AppDelegate::current() { return currentDelegate; }

AppDelegate::AppDelegate(CameraManager& camera, QObject* parent)
    : AppDelegate(camera, Environment(), parent) {}

AppDelegate::AppDelegate(CameraManager& camera, Environment environment, QObject* parent)
    : QObject(parent), camera_(camera), env_(std::move(environment)) {
  // The clock and both queues are used below without null checks, so these three alone fall back
  // to the shared instances.
  if (!env_.clock) env_.clock = &platform::Clock::shared();
  if (!env_.main) env_.main = &platform::MainQueue::shared();
  if (!env_.worker) env_.worker = &platform::GlobalQueue::shared();
  if (!currentDelegate) currentDelegate = this;
  buildMenus();
  QPointer<AppDelegate> self(this);
  // The updater can outlive the delegate, so it is guarded by a QPointer, and the destructor also
  // clears it.
  camera_.setMenuItemsUpdater([self] {
    if (self) self->updateMenuItems();
  });
  updateMenuItems();
}

AppDelegate::~AppDelegate() {
  camera_.setMenuItemsUpdater(nullptr);
  if (currentDelegate == this) currentDelegate = nullptr;
  // Once a window holds the menu bar, the window owns it.
  if (menuBar_ && !menuBar_->parent()) delete menuBar_;
}

LogManager& AppDelegate::logger() const {
  return env_.logger ? *env_.logger : LogManager::shared();
}

void AppDelegate::buildMenus() {
  menuBar_ = new QMenuBar();
  menuBar_->setObjectName("mainMenu");

  menuApp_ = menuBar_->addMenu(QString());
  menuApp_->setObjectName("menuApp");
  menuSetting_ = addItem(menuApp_, "menuSetting", false);
  menuSetting_->setText(QStringLiteral("Settings…"));
  menuApp_->addSeparator();
  menuQuit_ = addItem(menuApp_, "menuQuit", false);
  // Ctrl+Q whatever the platform theme: some themes' key schemes bind no standard quit key.
  menuQuit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // The quit's key reaches every window of the program, the small ones too.
  menuQuit_->setShortcutContext(Qt::ApplicationShortcut);
  menuQuit_->setMenuRole(QAction::QuitRole);

  menuEdit_ = menuBar_->addMenu(QString());
  menuEdit_->setObjectName("menuEdit");
  menuAutoDetect_ = addItem(menuEdit_, "menuAutoDetect", true);
  menuDetectOnce_ = addItem(menuEdit_, "menuDetectOnce", false);
  menuAutoTrack_ = addItem(menuEdit_, "menuAutoTrack", true);
  menuEdit_->addSeparator();
  menuRemoveAll_ = addItem(menuEdit_, "menuRemoveAll", false);
  menuEdit_->addSeparator();
  menuLoadRoi_ = addItem(menuEdit_, "menuLoadRoi", false);
  menuSaveRoi_ = addItem(menuEdit_, "menuSaveRoi", false);

  menuAbout_ = menuBar_->addMenu(QString());
  menuAbout_->setObjectName("menuAbout");
  menuAboutStudio_ = addItem(menuAbout_, "menuAboutStudio", false);
  menuAbout_->addSeparator();
  menuLanguage_ = addItem(menuAbout_, "menuLanguage", false);
  menuUpdate_ = addItem(menuAbout_, "menuUpdate", false);
  menuAbout_->addSeparator();
  menuReport_ = addItem(menuAbout_, "menuReport", false);
  menuManual_ = addItem(menuAbout_, "menuManual", false);

  // Kept out of every menu and parented to the menu bar; its shortcut works only once attachTo
  // adds it to a window.
  backDoor_ = new QAction(menuBar_);
  backDoor_->setObjectName("backDoor");
  backDoor_->setShortcut(backDoorKeys());
  backDoor_->setShortcutContext(Qt::ApplicationShortcut);

  // Each handler is wrapped through a member pointer, and the delegate is the connection context,
  // so the connections end with it.
  auto on = [this](QAction* action, void (AppDelegate::*handler)()) {
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
  };
  on(menuLanguage_, &AppDelegate::onClickLanguage);
  on(menuUpdate_, &AppDelegate::onClickUpdate);
  on(menuAutoDetect_, &AppDelegate::onClickEditAutoDetect);
  on(menuDetectOnce_, &AppDelegate::onClickEditDetectOnce);
  on(menuAutoTrack_, &AppDelegate::onClickEditAutoTrack);
  on(menuRemoveAll_, &AppDelegate::onClickEditCleanAll);
  on(menuLoadRoi_, &AppDelegate::onClickLoadRoi);
  on(menuSaveRoi_, &AppDelegate::onClickEditSaveRoi);
  on(menuReport_, &AppDelegate::onClickIssueReport);
  on(menuManual_, &AppDelegate::onClickManual);
  on(menuAboutStudio_, &AppDelegate::onClickAbout);
  on(backDoor_, &AppDelegate::onClickBackDoor);
  connect(menuQuit_, &QAction::triggered, this, [this] {
    // Quit goes through the environment's hook, so an Environment without terminate makes the item
    // do nothing.
    if (env_.terminate) env_.terminate();
  });
}

QKeySequence AppDelegate::backDoorKeys() {
  return QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_D);
}

void AppDelegate::attachTo(QWidget* window) {
  mainWindow_ = window;
  // A window that is not a QMainWindow gets no menu bar, but it still gets the back-door shortcut
  // and serves as the parent for the diagnostics window.
  if (auto* main = qobject_cast<QMainWindow*>(window)) main->setMenuBar(menuBar_);
  if (window) window->addAction(backDoor_);
}

bool AppDelegate::hasDeactivateSwitch(const std::vector<std::string>& arguments) {
  // With only the program's own name there are no switches to look at.
  if (arguments.size() < 2) return false;
  // After "--" it is a file's name.
  return CommandLine::decide({arguments.begin() + 1, arguments.end()}, {kDeactivateSwitch})
      .has(kDeactivateSwitch);
}

bool AppDelegate::isDeactivateRun() const { return hasDeactivateSwitch(env_.arguments); }

void AppDelegate::applicationWillFinishLaunching() {
  if (!isDeactivateRun()) return;
  // The system log's line: the terminal gets the run's one line of result.
  syslog(LOG_INFO, "deactivate camera extension");
  // The services are copied into locals so the worker's closure never touches the delegate; only
  // the QPointer reaches it, on the main queue.
  SystemExtensionManager* extensions = env_.extensions;
  LogManager* log = &logger();
  platform::Queue* main = env_.main;
  QPointer<AppDelegate> self(this);
  env_.worker->async([extensions, log, main, self] {
    // done logs wherever it is called and moves the result to the main queue, where
    // finishDeactivateRun runs only if the delegate still exists.
    auto done = [log, main, self](const SystemExtensionManager::Removal& removal) {
      log->debug(removal.deactivated() ? "deactivate camera extension done"
                                       : "deactivate camera extension fail",
                 __FILE__, "applicationWillFinishLaunching", __LINE__);
      main->async([self, removal] {
        if (self) self->finishDeactivateRun(removal);
      });
    };
    if (extensions) {
      extensions->deactivateCameraExtension(done);
    } else {
      // With no extension manager, a Removal carrying a reason goes down the same reporting path.
      SystemExtensionManager::Removal none;
      none.reason = "nothing in this run can remove it";
      done(none);
    }
  });
}

std::string AppDelegate::removalLine(const SystemExtensionManager::Removal& removal) {
  switch (removal.kind) {
    case SystemExtensionManager::Removal::Kind::removed:
      return "the virtual camera was removed";
    case SystemExtensionManager::Removal::Kind::noneOfOurs:
      return "there is no virtual camera of ours to remove";
    case SystemExtensionManager::Removal::Kind::failed:
      // A failure, and any kind not listed, ends up at the line that carries the reason: a reason
      // of "x" gives "the virtual camera was not removed: x".
      break;
  }
  return "the virtual camera was not removed: " + removal.reason;
}

void AppDelegate::finishDeactivateRun(const SystemExtensionManager::Removal& removal) {
  const bool failed = !removal.deactivated();
  // exitStatus_ is set before terminate, so the status is already in place when the quit goes
  // ahead.
  exitStatus_ = failed ? 1 : 0;
  if (env_.terminalLine) env_.terminalLine(removalLine(removal), failed);
  if (env_.terminate) env_.terminate();
}

void AppDelegate::applicationDidFinishLaunching() {
  // Kept for the record: this platform has no exception-to-crash switch to give it to.
  registeredDefaults_["NSApplicationCrashOnExceptions"] = true;
  // Usage time for the quit report is counted from here.
  appStartTime_ = env_.clock->now();
  applyMenuVisibility();
  localizeMenuTitles();
  // With no API client, companyModel_ stays as it was, and the company pages' links come from it.
  if (!env_.api) return;
  QPointer<AppDelegate> self(this);
  env_.api->apiCall<CompanyModel>(KestovaAPIRouter::getCompanyInfo(), [self](CompanyModel model) {
    if (self) self->companyModel_ = std::move(model);
  });
}

void AppDelegate::applyMenuVisibility() {
  std::optional<std::string> name = env_.bundle ? env_.bundle->bundleName() : std::nullopt;
  // A missing name is logged and the rules get an empty program name; with no config the
  // Configuration keeps its defaults.
  if (!name) SHELL_LOG_ERROR("The bundle has no CFBundleName");
  MenuRules::Configuration configuration;
  configuration.programName = name.value_or("");
  if (env_.config) {
    configuration.isStaging = env_.config->isStaging;
    configuration.enableNewDetectLayout = env_.config->enableNewDetectLayout;
    configuration.enableOta = env_.config->enableOta;
    configuration.enableReport = env_.config->enableReport;
  }
  MenuRules::Hidden hidden = MenuRules::hidden(configuration);
  // Only these six items are shown or hidden by the rules; the other items stay visible.
  menuSetting_->setVisible(!hidden.menuSetting);
  menuManual_->setVisible(!hidden.menuManual);
  menuAutoDetect_->setVisible(!hidden.menuAutoDetect);
  menuDetectOnce_->setVisible(!hidden.menuDetectOnce);
  menuAutoTrack_->setVisible(!hidden.menuAutoTrack);
  menuReport_->setVisible(!hidden.menuReport);
}

void AppDelegate::localizeMenuTitles() {
  std::optional<std::string> name = env_.bundle ? env_.bundle->bundleName() : std::nullopt;
  // If the bundle has no name, the fallback is the fixed program name.
  menuApp_->setTitle(QString::fromStdString(name.value_or("Corvane Studio")));
  menuLanguage_->setText(text("menu_help_language_name"));
  menuReport_->setText(text("menu_help_report_name"));
  menuManual_->setText(text("menu_help_manual_name"));
  menuUpdate_->setText(text("menu_help_update_name"));
  menuQuit_->setText(text("menu_quit"));
  menuEdit_->setTitle(text("menu_edit_name"));
  menuAutoDetect_->setText(text("control_panel_detect_name"));
  menuDetectOnce_->setText(text("control_panel_detect_name"));
  menuAutoTrack_->setText(text("control_panel_tracking_name"));
  menuRemoveAll_->setText(text("menu_edit_remove_name"));
  menuLoadRoi_->setText(text("menu_edit_load_roi"));
  menuSaveRoi_->setText(text("menu_edit_save_roi"));
  menuAbout_->setTitle(text("menu_help_about_name"));
  menuAboutStudio_->setText(text("menu_help_about_desc"));
}

void AppDelegate::updateMenuItems() {
  // The camera's current values are read directly; this runs at construction and whenever the
  // camera calls the updater.
  MenuRules::EditItems items =
      MenuRules::editItems(camera_.connectMode->value(), camera_.isAutoDetect->value(),
                           camera_.isFaceAutoTracking->value());
  apply(menuAutoDetect_, items.autoDetect);
  apply(menuDetectOnce_, items.detectOnce);
  apply(menuAutoTrack_, items.autoTrack);
  apply(menuRemoveAll_, items.removeAll);
  apply(menuLoadRoi_, items.loadRoi);
  apply(menuSaveRoi_, items.saveRoi);
}

namespace {
void call(const AppDelegate::Event& event) {
  // An unset Event makes its menu item do nothing.
  if (event) event();
}
}  // namespace

void AppDelegate::onClickLanguage() { call(menuLanguageEvent); }
void AppDelegate::onClickUpdate() { call(menuUpdateEvent); }
void AppDelegate::onClickEditAutoDetect() { call(menuAutoDetectEvent); }
void AppDelegate::onClickEditDetectOnce() { call(menuDetectOnceEvent); }
void AppDelegate::onClickEditAutoTrack() { call(menuAutoTrackEvent); }
void AppDelegate::onClickEditCleanAll() { call(menuCleanAllEvent); }
void AppDelegate::onClickLoadRoi() { call(menuLoadRoiEvent); }
void AppDelegate::onClickEditSaveRoi() { call(menuSaveRoiEvent); }
void AppDelegate::onClickIssueReport() { openContactPage(); }
void AppDelegate::onClickManual() { openManualPage(); }
void AppDelegate::onClickAbout() {
  // Every selection makes a new About window; each goes when it is closed.
  aboutWindow_ = nullptr;
  showWindow(aboutWindow_, makeAboutWindow_, "About");
}
void AppDelegate::onClickBackDoor() {
  // While the diagnostics window still exists it is shown again rather than made anew, placed over
  // the attached main window.
  showWindow(backDoorWindow_, makeBackDoorWindow_, "diagnostics", mainWindow_);
}
void AppDelegate::openContactPage() { openCompanyPage(CompanyLink::Page::contact); }
void AppDelegate::openManualPage() { openCompanyPage(CompanyLink::Page::manual); }

void AppDelegate::showWindow(QPointer<QWidget>& window, const WindowFactory& factory,
                             const char* what, const QWidget* over) {
  // A window that still exists is reused; only a missing one is made, and each new one gets the
  // small-window keys.
  if (!window && factory) {
    window = WindowStart::make(factory);
    SmallWindowKeys::install(window);
  }
  if (!window) {
    // Reached when there is no factory or when the factory made nothing.
    SHELL_LOG_ERROR(std::string("No ") + what + " window can be made");
    return;
  }
  WindowOnScreen::show(window, over);
}

void AppDelegate::openCompanyPage(CompanyLink::Page page) {
  bool staging = env_.config && env_.config->isStaging;
  std::optional<std::string> link = CompanyLink::pageLink(companyModel_, page, staging);
  // When no link can be built for this page, the click does nothing, with no message.
  if (!link) return;
  // Copied so the queued closures never touch the delegate, which may be gone before they run.
  auto read = env_.customerIdentifier;
  platform::Queue* main = env_.main;
  LogManager* log = &logger();
  // Failures to open the page go to the log, and user-facing messages go through the environment's
  // alert.
  PageOpener::Environment pages{
      env_.workspace, main,
      [log](const std::string& line) { log->error(line, __FILE__, "openCompanyPage", __LINE__); },
      env_.alert};
  // The identifier is a USB request: never on the main thread.
  env_.worker->async([read, main, pages, link = *link] {
    // Without a reader the link gets an empty customer identifier.
    std::string customer = read ? read() : std::string();
    // Opening the page goes back to the main queue.
    main->async(
        [pages, url = CompanyLink::withCustomer(link, customer)] { PageOpener::open(pages, url); });
  });
}

void AppDelegate::applicationWillTerminate() {
  // A second call does nothing, so the settings are not saved twice and the report is not sent
  // twice.
  if (terminated_) return;
  terminated_ = true;
  // A deactivate run saves nothing and sends no report.
  if (isDeactivateRun()) return;
  // The report's bound holds for the whole quit: what comes before the report counts against it.
  const platform::Clock::TimePoint quitStart =
      env_.clock ? env_.clock->now() : platform::Clock::TimePoint{};
  if (env_.config) {
    env_.config->saveConfigFile();
    env_.config->savePresetFile();
  }
  // The session's settings reach the file now, or its write problem reaches the day log: left
  // to the settings object's end they would be lost without a line.
  if (env_.defaults) env_.defaults->synchronize();
  // The settings are saved before this point, so a run without an HTTP client still keeps them.
  if (!env_.reportApi.http) return;
  ExitReport::Facts facts;
  facts.usageSeconds =
      appStartTime_ ? ExitReport::usageSeconds(*appStartTime_, env_.clock->now()) : 0;
  facts.version = env_.bundle ? env_.bundle->shortVersion().value_or("") : "";
  if (env_.cameraIdentity) {
    CameraIdentity camera = env_.cameraIdentity();
    facts.firmwareVersion = camera.firmwareVersion;
    facts.vendorID = camera.vendor_id;
    facts.productID = camera.product_id;
  }
  facts.vendor = env_.config ? env_.config->vendor : "";
  facts.osVersion = env_.osVersion;
  // The deadline is quitStart plus reportBound; a report that misses it is only logged at debug
  // level and does not hold up the quit.
  if (!ExitReport::send(env_.reportApi, facts, *env_.clock, quitStart + env_.reportBound, logger()))
    SHELL_LOG_DEBUG("The usage report got no answer in time");
}

}  // namespace corvane
