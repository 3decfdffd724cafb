// Runs the updater's own window and flow, in this process, against a simulated Kestova Camera
// and its audio device: the camera's USB control side and its update volume (attached, mounted
// through a simulated udisksctl), the audio device's HID interfaces behind the HID backend seam
// with its update volume a real folder (a small tmpfs where a scenario wants the copy to fail),
// and the cloud's version check and package served over loopback https. Everything above those
// seams is the updater's own code.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "AudioFirmwareUpdater.h"
#include "CompleteController.h"
#include "ConfigManager.h"
#include "ErrorController.h"
#include "FakeSysfs.h"
#include "LogManager.h"
#include "LoopbackHttpServer.h"
#include "MainController.h"
#include "Process.h"
#include "ResourceBundleClass.h"
#include "SimulatedCamera.h"
#include "SimulatedHidDevice.h"
#include "SmallTmpfs.h"
#include "TempDir.h"
#include "TestZip.h"
#include "ToolOptions.h"
#include "USBManager.h"
#include "UnmountedDisks.h"
#include "UpdateManager.h"
#include "UpdaterInstance.h"
#include "Workspace.h"
#include "dispatch/MainQueue.h"
#include "dispatch/SerialQueue.h"
#include "qt/DisplayPlatform.h"
#include "qt/QtMainQueue.h"

namespace {

namespace fs = std::filesystem;
using updater::MainController;

// Printed for --help or -h before anything is set up. The scenario names here must match both the
// list in main and the names that Rig and CameraVolumes compare against.
constexpr const char* kUsage =
    "Usage: corvane-updater-simulated-device [--scenario NAME] [--silent-from COMMAND]\n"
    "                                        [--commands FIFO]\n"
    "\n"
    "Runs the Corvane Studio Updater's window against a simulated Kestova Camera and its audio\n"
    "device. The camera answers over its USB control requests and takes its image on a volume\n"
    "the updater mounts through a simulated udisksctl; the audio device answers the text\n"
    "commands over its HID interface (through the HID backend seam) and takes its image on a\n"
    "folder of its own; the cloud answers the version check with newer firmware and serves a\n"
    "package of both images over loopback https. The updater's day log is named at the start.\n"
    "As the updater, it runs once per user at a time: a later start brings the first one's\n"
    "window forward and ends.\n"
    "\n"
    "Scenarios:\n"
    "  good                     the update runs through (the default)\n"
    "  two-interfaces           the audio device lists a silent consumer-control interface\n"
    "                           after its update interface\n"
    "  two-interfaces-reversed  the same, listed before the update interface\n"
    "  copy-fails               the audio device's volume is too small for its image (a tmpfs;\n"
    "                           needs the right to mount, as root)\n"
    "  copy-fails-read-only     the audio device's volume is mounted read-only (a tmpfs)\n"
    "  silent                   the audio device stops answering once --silent-from's command\n"
    "                           arrives (default start_update)\n"
    "  no-server                the version check finds no server (a loopback port nobody\n"
    "                           listens on) until the serve command\n"
    "  camera-volume-full       the camera's update volume (2 MiB) is too small for its 6 MiB\n"
    "                           image\n"
    "  camera-volume-gone       the camera's update volume is unmounted once the image is on\n"
    "                           it, before the next file\n"
    "  stick-with-marker        a person's stick holding a copy of the camera's marker is\n"
    "                           mounted after the camera's update volume\n"
    "  camera-volume-leftover   the camera's update volume (16 MiB) holds the 12 MiB partial\n"
    "                           file an earlier copy left when it was cut short, and a file\n"
    "                           of the user's\n"
    "  close-during-wait        the camera's update volume never appears: the updater waits for\n"
    "                           it (up to a minute) until the window is closed\n"
    "  The camera-volume scenarios mount real file systems (tmpfs, as root) in a mount namespace\n"
    "  of their own and the updater finds them through the mount table; only their USB ids come\n"
    "  from a sysfs tree of the simulation's.\n"
    "\n"
    "Commands, one a line, on standard input or the FIFO:\n"
    "  status        the page shown, its texts, the focused control and the device's state\n"
    "  mend-volume   the audio device's volume takes the image from now on\n"
    "  answer        the audio device answers again\n"
    "  unplug, plug  the audio device goes and comes back\n"
    "  serve         the update server can be reached (after no-server)\n"
    "  return        presses Return in the window\n"
    "  quit          closes the updater's window\n";

// Any page not listed here prints as "none".
const char* pageName(MainController::Page page) {
  using Page = MainController::Page;
  switch (page) {
    case Page::privacy:
      return "privacy";
    case Page::connect:
      return "connect";
    case Page::progress:
      return "progress";
    case Page::complete:
      return "complete";
    case Page::error:
      return "error";
    case Page::localFile:
      return "local file";
    default:
      return "none";
  }
}

// What a control shows, for the status lines.
std::string describe(const QWidget* widget) {
  if (!widget) return "nothing";
  std::string text;
  if (auto* button = qobject_cast<const QAbstractButton*>(widget))
    text = button->text().toStdString();
  // For example, a button prints as its class name followed by its quoted text. A widget that is
  // not a button, or a button with no text, prints as its class name alone.
  return std::string(widget->metaObject()->className()) + (text.empty() ? "" : " \"" + text + "\"");
}

// The visible texts of the page shown, in the order of its children.
std::string pageTexts(const QWidget* page) {
  std::string out;
  if (!page) return out;
  // findChildren searches the whole tree below the page. Controls hidden within the window are
  // skipped; a label contributes its text and a button its text in brackets.
  for (const QWidget* child : page->findChildren<const QWidget*>()) {
    if (!child->isVisibleTo(page->window())) continue;
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(child)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(child))
      text = "[" + button->text() + "]";
    if (!text.isEmpty()) out += "  " + text.toStdString() + "\n";
  }
  return out;
}

