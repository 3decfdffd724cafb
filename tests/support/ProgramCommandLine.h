#pragma once

#include <string>
#include <vector>

namespace testsupport {

// What a built program did with a command line: its exit status and what it printed.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// Runs `path` with `arguments` and no display, on the toolkit's platform `platform`, and waits
// for its end (bounded by the test's own timeout). On "xcb" a start that reaches the window
// system ends there (the toolkit aborts without a display).
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      const std::string& platform = "offscreen");

// The command line every program of the suite that takes no names answers as the main
// program does: --help and --version printed with status 0 and no window, an unknown option
// or a name (also one after "--") refused on standard error with status 2. `versionLine` is
// what --version prints.
void expectTheSuitesCommandLine(const std::string& path, const std::string& program,
                                const std::string& versionLine);
// With no display at all: an unknown option is refused by name with status 2, as with one, and
// the toolkit's own options (their values with them) are not taken for the program's.
void expectRefusalsWithoutADisplay(const std::string& path, const std::string& program);

}  // namespace testsupport
