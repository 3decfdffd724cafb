/*
 * Finds the camera's update volume and writes firmware onto it. Each public move or eject queues
 * one task on work_. That task looks for the volume through findVolume() (waitForVolume() when it
 * writes), clears what is in the way with removeIfPresent(), copies through copyOnto() or
 * PackageArchive, and ends in exactly one report() to the main queue. Failures leave a user line
 * and a log detail under problemMutex_, which success clears. Every wait goes through pause(),
 * which registers a semaphore in pauses_ so that stop() can wake it; a task that starts after
 * stop() reports false at once.
 */
#include "UpdateManager.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "BoundedFile.h"
#include "Bundle.h"
#include "ConfigManager.h"
#include "LanguageManager.h"
#include "LogManager.h"
#include "PackageArchive.h"
#include "USBManager.h"
#include "Volumes.h"
#include "camera/UsbText.h"
#include "dispatch/Clock.h"
#include "dispatch/GlobalQueue.h"
#include "dispatch/MainQueue.h"
#include "dispatch/Semaphore.h"
#include "update/FirmwareFile.h"
#include "update/TrackedQueue.h"

namespace fs = std::filesystem;

namespace updater {

namespace {

constexpr auto kFirmwareSettle = std::chrono::seconds(8);
constexpr auto kEjectSettle = std::chrono::seconds(5);

// The marker's text; none, with the reason, when it cannot be read, is not a regular file, is
// larger than a marker can be (any volume may carry a file of that name) or is not UTF-8.
std::optional<std::string> readMarker(const std::string& path, std::string& why) {
  std::string text;
  if (!platform::BoundedFile::read(path, platform::BoundedFile::kMarkerBytes, text, &why))
    return std::nullopt;
  if (!corvane::UsbText::isValidUtf8(text)) {
    why = path + ": is not UTF-8 text";
    return std::nullopt;
  }
  return text;
}

// Looks at the path itself, not a symlink's target, so a dangling link still counts as present; a
// path whose status cannot be read counts as absent.
bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Removes a file (or folder) when there is one; false, with the reason in a user's words, when
// that failed.
bool removeIfPresent(const std::string& path, std::string& why) {
  // An absent path is success and leaves why untouched; remove_all takes a folder together with
  // all its contents.
  std::error_code ec;
  if (!exists(path)) return true;
  fs::remove_all(path, ec);
  if (ec) {
    UPDATER_LOG_ERROR("[UpdateManager]Cannot remove " + path + ": " + ec.message());
    // writeProblem turns the error number into the user's words, which userLine later reads.
    why = qd4718::FirmwareFile::writeProblem(ec.value());
  }
  return !ec;
}

std::string localized(const char* key) { return LanguageManager::shared().localized(key); }

// A failed copy's reason as the error page says it: the volume's own ("the volume is full")
// about the camera's volume, a file an earlier copy left that is in the way with its place, any
// other about the firmware.
std::string userLine(const std::string& why) {
  // Checked in order, by prefix. A why starting with kLeftoverKept puts its remainder in place of
  // "%1" in the localized line. "the volume is full" becomes "The camera's update volume is full".
  // "the package has no update.zip" becomes "The camera firmware could not be copied: the package
  // has no update.zip".
  const std::string volume = "the volume ";
  const std::string kept = qd4718::FirmwareFile::kLeftoverKept;
  if (why.rfind(kept, 0) == 0) {
    std::string line = localized("updater_leftover_kept_name");
    if (auto at = line.find("%1"); at != std::string::npos)
      line.replace(at, 2, why.substr(kept.size()));
    return line;
  }
  if (why.rfind(volume, 0) == 0) return "The camera's update volume " + why.substr(volume.size());
  return "The camera firmware could not be copied: " + why;
}

// What to do about an eject the unmounting program refused, by its reason.
std::string ejectAdvice(platform::Volumes::Refusal refusal) {
  switch (refusal) {
    case platform::Volumes::Refusal::busy:
      return localized("updater_eject_busy_name");
    case platform::Volumes::Refusal::notAllowed:
      return localized("updater_eject_not_allowed_name");
    case platform::Volumes::Refusal::other:
      break;
  }
  // Reached for Refusal::other and for any value the switch does not name.
  return localized("updater_eject_other_name");
}

}  // namespace

// The lambdas read the chip id, the USB ids and the configuration at each call, not once here, so
// they always see the currently open camera.
UpdateManager::Environment UpdateManager::Environment::process() {
  Environment env;
  env.volumes = &platform::Volumes::shared();
  env.chipId = [] { return USBManager::shared().chipId(); };
  env.cameraDisks = [] {
    const ConfigManager& config = ConfigManager::shared();
    return cameraDiskRule(config.cameraVendorIds, config.cameraProductIds,
                          USBManager::shared().vendor_id(), USBManager::shared().product_id());
  };
  env.resourcePath = [](const std::string& name) {
    return platform::Bundle::main().pathForResource(name);
  };
  env.workQueue = &platform::GlobalQueue::shared();
  env.mainQueue = &platform::MainQueue::shared();
  return env;
}

UpdateManager& UpdateManager::shared() {
  // Never destroyed, so the destructor's stop and wait never run for the shared instance.
  static UpdateManager* manager = new UpdateManager(Environment::process());
  return *manager;
}

UpdateManager::UpdateManager(Environment environment) : env_(std::move(environment)) {
  // An Environment that leaves either queue null falls back to the process-wide one.
  if (!env_.workQueue) env_.workQueue = &platform::GlobalQueue::shared();
  if (!env_.mainQueue) env_.mainQueue = &platform::MainQueue::shared();
  work_ = std::make_unique<qd4718::TrackedQueue>(*env_.workQueue);
}

UpdateManager::~UpdateManager() {
  // Stopping first ends the pauses of queued tasks, so waitIdle returns once they report rather
  // than after up to kVolumeWait plus the settle times.
  stop();
  work_->waitIdle();
}

void UpdateManager::stop() {
  std::lock_guard lock(stopMutex_);
  // Only the first call logs; later calls just signal whatever pauses are current.
  if (!stopped_) UPDATER_LOG_INFO("[UpdateManager]Stopped: every wait ends now");
  stopped_ = true;
  for (const auto& woken : pauses_) woken->signal();
}

bool UpdateManager::stopped() const {
  std::lock_guard lock(stopMutex_);
  return stopped_;
}

// The stopped_ check and the registration share stop()'s lock. So a stop either comes first, and
// this returns false at once, or it finds the semaphore in pauses_ and wakes it. Otherwise the
// timer wakes it, whichever comes first.
bool UpdateManager::pause(platform::Clock::Duration duration) {
  // Shared with the timer, which may signal it after the wait ended.
  auto woken = std::make_shared<platform::Semaphore>();
  {
    std::lock_guard lock(stopMutex_);
    if (stopped_) return false;
    pauses_.push_back(woken);
  }
  platform::Clock& clock = platform::Clock::shared();
  platform::Clock::TimerId timer =
      clock.callAt(clock.now() + duration, [woken] { woken->signal(); });
  woken->wait();
  clock.cancel(timer);
  std::lock_guard lock(stopMutex_);
  // Each pause pushed its own semaphore exactly once and only erases it here, so find always
  // reaches it.
  pauses_.erase(std::find(pauses_.begin(), pauses_.end(), woken));
  // A wait ended by its timer still reports false when stop() came meanwhile.
  return !stopped_;
}

platform::VolumeCandidates::Rule UpdateManager::cameraDiskRule(
    const std::vector<std::string>& vendorIds, const std::vector<std::string>& productIds,
    const std::string& openVendorId, const std::string& openProductId) {
  using platform::VolumeCandidates;
  // Example: vendorIds {"0x2245"} with no productIds, and open ids "0x2245" and "0x1221". These
  // give add() the pair (0x2245, 0x1221) twice: once for the open camera and once as the listed
  // vendor's storage-mode pair.
  VolumeCandidates::Rule rule;
  auto vendor = VolumeCandidates::parseUsbId(openVendorId);
  auto product = VolumeCandidates::parseUsbId(openProductId);
  if (vendor && product) rule.add({*vendor, *product});
  for (size_t i = 0; i < vendorIds.size(); ++i) {
    auto listed = VolumeCandidates::parseUsbId(vendorIds[i]);
    // An unparseable vendor entry drops its product too; a vendor whose index has no product entry
    // still gets the storage-mode pair.
    if (!listed) continue;
    if (i < productIds.size())
      if (auto itsProduct = VolumeCandidates::parseUsbId(productIds[i]))
        rule.add({*listed, *itsProduct});
    rule.add({*listed, kStorageModeProductId});
  }
  // The default pair is added only when no vendor entry was configured at all.
  if (vendorIds.empty()) rule.add({kDefaultCameraVendorId, kStorageModeProductId});
  return rule;
}

bool UpdateManager::isOtherFile(const std::string& name) {
  // Exact, case-sensitive names; anything else, folders included, counts as another file.
  return name != ".DS_Store" && name != "update.swu" && name != "update.img" &&
         name != "update.zip" && name != "update_ai.img";
}

void UpdateManager::logPaths(const std::string& local, const std::string& resource,
                             const std::string& volumeImage, const std::string& volumeResource) {
  UPDATER_LOG_DEBUG("[UpdateManager]Local img path:" + local);
  UPDATER_LOG_DEBUG("[UpdateManager]Local file path:" + resource);
  UPDATER_LOG_DEBUG("[UpdateManager]Volume img path:" + volumeImage);
  UPDATER_LOG_DEBUG("[UpdateManager]Volume file path:" + volumeResource);
}

void UpdateManager::setProblem(const std::string& line, const std::string& detail) {
  std::lock_guard lock(problemMutex_);
  // Both parts change under one lock, so the log never pairs one problem's line with another's
  // detail.
  lastProblem_ = line;
  problemDetail_ = detail;
}

std::string UpdateManager::problemForTheLog() const {
  std::lock_guard lock(problemMutex_);
  // A line "X" with detail "Y" gives "X (Y)".
  return problemDetail_.empty() ? lastProblem_ : lastProblem_ + " (" + problemDetail_ + ")";
}

void UpdateManager::setLookingForVolume(std::function<void(bool looking)> tell) {
  std::lock_guard lock(problemMutex_);
  lookingForVolume_ = std::move(tell);
}

void UpdateManager::tellLooking(bool looking) {
  // The callback is copied under the lock and run on the main queue outside it, so it may call
  // setLookingForVolume without deadlocking.
  std::function<void(bool)> tell;
  {
    std::lock_guard lock(problemMutex_);
    tell = lookingForVolume_;
  }
  if (tell) env_.mainQueue->async([tell, looking] { tell(looking); });
}

void UpdateManager::failMove(const Completion& complete, const std::string& what,
                             const std::string& line) {
  UPDATER_LOG_ERROR("[UpdateManager]Save file error: " + what);
  // Passing no detail also clears any detail an earlier findVolume left.
  setProblem(line);
  report(complete, false);
}

void UpdateManager::finishFirmwareMove(const Completion& complete, bool ok,
                                       const std::string& why) {
  if (!ok) return failMove(complete, why, userLine(why));
  // Past here the copy succeeded, and the result is the settle pause's: a stop during it reports
  // false although the files are written.
  UPDATER_LOG_DEBUG("[UpdateManager]Save file ok");
  // The camera needs time to see the written files before the volume goes.
  report(complete, pause(kFirmwareSettle));
}

void UpdateManager::report(const Completion& complete, bool ok) {
  // complete is copied into the task, and an empty one is skipped there.
  env_.mainQueue->async([complete, ok] {
    if (complete) complete(ok);
  });
}

platform::VolumeCandidates::Rule UpdateManager::cameraDisks() const {
  return env_.cameraDisks ? env_.cameraDisks() : platform::VolumeCandidates::Rule{};
}

std::string UpdateManager::findVolume(const char* prefix, platform::Volumes::Access access,
                                      const platform::VolumeCandidates::Rule& camera,
                                      bool* noVolume) {
  const std::string p = prefix;
  // Read once per search, so every volume is compared with the same id.
  std::string chipId = env_.chipId ? env_.chipId() : std::string();
  if (noVolume) *noVolume = false;
  if (!env_.volumes) {
    setProblem("The camera's update volume: no volumes to search");
    return {};
  }
  auto matches = [&](const std::string& root) {
    // A root of "/media/cam" gives "/media/cam/ast_fw_update_disk", and "/" gives
    // "/ast_fw_update_disk".
    std::string markerPath = root + (root.ends_with("/") ? "" : "/") + kMarkerName;
    std::string text, why;
    // An unreadable marker leaves the text empty, so that volume cannot match. The test is a
    // substring one: a marker reading "ID ABC123\n" holds chip id "ABC123".
    if (auto marker = readMarker(markerPath, why)) {
      text = *marker;
    } else {
      UPDATER_LOG_DEBUG(p + "File not found :" + why);
    }
    UPDATER_LOG_DEBUG(p + (p.empty() ? "volume chip id:" : "Volume chip id:") + text);
    UPDATER_LOG_DEBUG(p + (p.empty() ? "target chip id:" : "Target chip id:") + chipId);
    // An empty chip id names no camera: it would otherwise match every marker.
    if (chipId.empty() || text.find(chipId) == std::string::npos) return false;
    UPDATER_LOG_DEBUG("[UpdateManager]Find the chip ID " + text + " volume path: " + root);
    return true;
  };
  std::string missing;
  std::vector<std::string> found = env_.volumes->findVolumes(matches, camera, access, &missing);
  if (found.empty()) {
    // Only this branch sets noVolume, the flag that makes waitForVolume keep looking.
    if (noVolume) *noVolume = true;
    // The user is told what to do; the marker, the chip id and what was missing go to the log.
    // Only udisks2 missing is the user's to mend beyond the camera.
    const bool noUdisks = missing.find("udisksctl") != std::string::npos &&
                          missing.find("not installed") != std::string::npos;
    setProblem(
        "The camera's update volume was not found: plug the camera in again and wait until its "
        "volume is mounted" +
            std::string(noUdisks ? " (udisksctl, of udisks2, is not installed to mount it; mount "
                                   "it by hand or install udisks2)"
                                 : ""),
        "no volume carries \"" + std::string(kMarkerName) + "\" with the camera's chip id " +
            (chipId.empty() ? std::string("(the camera reported none)") : chipId) + ": " + missing);
    return {};
  }
  // noVolume stays false here, so waitForVolume gives up at once rather than waiting for the
  // ambiguity to clear.
  if (found.size() > 1) {
    // Which of them the camera reads is unknown: writing to one at random could miss it.
    std::string list;
    for (const std::string& v : found) list += (list.empty() ? "" : ", ") + v;
    UPDATER_LOG_ERROR("[UpdateManager]More than one volume of the camera carries \"" +
                      std::string(kMarkerName) + "\" with its chip id " + chipId + " (" + list +
                      ")");
    setProblem(
        "More than one volume looks like the camera's update volume: unplug other USB drives, "
        "plug the camera in again and start the update again",
        "more than one volume of the camera carries its marker (" + list + ")");
    return {};
  }
  // Success clears both the user line and the detail.
  setProblem("");
  return found.front();
}

std::string UpdateManager::waitForVolume(const char* prefix,
                                         const platform::VolumeCandidates::Rule& camera) {
  // Only an absent volume is waited for. An empty result with none false returns at once: several
  // candidates, or no volumes object.
  bool none = false;
  const auto access = platform::Volumes::Access::readWrite;
  std::string volume = findVolume(prefix, access, camera, &none);
  if (volume.empty() && none) {
    UPDATER_LOG_INFO("[UpdateManager]No update volume yet; looking for it up to " +
                     std::to_string(kVolumeWait.count()) + " s");
    tellLooking(true);
    const auto end = platform::Clock::shared().now() + kVolumeWait;
    // The deadline is checked before each pause, so with 60 s and 1 s the loop looks at most about
    // sixty more times.
    while (volume.empty() && none && platform::Clock::shared().now() < end) {
      if (!pause(kVolumeLookInterval)) {
        UPDATER_LOG_INFO("[UpdateManager]The wait for the update volume ends: the updater quits");
        return {};
      }
      volume = findVolume(prefix, access, camera, &none);
    }
    if (!volume.empty()) tellLooking(false);
  }
  // The several-volumes case was already logged by findVolume, so only the not-found case is
  // logged here.
  if (volume.empty() && none) UPDATER_LOG_ERROR("[UpdateManager]" + problemForTheLog());
  return volume;
}

std::string UpdateManager::getUsbPath() {
  // A single read-only look, with no waiting.
  std::string volume =
      findVolume("[UpdateManager]", platform::Volumes::Access::readOnly, cameraDisks());
  if (volume.empty()) UPDATER_LOG_ERROR("[UpdateManager]" + problemForTheLog());
  return volume;
}

std::string UpdateManager::lastProblem() const {
  std::lock_guard lock(problemMutex_);
  return lastProblem_;
}

void UpdateManager::releaseVolumes() {
  // Queued through work_, so the destructor waits for it too.
  work_->async([this] {
    if (env_.volumes) env_.volumes->unmountWhatWeMounted();
  });
}

bool UpdateManager::copyOnto(const std::string& volume,
                             const platform::VolumeCandidates::Rule& camera,
                             const std::string& from, const std::string& to, std::string& why,
                             bool image) {
  // Checked once here and handed to FirmwareFile::copy for a single file; each folder entry checks
  // it again through its own recursive call.
  auto stillThere = [this, &volume, &camera] {
    return env_.volumes->isMountedOnDiskOf(volume, camera);
  };
  if (from.empty()) {
    why = "the program's own update file is missing";
    return false;
  }
  // Its mount point left behind is a folder of this machine's own disk: nothing goes there.
  if (!stillThere()) {
    why = qd4718::FirmwareFile::kRemoved;
    return false;
  }
  std::error_code ec;
  // A path that is not a folder, or whose status cannot be read, is copied as a file; the final
  // argument is true for every file but an image.
  if (!fs::is_directory(from, ec))
    return qd4718::FirmwareFile::copy(from, to, qd4718::FirmwareFile::kChunkSize, &why, stillThere,
                                      !image);
  // An existing folder is reused, since create_directory sets no error when the folder is already
  // there.
  fs::create_directory(to, ec);
  if (ec) {
    why = qd4718::FirmwareFile::writeProblem(ec.value());
    return false;
  }
  std::vector<std::string> names;
  for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) {
    why = "the package's folder " + from + " cannot be read (" + ec.message() + ")";
    return false;
  }
  // Sorted so the files are copied in the same order on every run. Entries recurse without the
  // image flag, and the first failure stops the copy with its why.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (!copyOnto(volume, camera, from + "/" + name, to + "/" + name, why)) return false;
  return true;
}