// The camera's update as the camera does it: idle until the updater triggers its update over
// USB (the byte 2 on the update selector), then busy a few readings long, done once, and idle
// again after its restart.
class CameraUpdateModel {
 public:
  // An idle reading is queued first, so the updater's first status reading shows the camera idle
  // before any trigger.
  explicit CameraUpdateModel(testsupport::SimulatedCamera& camera) : camera_(camera) {
    camera_.queueStatus(0, 0);
  }
  // Called now and then on the main thread.
  void poll() {
    // updateModes keeps every value written to the update selector, so the count of 2s grows by
    // one with each trigger. When it differs from seen_, a new trigger arrived. For example, the
    // first trigger moves the count from 0 to 1 and queues busy readings at 20, 40, 60 and 80, one
    // done reading at 100, and an idle one. Two triggers between polls queue only one such run.
    std::vector<uint8_t> modes = camera_.updateModes();
    auto triggered = size_t(std::count(modes.begin(), modes.end(), uint8_t(2)));
    if (triggered == seen_) return;
    seen_ = triggered;
    for (uint8_t progress : {20, 40, 60, 80}) camera_.queueStatus(2, progress);
    camera_.queueStatus(5, 100);
    camera_.queueStatus(0, 0);
  }

 private:
  testsupport::SimulatedCamera& camera_;
  size_t seen_ = 0;
};

// Whether this process could be given a mount namespace of its own, so what it mounts is seen
// by nothing else on the machine. Called before any thread starts.
bool enterOwnMountNamespace() {
  // CLONE_NEWNS gives a copy of the mount table. Marking every mount private recursively then
  // keeps the tmpfs mounts made later from propagating back to the host's namespace. On failure
  // errno is left from the failing call, and main prints it.
  if (::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Sorted names, with sizes where they can be read, for example "ast_fw_update_disk 8 bytes,
// update.img 6291456 bytes". A directory entry's size cannot be read, so only its name is shown.
// An empty, missing or unreadable folder gives "nothing", never an empty string.
std::string listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code sizeError;
    auto size = fs::file_size(it->path(), sizeError);
    names.push_back(it->path().filename().string() +
                    (sizeError ? std::string() : " " + std::to_string(size) + " bytes"));
  }
  std::sort(names.begin(), names.end());
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "nothing" : out;
}

