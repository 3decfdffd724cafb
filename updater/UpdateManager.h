#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Volumes.h"
#include "dispatch/Clock.h"

namespace platform {
class Queue;
class Semaphore;
}  // namespace platform

namespace qd4718 {
class TrackedQueue;
}  // namespace qd4718

namespace updater {

// Places the camera firmware of an unpacked update package onto the removable volume the
// camera shows in update mode, and ejects that volume. The camera's update volume holds at its
// root a text file "ast_fw_update_disk" whose text contains the camera's chip id.
//
// Each move and the eject runs on the work queue and reports once, on the main queue. A
// firmware move that succeeded reports 8 s after its copy and the eject 5 s after it, so that
// the camera sees the files and the volume's removal. Only a volume on the camera's own USB
// device is ever written: a person's stick holding a copy of the marker is passed over. A move
// keeps looking for the volume up to kVolumeWait (the camera may take its time to show it, or
// the user mounts it by hand), and every file lands whole, flushed, or the move fails.
//
// stop() ends every wait at once (the updater is quitting); the destructor stops and waits until
// the work it queued has run, so none of it outlives the manager.
class UpdateManager {
 public:
  using Completion = std::function<void(bool)>;

  struct Environment {
    platform::Volumes* volumes = nullptr;
    std::function<std::string()> chipId;
    // The camera's own disks (see cameraDiskRule()): no other disk is ever mounted to look for
    // the marker.
    std::function<platform::VolumeCandidates::Rule()> cameraDisks;
    std::function<std::optional<std::string>(const std::string& name)> resourcePath;
    platform::Queue* workQueue = nullptr;
    platform::Queue* mainQueue = nullptr;
    static Environment process();
  };

  static constexpr const char* kPackagePassword = "Q7mVx2KpL9tRw4Hn8ZcB3yFd6GsJ1aUe";
  static constexpr const char* kMarkerName = "ast_fw_update_disk";
  static constexpr const char* kResourceName = "ast_app_update";
  static constexpr const char* kZipFolderName = "UpDaTe_pAcKaGE";

  // The product id under which the camera shows itself in storage mode, its update volume.
  static constexpr uint16_t kStorageModeProductId = 0x1221;
  // The camera accepted without configured ids.
  static constexpr uint16_t kDefaultCameraVendorId = 0x2245;

  // How long a move keeps looking for the camera's update volume, and how often.
  static constexpr std::chrono::seconds kVolumeWait{60};
  static constexpr std::chrono::seconds kVolumeLookInterval{1};

  static UpdateManager& shared();
  explicit UpdateManager(Environment environment);
  ~UpdateManager();
  UpdateManager(const UpdateManager&) = delete;
  UpdateManager& operator=(const UpdateManager&) = delete;

  // Ends the volume wait and the settle times at once, now and for every later operation: what
  // is under way reports a failure at once, and nothing more is written or ejected. For a quit.
  void stop();
  bool stopped() const;

  // The camera's update volume, or the empty text: the one volume of the camera's own USB
  // device whose marker holds its chip id (none when more than one does). When no mounted
  // volume does, the unmounted file-system devices of the camera are mounted through udisks2 (a
  // desktop without automount) and the one with the marker is used.
  std::string getUsbPath();
  // Why the last operation failed, in a line for the user (the volume not found, full,
  // read-only, removed during the copy...); empty after one that succeeded.
  std::string lastProblem() const;
  // Told on the main queue: true when a move found no volume at its first look and keeps
  // looking, false when the volume then appeared.
  void setLookingForVolume(std::function<void(bool looking)> tell);
  // Unmounts whatever the searches mounted and is still mounted (after a failed update).
  void releaseVolumes();

  void moveFwFileToCamera(const std::string& path, Completion complete);
  void moveAiFileToCamera(const std::string& path, Completion complete);
  void moveZipFileToCamera(const std::string& path, Completion complete);
  // Every file of the package but the firmware images; true when at least one was copied.
  void moveOtherFilesToCamera(const std::string& path, Completion complete);
  void unmountDevice(Completion completed);

  // The USB devices whose disks may be the camera's update volume: the open camera's ids
  // ("0x2245", "0x1221"), each configured vendor with its configured product and with the
  // storage mode's product, and without configured vendors the default camera in storage
  // mode. Ids that are no USB ids are left out.
  static platform::VolumeCandidates::Rule cameraDiskRule(const std::vector<std::string>& vendorIds,
                                                         const std::vector<std::string>& productIds,
                                                         const std::string& openVendorId,
                                                         const std::string& openProductId);
  // Whether a package folder's entry is one of the other files (not an image, the audio
  // firmware, the inner zip or Finder's ".DS_Store").
  static bool isOtherFile(const std::string& name);

  bool isKLUpdate = false;

 private:
  enum class ImageKind { Fw, Ai };
  // `prefix` is put before the per-volume log lines ("[UpdateManager]" or nothing).
  // `access`: what the step does on the volume. Disks are mounted read-only to look for the
  // marker; for a step that writes, the one found is mounted again read-write. `noVolume` is
  // set when no volume was found at all (not when more than one was).
  std::string findVolume(const char* prefix, platform::Volumes::Access access,
                         const platform::VolumeCandidates::Rule& camera, bool* noVolume = nullptr);
  // findVolume(), looked for again every kVolumeLookInterval up to kVolumeWait while there is
  // none; sets the problem and logs it when none came.
  std::string waitForVolume(const char* prefix, const platform::VolumeCandidates::Rule& camera);
  platform::VolumeCandidates::Rule cameraDisks() const;
  // Copies a file (a folder with its files) onto the volume mounted at `volume`, which must
  // stay the camera's mounted volume throughout; false with the user's reason in `why`. Only
  // an image may not be empty.
  bool copyOnto(const std::string& volume, const platform::VolumeCandidates::Rule& camera,
                const std::string& from, const std::string& to, std::string& why,
                bool image = false);
  void moveImage(ImageKind kind, const std::string& path, Completion complete);
  void report(const Completion& complete, bool ok);
  // Waits `duration` on the shared clock; false, at once, when stop() came first or comes
  // meanwhile.
  bool pause(platform::Clock::Duration duration);
  // `line` for the user; `detail`, for the log alone, what lies behind it.
  void setProblem(const std::string& line, const std::string& detail = {});
  // The problem with its detail, for the log.
  std::string problemForTheLog() const;
  void tellLooking(bool looking);
  // A move that failed: `what` logged as an error, `line` kept for the user, false reported.
  void failMove(const Completion& complete, const std::string& what, const std::string& line);
  // After a firmware copy: the error line and false, or true after the camera's settle time.
  // `why`: the copy's reason, in a user's words.
  void finishFirmwareMove(const Completion& complete, bool ok, const std::string& why);
  static void logPaths(const std::string& local, const std::string& resource,
                       const std::string& volumeImage, const std::string& volumeResource);

  Environment env_;
  // Every task for the work queue goes through it: the destructor waits until they have run.
  std::unique_ptr<qd4718::TrackedQueue> work_;
  mutable std::mutex stopMutex_;
  bool stopped_ = false;                                      // under stopMutex_
  std::vector<std::shared_ptr<platform::Semaphore>> pauses_;  // under stopMutex_
  mutable std::mutex problemMutex_;
  std::string lastProblem_;
  std::string problemDetail_;                           // under problemMutex_
  std::function<void(bool looking)> lookingForVolume_;  // under problemMutex_
};

}  // namespace updater
