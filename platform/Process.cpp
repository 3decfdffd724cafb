/*
 * Starts programs with posix_spawnp from an argument vector and reaps them with waitpid. run()
 * waits for the program and can route its standard error through a pipe into a string.
 * spawnDetached() starts it in a new session and gives the wait to a background thread, killing
 * the program when no thread can be had. findProgram() searches PATH for an executable.
 */
#include "Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "dispatch/ThreadStart.h"

extern char** environ;

namespace platform {

namespace {

// argv[0] is both the name posix_spawnp looks up on PATH and the child's own argv[0]; the char
// pointers borrow argv's strings for the length of the call. errorFd, when given, becomes the
// child's standard error.
pid_t start(const std::vector<std::string>& argv, bool newSession, int errorFd = -1) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (newSession) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns an error number instead of setting errno; any non-zero result becomes -1.
  return rc == 0 ? pid : -1;
}

// A wait that a signal interrupted is retried; a program ended by a signal gives -1, as does a
// failed wait.
int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int Process::run(const std::vector<std::string>& argv, std::string* errors) {
  int pipeFds[2] = {-1, -1};
  // With no string to fill, or no pipe, the program's standard error stays ours and errors is left
  // as it was. O_CLOEXEC keeps the read end out of the child; the write end reaches it only
  // through the dup2.
  if (!errors || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    pid_t pid = start(argv, false);
    return pid < 0 ? -1 : waitFor(pid);
  }
  // The write end is closed once the child holds its copy, so the read loop sees end of file when
  // the program exits.
  pid_t pid = start(argv, false, pipeFds[1]);
  ::close(pipeFds[1]);
  // Read to the end, so that a program with much to say never blocks on a full pipe; only its
  // first lines are kept.
  constexpr size_t kKept = 4096;
  errors->clear();
  char buffer[1024];
  for (;;) {
    ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // With 1024-byte reads, a program writing 5000 bytes fills the string to 4096 after four
    // reads; the rest is read and dropped.
    if (errors->size() < kKept) errors->append(buffer, std::min(size_t(n), kKept - errors->size()));
  }
  ::close(pipeFds[0]);
  while (!errors->empty() && (errors->back() == '\n' || errors->back() == ' ')) errors->pop_back();
  return pid < 0 ? -1 : waitFor(pid);
}

bool Process::spawnDetached(const std::vector<std::string>& argv) {
  return spawnDetached(argv, nullptr);
}

bool Process::spawnDetached(const std::vector<std::string>& argv,
                            std::function<void(int status)> ended) {
  pid_t pid = start(argv, true);
  if (pid < 0) return false;
  std::thread watcher;
  // A result that tests true means the thread was refused.
  if (ThreadStart::start(watcher, [pid, ended = std::move(ended)] {
        int status = waitFor(pid);
        if (ended) ended(status);
      })) {
    // No thread to wait for it: the program is not left running unwatched, nor unreaped.
    ::kill(pid, SIGKILL);
    waitFor(pid);
    return false;
  }
  watcher.detach();
  return true;
}

std::string Process::findProgram(const std::string& name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For "/usr/local/bin::/usr/bin" this tries /usr/local/bin/name, skips the empty entry, then
  // tries /usr/bin/name; a trailing ':' gives one last empty entry, skipped before the loop
  // breaks.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    std::string folder = folders.substr(start, end == std::string::npos ? end : end - start);
    if (!folder.empty()) {
      std::string candidate = folder + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

}  // namespace platform