// The camera's update volume (and a person's stick) as real file systems mounted in this
// process's own mount namespace: the updater finds them through the machine's mount table
// (/proc/self/mountinfo) and unmounts them with umount. Each is a tmpfs that the mount table
// names after a disk's device; a sysfs tree of the simulation's puts those devices on their USB
// devices, the one part no real device can give here.
class CameraVolumes {
 public:
  // Only these four scenarios mount real file systems; close-during-wait uses the simulated disks
  // instead.
  static bool isItsScenario(const std::string& scenario) {
    return scenario == "camera-volume-full" || scenario == "camera-volume-gone" ||
           scenario == "stick-with-marker" || scenario == "camera-volume-leftover";
  }
  static std::string image() {
    // 6 MiB, the image size that the camera-volume-full scenario's 2m volume cannot hold. The byte
    // pattern is the same on every run.
    std::string bytes(6 * 1024 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 7919 + (i >> 12)) & 0xFF);
    return bytes;
  }

  bool setUp(const std::string& scenario, testsupport::TempDir& dir) {
    // State() reports only when this is set, so other scenarios' status lines leave the camera
    // volume out.
    used_ = true;
    removeAfterImage_ = scenario == "camera-volume-gone";
    cameraRoot_ = dir.file("media/KESTOVA");
    // Uses the same vendor and product ids that the camera's USB connector is made with in
    // Rig::setUp. The returned device name is the one the tmpfs is mounted as, so the mount table
    // links the volume to this USB device.
    std::string cameraDevice = sysfs_.addUsbPartition("sdk1", "1-1", 0x2245, 0x1221, "KESTOVA");
    // A 2m volume cannot hold the 6 MiB image; 16m can.
    camera_ = std::make_unique<testsupport::SmallTmpfs>(
        cameraRoot_, scenario == "camera-volume-full" ? "2m" : "16m", cameraDevice);
    if (!mounted(*camera_, cameraRoot_)) return false;
    // The marker holds the digits of the chip id that Rig::setUp makes the camera answer, without
    // the 0x.
    std::ofstream(cameraRoot_ + "/ast_fw_update_disk") << "1a2b3c4d";
    if (scenario == "camera-volume-leftover") {
      // What a copy killed half-way leaves (the temporary name of the copy's own), and a file
      // of the user's that only looks alike.
      std::ofstream(cameraRoot_ + "/.update.swu.k3Q9zT", std::ios::binary)
          << std::string(12 * 1024 * 1024, 'p');
      std::ofstream(cameraRoot_ + "/update.swu.notes") << "the user's";
    }
    if (scenario == "stick-with-marker") {
      // Mounted after the camera's volume: the later mount once won.
      stickRoot_ = dir.file("media/STICK");
      // The stick has ids of its own but the same marker text as the camera's volume.
      std::string stickDevice = sysfs_.addUsbPartition("sdl1", "2-1", 0x0781, 0x5567, "STICK");
      stick_ = std::make_unique<testsupport::SmallTmpfs>(stickRoot_, "16m", stickDevice);
      if (!mounted(*stick_, stickRoot_)) return false;
      std::ofstream(stickRoot_ + "/ast_fw_update_disk") << "1a2b3c4d";
    }
    return true;
  }

  platform::Volumes::Environment volumeLayer() {
    // Starts from the process's own environment and replaces only the mount table, the by-label,
    // by-uuid and block folders, program lookup and program runs.
    platform::Volumes::Environment env = platform::Volumes::Environment::process();
    env.mountInfo = [this] {
      // Every read of the mount table first checks whether the gone scenario should pull the
      // volume, so the pull happens at the first read after update.img exists.
      removeOnceTheImageIsThere();
      std::ifstream in("/proc/self/mountinfo");
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    env.byLabelFolder = sysfs_.byLabelFolder();
    env.byUuidFolder = sysfs_.byUuidFolder();
    env.sysBlockFolder = sysfs_.classBlockFolder();
    // udisks2 runs outside this mount namespace: the volumes are unmounted here, with umount.
    env.findProgram = [](const std::string& name) {
      // Returning an empty path for udisksctl means it is not found, which leaves umount to do the
      // unmounting.
      return name == "udisksctl" ? std::string() : platform::Process::findProgram(name);
    };
    env.run = [this](const std::vector<std::string>& argv, std::string* errors) {
      // Only a two-argument umount of exactly the camera's root is recorded. The listing is taken
      // before the umount runs, so it shows what the volume held at its eject.
      if (argv.size() == 2 && argv[0] == "umount" && argv[1] == cameraRoot_) {
        std::lock_guard lock(mutex_);
        atEject_ = listing(cameraRoot_);
      }
      return platform::Process::run(argv, errors);
    };
    return env;
  }

  bool used() const { return used_; }
  std::string state() const {
    std::lock_guard lock(mutex_);
    // atEject_ is empty only until the eject is recorded, because listing never returns an empty
    // string.
    std::string out = "camera volume: " + listing(cameraRoot_) +
                      "; at its eject: " + (atEject_.empty() ? "not ejected" : atEject_) +
                      (removed_ ? "; it was removed during the copy" : "");
    if (!stickRoot_.empty()) out += "; the stick: " + listing(stickRoot_);
    return out;
  }

 private:
  static bool mounted(const testsupport::SmallTmpfs& volume, const std::string& root) {
    if (volume.mounted()) return true;
    std::cerr << "cannot mount a tmpfs on " << root << ": " << volume.why() << "\n";
    return false;
  }
  // The camera-volume-gone scenario: the volume goes (as a pulled cable takes it) once the
  // image is whole on it, before the next file is written.
  void removeOnceTheImageIsThere() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // Acts once: nothing happens after a removal, in other scenarios, or before update.img exists.
    // An error from exists counts as the file not being there.
    if (!removeAfterImage_ || removed_ || !fs::exists(cameraRoot_ + "/update.img", ec)) return;
    // MNT_DETACH takes the volume out of the tree even while files on it are open. removed_ is set
    // only when the unmount succeeds, so a failure is tried again at the next mount-table read.
    removed_ = ::umount2(cameraRoot_.c_str(), MNT_DETACH) == 0;
  }

  testsupport::FakeSysfs sysfs_;
  std::unique_ptr<testsupport::SmallTmpfs> camera_, stick_;
  std::string cameraRoot_, stickRoot_;
  bool used_ = false;
  bool removeAfterImage_ = false;
  // Guards removed_ and atEject_. They are written from the mountInfo and run callbacks, on
  // whatever thread the updater calls them from, and read by state() on the main thread.
  mutable std::mutex mutex_;
  bool removed_ = false;
  std::string atEject_;
};

