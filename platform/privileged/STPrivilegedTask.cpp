/*
 * Launches a tool through the elevation helper (pkexec, or the path given to setElevationToolPath)
 * with fork and execv, and pipes the child's standard output to a reader thread that appends it to
 * output_ under outputMutex_. The child's end is noticed in one of two ways. A timer on the
 * handler's queue polls checkStatus, but only when setTerminationHandler gave that queue before
 * launch; otherwise waitUntilExit blocks until the child ends. Both paths go through finish, which
 * joins the reader, turns the wait status into terminationStatus_ and posts the termination
 * notification.
 */
#include "privileged/STPrivilegedTask.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "NotificationCenter.h"
#include "dispatch/ThreadStart.h"

namespace platform {

namespace {

// Guards the override, since setElevationToolPath and elevationToolPath may run on different
// threads.
std::mutex toolMutex;
// A function-local static is built on first use, so it exists before any caller can reach it.
std::string& toolOverride() {
  static std::string path;
  return path;
}

// What went wrong goes to the system log; what the task does, to standard output only.
void warnLine(const std::string& line) { syslog(LOG_WARNING, "%s", line.c_str()); }
void noteLine(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

constexpr int kPkexecDismissed = 126;

}  // namespace

STPrivilegedTask::STPrivilegedTask() = default;

STPrivilegedTask::STPrivilegedTask(std::string launchPath) : launchPath_(std::move(launchPath)) {}

STPrivilegedTask::STPrivilegedTask(std::string launchPath, std::vector<std::string> arguments)
    : launchPath_(std::move(launchPath)), arguments_(std::move(arguments)) {}

STPrivilegedTask::STPrivilegedTask(std::string launchPath, std::vector<std::string> arguments,
                                   std::string currentDirectory)
    : launchPath_(std::move(launchPath)),
      arguments_(std::move(arguments)),
      currentDirectoryPath_(std::move(currentDirectory)) {}

// The timer is cancelled first so that it does not poll again during teardown. A child still
// running is waited for, so the reader thread, which captures this, is joined before the members
// go away.
STPrivilegedTask::~STPrivilegedTask() {
  if (statusTimer_) statusTimer_->cancel();
  if (running_) waitUntilExit();
  if (reader_.joinable()) reader_.join();
}

std::unique_ptr<STPrivilegedTask> STPrivilegedTask::launchedPrivilegedTaskWithLaunchPath(
    std::string launchPath, std::vector<std::string> arguments, std::string currentDirectory) {
  auto task = std::make_unique<STPrivilegedTask>(std::move(launchPath), std::move(arguments),
                                                 std::move(currentDirectory));
  task->launch();
  return task;
}

void STPrivilegedTask::setElevationToolPath(const std::string& path) {
  std::lock_guard lock(toolMutex);
  toolOverride() = path;
}

// An override wins unchecked; otherwise the first executable of the two fixed paths is used; empty
// when neither is executable.
std::string STPrivilegedTask::elevationToolPath() {
  std::lock_guard lock(toolMutex);
  if (!toolOverride().empty()) return toolOverride();
  for (const char* p : {"/usr/bin/pkexec", "/bin/pkexec"}) {
    if (access(p, X_OK) == 0) return p;
  }
  return {};
}

bool STPrivilegedTask::authorizationFunctionAvailable() {
  std::string tool = elevationToolPath();
  // Tested again here because an override is returned without any access check.
  return !tool.empty() && access(tool.c_str(), X_OK) == 0;
}

std::string STPrivilegedTask::description() const {
  std::string s = "'" + launchPath_ + "'";
  for (const auto& a : arguments_) s += " " + a;
  return s + " (CWD:" + currentDirectoryPath_ + ")";
}

int STPrivilegedTask::launch() {
  if (running_) {
    warnLine("Task already running: " + description());
    return kSuccess;
  }
  if (!authorizationFunctionAvailable()) {
    warnLine("AuthorizationExecuteWithPrivileges() function not available on this system");
    return kNotAvailable;
  }
  const std::string started = "toolPath: " + launchPath_;
  if (note_)
    note_(started);
  else
    noteLine(started);
  // pkexec wants an absolute program path and names it in its prompt, so the tool itself comes
  // right after it; the working directory is set in the child before pkexec starts.
  std::string tool = elevationToolPath();
  // For example, launchPath "/usr/sbin/x" with arguments {"-a"} gives {"/usr/bin/pkexec",
  // "/usr/sbin/x", "-a"}, followed by a terminating nullptr.
  std::vector<std::string> argv = {tool, launchPath_};
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  std::vector<char*> cargv;
  // The pointers point into argv's strings, so argv must stay alive and unchanged until execv. The
  // vector is built before fork so the child does no allocation.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  int out[2];
  // Both ends close on exec. The dup2 copy on stdout does not carry the flag, so only stdout
  // reaches the tool, and the reader sees end of file once the tool's side is closed.
  if (pipe2(out, O_CLOEXEC) != 0) return kLaunchFailed;
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return kLaunchFailed;
  }
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    // A failed chdir or execv ends the child with 127, which finish later reports as exit status
    // 127, not kLaunchFailed.
    if (!currentDirectoryPath_.empty() && chdir(currentDirectoryPath_.c_str()) != 0) _exit(127);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  // The parent drops its write end; otherwise the reader's read would never return 0.
  close(out[1]);
  pid_ = pid;
  outputFd_ = out[0];
  {
    std::lock_guard lock(outputMutex_);
    // Output from any earlier run is discarded before the new reader starts appending.
    output_.clear();
  }
  running_ = true;
  // The reader owns fd from here on and closes it at end of file, so finish never closes
  // outputFd_.
  auto why = ThreadStart::start(reader_, [this, fd = outputFd_] {
    char buf[4096];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      // Interrupted reads are retried; end of file or any other error ends the loop.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard lock(outputMutex_);
      output_.append(buf, size_t(n));
    }
    close(fd);
  });
  if (why) {
    // Nothing would read the tool's output: it is ended before it asks for a password.
    warnLine("the task's output cannot be read (no thread: " + *why + "): " + description());
    ::kill(pid, SIGKILL);
    // Reaps the killed child so that it does not linger as a zombie.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(outputFd_);
    outputFd_ = -1;
    pid_ = -1;
    running_ = false;
    return kLaunchFailed;
  }
  // Without a handler queue set before this call, no timer exists, and the end is found only by
  // waitUntilExit or an explicit checkStatus.
  if (handlerQueue_) {
    statusTimer_ = std::make_unique<DispatchTimer>(*handlerQueue_);
    statusTimer_->setEventHandler([this] { checkStatus(); });
    statusTimer_->schedule(checkInterval_, checkInterval_);
    statusTimer_->resume();
  }
  return kSuccess;
}

