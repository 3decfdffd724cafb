/*
 * Runs a built program as a child process with no display on a chosen toolkit platform, collects
 * its exit status and both output streams, and checks the command-line answers the suite's
 * programs share. runProgram spawns the child with standard input from /dev/null and standard
 * output and error on pipes. It reads both pipes until they close, then reaps the child. The two
 * expect functions call it once per command line and compare status and output with gtest
 * expectations, so a mismatch is reported and the test goes on.
 */
#include "ProgramCommandLine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace testsupport {

namespace {

// The environment of this process without a display, on the toolkit's platform `platform`.
std::vector<std::string> environmentWithoutDisplay(const std::string& platform) {
  std::vector<std::string> out;
  // Matched as prefixes with the '=' included, so DISPLAY=:0 is dropped but a variable such as
  // DISPLAYNAME=x is kept.
  const char* dropped[] = {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(std::begin(dropped), std::end(dropped),
                     [&](const char* name) { return entry.rfind(name, 0) == 0; }))
      out.push_back(entry);
  }
  // Added after the filter removed any inherited value, so the child sees exactly one platform
  // setting.
  out.push_back("QT_QPA_PLATFORM=" + platform);
  return out;
}

}  // namespace

// posix_spawn rather than QProcess: the sanitizers' runtimes cannot follow the toolkit's own
// fork in a process that already runs threads.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::string& platform) {
  ProgramRun run;
  int out[2], err[2];
  // On a failed pipe the run comes back untouched: status -1 and empty output.
  if (pipe(out) != 0) return run;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A child that reads standard input sees end of file at once instead of waiting on the test.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // File actions run in order, so the pipe descriptors are closed in the child only after being
  // copied onto 1 and 2.
  for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> argvText{path};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // posix_spawn takes non-const char pointers, so these point into argvText, which must outlive
  // the spawn call.
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = environmentWithoutDisplay(platform);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends; otherwise read would never return 0 and the loop below would
  // not end after the child exits.
  close(out[1]);
  close(err[1]);
  // Both pipes read as they fill, so that neither side waits on the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  // When the spawn failed nothing is read, the pipes are only closed, and the status stays -1.
  int open = spawned == 0 ? 2 : 0;
  while (open > 0) {
    // Any poll failure ends the reading with whatever was gathered so far.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up or error is also read, so a read returning 0 or -1 is what marks a stream
      // closed; setting fd to -1 makes poll skip that entry afterwards.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (spawned != 0) return run;
  int status = 0;
  // Only a normal exit sets the status; a child ended by a signal, such as the toolkit's abort,
  // keeps -1.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

void expectTheSuitesCommandLine(const std::string& path, const std::string& program,
                                const std::string& versionLine) {
  const std::string tryHelp = "Try '" + program + " --help' for more information.\n";
  for (const char* help : {"--help", "-h"}) {
    ProgramRun run = runProgram(path, {help});
    EXPECT_EQ(run.status, 0) << help;
    // rfind at position 0 tests that the output starts with the usage line.
    EXPECT_EQ(run.out.rfind("Usage: " + program + "\n", 0), 0u) << run.out;
    for (const char* part : {"-h, --help", "--version", "  --  ", "(1)"})
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    EXPECT_EQ(run.err, "");
  }
  // --version is expected to answer and succeed even with an unknown option after it.
  ProgramRun version = runProgram(path, {"--version", "--bogus"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, versionLine);
  struct Refused {
    std::vector<std::string> arguments;
    std::string said;
  } refused[] = {
      {{"--bogus"}, program + ": unknown option '--bogus'\n"},
      // The main program's switch is not theirs.
      {{"-deactivateExt"}, program + ": unknown option '-deactivateExt'\n"},
      {{"--", "--help"}, program + ": takes no file or other name, was given '--help'\n"},
      {{"update.zip"}, program + ": takes no file or other name, was given 'update.zip'\n"},
  };
  for (const Refused& r : refused) {
    ProgramRun run = runProgram(path, r.arguments);
    EXPECT_EQ(run.status, 2) << r.arguments.front();
    // After whatever the toolkit says of the environment (a runtime folder missing, say).
    const std::string said = r.said + tryHelp;
    // Ends-with test: the refusal and the hint must close standard error, whatever the toolkit
    // printed before them.
    EXPECT_TRUE(run.err.size() >= said.size() &&
                run.err.compare(run.err.size() - said.size(), said.size(), said) == 0)
        << run.err;
    // The first and last occurrences coincide, so the refusal is printed once; the check above
    // already proves it is present.
    EXPECT_EQ(run.err.find(r.said), run.err.rfind(r.said)) << run.err;
    EXPECT_EQ(run.out, "") << r.arguments.front();
  }
}

void expectRefusalsWithoutADisplay(const std::string& path, const std::string& program) {
  const std::string tryHelp = "Try '" + program + " --help' for more information.\n";
  struct Refused {
    std::vector<std::string> arguments;
    std::string said;
  } refused[] = {
      {{"--bogus"}, program + ": unknown option '--bogus'\n"},
      // The toolkit's options and their values are its own: what is left is named.
      {{"-platform", "xcb", "--bogus"}, program + ": unknown option '--bogus'\n"},
      {{"-display", ":9", "-reverse", "--style=fusion", "-x"}, program + ": unknown option '-x'\n"},
      {{"-style", "fusion", "update.zip"},
       program + ": takes no file or other name, was given 'update.zip'\n"},
  };
  for (const Refused& r : refused) {
    // With "xcb" and the display variables removed, the exact standard error expected below shows
    // the program refuses before the toolkit prints anything.
    ProgramRun run = runProgram(path, r.arguments, "xcb");
    EXPECT_EQ(run.status, 2) << r.arguments.back() << ": " << run.err;
    EXPECT_EQ(run.err, r.said + tryHelp);
    EXPECT_EQ(run.out, "") << r.arguments.back();
  }
}

}  // namespace testsupport