// Everything below the updater's seams, and the environment its window runs in.
struct Rig {
  testsupport::TempDir dir;
  testsupport::LoopbackHttpServer cloud{testsupport::LoopbackHttpServer::Scheme::https};
  // Declared before cameraModel, which keeps a reference to *camera, so the camera is built first
  // and destroyed last.
  std::shared_ptr<testsupport::SimulatedCamera> camera =
      std::make_shared<testsupport::SimulatedCamera>();
  CameraUpdateModel cameraModel{*camera};
  testsupport::UnmountedDisks disks;
  testsupport::SimulatedHidDevice hid;
  std::unique_ptr<testsupport::SmallTmpfs> audioVolume;  // the copy-fails scenarios' volume
  CameraVolumes cameraVolumes;
  // The queues are declared before the managers given them, so the managers are destroyed first.
  platform::SerialQueue usbQueue{"sim-usb"}, fileQueue{"sim-files"};
  // These four are empty until setUp creates them, in the order config, usb, volumes,
  // updateManager; environment() hands out their raw pointers, so it must come after setUp.
  std::unique_ptr<updater::ConfigManager> config;
  std::unique_ptr<updater::USBManager> usb;
  std::unique_ptr<platform::Volumes> volumes;
  std::unique_ptr<updater::UpdateManager> updateManager;
  // The workspace only prints the command line it was given and reports success, so the complete
  // page never starts a program here.
  platform::Workspace workspace{platform::Workspace::Environment{[](const auto& argv) {
    std::string line;
    for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
    std::cout << "the complete page opens: " << line << " (not started here)" << std::endl;
    return true;
  }}};

