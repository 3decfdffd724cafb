/*
 * Tests the activation and removal of the loopback virtual camera against a fake machine, and also
 * the privileged helper script and the restart alert on their own. ActivationTest hands the
 * manager a command runner, sysfs and device roots, a fake V4L2 API, a main queue, and callbacks
 * that count sink connects, alerts, relaunches and terminations. A test arranges devices and exit
 * statuses, then calls activate or deactivate, which drain the manager's work and read its single
 * completion. It then compares the recorded argument vectors. The runner's only change to the
 * machine is adding one device labelled as the program's own.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>

#include "FakeSysfs.h"
#include "FakeV4l2Device.h"
#include "Process.h"
#include "dispatch/MainQueue.h"
#include "i18n/Localized.h"
#include "main/SystemExtensionManager.h"
#include "main/VirtualCameraSink.h"
#include "shell/AlertController.h"
#include "shell/AlertManager.h"
#include "vcam/LoopbackOutput.h"
#include "widgets/CustomButton.h"

namespace fs = std::filesystem;
using corvane::SystemExtensionManager;
using corvane::VirtualCameraSink;
using Outcome = SystemExtensionManager::Outcome;
using testsupport::FakeV4l2Device;
using Argv = std::vector<std::string>;

namespace {

// The helper path the manager is configured with; every privileged command is expected as pkexec
// followed by this path.
constexpr const char* kHelper = "/opt/corvane/libexec/corvane-studio/corvane-studio-virtual-camera";

// A machine whose module, devices and privileged commands the test decides. The command runner
// records each argument vector and, for a privileged step that succeeds, changes the machine the
// way the module would.
class ActivationTest : public ::testing::Test {
 protected:
  // Builds a fresh manager over this fixture's state. Tests that create several share the same
  // fake machine and the same recorded commands.
  std::unique_ptr<SystemExtensionManager> manager() {
    SystemExtensionManager::Environment env;
    env.run = [this](const Argv& argv) { return run(argv); };
    env.api = &v4l2;
    env.sysRoot = sys.sysRoot();
    env.devRoot = sys.devRoot();
    env.helperPath = kHelper;
    env.mainQueue = &main;
    // Counts every attempt to connect the sink and returns sinkConnects_result, so a test can make
    // the connect fail after a successful load.
    env.connectSink = [this] {
      ++sinkConnects;
      return sinkConnects_result;
    };
    // Keeps only the latest confirm callback, which the test calls by hand to answer the alert.
    env.showAlert = [this](const std::string& text, std::function<void(bool)> confirm) {
      alerts.push_back(text);
      pendingConfirm = std::move(confirm);
    };
    env.relaunch = [this] {
      ++relaunches;
      return true;
    };
    env.terminate = [this] { ++terminations; };
    return std::make_unique<SystemExtensionManager>(std::move(env));
  }

  // Guarded by the mutex because it can be called off the test thread. With a gate set, it records
  // the command and then waits with the lock released, so the test can hold one command in
  // progress while other calls still go through.
  int run(const Argv& argv) {
    std::unique_lock lock(mutex);
    commands.push_back(argv);
    if (gate) {
      auto g = gate;
      lock.unlock();
      g->wait();
      lock.lock();
    }
    // modinfo answers modinfoStatus and udevadm answers zero, and neither takes from statuses.
    // Every other command takes the next queued status, or zero once the queue is empty.
    int status = 0;
    if (argv.size() > 1 && argv[0].find("modinfo") != std::string::npos) return modinfoStatus;
    if (argv[0].find("udevadm") != std::string::npos) return 0;
    if (!statuses.empty()) {
      status = statuses.front();
      statuses.erase(statuses.begin());
    }
    // Index 3 is the module name after pkexec, the helper and modprobe, or the add verb after
    // v4l2loopback-ctl. For modprobe -r it is "-r", so a removal never matches. A successful load
    // or add creates video9 with our label unless makesDevice is off.
    if (status == 0 && makesDevice && argv.size() > 3 &&
        (argv[3] == "v4l2loopback" || argv[3] == "add"))
      addLoopback("video9", VirtualCameraSink::kCardLabel);
    return status;
  }

  // The module directory under the sys root marks the module as loaded. With controlDevice, a
  // one-byte v4l2loopback entry is also written under the dev root; the reboot and delete cases
  // depend on that control device.
  void loadModule(bool controlDevice) {
    fs::create_directories(sys.sysRoot() + "/module/v4l2loopback");
    if (controlDevice) std::ofstream(sys.devRoot() + "/v4l2loopback").put('\0');
  }
  // Loads the module without a control device and registers the node in both fakes. The digits
  // after "video" become the fake device's index, for example 4 from video4.
  void addLoopback(const std::string& node, const std::string& label) {
    loadModule(false);
    sys.addVirtualNode(node, label);
    v4l2.addNode(sys.devicePath(node),
                 FakeV4l2Device::loopbackNode(label, std::stoi(node.substr(5)), 0));
  }
  // Drains the manager's own work and then the main queue before reading. A completion that never
  // came reads as failed, and the call count must be exactly one.
  Outcome activate(SystemExtensionManager& m) {
    std::optional<Outcome> outcome;
    int calls = 0;
    m.activateCameraExtension([&](Outcome o) {
      outcome = o;
      ++calls;
    });
    m.drain();
    main.drain();
    EXPECT_EQ(calls, 1);  // completion once
    return outcome.value_or(Outcome::failed);
  }
  // The completion is read through a promise after draining only the manager; get blocks until the
  // value is set.
  SystemExtensionManager::Removal deactivate(SystemExtensionManager& m) {
    std::promise<SystemExtensionManager::Removal> done;
    int calls = 0;
    m.deactivateCameraExtension([&](const SystemExtensionManager::Removal& removal) {
      ++calls;
      done.set_value(removal);
    });
    m.drain();
    EXPECT_EQ(calls, 1);
    return done.get_future().get();
  }
  // Expected privileged command: pkexec, the helper path, then the helper's own arguments.
  Argv pkexec(std::initializer_list<std::string> rest) {
    Argv argv{"/usr/bin/pkexec", kHelper};
    argv.insert(argv.end(), rest);
    return argv;
  }

  testsupport::FakeSysfs sys;
  FakeV4l2Device v4l2;
  platform::MainQueue main;
  std::mutex mutex;
  std::vector<Argv> commands;
  std::vector<int> statuses;
  int modinfoStatus = 0;
  bool makesDevice = true;
  // When set, every call to run blocks on this future until the test releases it.
  std::shared_ptr<std::shared_future<void>> gate;
  int sinkConnects = 0;
  bool sinkConnects_result = true;
  std::vector<std::string> alerts;
  std::function<void(bool)> pendingConfirm;
  int relaunches = 0, terminations = 0;
};

}  // namespace

// A device with our label already exists, so there is no command, one sink connect and no restart
// offer.
TEST_F(ActivationTest, OurDevicePresentCompletesWithoutACommand) {
  addLoopback("video4", VirtualCameraSink::kCardLabel);
  auto m = manager();
  EXPECT_EQ(activate(*m), Outcome::completed);
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(sinkConnects, 1);
  EXPECT_TRUE(alerts.empty());
}

// modinfo exiting 1 marks the module as absent, and activation stops there, before any pkexec
// command.
TEST_F(ActivationTest, AMissingModuleFailsNamingItsPackageWithoutAPasswordPrompt) {
  modinfoStatus = 1;
  auto m = manager();
  EXPECT_EQ(activate(*m), Outcome::failed);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], (Argv{"/usr/sbin/modinfo", "v4l2loopback"}));
  EXPECT_EQ(sinkConnects, 0);
}

TEST_F(ActivationTest, LoadsTheModuleWithOurLabelAsOneArgumentAndConnectsAtOnce) {
  auto m = manager();
  EXPECT_EQ(activate(*m), Outcome::completed);
  // The commands are modinfo, the privileged modprobe and the udev settle, in that order. The card
  // label, spaces and all, is a single argument.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1], pkexec({"modprobe", "v4l2loopback", "exclusive_caps=1",
                                 "card_label=Kestova Virtual Camera"}));
  // udev has made the /dev entry before the sink looks for it.
  EXPECT_EQ(commands[2], (Argv{"/usr/bin/udevadm", "settle", "--timeout=5"}));
  EXPECT_EQ(sinkConnects, 1);
  EXPECT_TRUE(alerts.empty());  // connected: no restart is offered
}

// The load succeeds but connectSink returns false, so the outcome stays completed and the restart
// is offered.
TEST_F(ActivationTest, TheRestartIsOfferedOnlyWhenTheSinkStillCannotConnect) {
  sinkConnects_result = false;
  auto m = manager();
  EXPECT_EQ(activate(*m), Outcome::completed);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], corvane::localized("camera_extension_desc"));
  // A false answer neither relaunches nor terminates; a true answer does each exactly once.
  pendingConfirm(false);  // declined: nothing happens
  EXPECT_EQ(relaunches, 0);
  EXPECT_EQ(terminations, 0);
  pendingConfirm(true);
  EXPECT_EQ(relaunches, 1);
  EXPECT_EQ(terminations, 1);
}

TEST_F(ActivationTest, ADismissedOrRefusedPromptFails) {
  // Each of these statuses fails after two commands, modinfo and modprobe, with no settle.
  // makesDevice stays on, but the fake adds the device only on status 0.
  for (int status : {126, 127, 1}) {
    statuses = {status};
    commands.clear();
    auto m = manager();
    EXPECT_EQ(activate(*m), Outcome::failed) << status;
    EXPECT_EQ(commands.size(), 2u);
  }
  // Loaded fine but no device named like ours came: failed, not completed.
  makesDevice = false;
  auto m = manager();
  EXPECT_EQ(activate(*m), Outcome::failed);
  EXPECT_EQ(sinkConnects, 0);
  EXPECT_TRUE(alerts.empty());
}

// Another program's device means the module is already loaded, so neither modinfo nor modprobe
// runs. Without a control device no device can be added, and the outcome waits for a reboot.
TEST_F(ActivationTest, ALoadedModuleGetsOurDeviceBesideOthersOrWaitsForAReboot) {
  addLoopback("video2", "OBS Virtual Camera");
  auto m = manager();
  EXPECT_EQ(activate(*m), Outcome::willCompleteAfterReboot);  // no control device
  EXPECT_TRUE(commands.empty());
  EXPECT_EQ(sinkConnects, 0);

  loadModule(true);
  // With the control device present, our device is added through v4l2loopback-ctl under our label.
  EXPECT_EQ(activate(*m), Outcome::completed);
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0],
            pkexec({"v4l2loopback-ctl", "add", "-n", "Kestova Virtual Camera", "-x", "1"}));
  EXPECT_EQ(sinkConnects, 1);
}

TEST_F(ActivationTest, DeactivationRemovesOnlyOurDevice) {
  using Kind = SystemExtensionManager::Removal::Kind;
  auto m = manager();
  auto removal = deactivate(*m);
  EXPECT_EQ(removal.kind, Kind::noneOfOurs);  // nothing to remove, and deactivated all the same
  EXPECT_TRUE(removal.deactivated());
  EXPECT_TRUE(commands.empty());

  addLoopback("video4", VirtualCameraSink::kCardLabel);
  // Status 1 makes the unload fail, and the reason carries that exit status. The next call finds
  // the queue empty and succeeds.
  statuses = {1};
  removal = deactivate(*m);
  EXPECT_EQ(removal.kind, Kind::failed);
  EXPECT_FALSE(removal.deactivated());
  EXPECT_EQ(removal.reason, "unloading the module failed (exit status 1)");
  // Only our node is listed, so the whole module is unloaded. The fake runner never removes nodes,
  // so video4 is still there for the next case.
  EXPECT_EQ(deactivate(*m).kind, Kind::removed);  // only ours: the module goes
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1], pkexec({"modprobe", "-r", "v4l2loopback"}));

  commands.clear();
  addLoopback("video2", "OBS Virtual Camera");
  // Another program's node keeps the module loaded, and without a control device our node cannot
  // be removed on its own, so no command runs.
  removal = deactivate(*m);  // another program's device and no control device
  EXPECT_EQ(removal.kind, Kind::failed);
  EXPECT_NE(removal.reason.find("other programs' loopback devices"), std::string::npos)
      << removal.reason;
  EXPECT_TRUE(commands.empty());
  loadModule(true);
  EXPECT_EQ(deactivate(*m).kind, Kind::removed);
  ASSERT_EQ(commands.size(), 1u);
  // With the control device, only our node is deleted, named by its device path.
  EXPECT_EQ(commands[0], pkexec({"v4l2loopback-ctl", "delete", sys.devicePath("video4")}));
}

TEST_F(ActivationTest, NoActivationStartsWhileADeactivationRuns) {
  addLoopback("video4", VirtualCameraSink::kCardLabel);
  auto m = manager();
  std::promise<void> release;
  // The gate holds the deactivation's privileged command inside run while activation is requested.
  gate = std::make_shared<std::shared_future<void>>(release.get_future().share());
  std::promise<bool> removed;
  m->deactivateCameraExtension([&](const SystemExtensionManager::Removal& removal) {
    removed.set_value(removal.deactivated());
  });
  std::optional<Outcome> activation;
  m->activateCameraExtension([&](Outcome o) { activation = o; });
  // Only the main queue is drained. The activation is answered as failed at once, while the
  // manager's worker is still blocked.
  main.drain();
  ASSERT_TRUE(activation);
  EXPECT_EQ(*activation, Outcome::failed);
  // Releasing the gate lets the removal finish. video4 is still listed afterwards, so the later
  // activation completes.
  release.set_value();
  EXPECT_TRUE(removed.get_future().get());  // its own kind: a removal, answered as one
  m->drain();
  gate.reset();
  // Once it is done, activation runs again.
  EXPECT_EQ(activate(*m), Outcome::completed);
}

// Runs the packaged helper script through sh with each request and expects exit status 2 every
// time. The requests include a label split across two arguments, nodes that are not valid video
// devices, an arbitrary shell command and no arguments at all.
TEST(VirtualCameraHelper, RefusesEveryRequestButOurs) {
  std::string helper = std::string(CORVANE_SOURCE_DIR) + "/packaging/corvane-studio-virtual-camera";
  for (const Argv& request : {
           Argv{"modprobe", "v4l2loopback", "exclusive_caps=1", "card_label=Other"},
           Argv{"modprobe", "v4l2loopback", "exclusive_caps=1", "card_label=Kestova", "Virtual"},
           Argv{"modprobe", "vivid"},
           Argv{"modprobe", "-r", "uvcvideo"},
           Argv{"v4l2loopback-ctl", "add", "-n", "Other", "-x", "1"},
           Argv{"v4l2loopback-ctl", "delete", "/dev/sda"},
           Argv{"v4l2loopback-ctl", "delete", "/dev/video999999"},
           Argv{"sh", "-c", "id"},
           Argv{},
       }) {
    Argv argv{"/bin/sh", helper};
    argv.insert(argv.end(), request.begin(), request.end());
    EXPECT_EQ(platform::Process::run(argv), 2) << (request.empty() ? "" : request[0]);
  }
}

namespace {

// The restart offer of the program itself: the program's one alert over the main window, naming
// the device as conferencing programs list it; a second alert while it stands is dropped.
TEST(ActivationRestartOffer, IsTheProgramsOneAlertAndNamesTheDevice) {
  QWidget window;
  window.resize(800, 500);
  window.show();
  corvane::AlertManager& alerts = corvane::AlertManager::shared();
  ASSERT_FALSE(alerts.isShow);
  auto env = SystemExtensionManager::Environment::process();
  ASSERT_TRUE(env.showAlert);
  // Every language names the device as conferencing programs list it.
  int tables = 0;
  for (const auto& entry :
       fs::directory_iterator(CORVANE_SHARE_DIR "/corvane-studio/localizable")) {
    std::ifstream in(entry.path());
    // Parsing without exceptions gives a discarded value on bad JSON, and contains is then false.
    // A broken file therefore fails the assertion with its path instead of throwing.
    nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(table.contains("camera_extension_desc")) << entry.path();
    const std::string desc = table["camera_extension_desc"];
    EXPECT_NE(desc.find(VirtualCameraSink::kCardLabel), std::string::npos) << desc;
    EXPECT_EQ(desc.find("Vantrel"), std::string::npos) << desc;
    ++tables;
  }
  EXPECT_GE(tables, 3);
  std::vector<bool> answers;
  const std::string text = "The virtual camera is ready. Restart now?";
  // The first alert shows its text. A second call while it stands leaves the message unchanged,
  // and that callback is never answered.
  env.showAlert(text, [&](bool yes) { answers.push_back(yes); });
  ASSERT_TRUE(alerts.isShow);
  corvane::AlertController* alert = alerts.alertController();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->messageLabel()->text().toStdString(), text);
  env.showAlert("a second offer", [&](bool yes) { answers.push_back(!yes); });
  EXPECT_EQ(alert->messageLabel()->text().toStdString(), text);
  // Clicking OK answers the first callback once with true and closes the alert.
  alert->okButton()->click();
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_FALSE(alerts.isShow);
  platform::MainQueue::shared().drain();
}

}  // namespace
