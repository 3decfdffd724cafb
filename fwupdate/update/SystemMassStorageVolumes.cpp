/*
 * Gives the update code the volumes of the device's own disks and keeps every other disk out of
 * its reach, through platform::Volumes and the candidate rule. mountedVolumes reports the volumes
 * already mounted, and mountMatching mounts unmounted candidate disks read-only to look for one
 * that matches. eject writes pending data out, ejects the chosen volume, then unmounts whatever
 * this object mounted during the look-up. The only state kept is the rule, the volume layer and
 * the set of paths already logged as passed over.
 */
#include "update/SystemMassStorageVolumes.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "QD4718Log.h"

namespace qd4718 {

namespace {
// The mount table is read afresh from the given path on every call, so volumes mounted or removed
// since the last look are seen.
platform::Volumes::Environment environment(const std::string& mountInfoPath) {
  auto env = platform::Volumes::Environment::process();
  env.mountInfo = [mountInfoPath] {
    std::ifstream in(mountInfoPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  return env;
}
}  // namespace

SystemMassStorageVolumes::SystemMassStorageVolumes(platform::VolumeCandidates::Rule candidates,
                                                   std::string mountInfoPath)
    : SystemMassStorageVolumes(std::move(candidates), environment(mountInfoPath)) {}

SystemMassStorageVolumes::SystemMassStorageVolumes(platform::VolumeCandidates::Rule candidates,
                                                   platform::Volumes::Environment environment)
    : candidates_(std::move(candidates)), volumes_(std::move(environment)) {}

void SystemMassStorageVolumes::settle() { std::this_thread::sleep_for(kSettleTime); }

// Only volumes on a candidate disk are returned; each passed-over path is logged once, since
// insert reports false for a path seen before.
std::vector<std::string> SystemMassStorageVolumes::mountedVolumes() {
  std::vector<std::string> roots;
  for (const auto& v : volumes_.mountedVolumes()) {
    if (volumes_.isOnDiskOf(v.device, candidates_)) {
      roots.push_back(v.path);
    } else if (passedOver_.insert(v.path).second) {
      // A stick holding a copy of the marker must never take the image nor be ejected.
      QD4718_LOG_INFO("Volume " + v.path + " (" + v.device +
                      ") is not on the device's disk: not looked at");
    }
  }
  return roots;
}

bool SystemMassStorageVolumes::eject(const std::string& root) {
  ::sync();  // the copied image reaches the device before it goes
  std::string why;
  bool done = volumes_.unmountAndEject(root, &why);
  if (!done) QD4718_LOG_ERROR("Cannot unmount " + root + ": " + why);
  // This runs even when the eject failed, so the read-only mounts made while searching never
  // outlast the run; the result reflects the eject alone.
  volumes_.unmountWhatWeMounted();
  return done;
}

std::vector<std::string> SystemMassStorageVolumes::mountMatching(
    const std::function<bool(const std::string& root)>& matches, std::string* missing) {
  // The volume layer passes over the mounted volumes of other disks too.
  return volumes_.findVolumes(matches, candidates_, platform::Volumes::Access::readOnly, missing);
}

std::string SystemMassStorageVolumes::writable(const std::string& root, std::string* why) {
  return volumes_.writable(root, why);
}

}  // namespace qd4718
