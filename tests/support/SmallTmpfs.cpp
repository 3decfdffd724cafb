/*
 * Mounts a size-limited tmpfs with nosuid, nodev and noexec on a folder. A failed mount's errno
 * text is kept in why_. The mount can later be switched to read-only and back. isEmpty() compares
 * free blocks to total blocks. The destructor detaches the mount.
 */
#include "SmallTmpfs.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace testsupport {

SmallTmpfs::SmallTmpfs(const std::string& folder, const std::string& size,
                       const std::string& source)
    : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string options = "size=" + size;
  mounted_ = ::mount(source.c_str(), folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                     options.c_str()) == 0;
  // mount sets errno only on failure, so this is read right after it.
  if (!mounted_) why_ = std::strerror(errno);
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH takes the mount out of the tree even while files in it are still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallTmpfs::setReadOnly(bool readOnly) {
  // A remount sets the mount flags to exactly those given, so nosuid, nodev and noexec are
  // repeated here to keep them.
  unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | MS_NOEXEC | (readOnly ? MS_RDONLY : 0);
  return mounted_ && ::mount("none", folder_.c_str(), nullptr, flags, nullptr) == 0;
}

bool SmallTmpfs::isEmpty() const {
  struct statvfs st {};
  return mounted_ && ::statvfs(folder_.c_str(), &st) == 0 && st.f_bfree == st.f_blocks;
}

}  // namespace testsupport