void UpdateManager::moveFwFileToCamera(const std::string& path, Completion complete) {
  UPDATER_LOG_DEBUG("[UpdateManager]Move Fw to camera");
  moveImage(ImageKind::Fw, path, std::move(complete));
}

void UpdateManager::moveAiFileToCamera(const std::string& path, Completion complete) {
  UPDATER_LOG_DEBUG("[UpdateManager]Move Ai to camera");
  moveImage(ImageKind::Ai, path, std::move(complete));
}

void UpdateManager::moveImage(ImageKind kind, const std::string& path, Completion complete) {
  work_->async([this, kind, path, complete = std::move(complete)] {
    if (stopped()) return report(complete, false);
    const platform::VolumeCandidates::Rule camera = cameraDisks();
    // Waits up to kVolumeWait; stop() ends the wait, and the move then reports false.
    std::string volume = waitForVolume("[UpdateManager]", camera);
    if (volume.empty()) return report(complete, false);
    UPDATER_LOG_DEBUG("[UpdateManager]Find the camera usb path");
    bool fw = kind == ImageKind::Fw;
    std::string local = path + (fw ? "/update.img" : "/update_ai.img");
    // Empty when no resource function is set or no path comes back; copyOnto then fails on the
    // resource after the image is already written.
    std::string resource = env_.resourcePath ? env_.resourcePath(kResourceName).value_or("") : "";
    std::string volumeImage = volume + "/update.img";
    std::string volumeResource = volume + "/" + kResourceName;
    UPDATER_LOG_DEBUG(fw ? "[UpdateManager]Update file type is *Fw img*"
                         : "[UpdateManager]Update file type is *Ai img*");
    logPaths(local, resource, volumeImage, volumeResource);
    if (!exists(local)) {
      return failMove(
          complete, local + " is missing",
          userLine(std::string("the package has no ") + (fw ? "update.img" : "update_ai.img")));
    }
    // The camera starts on the resource file: it goes first and comes back last, once the
    // image is whole.
    std::string why;
    // && stops at the first failing step, whose reason stays in why.
    bool ok = removeIfPresent(volumeResource, why) && removeIfPresent(volumeImage, why) &&
              copyOnto(volume, camera, local, volumeImage, why, true) &&
              copyOnto(volume, camera, resource, volumeResource, why);
    finishFirmwareMove(complete, ok, why);
  });
}

