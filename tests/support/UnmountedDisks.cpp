/*
 * Simulates removable disks and udisksctl for platform::Volumes. Disks are registered with a label
 * and the files they hold. environment() returns callbacks that read and change the shared state
 * under `mutex`. These callbacks build the mount table, find udisksctl, and act out its mount and
 * unmount calls. They capture `this`, so the object must outlive the environment they are given
 * to.
 */
#include "UnmountedDisks.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {

UnmountedDisks::UnmountedDisks() = default;

std::string UnmountedDisks::addUsb(const std::string& partition, const std::string& port,
                                   int vendor, int product, const std::string& label, Files files) {
  // The sysfs entry is made before the lock is taken. Only the maps are guarded.
  std::string device = sysfs.addUsbPartition(partition, port, vendor, product, label);
  std::lock_guard lock(mutex);
  labels_[device] = label;
  // Files are keyed by label, so a second disk with the same label replaces the first one's files.
  files_[label] = std::move(files);
  return device;
}

std::string UnmountedDisks::addInternal(const std::string& partition, const std::string& label) {
  std::string device = sysfs.addInternalPartition(partition, label);
  std::lock_guard lock(mutex);
  labels_[device] = label;
  return device;
}

std::string UnmountedDisks::mountPoint(const std::string& label) const {
  return dir_.file("media/" + label);
}

UnmountedDisks::Argv UnmountedDisks::udisks(const char* verb, const std::string& device) {
  // The device is always argv[3], which is where run() below reads it.
  return {"/usr/bin/udisksctl", verb, "--block-device", device, "--no-user-interaction"};
}

UnmountedDisks::Argv UnmountedDisks::udisksReadOnly(const std::string& device) {
  Argv argv = udisks("mount", device);
  argv.insert(argv.end(), {"--options", "ro"});
  return argv;
}

platform::Volumes::Environment UnmountedDisks::environment() {
  platform::Volumes::Environment env;
  env.mountInfo = [this] {
    std::lock_guard lock(mutex);
    // Each line follows /proc/self/mountinfo's layout. The root file system comes first, then one
    // vfat line per mounted device, with its path as the mount point and the device after the "-".
    std::string text = "29 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    for (const auto& [device, path] : mounts)
      text += "90 29 8:33 / " + path + " rw - vfat " + device + " rw\n";
    return text;
  };
  env.byLabelFolder = sysfs.byLabelFolder();
  env.byUuidFolder = sysfs.byUuidFolder();
  env.sysBlockFolder = sysfs.classBlockFolder();
  env.findProgram = [this](const std::string& name) {
    std::lock_guard lock(mutex);
    // && binds tighter than ?:. The path is returned only for udisksctl, and only while
    // udisksInstalled is true; anything else gets an empty string.
    return name == "udisksctl" && udisksInstalled ? std::string("/usr/bin/udisksctl")
                                                  : std::string();
  };
  env.run = [this](const std::vector<std::string>& argv, std::string*) {
    std::lock_guard lock(mutex);
    // Every call is recorded, including refused and malformed ones.
    ran.push_back(argv);
    if (argv.size() < 4) return 1;
    const std::string& device = argv[3];
    if (argv[1] == "mount") {
      if (refuseMount.count(device)) return 1;
      // A device that was never added gets an empty label and no files here.
      std::string label = labels_[device];
      std::string path = mountPoint(label);
      fs::create_directories(path);
      // Files are written again on every mount, overwriting what an earlier mount left.
      for (const auto& [file, text] : files_[label]) std::ofstream(path + "/" + file) << text;
      mounts[device] = path;
      return 0;
    }
    // erase returns how many entries it removed, so unmounting a device that is not mounted fails
    // with 1. The files stay on disk.
    if (argv[1] == "unmount") return mounts.erase(device) ? 0 : 1;
    return 1;
  };
  return env;
}

}  // namespace testsupport