void STPrivilegedTask::finish(std::optional<int> status) {
  if (statusTimer_) statusTimer_->cancel();
  // Waits for the pipe's end of file, so output_ is complete before the status is stored.
  if (reader_.joinable()) reader_.join();  // the pipe closes when the tool ends
  if (!status) {
    // Nobody can say how the tool ended (its status was taken by someone else): that is no
    // success.
    terminationStatus_ = kUnknownOutcome;
    warnLine("Task " + description() + ": its exit status could not be read");
  } else if (WIFEXITED(*status)) {
    int code = WEXITSTATUS(*status);
    // For example, exit code 126 becomes kUserCanceled, while exit code 3 stays 3.
    terminationStatus_ = code == kPkexecDismissed ? kUserCanceled : code;
  } else if (WIFSIGNALED(*status)) {
    // For example, a tool killed by signal 9 gives 137.
    terminationStatus_ = 128 + WTERMSIG(*status);
    warnLine("Task " + description() + " ended by signal " + std::to_string(WTERMSIG(*status)));
  } else {
    terminationStatus_ = kUnknownOutcome;
  }
  running_ = false;
  // Once per run, whichever way its end was noticed (status check or waiting).
  NotificationCenter::shared().post(kDidTerminateNotification, this, {});
}

bool STPrivilegedTask::checkStatus() {
  if (!running_) return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  // When waitpid returns the child's pid, the status is passed on. A negative result, such as the
  // child having been reaped elsewhere, becomes kUnknownOutcome in finish.
  finish(r == pid_ ? std::optional<int>(status) : std::nullopt);
  // Runs on the caller's thread, which is the handler's queue when the timer polls.
  if (terminationHandler_) terminationHandler_(*this);
  return true;
}

void STPrivilegedTask::waitUntilExit() {
  if (!running_) {
    warnLine("Task " + description() + " is not running");
    return;
  }
  // The timer stops polling so that it does not reap the child alongside this wait. The
  // termination handler is not called on this path.
  if (statusTimer_) statusTimer_->cancel();
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  finish(r == pid_ ? std::optional<int>(status) : std::nullopt);
}

std::string STPrivilegedTask::output() const {
  // Returns a copy taken under the lock, so it can be read while the reader is still appending.
  std::lock_guard lock(outputMutex_);
  return output_;
}

void STPrivilegedTask::setTerminationHandler(std::function<void(STPrivilegedTask&)> handler,
                                             Queue* queue) {
  terminationHandler_ = std::move(handler);
  // Only a launch made after this call sets up the status timer with this queue.
  handlerQueue_ = queue;
}

}  // namespace platform