  // False, with the reason on standard error, when the scenario cannot be set up.
  bool setUp(const std::string& scenario, const std::string& silentFrom) {
    // Done before any https request is made to the loopback server.
    cloud.trustInThisProcess();
    // The camera-volume scenarios' image is as large as the camera's real one.
    if (!serveUpdate(CameraVolumes::isItsScenario(scenario) ? CameraVolumes::image()
                                                            : std::string("camera image")))
      return false;
    // With no-server only the version check's base URL is unreachable. storage_base_url below
    // still points at the live server, and the serve command later puts the live URL into the
    // config.
    std::string cloudBase = scenario == "no-server" ? noServer() : cloud.baseUrl();
    if (cloudBase.empty()) return false;
    updater::ConfigManager::Environment configEnv = updater::ConfigManager::Environment::process();
    auto resources = configEnv.resourcePath;
    std::string ownConfig = dir.file("Updater config.json");
    std::ofstream(ownConfig) << R"({"company_no": "TOLMIR", "studio_name": "Corvane Studio", )"
                             << R"("vid_audio": 11915, "pid_audio": 20483, "cloud_base_url": ")"
                             << cloudBase << R"(", "storage_base_url": ")" << cloud.baseUrl()
                             << "/storage\"}";
    // Only the updater's config name is sent to the file written here; every other resource
    // resolves as before.
    configEnv.resourcePath = [resources, ownConfig](const std::string& name) {
      return name == "Updater config.json" ? std::optional<std::string>(ownConfig)
                                           : resources(name);
    };
    configEnv.localLibrary = dir.file("library");
    config = std::make_unique<updater::ConfigManager>(configEnv);

