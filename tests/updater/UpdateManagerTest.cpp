#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "FakeSysfs.h"
#include "ManualClock.h"
#include "PackageArchive.h"
#include "SmallTmpfs.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestZip.h"
#include "UpdateManager.h"
#include "Volumes.h"
#include "dispatch/MainQueue.h"
#include "dispatch/Semaphore.h"
#include "dispatch/SerialQueue.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using updater::UpdateManager;

namespace {

using testsupport::readFile;
using testsupport::writeFile;

void makeZip(const std::string& path,
             const std::vector<std::pair<std::string, std::string>>& entries,
             const char* password) {
  ASSERT_TRUE(testsupport::writeZip(path, entries, password)) << path;
}

class UpdateManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir.file("resources/ast_app_update"), "resource bytes");
    volumes = std::make_unique<platform::Volumes>(volumesEnvironment());
    UpdateManager::Environment env;
    env.volumes = volumes.get();
    env.chipId = [this] { return chipId; };
    env.resourcePath = [this](const std::string& name) -> std::optional<std::string> {
      std::string p = dir.file("resources/" + name);
      if (!fs::exists(p)) return std::nullopt;
      return p;
    };
    env.cameraDisks = [] {
      platform::VolumeCandidates::Rule rule;
      rule.add({kCameraVendor, kCameraProduct});
      return rule;
    };
    env.workQueue = &work;
    env.mainQueue = &platform::MainQueue::shared();
    manager = std::make_unique<UpdateManager>(std::move(env));
    manager->setLookingForVolume([this](bool looking) { told.push_back(looking); });
  }
  void TearDown() override { settle(); }

  platform::Volumes::Environment volumesEnvironment() {
    platform::Volumes::Environment env;
    env.mountInfo = [this] {
      if (onMountTableRead) onMountTableRead();
      std::string text = "29 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
      int n = 0;
      for (const auto& v : mounted) {
        if (v.empty()) {  // unmounted again
          ++n;
          continue;
        }
        std::string escaped;  // as the kernel writes a blank
        for (char c : v) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
        text += std::to_string(90 + n) + " 29 8:" + std::to_string(17 + n) + " / " + escaped +
                " rw - vfat /dev/sd" + char('b' + n) + "1 rw\n";
        ++n;
      }
      return text;
    };
    env.byLabelFolder = dir.file("no-labels");
    env.byUuidFolder = dir.file("no-ids");  // nothing attached beyond what is mounted
    env.sysBlockFolder = sysfs.classBlockFolder();
    env.run = [this](const std::vector<std::string>& argv, std::string* errors) {
      ejected.push_back(argv);
      if (errors && ejectStatus != 0) *errors = ejectSays;
      return ejectStatus;
    };
    env.findProgram = [](const std::string&) { return std::string(); };
    return env;
  }

  // A mounted volume folder, with a marker of the given text (none: no marker), on a USB disk
  // of the camera unless other ids are given.
  std::string addVolume(const std::string& name, std::optional<std::string> marker,
                        int vendor = kCameraVendor, int product = kCameraProduct) {
    std::string path = dir.file("volumes/" + name);
    fs::create_directories(path);
    if (marker) writeFile(path + "/ast_fw_update_disk", *marker);
    std::string n = std::to_string(mounted.size());
    sysfs.addUsbPartition(std::string("sd") + char('b' + mounted.size()) + "1", "1-" + n, vendor,
                          product, "");
    mounted.push_back(path);
    return path;
  }
  void unmount(const std::string& path) {
    std::replace(mounted.begin(), mounted.end(), path, std::string());
  }
  std::string package() const { return dir.file("package"); }

  void settle() {
    work.drain();
    platform::MainQueue::shared().drain();
  }
  // Runs an operation that fails or has no wait.
  template <typename Op>
  std::optional<bool> runNow(Op op) {
    std::optional<bool> result;
    op([&](bool ok) { result = ok; });
    settle();
    return result;
  }
  // Waits for the worker to wait on the clock; false when it does not within a bound far
  // beyond any machine's pace (it reported instead).
  bool waitForTheWorkersTimer() {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (clock.pendingTimers() == 0) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  // Runs a move that finds no volume: it looks again every second for a minute, then fails.
  template <typename Op>
  std::optional<bool> runLookingInVain(Op op) {
    std::optional<bool> result;
    op([&](bool ok) { result = ok; });
    for (auto waited = 0s; waited < UpdateManager::kVolumeWait; waited += 1s) {
      if (!waitForTheWorkersTimer()) break;
      clock.advance(1s);
    }
    settle();
    return result;
  }
  // Runs an operation to its report, moving the clock over whatever it waits for (a copy taken
  // for good waits the camera's settle time; a failed one reports at once).
  template <typename Op>
  std::optional<bool> runToItsReport(Op op) {
    std::optional<bool> result;
    op([&](bool ok) { result = ok; });
    std::atomic<bool> done{false};
    work.async([&] { done = true; });  // after the operation's own task
    while (!done) {
      if (clock.pendingTimers() > 0) clock.advance(1s);
      std::this_thread::yield();
    }
    settle();
    return result;
  }
  // Runs an operation whose worker waits `wait` on the clock before reporting.
  template <typename Op>
  std::optional<bool> runWaiting(Op op, platform::Clock::Duration wait) {
    std::optional<bool> result;
    op([&](bool ok) { result = ok; });
    while (clock.pendingTimers() == 0) std::this_thread::yield();
    platform::MainQueue::shared().drain();
    EXPECT_FALSE(result) << "reported before its wait";
    clock.advance(wait - 1ms);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advance(1ms);
    settle();
    return result;
  }

  static constexpr int kCameraVendor = 0x2245, kCameraProduct = 0x1221;
  testsupport::TempDir dir;
  testsupport::FakeSysfs sysfs;
  testsupport::ManualClock clock;
  testsupport::ScopedClock scopedClock{clock};
  platform::SerialQueue work{"update-manager-test"};
  std::vector<std::string> mounted;  // in mount order; empty: unmounted again
  std::function<void()> onMountTableRead;
  std::vector<bool> told;  // what the manager told of its looking for the volume
  std::vector<std::vector<std::string>> ejected;
  int ejectStatus = 0;
  std::string ejectSays;  // what the unmounting program says when it fails
  std::string chipId = "1a2b3c4d";
  std::unique_ptr<platform::Volumes> volumes;
  std::unique_ptr<UpdateManager> manager;
};

}  // namespace