void UpdateManager::moveZipFileToCamera(const std::string& path, Completion complete) {
  UPDATER_LOG_DEBUG("[UpdateManager]Move Zip to camera");
  work_->async([this, path, complete = std::move(complete)] {
    if (stopped()) return report(complete, false);
    const platform::VolumeCandidates::Rule camera = cameraDisks();
    std::string volume = waitForVolume("[UpdateManager]", camera);
    if (volume.empty()) return report(complete, false);
    UPDATER_LOG_DEBUG("[UpdateManager]Find the camera usb path");
    std::string local = path + "/update.zip";
    std::string resource = env_.resourcePath ? env_.resourcePath(kResourceName).value_or("") : "";
    std::string destination = volume + "/" + kZipFolderName;
    std::string volumeResource = volume + "/" + kResourceName;
    if (!exists(local))
      return failMove(complete, local + " is missing", userLine("the package has no update.zip"));
    std::string why;
    // Only the resource file is removed first; the kZipFolderName folder is not cleared before
    // unpacking.
    if (!removeIfPresent(volumeResource, why)) return failMove(complete, why, userLine(why));
    UPDATER_LOG_DEBUG("[UpdateManager]Update file type is *ZIP*");
    logPaths(local, resource, destination, volumeResource);
    // PackageArchive writes straight to the volume, so a mount point left behind after removal is
    // caught here first.
    if (!env_.volumes->isMountedOnDiskOf(volume, camera))
      return finishFirmwareMove(complete, false, qd4718::FirmwareFile::kRemoved);
    std::string error;
    if (!PackageArchive::extract(local, destination, std::string(kPackagePassword), &error)) {
      // Rechecked after a failed extract, so a camera unplugged part-way gets the removal line
      // rather than the archive's error.
      bool gone = !env_.volumes->isMountedOnDiskOf(volume, camera);
      return failMove(complete, error,
                      gone ? userLine(qd4718::FirmwareFile::kRemoved)
                           : "The camera firmware could not be unpacked onto the camera's "
                             "update volume: " +
                                 error);
    }
    bool ok = copyOnto(volume, camera, resource, volumeResource, why);
    finishFirmwareMove(complete, ok, why);
  });
}