    // The camera reports 1.2.0, older than the 1.2.5 that the version check offers.
    camera->answerAsTheUpdatersCamera("1.2.0", "0x1a2b3c4d");
    usb = std::make_unique<updater::USBManager>(camera->connector(0x2245, 0x1221), &usbQueue,
                                                &platform::MainQueue::shared());
    if (CameraVolumes::isItsScenario(scenario)) {
      if (!cameraVolumes.setUp(scenario, dir)) return false;
      volumes = std::make_unique<platform::Volumes>(cameraVolumes.volumeLayer());
    } else {
      // Without it, no volume of the camera ever appears.
      if (scenario != "close-during-wait")
        disks.addUsb("sdb1", "1-1", 0x2245, 0x1221, "KESTOVA",
                     {{"ast_fw_update_disk", "1a2b3c4d"}});
      volumes = std::make_unique<platform::Volumes>(disks.environment());
    }
    updater::UpdateManager::Environment updateEnv = updater::UpdateManager::Environment::process();
    updateEnv.volumes = volumes.get();
    // chipId and cameraDisks read usb when they are called, not when they are set, so usb must
    // outlive updateManager; their declaration order ensures it.
    updateEnv.chipId = [this] { return usb->chipId(); };
    updateEnv.cameraDisks = [this] {
      return updater::UpdateManager::cameraDiskRule({}, {}, usb->vendor_id(), usb->product_id());
    };
    updateEnv.workQueue = &fileQueue;
    updateManager = std::make_unique<updater::UpdateManager>(updateEnv);
    return setUpAudioDevice(scenario, silentFrom);
  }

  // The version check goes to a loopback port nobody listens on: refused at once, as a server
  // that is down or a network that is away refuses it. Empty when no port could be had.
  static std::string noServer() {
    // Port 0 has the system pick a free port. The probe stops listening when it is destroyed on
    // return, after the URL has been built, so nothing listens on that port afterwards.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
      std::cerr << "cannot find a free loopback port: " << probe.errorString().toStdString()
                << "\n";
      return {};
    }
    return "https://127.0.0.1:" + std::to_string(probe.serverPort());
  }

  bool setUpAudioDevice(const std::string& scenario, const std::string& silentFrom) {
    using Second = testsupport::SimulatedHidDevice::SecondInterface;
    if (scenario == "two-interfaces") hid.setSecondInterface(Second::listedAfter);
    if (scenario == "two-interfaces-reversed") hid.setSecondInterface(Second::listedBefore);
    if (scenario == "silent") hid.silenceFrom(silentFrom);
    // 16k cannot hold the 256 KiB audio image; the read-only case gets 4m, which is room enough,
    // and is then made read-only.
    if (scenario == "copy-fails" || scenario == "copy-fails-read-only") {
      bool full = scenario == "copy-fails";
      audioVolume =
          std::make_unique<testsupport::SmallTmpfs>(hid.volumeRoot(), full ? "16k" : "4m");
      if (!audioVolume->mounted()) {
        std::cerr << "cannot mount a tmpfs on " << hid.volumeRoot() << ": " << audioVolume->why()
                  << "\n";
        return false;
      }
      // The marker is set before the volume is made read-only.
      hid.setMarkerText(testsupport::SimulatedHidDevice::Identity{}.storageId + "\n");
      if (!full && !audioVolume->setReadOnly(true)) {
        std::cerr << "cannot mount " << hid.volumeRoot() << " read-only: " << std::strerror(errno)
                  << "\n";
        return false;
      }
    }
    // Plugged in last, so the device appears with every scenario setting already in place.
    hid.plug();
    return true;
  }

  // The version check answers with newer firmware; the package holds both images.
  bool serveUpdate(const std::string& cameraImage) {
    // The reply offers firmware 1.2.5 with hasNewFwVersion true, and links the package at
    // /fw/update.zip.
    cloud.route("POST", "/1.5/version/check",
                testsupport::LoopbackHttpServer::Reply::json(
                    200, R"({"success": true, "errors": [], "data": {"hasNewVersion": false, )"
                         R"("version": "2.3.0", "fwVersion": "1.2.5", "hasNewFwVersion": true, )"
                         R"("fwVersionObj": {"link": "/fw/update.zip"}}})"));
    std::string audioImage(256 * 1024, '\0');
    for (size_t i = 0; i < audioImage.size(); ++i) audioImage[i] = char((i * 7919) & 0xFF);
    std::string zip = dir.file("update.zip");
    // The package holds the version text, the 256 KiB audio image as update.swu and the camera
    // image as update.img.
    if (!testsupport::writeZip(zip, {{"FW version.txt", "1.2.5"},
                                     {"fw_file/update.swu", audioImage},
                                     {"fw_file/update.img", cameraImage}})) {
      std::cerr << "cannot write the package " << zip << "\n";
      return false;
    }
    std::ifstream in(zip, std::ios::binary);
    // Served at storage_base_url's /storage path followed by the reply's link, /fw/update.zip.
    cloud.serveFile("/storage/fw/update.zip", std::string(std::istreambuf_iterator<char>(in), {}),
                    "application/zip");
    return true;
  }

  MainController::Environment environment() {
    MainController::Environment env = MainController::Environment::process();
    env.config = config.get();
    env.usbManager = usb.get();
    env.updateManager = updateManager.get();
    env.captureDevices = [] {
      platform::CaptureDevice d;
      d.localizedName = "Kestova Camera";
      d.modelID = "UVC Camera VendorID_8773 ProductID_4641";
      return std::vector<platform::CaptureDevice>{d};
    };
    // The two ints are ignored: every audio updater gets the simulated device's HID backend and
    // volumes.
    env.makeAudioUpdater = updater::AudioFirmwareUpdater::framework([this](int, int) {
      return qd4718::HIDManager::Backends{hid.hidBackend(), hid.volumes()};
    });
    env.workFolder = dir.file("cache/update");
    // The complete page gets the rig's workspace, so the launch it asks for only prints.
    env.makeCompletePage = [this](QWidget* parent) {
      updater::CompleteController::Environment e =
          updater::CompleteController::Environment::process();
      e.workspace = &workspace;
      e.studioName = [] { return std::string("Corvane Studio"); };
      return new updater::CompleteController(e, parent);
    };
    return env;
  }

  std::string deviceState() const {
    std::vector<std::string> commands = hid.commands();
    // The camera's trigger count is the number of 2s written to its update selector, the same
    // count that CameraUpdateModel watches.
    std::vector<uint8_t> modes = camera->updateModes();
    std::ostringstream out;
    out << "audio device: " << (hid.isPlugged() ? "plugged" : "unplugged")
        << (hid.inUpdateMode() ? ", in update mode" : "") << ", " << commands.size()
        << " commands (last: " << (commands.empty() ? "none" : commands.back())
        << "), image received: " << hid.receivedImage().size() << " bytes, reports to the "
        << "second interface: " << hid.secondInterfaceReports()
        << "; camera update triggered: " << std::count(modes.begin(), modes.end(), uint8_t(2))
        << " times";
    if (cameraVolumes.used()) out << "\n" << cameraVolumes.state();
    return out.str();
  }
};

