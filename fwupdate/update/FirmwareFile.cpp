#include "update/FirmwareFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "QD4718Log.h"
#include "WholeWrite.h"

namespace qd4718 {

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so a failing close (a full volume reports late) is seen.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string reason() { return std::strerror(errno); }

std::string folderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The temporary file's name: mkostemp() puts six letters or digits in place of the X's.
constexpr const char* kTempPrefix = ".update.swu.";
constexpr size_t kTempSuffix = 6;

}  // namespace

bool FirmwareFile::isTemporaryName(const std::string& name) {
  const std::string prefix = kTempPrefix;
  if (name.size() != prefix.size() + kTempSuffix || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  for (size_t i = prefix.size(); i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

std::vector<std::string> FirmwareFile::removeLeftovers(const std::string& folder,
                                                       std::vector<std::string>* kept) {
  std::vector<std::string> removed;
  Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() < 0) return removed;
  DIR* dir = ::fdopendir(::dup(folderFd.get()));
  if (!dir) return removed;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir))
    if (isTemporaryName(entry->d_name)) names.push_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    auto notRemoved = [&](const std::string& why) {
      QD4718_LOG_ERROR("Cannot remove " + path + ", left by an earlier copy: " + why);
      if (kept) kept->push_back(path);
    };
    // Only a file of ours: a folder or a link of that name is not what a copy leaves.
    struct stat st {};
    if (::fstatat(folderFd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    // A copy in progress holds its file locked: that one is not left over.
    Fd file(::openat(folderFd.get(), name.c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
      notRemoved(reason());
      continue;
    }
    if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        QD4718_LOG_INFO("Left " + path + " alone: a copy in progress writes it");
        continue;
      }
      notRemoved(reason());
      continue;
    }
    // Held while it goes, so no copy starting meanwhile takes it for its own.
    if (::unlinkat(folderFd.get(), name.c_str(), 0) == 0) {
      QD4718_LOG_INFO("Removed " + path + ", left by a copy that was cut short (" +
                      std::to_string(st.st_size) + " bytes)");
      removed.push_back(name);
    } else {
      notRemoved(reason());
    }
  }
  return removed;
}

std::string FirmwareFile::problem(const std::string& path) {
  if (path.empty()) return "no firmware file given";
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return path + ": " + reason();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return path + ": " + reason();
  if (!S_ISREG(st.st_mode)) return path + ": not a regular file";
  if (st.st_size == 0) return path + ": the file is empty";
  uint8_t byte = 0;
  ssize_t n;
  do {
    n = ::read(fd.get(), &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n != 1) return path + ": cannot be read" + (n < 0 ? " (" + reason() + ")" : "");
  return {};
}

std::string FirmwareFile::writeProblem(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENXIO:
      return "the volume is not mounted";
    case EROFS:
      return "the volume is read-only";
    case ENOSPC:
    case EDQUOT:
      return "the volume is full";
    case EACCES:
    case EPERM:
      return "this user may not write on the volume";
    default:
      return std::string("the volume cannot be written (") + std::strerror(error) + ")";
  }
}

bool FirmwareFile::copy(const std::string& source, const std::string& destination, size_t chunkSize,
                        std::string* why, const std::function<bool()>& stillThere,
                        bool emptyAllowed) {
  if (chunkSize == 0) chunkSize = kChunkSize;
  auto say = [why](const std::string& text) {
    if (why) *why = text;
  };
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) {
    say("the firmware file cannot be read (" + reason() + ")");
    QD4718_LOG_ERROR("Cannot open " + source + ": " + reason());
    return false;
  }
  struct stat st {};
  if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    say("the firmware file is not a regular file");
    QD4718_LOG_ERROR(source + " is not a regular file");
    return false;
  }
  const std::string folder = folderOf(destination);
  // What an earlier copy left when it was cut short (the program killed, the volume pulled)
  // takes room the image needs: it goes before the new copy begins.
  std::vector<std::string> kept;
  removeLeftovers(folder, &kept);
  // Held for the whole copy: the partial file is removed through it even after the volume left
  // its mount point (a lazy unmount keeps the file system while it is open).
  Fd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::string temp = folder + "/" + kTempPrefix + std::string(kTempSuffix, 'X');
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  Fd out(::mkostemp(name.data(), O_CLOEXEC));
  // No room while an earlier copy's file could not be removed: that file is what to mend.
  auto roomProblem = [&kept](int error) {
    if ((error == ENOSPC || error == EDQUOT) && !kept.empty()) return kLeftoverKept + kept.front();
    return writeProblem(error);
  };
  if (out.get() < 0) {
    int error = errno;
    say(roomProblem(error));
    QD4718_LOG_ERROR("Cannot create a file beside " + destination + ": " + reason());
    return false;
  }
  temp = name.data();
  const std::string tempName = temp.substr(temp.find_last_of('/') + 1);
  // Locked until it has its final name (through a second descriptor of the same open file,
  // which outlives the close that reports a late write error): another copy's leftover rule
  // passes it by.
  ::flock(out.get(), LOCK_EX | LOCK_NB);
  Fd held(::fcntl(out.get(), F_DUPFD_CLOEXEC, 0));
  struct stat written {};
  ::fstat(out.get(), &written);
  // The folder on another file system than the file being written: its volume was unmounted.
  auto onTheVolume = [&] {
    struct stat now {};
    return (!stillThere || stillThere()) && ::stat(folder.c_str(), &now) == 0 &&
           now.st_dev == written.st_dev;
  };
  // `problem`: what the user is told; the log line says what failed, in the system's words.
  auto fail = [&](const std::string& what, const std::string& problem) {
    say(problem);
    QD4718_LOG_ERROR(what);
    out.close();
    // Through the folder opened before the copy: the path may now name the machine's own disk.
    if (folderFd.get() >= 0)
      ::unlinkat(folderFd.get(), tempName.c_str(), 0);
    else
      ::unlink(temp.c_str());
    return false;
  };

  std::vector<uint8_t> chunk(chunkSize);
  off_t copied = 0;
  for (;;) {
    ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("Cannot read " + source + ": " + reason(),
                  "the firmware file cannot be read (" + reason() + ")");
    }
    if (n == 0) break;
    if (!onTheVolume())
      return fail(destination + ": the volume went away during the copy", kRemoved);
    if (platform::WholeWrite::to(out.get(), chunk.data(), static_cast<size_t>(n)) != 0) {
      int error = errno;
      return fail("Cannot write " + temp + ": " + reason(), roomProblem(error));
    }
    copied += n;
  }
  if (copied != st.st_size) {
    return fail(source + " changed while it was copied (" + std::to_string(copied) + " of " +
                    std::to_string(st.st_size) + " bytes)",
                "the firmware file changed while it was copied");
  }
  if (copied == 0 && !emptyAllowed) return fail(source + " is empty", "the firmware file is empty");
  if (::fsync(out.get()) != 0) {
    int error = errno;
    return fail("Cannot flush " + temp + ": " + reason(), roomProblem(error));
  }
  if (!out.close()) {
    int error = errno;
    return fail("Cannot close " + temp + ": " + reason(), roomProblem(error));
  }
  if (!onTheVolume()) return fail(destination + ": the volume went away during the copy", kRemoved);
  if (::rename(temp.c_str(), destination.c_str()) != 0) {
    int error = errno;
    return fail("Cannot rename " + temp + " to " + destination + ": " + reason(),
                writeProblem(error));
  }
  if (folderFd.get() >= 0) ::fsync(folderFd.get());
  QD4718_LOG_INFO("Copied " + std::to_string(copied) + " bytes to " + destination);
  return true;
}

}  // namespace qd4718