TEST_F(UpdateManagerTest, TheVolumeIsTheOneOfTheCameraWhoseMarkerHoldsTheChipId) {
  addVolume("usb stick", std::nullopt);
  addVolume("other camera", "chip 99999999\n");
  std::string first = addVolume("camera", "chip: 1a2b3c4d\n");
  EXPECT_EQ(manager->getUsbPath(), first);
  EXPECT_EQ(manager->lastProblem(), "");

  chipId.clear();
  EXPECT_EQ(manager->getUsbPath(), "");
  chipId = "1A2B3C4D";  // the search is exact
  EXPECT_EQ(manager->getUsbPath(), "");

  // Two of the camera's volumes carry the marker: which one it reads is unknown, so neither.
  chipId = "1a2b3c4d";
  addVolume("camera again", "1a2b3c4d");
  EXPECT_EQ(manager->getUsbPath(), "");
  // The user is told what to do; the log names the volumes.
  EXPECT_EQ(manager->lastProblem(),
            "More than one volume looks like the camera's update volume: unplug other USB drives, "
            "plug the camera in again and start the update again");
}

// A person's stick holding a copy of the camera's marker, mounted before or after the camera's
// own volume: the firmware goes onto the camera's volume alone and the stick is never touched.
TEST_F(UpdateManagerTest, AStickWithACopyOfTheMarkerIsPassedOverInEitherMountOrder) {
  writeFile(package() + "/update.img", "firmware image");
  std::string p = package();
  for (bool stickFirst : {true, false}) {
    SCOPED_TRACE(stickFirst ? "the stick mounted first" : "the stick mounted last");
    for (const std::string& v : std::vector<std::string>(mounted)) unmount(v);
    std::string stick, camera;
    std::string round = stickFirst ? "1" : "2";
    if (stickFirst) stick = addVolume("stick" + round, "1a2b3c4d", 0x0781, 0x5567);
    camera = addVolume("camera" + round, "1a2b3c4d");
    if (!stickFirst) stick = addVolume("stick" + round, "1a2b3c4d", 0x0781, 0x5567);
    EXPECT_EQ(manager->getUsbPath(), camera);
    EXPECT_EQ(runWaiting([&](auto c) { manager->moveFwFileToCamera(p, c); }, 8s), true);
    EXPECT_EQ(readFile(camera + "/update.img"), "firmware image");
    EXPECT_EQ(readFile(camera + "/ast_app_update"), "resource bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(stick), fs::directory_iterator()), 1);
    ejected.clear();
    EXPECT_EQ(runWaiting([&](auto c) { manager->unmountDevice(c); }, 5s), true);
    EXPECT_EQ(ejected, (std::vector<std::vector<std::string>>{{"umount", camera}}));
  }
  // The stick alone: nothing is the camera's volume.
  for (const std::string& v : std::vector<std::string>(mounted)) unmount(v);
  std::string stick = addVolume("stick3", "1a2b3c4d", 0x0781, 0x5567);
  EXPECT_EQ(runLookingInVain([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(stick), fs::directory_iterator()), 1);
}

TEST_F(UpdateManagerTest, AMarkerThatIsNoShortFileIsNeverRead) {
  std::string camera = addVolume("camera", "1a2b3c4d");
  // Later in the list, so each would win if its marker were read: a FIFO (reading it would
  // wait for a writer for ever) and a huge file that names the chip first.
  std::string fifo = addVolume("fifo", std::nullopt);
  ASSERT_EQ(mkfifo((fifo + "/ast_fw_update_disk").c_str(), 0600), 0);
  addVolume("huge", "1a2b3c4d" + std::string(1 << 20, ' '));
  addVolume("folder", std::nullopt);
  fs::create_directories(dir.file("volumes/folder/ast_fw_update_disk/1a2b3c4d"));
  EXPECT_EQ(manager->getUsbPath(), camera);
}

TEST_F(UpdateManagerTest, WithoutTheCameraVolumeEveryOperationFailsAndTouchesNothing) {
  std::string other = addVolume("other", "nothing here");
  writeFile(package() + "/update.img", "fw");
  writeFile(package() + "/notes.txt", "n");
  makeZip(package() + "/update.zip", {{"a", "b"}}, UpdateManager::kPackagePassword);
  std::string p = package();
  EXPECT_EQ(runLookingInVain([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  EXPECT_EQ(runLookingInVain([&](auto c) { manager->moveAiFileToCamera(p, c); }), false);
  EXPECT_EQ(runLookingInVain([&](auto c) { manager->moveZipFileToCamera(p, c); }), false);
  EXPECT_EQ(runLookingInVain([&](auto c) { manager->moveOtherFilesToCamera(p, c); }), false);
  EXPECT_EQ(runNow([&](auto c) { manager->unmountDevice(c); }), false);
  EXPECT_EQ(manager->lastProblem(),
            "The camera's update volume was not found: plug the camera in again and wait until "
            "its volume is mounted");
  EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 1);
  EXPECT_TRUE(ejected.empty());
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(UpdateManagerTest, TheFirmwareImageAndTheResourceArriveEightSecondsBeforeTheReport) {
  std::string volume = addVolume("camera", "1a2b3c4d");
  writeFile(volume + "/ast_app_update", "old");
  writeFile(volume + "/update.img", "old image");
  writeFile(package() + "/update.img", "firmware image");
  writeFile(package() + "/update_ai.img", "ai image");
  std::string p = package();
  EXPECT_EQ(runWaiting([&](auto c) { manager->moveFwFileToCamera(p, c); }, 8s), true);
  EXPECT_EQ(readFile(volume + "/update.img"), "firmware image");
  EXPECT_EQ(readFile(volume + "/ast_app_update"), "resource bytes");

  // The AI image takes the firmware image's name.
  EXPECT_EQ(runWaiting([&](auto c) { manager->moveAiFileToCamera(p, c); }, 8s), true);
  EXPECT_EQ(readFile(volume + "/update.img"), "ai image");
  EXPECT_EQ(readFile(volume + "/ast_app_update"), "resource bytes");
}

TEST_F(UpdateManagerTest, AMissingImageOrResourceFailsAtOnce) {
  std::string volume = addVolume("camera", "1a2b3c4d");
  std::string p = package();
  fs::create_directories(p);
  EXPECT_EQ(runNow([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  EXPECT_EQ(runNow([&](auto c) { manager->moveAiFileToCamera(p, c); }), false);
  EXPECT_FALSE(fs::exists(volume + "/update.img"));

  writeFile(p + "/update.img", "fw");
  fs::remove(dir.file("resources/ast_app_update"));
  EXPECT_EQ(runNow([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(UpdateManagerTest, TheInnerZipIsUnpackedWithThePackagePassword) {
  std::string volume = addVolume("camera", "1a2b3c4d");
  writeFile(volume + "/ast_app_update", "old");
  makeZip(package() + "/update.zip", {{"fw/", ""}, {"fw/part1.bin", "one"}, {"part2.bin", "two"}},
          UpdateManager::kPackagePassword);
  std::string p = package();
  EXPECT_EQ(runWaiting([&](auto c) { manager->moveZipFileToCamera(p, c); }, 8s), true);
  EXPECT_EQ(readFile(volume + "/UpDaTe_pAcKaGE/fw/part1.bin"), "one");
  EXPECT_EQ(readFile(volume + "/UpDaTe_pAcKaGE/part2.bin"), "two");
  EXPECT_EQ(readFile(volume + "/ast_app_update"), "resource bytes");

  // Unpacked again over what is there: overwritten.
  makeZip(package() + "/update.zip", {{"part2.bin", "new"}}, UpdateManager::kPackagePassword);
  EXPECT_EQ(runWaiting([&](auto c) { manager->moveZipFileToCamera(p, c); }, 8s), true);
  EXPECT_EQ(readFile(volume + "/UpDaTe_pAcKaGE/part2.bin"), "new");
}

TEST_F(UpdateManagerTest, AZipWithAnotherPasswordOrAnEscapingNameIsRefused) {
  std::string volume = addVolume("camera", "1a2b3c4d");
  std::string p = package();
  fs::create_directories(p);
  EXPECT_EQ(runNow([&](auto c) { manager->moveZipFileToCamera(p, c); }), false);  // no zip

  makeZip(p + "/update.zip", {{"a.bin", "a"}}, "another password");
  EXPECT_EQ(runNow([&](auto c) { manager->moveZipFileToCamera(p, c); }), false);
  EXPECT_FALSE(fs::exists(volume + "/ast_app_update"));

  makeZip(p + "/update.zip", {{"a.bin", "a"}, {"../../escaped.bin", "evil"}},
          UpdateManager::kPackagePassword);
  EXPECT_EQ(runNow([&](auto c) { manager->moveZipFileToCamera(p, c); }), false);
  EXPECT_FALSE(fs::exists(dir.file("volumes/escaped.bin")));
  EXPECT_FALSE(fs::exists(dir.file("escaped.bin")));
  EXPECT_FALSE(fs::exists(volume + "/UpDaTe_pAcKaGE/a.bin"));  // nothing written at all
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(UpdaterPackageArchive, EntryNamesMustStayInsideTheFolder) {
  using updater::PackageArchive;
  EXPECT_TRUE(PackageArchive::isSafeEntryName("a.bin"));
  EXPECT_TRUE(PackageArchive::isSafeEntryName("fw/a.bin"));
  EXPECT_TRUE(PackageArchive::isSafeEntryName("fw/"));
  EXPECT_TRUE(PackageArchive::isSafeEntryName("a..b"));
  EXPECT_FALSE(PackageArchive::isSafeEntryName(""));
  EXPECT_FALSE(PackageArchive::isSafeEntryName("/etc/passwd"));
  EXPECT_FALSE(PackageArchive::isSafeEntryName("../a"));
  EXPECT_FALSE(PackageArchive::isSafeEntryName("fw/../../a"));
  EXPECT_FALSE(PackageArchive::isSafeEntryName("fw/.."));
  EXPECT_FALSE(PackageArchive::isSafeEntryName("..\\a"));
  // Names that are the folder itself, or a file without a name of its own.
  for (const char* self : {".", "./", "./.", ".//", "//", "fw/."}) {
    EXPECT_FALSE(PackageArchive::isSafeEntryName(self)) << self;
  }
  EXPECT_TRUE(PackageArchive::isSafeEntryName("./a.bin"));
  EXPECT_TRUE(PackageArchive::isSafeEntryName("fw/./"));
}

TEST(UpdaterPackageArchive, AnEntryNamedDotLeavesTheFolderAsItWas) {
  testsupport::TempDir dir;
  std::string destination = dir.file("package");
  fs::create_directories(destination);
  std::ofstream(destination + "/kept.bin") << "kept";
  for (const char* name : {".", "./", "fw/."}) {
    std::string zip = dir.file("update.zip");
    fs::remove(zip);
    ASSERT_TRUE(testsupport::writeZip(zip, {{"a.bin", "a"}, {name, "x"}}));
    std::string error;
    EXPECT_FALSE(updater::PackageArchive::extract(zip, destination, std::nullopt, &error)) << name;
    EXPECT_NE(error.find("unsafe entry name"), std::string::npos) << error;
    EXPECT_TRUE(fs::exists(destination + "/kept.bin")) << name;
    EXPECT_FALSE(fs::exists(destination + "/a.bin")) << name;  // nothing written at all
  }
}

TEST(UpdaterPackageArchive, AnArchivePastItsBoundsIsRefusedBeforeAnythingIsWritten) {
  using updater::PackageArchive;
  using Entries = std::vector<std::pair<std::string, std::string>>;
  auto many = [](size_t n) {
    Entries entries;
    for (size_t i = 0; i < n; ++i) entries.emplace_back("fw_file/f" + std::to_string(i), "x");
    return entries;
  };
  const std::string zeros(2 << 20, '\0');  // a few KB packed
  const std::string part(400 << 10, '\0');
  struct Case {
    const char* what;
    Entries entries;
    PackageArchive::Limits limits;
    const char* reason;
  };
  const Case cases[] = {
      {"one entry unpacking past the size",
       {{"fw_file/update.img", zeros}},
       {1 << 20, 16},
       "would unpack to more than the 1 MB"},
      {"entries adding up past the size",
       {{"fw_file/a", part}, {"fw_file/b", part}, {"fw_file/c", part}},
       {1 << 20, 16},
       "would unpack to more than the 1 MB"},
      {"too many entries", many(5), {1 << 20, 4}, "holds 5 entries, more than the 4"},
      {"too many entries for a package", many(4097), PackageArchive::Limits{},
       "holds 4097 entries, more than the 4096"},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    std::string zip = dir.file("update.zip");
    ASSERT_TRUE(testsupport::writeZip(zip, c.entries)) << c.what;
    std::ofstream(dir.file("kept.txt")) << "kept";
    std::string destination = dir.file("unpacked");
    std::string error;
    EXPECT_FALSE(PackageArchive::extract(zip, destination, std::nullopt, &error, c.limits))
        << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(fs::exists(destination)) << c.what;
    EXPECT_TRUE(fs::exists(dir.file("kept.txt"))) << c.what;
  }
  // Within its bounds the same archive unpacks.
  testsupport::TempDir dir;
  std::string zip = dir.file("update.zip");
  ASSERT_TRUE(testsupport::writeZip(zip, {{"fw_file/update.img", zeros}}));
  std::string error;
  EXPECT_TRUE(
      PackageArchive::extract(zip, dir.file("unpacked"), std::nullopt, &error, {zeros.size(), 1}))
      << error;
  EXPECT_EQ(fs::file_size(dir.file("unpacked/fw_file/update.img")), zeros.size());
}

TEST(UpdaterPackageArchive, ARefusalHalfWayTakesBackWhatTheUnpackingMade) {
  testsupport::TempDir dir;
  std::string zip = dir.file("update.zip");
  std::string bytes = testsupport::zipWithDamagedSecondFile(dir.path());
  ASSERT_FALSE(bytes.empty());
  writeFile(zip, bytes);
  // The volume's folder already holds a file of the user's: it stays, the unpacking goes.
  std::string destination = dir.file("volume/UpDaTe_pAcKaGE");
  writeFile(destination + "/kept.bin", "kept");
  std::string error;
  EXPECT_FALSE(updater::PackageArchive::extract(zip, destination, std::nullopt, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(readFile(destination + "/kept.bin"), "kept");
  EXPECT_FALSE(fs::exists(destination + "/fw_file"));
  std::string fresh = dir.file("fresh/package");
  EXPECT_FALSE(updater::PackageArchive::extract(zip, fresh, std::nullopt, &error));
  EXPECT_FALSE(fs::exists(dir.file("fresh")));
}

TEST_F(UpdateManagerTest, OtherFilesAreEverythingButTheImagesAndOneCopyIsEnough) {
  std::string volume = addVolume("camera", "1a2b3c4d");
  std::string p = package();
  for (const char* skipped :
       {".DS_Store", "update.swu", "update.img", "update.zip", "update_ai.img"})
    writeFile(p + "/" + skipped, "x");
  EXPECT_EQ(runNow([&](auto c) { manager->moveOtherFilesToCamera(p, c); }), false);
  EXPECT_EQ(std::distance(fs::directory_iterator(volume), fs::directory_iterator()), 1);

  writeFile(p + "/FW version.txt", "1.3.0");
  writeFile(p + "/config.bin", "cfg");
  writeFile(volume + "/config.bin", "old");
  // A dangling link in the package cannot be copied; the other files still are.
  fs::create_symlink(p + "/gone", p + "/dangling");
  // The package's names are for the log, not the terminal.
  testing::internal::CaptureStdout();
  EXPECT_EQ(runNow([&](auto c) { manager->moveOtherFilesToCamera(p, c); }), true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(readFile(volume + "/FW version.txt"), "1.3.0");
  EXPECT_EQ(readFile(volume + "/config.bin"), "cfg");
  EXPECT_FALSE(fs::exists(volume + "/update.swu"));
  EXPECT_FALSE(fs::exists(volume + "/dangling"));
  EXPECT_EQ(clock.pendingTimers(), 0u);

  EXPECT_EQ(runNow([&](auto c) { manager->moveOtherFilesToCamera(dir.file("missing"), c); }),
            false);
}

TEST_F(UpdateManagerTest, EjectUnmountsTheCameraVolumeAndReportsFiveSecondsLater) {
  addVolume("stick", "other");
  std::string volume = addVolume("camera", "1a2b3c4d");
  EXPECT_EQ(runWaiting([&](auto c) { manager->unmountDevice(c); }, 5s), true);
  ASSERT_EQ(ejected.size(), 1u);
  EXPECT_EQ(ejected[0], (std::vector<std::string>{"umount", volume}));

  ejectStatus = 32;
  EXPECT_EQ(runWaiting([&](auto c) { manager->unmountDevice(c); }, 5s), false);
}

// The advice after a refused eject follows the unmounting program's reason: a volume in use is
// freed by closing what uses it; one this user may not unmount is ejected from the desktop's
// file manager, where closing programs cannot help.
TEST_F(UpdateManagerTest, AFailedEjectAdvisesWhatItsReasonCallsFor) {
  std::string volume = addVolume("camera", "1a2b3c4d");
  const std::string busy =
      "The camera's update volume could not be ejected because it is in use: close every "
      "window and program that uses it (a file manager showing it, a terminal in it), then "
      "start the update again.";
  const std::string notAllowed =
      "The camera's update volume could not be ejected: this user may not unmount it. Eject it "
      "from the desktop's file manager, then start the update again.";
  const std::string other =
      "The camera's update volume could not be ejected: eject it from the desktop's file "
      "manager, then start the update again.";
  const std::pair<std::string, std::string> rows[] = {
      {"umount: " + volume + ": target is busy.", busy},
      {"umount: " + volume + ": must be superuser to unmount.", notAllowed},
      {"Error unmounting /dev/sdb1: GDBus.Error:org.freedesktop.UDisks2.Error."
       "NotAuthorizedCanObtain: Not authorized to perform operation",
       notAllowed},
      {"umount: " + volume + ": not mounted.", other},
  };
  ejectStatus = 32;
  for (const auto& [said, advice] : rows) {
    ejectSays = said;
    EXPECT_EQ(runWaiting([&](auto c) { manager->unmountDevice(c); }, 5s), false) << said;
    EXPECT_EQ(manager->lastProblem(), advice) << said;
  }
}

// The camera shows its volume late, or the user mounts it by hand: the move keeps looking for
// a minute, says so, and copies once it is there.
TEST_F(UpdateManagerTest, AMoveKeepsLookingForTheVolumeForAMinute) {
  writeFile(package() + "/update.img", "firmware image");
  std::string p = package();
  std::optional<bool> result;
  manager->moveFwFileToCamera(p, [&](bool ok) { result = ok; });
  for (int second = 0; second < 59; ++second) {
    ASSERT_TRUE(waitForTheWorkersTimer()) << "reported after " << second << " s";
    if (second == 58) addVolume("camera", "1a2b3c4d");  // at the last look but one
    clock.advance(1s);
  }
  ASSERT_TRUE(waitForTheWorkersTimer());  // the settle time after the copy
  platform::MainQueue::shared().drain();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  clock.advance(8s);
  settle();
  EXPECT_EQ(result, true);
  EXPECT_EQ(readFile(dir.file("volumes/camera/update.img")), "firmware image");

  // Found at the first look: nothing to tell.
  told.clear();
  EXPECT_EQ(runWaiting([&](auto c) { manager->moveFwFileToCamera(p, c); }, 8s), true);
  EXPECT_TRUE(told.empty());
}

// The updater quits while a move looks for the volume: the wait ends at once, without the clock
// moving on, and whatever comes later does not wait either.
TEST_F(UpdateManagerTest, StopEndsTheVolumeWaitAndTheSettleTimesAtOnce) {
  writeFile(package() + "/update.img", "firmware image");
  std::string p = package();
  std::optional<bool> result;
  manager->moveFwFileToCamera(p, [&](bool ok) { result = ok; });
  ASSERT_TRUE(waitForTheWorkersTimer());
  manager->stop();
  settle();  // the worker's task has ended: the clock never moved
  EXPECT_EQ(result, false);
  EXPECT_EQ(clock.pendingTimers(), 0u);

  // A volume now there is not written after the stop, and no settle time is waited for.
  addVolume("camera", "1a2b3c4d");
  EXPECT_EQ(runNow([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  EXPECT_EQ(runNow([&](auto c) { manager->unmountDevice(c); }), false);
  EXPECT_FALSE(fs::exists(dir.file("volumes/camera/update.img")));
  EXPECT_TRUE(ejected.empty());
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

// Work the manager queued runs before the manager is gone, never after, however late the queue
// comes to it.
TEST_F(UpdateManagerTest, TheWorkItQueuedRunsBeforeTheManagerIsGone) {
  auto gate = std::make_shared<platform::Semaphore>();
  work.async([gate] { gate->wait(); });  // the queue is busy with something else
  std::atomic<bool> gone{false};
  std::atomic<int> readsAfterItWent{0};
  onMountTableRead = [&] {
    if (gone) ++readsAfterItWent;
  };
  manager->releaseVolumes();
  std::thread closing([&] {
    manager.reset();
    gone = true;
  });
  // A manager that does not wait for its work is gone long before this many turns; one that
  // waits is still there after them, until the queue comes to its task.
  for (int turn = 0; turn < 200000 && !gone; ++turn) std::this_thread::yield();
  gate->signal();
  closing.join();
  settle();
  EXPECT_EQ(readsAfterItWent, 0);
}

// Through the real file system: the camera's volume is a small tmpfs of its own.
class UpdateManagerOnAVolume : public UpdateManagerTest {
 protected:
  void SetUp() override {
    UpdateManagerTest::SetUp();
    volume = addVolume("camera", std::nullopt);
    disk = std::make_unique<testsupport::SmallTmpfs>(volume, size);
    if (!disk->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk->why();
    writeFile(volume + "/ast_fw_update_disk", "1a2b3c4d");
    std::string image(6 * 1024 * 1024, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = char((i * 7919) & 0xFF);
    writeFile(package() + "/update.img", image);
  }
  // What the volume's folder holds.
  std::vector<std::string> held() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(volume)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string size = "2m";
  std::string volume;
  std::unique_ptr<testsupport::SmallTmpfs> disk;
};

TEST_F(UpdateManagerOnAVolume, AnImageLargerThanTheVolumeIsAFailedCopyThatSaysSo) {
  std::string p = package();
  EXPECT_EQ(runToItsReport([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  EXPECT_EQ(manager->lastProblem(), "The camera's update volume is full");
  EXPECT_EQ(held(), (std::vector<std::string>{"ast_fw_update_disk"}));
  EXPECT_EQ(clock.pendingTimers(), 0u);  // no settle time: nothing good to wait for

  // Read-only: said so too.
  ASSERT_TRUE(disk->setReadOnly(true));
  EXPECT_EQ(runToItsReport([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  EXPECT_EQ(manager->lastProblem(), "The camera's update volume is read-only");
}

class UpdateManagerOnALargerVolume : public UpdateManagerOnAVolume {
 protected:
  void SetUp() override {
    size = "16m";
    UpdateManagerOnAVolume::SetUp();
  }
};

// Whether the calling thread may pass over the owner checks of files (root's CAP_FOWNER): off,
// it is held to the sticky folder's rule as any user is. Only this thread's own set changes.
bool overridesFileOwners(bool on) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned bit = 1u << (CAP_FOWNER % 32);
  auto& set = data[CAP_FOWNER / 32];
  if (!(set.permitted & bit)) return false;
  set.effective = on ? set.effective | bit : set.effective & ~bit;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// A file an earlier copy left that the updater may not remove (another user's, in a folder of
// another user's that keeps each user's files to their owner) takes the room the image needs:
// the failure names it and where it is, not a volume that is full.
TEST_F(UpdateManagerOnALargerVolume, AnEarlierCopysFileThatCannotBeRemovedIsNamed) {
  constexpr uid_t kOtherUser = 4343;
  const std::string leftover = volume + "/.update.swu.k3Q9zT";
  writeFile(leftover, std::string(12 * 1024 * 1024, 'p'));
  ASSERT_EQ(::chown(leftover.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chown(volume.c_str(), kOtherUser, kOtherUser), 0);
  ASSERT_EQ(::chmod(volume.c_str(), 01777), 0);  // as /tmp is
  bool heldToTheRule = false;
  work.sync([&] { heldToTheRule = overridesFileOwners(false); });
  if (!heldToTheRule) GTEST_SKIP() << "this process cannot give up passing over file owners";
  std::string p = package();
  EXPECT_EQ(runToItsReport([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  work.sync([] { overridesFileOwners(true); });
  EXPECT_EQ(manager->lastProblem(),
            "A file an earlier copy left on the camera's update volume could not be removed (" +
                leftover +
                "): remove it, or have its owner or the computer's administrator remove it, then "
                "start the update again.");
  EXPECT_EQ(held(), (std::vector<std::string>{".update.swu.k3Q9zT", "ast_fw_update_disk"}));
}

// The volume is unmounted once the image is on it, before the resource file: nothing lands in
// the mount point left behind, a folder of the machine's own disk.
TEST_F(UpdateManagerOnALargerVolume, AVolumeUnmountedBetweenTwoWritesIsAFailedCopy) {
  std::string p = package();
  bool gone = false;
  onMountTableRead = [&] {
    if (gone || !fs::exists(volume + "/update.img")) return;
    gone = ::umount2(volume.c_str(), MNT_DETACH) == 0;
    unmount(volume);
  };
  EXPECT_EQ(runToItsReport([&](auto c) { manager->moveFwFileToCamera(p, c); }), false);
  ASSERT_TRUE(gone);
  EXPECT_EQ(manager->lastProblem(), "The camera's update volume was removed during the copy");
  EXPECT_TRUE(fs::is_empty(volume));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}
