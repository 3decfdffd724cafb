/*
 * Reads the mount table through an injectable Environment, finds labels through the by-label links
 * and USB vendor and product ids through sysfs, and mounts and unmounts through udisksctl, or
 * umount when udisksctl is absent. findVolumes() ties these together: it looks first at mounted
 * volumes of the chosen disks, then mounts unmounted USB candidates read-only to test them. Each
 * device this object mounts is recorded in mountedByUs_ with its Access, guarded by mountedMutex_,
 * so that a writing step can remount it read-write and unmountWhatWeMounted() can undo it. Every
 * query reads the mount table again through env_.mountInfo.
 */
#include "Volumes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>

#include "Process.h"
#include "dispatch/Clock.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// The kernel writes blanks, tabs, newlines and backslashes in paths as "\ooo"; udev writes
// unsafe characters of labels as "\xhh".
std::string unescape(const std::string& text) {
  auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t rest = text.size() - i - 1;
    // rest >= 3 makes sure the three characters after the backslash exist. "\x20" and "\040" both
    // become a space; a backslash followed by anything else, or too near the end, is copied as it
    // is.
    if (text[i] == '\\' && rest >= 3) {
      if (text[i + 1] == 'x' && isHex(text[i + 2]) && isHex(text[i + 3])) {
        out += char(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
        continue;
      }
      if (isOctal(text[i + 1]) && isOctal(text[i + 2]) && isOctal(text[i + 3])) {
        out += char(std::stoi(text.substr(i + 1, 3), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Where a link of the label or id folders points (they are relative, "../../sdb1"), without
// asking whether the device is there.
fs::path linkTarget(const fs::path& link) {
  std::error_code ec;
  // A path that is not a link (or is missing) only loses its "." and ".." parts; so does a link
  // that cannot be read.
  if (!fs::is_symlink(fs::symlink_status(link, ec))) return link.lexically_normal();
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return link.lexically_normal();
  // /dev/disk/by-label/STICK pointing at ../../sdb1 becomes /dev/disk/by-label/../../sdb1,
  // normalised to /dev/sdb1.
  if (target.is_relative()) target = link.parent_path() / target;
  return target.lexically_normal();
}

// A file that cannot be opened gives empty text.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The process's own mount table plus Process for running and finding programs; the folder fields
// keep their defaults.
Volumes::Environment Volumes::Environment::process() {
  Environment env;
  env.mountInfo = [] { return readAll("/proc/self/mountinfo"); };
  env.run = [](const std::vector<std::string>& argv, std::string* errors) {
    return Process::run(argv, errors);
  };
  env.findProgram = [](const std::string& name) { return Process::findProgram(name); };
  return env;
}

// Built on first use with the real environment; every later call returns the same object.
Volumes& Volumes::shared() {
  static Volumes volumes(Environment::process());
  return volumes;
}

Volumes::Volumes(Environment environment) : env_(std::move(environment)) {}

std::vector<Volume> Volumes::parseMountInfo(const std::string& text) {
  std::vector<Volume> volumes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields...] - type source super
    std::istringstream fields(line);
    std::vector<std::string> f;
    // Splitting on whitespace is enough because the kernel escapes blanks inside fields.
    for (std::string word; fields >> word;) f.push_back(word);
    if (f.size() < 7) continue;
    // Optional fields start at index 6 and end at the lone "-". For "25 1 8:17 / /media/STICK
    // rw,nosuid shared:7 - vfat /dev/sdb1 rw", dash is 7, giving path /media/STICK, type vfat and
    // device /dev/sdb1.
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // A line with no dash, or without both type and source after it, is skipped.
    if (dash + 2 >= f.size()) continue;
    Volume v;
    v.path = unescape(f[4]);
    v.fileSystem = f[dash + 1];
    v.device = unescape(f[dash + 2]);
    // Sources not under /dev/, such as proc or tmpfs, are left out.
    if (v.device.rfind("/dev/", 0) != 0) continue;
    volumes.push_back(std::move(v));
  }
  return volumes;
}

std::string Volumes::labelOf(const std::string& device) const {
  std::error_code ec;
  // A device path that cannot be resolved has no label.
  fs::path target = fs::weakly_canonical(device, ec);
  if (ec) return {};
  // The link names the device node; compared as written too, for a node not (yet) there.
  fs::path named = linkTarget(device);
  // Iteration ends quietly when the folder is missing or an entry fails. The first link that leads
  // to the device, either resolved or lexically, names the label.
  for (fs::directory_iterator it(env_.byLabelFolder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code linkError;
    fs::path linked = fs::weakly_canonical(it->path(), linkError);
    // Label file names carry udev's \x escapes, which are undone before the name is returned.
    if ((!linkError && linked == target) || linkTarget(it->path()) == named)
      return unescape(it->path().filename().string());
  }
  return {};
}

std::vector<Volume> Volumes::mountedVolumes() const {
  // Without a mountInfo function the table reads as empty.
  std::vector<Volume> volumes = parseMountInfo(env_.mountInfo ? env_.mountInfo() : std::string());
  // Each label costs one scan of the label folder.
  for (Volume& v : volumes) v.label = labelOf(v.device);
  return volumes;
}

std::string Volumes::udisks() const {
  // Looked up on every call, so a udisks2 installed meanwhile is found.
  return env_.findProgram ? env_.findProgram("udisksctl") : std::string();
}

bool Volumes::isOnUsb(const std::string& device) const {
  std::error_code ec;
  // Only the device's file name is used: /dev/sdb1 looks at /sys/class/block/sdb1. For a device on
  // a USB bus, the resolved path of that entry runs through a usb folder.
  fs::path entry = fs::canonical(fs::path(env_.sysBlockFolder) / fs::path(device).filename(), ec);
  return !ec && entry.string().find("/usb") != std::string::npos;
}

std::string Volumes::usbDeviceFolder(const std::string& device) const {
  std::error_code ec;
  fs::path p = fs::canonical(fs::path(env_.sysBlockFolder) / fs::path(device).filename(), ec);
  if (ec) return {};
  // A partition sits a few levels below its USB device: block/sdc/sdc1 under the SCSI host,
  // under the interface, under the device that carries idVendor.
  for (int depth = 0; depth < 12 && !p.empty() && p != p.root_path(); ++depth) {
    if (fs::exists(p / "idVendor", ec) && fs::exists(p / "idProduct", ec)) return p.string();
    p = p.parent_path();
  }
  return {};
}

BlockDevice Volumes::describe(const std::string& device) const {
  BlockDevice d;
  d.device = device;
  d.label = labelOf(device);
  std::string usb = usbDeviceFolder(device);
  if (!usb.empty()) {
    d.usbVendor = VolumeCandidates::parseUsbId(readAll(usb + "/idVendor"));
    d.usbProduct = VolumeCandidates::parseUsbId(readAll(usb + "/idProduct"));
  }
  return d;
}

bool Volumes::isOnDiskOf(const std::string& device, const VolumeCandidates::Rule& rule) const {
  return VolumeCandidates::isCandidate(describe(device), rule);
}

bool Volumes::isMountedOnDiskOf(const std::string& path, const VolumeCandidates::Rule& rule) const {
  std::error_code ec;
  fs::path wanted = fs::weakly_canonical(path, ec);
  std::string device;  // of the last mount there, the one on top
  // Each matching line overwrites device, so the last mount at the path wins. The path matches as
  // written or after both sides are resolved.
  for (const Volume& v : parseMountInfo(env_.mountInfo ? env_.mountInfo() : std::string())) {
    std::error_code e;
    if (v.path == path || fs::weakly_canonical(v.path, e) == wanted) device = v.device;
  }
  return !device.empty() && isOnDiskOf(device, rule);
}

std::vector<std::string> Volumes::unmountedDevices() const {
  std::set<std::string> mounted;
  // Mounted sources are compared by link target, the same way the folder entries below are.
  for (const Volume& v : parseMountInfo(env_.mountInfo ? env_.mountInfo() : std::string()))
    mounted.insert(linkTarget(v.device).string());
  std::set<std::string> devices;
  // A device with both a uuid link and a label link is found twice; the set keeps it once, sorted
  // by name.
  for (const std::string& folder : {env_.byUuidFolder, env_.byLabelFolder}) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      std::string device = linkTarget(it->path()).string();
      // Only USB devices are offered, so an internal disk never reaches mount().
      if (!mounted.count(device) && isOnUsb(device)) devices.insert(device);
    }
  }
  return {devices.begin(), devices.end()};
}

std::string Volumes::mount(const std::string& device, Access access, std::string* why) {
  auto fail = [why](const std::string& reason) {
    if (why) *why = reason;
    return std::string();
  };
  std::string tool = udisks();
  if (tool.empty())
    return fail("udisksctl (udisks2) is not installed, so " + device +
                " cannot be mounted; mount it by hand");
  if (!env_.run) return fail("no way to run udisksctl");
  // For example: udisksctl mount --block-device /dev/sdb1 --no-user-interaction --options ro.
  // --no-user-interaction keeps udisksctl from prompting for authentication.
  std::vector<std::string> argv = {tool, "mount", "--block-device", device,
                                   "--no-user-interaction"};
  if (access == Access::readOnly) argv.insert(argv.end(), {"--options", "ro"});
  // Standard error is not captured here, so a failure is described only by its status.
  int status = env_.run(argv, nullptr);
  if (status != 0)
    return fail("udisksctl could not mount " + device + " (status " + std::to_string(status) + ")");
  // udisksctl returns once the mount is made; the table may show it a moment later.
  for (int look = 0; look < kMountLooks; ++look) {
    if (look > 0) Clock::sleepFor(kMountLookInterval);
    for (const Volume& v : parseMountInfo(env_.mountInfo ? env_.mountInfo() : std::string())) {
      if (v.device == device || linkTarget(v.device).string() == device) {
        // The device is recorded only once the table shows it, so a mount never seen is never
        // unmounted by unmountWhatWeMounted().
        std::lock_guard lock(mountedMutex_);
        mountedByUs_[device] = access;
        return v.path;
      }
    }
  }
  return fail("udisksctl mounted " + device + " but the mount table does not show it");
}

// True only for a device this object mounted itself with Access::readOnly; a mount made by anyone
// else is never remounted.
bool Volumes::mountedReadOnlyByUs(const std::string& device) {
  std::lock_guard lock(mountedMutex_);
  auto it = mountedByUs_.find(device);
  return it != mountedByUs_.end() && it->second == Access::readOnly;
}

std::string Volumes::mountAgainWritable(const std::string& device, const std::string& path,
                                        std::string* why) {
  // The read-only mount must go first. On success the old record is dropped, and mount() records
  // the device again as readWrite.
  if (!unmountDevice(device, path)) {
    if (why) *why = "cannot unmount " + device + " to mount it again for writing";
    return {};
  }
  {
    std::lock_guard lock(mountedMutex_);
    mountedByUs_.erase(device);
  }
  return mount(device, Access::readWrite, why);
}

std::string Volumes::writable(const std::string& path, std::string* why) {
  std::error_code ec;
  fs::path wanted = fs::weakly_canonical(path, ec);
  // The first mount at the path decides, unlike isMountedOnDiskOf(), which takes the last.
  for (const Volume& v : parseMountInfo(env_.mountInfo ? env_.mountInfo() : std::string())) {
    std::error_code e;
    if (v.path != path && fs::weakly_canonical(v.path, e) != wanted) continue;
    return mountedReadOnlyByUs(v.device) ? mountAgainWritable(v.device, v.path, why) : v.path;
  }
  // Not a volume of the mount table (a folder): as it is.
  return path;
}

std::vector<std::string> Volumes::findVolumes(
    const std::function<bool(const std::string& root)>& matches,
    const VolumeCandidates::Rule& candidates, Access access, std::string* missing) {
  std::vector<std::string> found;
  std::string problems;
  // Collects every reason a device failed, joined with "; ", for the missing message.
  auto note = [&problems](const std::string& why) {
    problems += (problems.empty() ? "" : "; ") + why;
  };
  // Given to the step as it needs it: a volume mounted read-only for a look-up is mounted again
  // for a step that writes.
  auto forTheStep = [&](const std::string& device, const std::string& root) {
    // A reading step, or a volume someone else mounted, gets its mount point unchanged.
    if (access == Access::readOnly || !mountedReadOnlyByUs(device)) return root;
    std::string why;
    std::string again = mountAgainWritable(device, root, &why);
    if (again.empty()) {
      note(why);
    } else if (!matches(again)) {
      note(device + " mounted again for writing no longer holds what was looked for");
      again.clear();
    }
    return again;
  };
  std::set<std::string> seen;  // devices already found: a bind mount is the same volume again
  // mountedVolumes() gives the table in mount order, so for a device mounted twice the first mount
  // point is kept.
  for (const Volume& v : mountedVolumes()) {
    // A person's stick holding a copy of the device's files is not the device.
    if (seen.count(v.device) || !isOnDiskOf(v.device, candidates) || !matches(v.path)) continue;
    seen.insert(v.device);
    std::string root = forTheStep(v.device, v.path);
    if (!root.empty()) found.push_back(root);
  }
  // Any match among mounted volumes ends the search before anything is mounted.
  if (!found.empty()) return found;
  std::vector<BlockDevice> attached;
  for (const std::string& device : unmountedDevices()) attached.push_back(describe(device));
  // Chosen before anything is mounted: a disk that is not the device's is never touched.
  std::vector<std::string> devices = VolumeCandidates::choose(attached, candidates);
  // With 3 attached USB devices of which choose() keeps 1, others is 2, reported as "2 other
  // attached disks are not the device's and left alone".
  const size_t others = attached.size() - devices.size();
  for (const std::string& device : devices) {
    std::string why;
    // The look-up only reads: a disk is mounted read-only to see whether it is the one.
    std::string root = mount(device, Access::readOnly, &why);
    if (root.empty()) {
      note(why);
      continue;
    }
    if (!matches(root)) {
      // Not the one looked for: leave it as it was.
      if (unmountDevice(device, root)) {
        std::lock_guard lock(mountedMutex_);
        mountedByUs_.erase(device);
      }
      continue;
    }
    root = forTheStep(device, root);
    if (!root.empty()) found.push_back(root);
  }
  if (found.empty() && missing) {
    std::string leftAlone = others == 0 ? std::string()
                                        : " (" + std::to_string(others) + " other attached disk" +
                                              (others == 1 ? " is" : "s are") +
                                              " not the device's and left alone)";
    // With nothing chosen and no failure, the message says whether any unmounted USB device was
    // attached at all; otherwise it lists the collected problems.
    if (devices.empty() && problems.empty())
      *missing = attached.empty()
                     ? "no mounted volume matched and no unmounted volume is attached"
                     : "no mounted volume matched and no unmounted volume of the device is "
                       "attached" +
                           leftAlone;
    else
      *missing = "no volume matched" + (problems.empty() ? "" : ": " + problems) + leftAlone;
  }
  return found;
}

void Volumes::unmountWhatWeMounted() {
  std::map<std::string, Access> devices;
  {
    std::lock_guard lock(mountedMutex_);
    // Swapping under the lock empties the record at once; the slow unmounts then run without
    // holding the lock.
    devices.swap(mountedByUs_);
  }
  for (const Volume& v : parseMountInfo(env_.mountInfo ? env_.mountInfo() : std::string()))
    if (devices.count(v.device)) unmountDevice(v.device, v.path);
}

bool Volumes::unmountDevice(const std::string& device, const std::string& path,
                            std::string* why) const {
  auto failed = [why](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (!env_.run) return failed("no way to run umount");
  std::string tool = udisks();
  // udisksctl unmounts by device; the umount fallback unmounts by mount point.
  std::vector<std::string> argv = tool.empty()
                                      ? std::vector<std::string>{"umount", path}
                                      : std::vector<std::string>{tool, "unmount", "--block-device",
                                                                 device, "--no-user-interaction"};
  std::string errors;
  int status = env_.run(argv, &errors);
  if (status == 0) return true;
  // The program's own words are given first, as refusalOf() reads them; the status is described
  // only when it said nothing.
  if (!errors.empty()) return failed(errors);
  return failed(status < 0 ? argv[0] + " could not be run"
                           : argv[0] + " ended with status " + std::to_string(status));
}

Volumes::Refusal Volumes::refusalOf(const std::string& why) {
  std::string text = why;
  // Lower-casing first lets "DeviceBusy" and "NotAuthorized" match "busy" and "notauthorized".
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Busy is tested first, so a text that names both busy and a permission word counts as busy.
  auto says = [&text](std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&text](const char* w) { return text.find(w) != std::string::npos; });
  };
  // umount: "target is busy" (older: "device is busy"); udisks2: "DeviceBusy", with the
  // kernel's "target is busy" after it.
  if (says({"busy"})) return Refusal::busy;
  // umount of a volume another user (or the system) mounted: "must be superuser to unmount",
  // older "only root can unmount"; udisks2's polkit refusals: "NotAuthorized...".
  if (says({"superuser", "only root", "notauthorized", "not authorized", "not permitted",
            "permission denied"}))
    return Refusal::notAllowed;
  return Refusal::other;
}

bool Volumes::unmountAndEject(const std::string& path, std::string* why) const {
  std::error_code ec;
  fs::path wanted = fs::weakly_canonical(path, ec);
  const Volume* found = nullptr;
  std::vector<Volume> volumes = parseMountInfo(env_.mountInfo ? env_.mountInfo() : std::string());
  for (const Volume& v : volumes) {
    std::error_code e;
    // The last matching line is the mount on top. found points into volumes, which lives until the
    // return.
    if (v.path == path || fs::weakly_canonical(v.path, e) == wanted) found = &v;
  }
  if (!found) {
    if (why) *why = path + " is not a mounted volume";
    return false;
  }
  return unmountDevice(found->device, found->path, why);
}

}  // namespace platform