// A self-pipe: the signal handler writes one byte, and the main loop's notifier reads it and
// closes the window on the main thread.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  char byte = 1;
  // write is among the calls allowed in a signal handler; a failed write is ignored.
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

struct Commands {
  Rig& rig;
  MainController* window = nullptr;

  // One command, on the main thread.
  void run(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word.empty()) return;
    if (word == "status") {
      // The page shown is taken to be the last visible direct child of the window.
      auto page = window->currentPage();
      QWidget* shown = nullptr;
      for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) shown = w;
      std::cout << "page: " << pageName(page) << "\n"
                << pageTexts(shown) << "focus: " << describe(QApplication::focusWidget())
                << "; Return presses: " << describe(window->defaultButton()) << "\n"
                << rig.deviceState() << std::endl;
      return;
    }
    if (word == "mend-volume") {
      // The read-only tmpfs is made writable before it is dropped. If that fails, it stays mounted
      // and no "done" line is printed. When there is no tmpfs, reset does nothing.
      if (rig.audioVolume && !rig.audioVolume->setReadOnly(false)) {
        std::cerr << "cannot mount the volume read-write: " << std::strerror(errno) << "\n";
        return;
      }
      rig.audioVolume.reset();  // the device's own folder, with room and writable, again
    } else if (word == "answer") {
      rig.hid.silenceAll(false);
    } else if (word == "unplug") {
      rig.hid.unplug();
    } else if (word == "plug") {
      rig.hid.plug();
    } else if (word == "serve") {
      // Only the config's base URL changes; the next version check reaches the live server.
      rig.config->cloudBaseURL = rig.cloud.baseUrl();
    } else if (word == "return") {
      // As the key comes from the window system: to the focused control, else the window.
      QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
      // sendEvent delivers each event synchronously, press then release, before the "done" line.
      for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(to, &key);
      }
    } else if (word == "quit") {
      // Closing the window ends app.exec, since it is the application's last window by Qt's
      // default.
      window->close();
    } else {
      std::cerr << "unknown command: " << word << " (see --help)\n";
      return;
    }
    std::cout << "done: " << line << std::endl;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string scenario = "good", silentFrom = "start_update", commandsPath;
  // Any --scenario value not in this list ends the process with 2 before anything is set up.
  const std::vector<std::string> scenarios = {"good",
                                              "two-interfaces",
                                              "two-interfaces-reversed",
                                              "copy-fails",
                                              "copy-fails-read-only",
                                              "silent",
                                              "no-server",
                                              "camera-volume-full",
                                              "camera-volume-gone",
                                              "stick-with-marker",
                                              "camera-volume-leftover",
                                              "close-during-wait"};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&] { return tools::optionValue(argc, argv, i); };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--scenario") {
      scenario = value();
      if (std::find(scenarios.begin(), scenarios.end(), scenario) == scenarios.end()) {
        std::cerr << "unknown scenario " << scenario << " (see --help)\n";
        return 2;
      }
    } else if (a == "--silent-from") {
      silentFrom = value();
    } else if (a == "--commands") {
      commandsPath = value();
    } else {
      std::cerr << "unknown option " << a << " (see --help)\n";
      return 2;
    }
  }

  // Entered before QApplication and before any thread exists; errno still holds the failing call's
  // error when it is printed.
  if (CameraVolumes::isItsScenario(scenario) && !enterOwnMountNamespace()) {
    std::cerr << "cannot mount a tmpfs: no mount namespace of its own (" << std::strerror(errno)
              << "; needs root)\n";
    return 1;
  }
  updater::ResourceBundleClass::configureBundle();
  platform::DisplayPlatform::applyPreferred();
  // Qt is handed only the program's name, so this tool's options never reach Qt's own parsing.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  updater::LogManager::shared();
  platform::QtMainQueue::install();
  // As the updater's own start: one at a time, a later start brings the first one forward.
  updater::UpdaterInstance instance;
  // A status means another updater instance is running; this start removes the main queue it
  // installed and exits with that status.
  if (auto status = instance.start()) {
    std::cout << "another updater runs: this start ends (status " << *status << ")" << std::endl;
    platform::QtMainQueue::uninstall();
    return *status;
  }
  // Stays 1 when the scenario cannot be set up.
  int rc = 1;
  {
    // In a block of its own, so the rig and its mounts are torn down before the log lines are
    // released and the main queue is removed.
    Rig rig;
    if (rig.setUp(scenario, silentFrom)) {
      std::cout << "scenario " << scenario << "; the updater's day log: "
                << updater::LogManager::shared().dayLog().logFilePath()
                << "; the audio device's volume: " << rig.hid.volumeRoot() << std::endl;
      MainController window(rig.environment());
      Commands commands{rig, &window};

      // SIGINT and SIGTERM close the window, so the volumes are unmounted on the way out.
      if (::pipe2(signalPipe, O_CLOEXEC) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        // With the window as the context object, the connection ends when the window is destroyed.
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
          char byte;
          [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
          window.close();
        });
      }
      QTimer cameraTicks;
      QObject::connect(&cameraTicks, &QTimer::timeout, [&rig] { rig.cameraModel.poll(); });
      // Every 200 ms the camera model checks for a new trigger and queues its readings.
      cameraTicks.start(200);

      // A negative descriptor from opening the FIFO ends the process with 1.
      int input = commandsPath.empty() ? STDIN_FILENO : tools::openCommandFifo(commandsPath);
      if (input < 0) return 1;
      // Commands are read as they come, on the main thread, a line at a time.
      auto* reader = new QSocketNotifier(input, QSocketNotifier::Read, &app);
      // Shared, so the partial line survives between activations of the notifier.
      auto pending = std::make_shared<std::string>();
      QObject::connect(reader, &QSocketNotifier::activated, &window,
                       [&commands, input, reader, pending] {
                         char bytes[512];
                         ssize_t n = ::read(input, bytes, sizeof bytes);
                         // At end of input or on an error the notifier is disabled, so a closed
                         // input does not keep firing it.
                         if (n <= 0) {
                           reader->setEnabled(false);  // standard input ended
                           return;
                         }
                         pending->append(bytes, size_t(n));
                         for (size_t end; (end = pending->find('\n')) != std::string::npos;) {
                           std::string line = pending->substr(0, end);
                           pending->erase(0, end + 1);
                           if (!line.empty() && line.back() == '\r') line.pop_back();
                           commands.run(line);
                         }
                       });

      window.show();
      // Later starts of the updater are directed to this window from here on.
      instance.serve(&window);
      rc = app.exec();
    }
  }
  updater::LogManager::releaseFrameworkLines();
  platform::QtMainQueue::uninstall();
  return rc;
}