void UpdateManager::moveOtherFilesToCamera(const std::string& path, Completion complete) {
  UPDATER_LOG_DEBUG("[UpdateManager]Move other file to camera");
  work_->async([this, path, complete = std::move(complete)] {
    if (stopped()) return report(complete, false);
    const platform::VolumeCandidates::Rule camera = cameraDisks();
    std::string volume = waitForVolume("", camera);
    if (volume.empty()) return report(complete, false);
    UPDATER_LOG_DEBUG("[UpdateManager]Find the camera usb path");
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(path, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      names.push_back(it->path().filename().string());
    // An unreadable folder ends the move before anything is copied.
    if (ec) {
      return failMove(complete, "cannot list " + path + ": " + ec.message(),
                      userLine("the package's folder cannot be read"));
    }
    std::sort(names.begin(), names.end());
    bool copied = false;
    for (const std::string& name : names) {
      UPDATER_LOG_DEBUG("[UpdateManager]Package file: " + name);
      // Image, zip and .DS_Store entries are left to the other moves.
      if (!isOtherFile(name)) continue;
      std::string local = path + "/" + name;
      std::string target = volume + "/" + name;
      UPDATER_LOG_DEBUG("[UpdateManager]Local other file path:" + local);
      UPDATER_LOG_DEBUG("[UpdateManager]Volume other file path:" + target);
      std::string why;
      // A failure is logged and its line kept, but the loop goes on to the next file.
      if (removeIfPresent(target, why) && copyOnto(volume, camera, local, target, why)) {
        UPDATER_LOG_DEBUG("[UpdateManager]Save file ok");
        copied = true;
      } else {
        UPDATER_LOG_ERROR("[UpdateManager]Save file error: " + name + ": " + why);
        setProblem(userLine(why));
      }
    }
    // One copied file is success: the problem is cleared even when others failed, and false is
    // reported only when nothing was copied.
    if (copied) setProblem("");
    report(complete, copied);
  });
}

void UpdateManager::unmountDevice(Completion completed) {
  UPDATER_LOG_DEBUG("[UpdateManager]Start unmount device");
  work_->async([this, completed = std::move(completed)] {
    if (stopped()) return report(completed, false);
    // Only to eject it: a volume not mounted yet is mounted read-only.
    std::string volume =
        findVolume("[UpdateManager]", platform::Volumes::Access::readOnly, cameraDisks());
    if (volume.empty()) {
      UPDATER_LOG_ERROR("[UpdateManager]" + problemForTheLog());
      return report(completed, false);
    }
    ::sync();  // what was unpacked onto it reaches the camera before it goes
    std::string why;
    bool ok = env_.volumes->unmountAndEject(volume, &why);
    UPDATER_LOG_DEBUG(std::string("[UpdateManager]Device eject success:") +
                      (ok ? "true" : "false"));
    if (!ok) {
      UPDATER_LOG_ERROR("[UpdateManager]Cannot eject " + volume + ": " + why);
      // refusalOf sorts the reason text into a Refusal, which picks the advice line.
      setProblem(ejectAdvice(platform::Volumes::refusalOf(why)));
    }
    // Runs whether or not the eject succeeded, so the mounts the searches made are undone either
    // way.
    env_.volumes->unmountWhatWeMounted();
    // pause() is evaluated first, so even a failed eject waits kEjectSettle before reporting; a
    // stop during that wait reports false.
    report(completed, pause(kEjectSettle) && ok);
  });
}

}  // namespace updater
