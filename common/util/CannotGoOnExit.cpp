#include "util/CannotGoOnExit.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "dispatch/ThreadStart.h"
#include "log/LogManager.h"

namespace corvane {

namespace {

CannotGoOnExit::Environment& environment() {
  static CannotGoOnExit::Environment env;
  return env;
}

// Memory kept back for the way out: out of memory, the line and the save still need some.
char* reserve = nullptr;
constexpr size_t kReserveBytes = size_t(4) << 20;

// A reason on one line: a library's message may end with a line break or hold several lines.
std::string oneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    const bool breaks = c == '\n' || c == '\r';
    if (!breaks)
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

// Once, whichever thread comes first: another one failing meanwhile waits for the end.
void goOut(const char* prefix, const std::string& why) {
  static std::mutex once;
  once.lock();  // never unlocked: the process ends here
  delete[] std::exchange(reserve, nullptr);
  const auto& env = environment();
  try {
    const std::string line = env.program + " cannot go on: " + prefix + oneLine(why) + "; it ends";
    if (env.log) env.log(line);
    if (env.say) env.say(line);
  } catch (...) {
    static const char line[] = "The program cannot go on: out of memory; it ends\n";
    [[maybe_unused]] auto n = ::write(2, line, sizeof line - 1);
  }
  try {
    if (env.saveSettings) env.saveSettings();
  } catch (...) {
  }
  if (env.exit) env.exit(1);
  once.unlock();  // a test's exit returns
}

}  // namespace

CannotGoOnExit::Environment CannotGoOnExit::Environment::process(
    std::string program, bool dayLog, std::function<void()> saveSettings) {
  Environment env;
  env.program = std::move(program);
  // The day log keeps its form (level, source and function); the console gets the sentence.
  if (dayLog)
    env.log = [](const std::string& line) {
      LogManager::shared().errorOffConsole(line, __FILE__, __func__, __LINE__);
    };
  env.say = [](const std::string& line) {
    const std::string whole = line + "\n";
    [[maybe_unused]] auto n = ::write(2, whole.data(), whole.size());
  };
  env.saveSettings = std::move(saveSettings);
  // Not exit(): the statics' destructors would join queues and threads in an unknown state.
  env.exit = [](int status) { std::_Exit(status); };
  return env;
}

void CannotGoOnExit::install(Environment env) {
  environment() = std::move(env);
  if (!reserve) reserve = new (std::nothrow) char[kReserveBytes];
  platform::ThreadStart::setCannotGoOn(&CannotGoOnExit::threadCannotStart);
  std::set_terminate(&CannotGoOnExit::terminated);
}

void CannotGoOnExit::threadCannotStart(const std::string& what, const std::string& why) {
  goOut("", "the thread of " + what + " cannot be started (" + why + ")");
}

void CannotGoOnExit::terminated() {
  delete[] std::exchange(reserve, nullptr);
  const char* prefix = "an unexpected error";
  std::string detail;
  try {
    if (std::exception_ptr error = std::current_exception()) {
      try {
        std::rethrow_exception(error);
      } catch (const std::system_error& e) {
        prefix = "a thread or a resource cannot be had";
        detail = " (" + oneLine(e.what()) + ")";
      } catch (const std::bad_alloc&) {
        prefix = "out of memory";
      } catch (const std::exception& e) {
        // The thread pools under the vision library throw a plain error for a refused thread.
        if (std::strstr(e.what(), "pthread_create"))
          prefix = "a thread or a resource cannot be had";
        detail = " (" + oneLine(e.what()) + ")";
      } catch (...) {
      }
    }
  } catch (...) {
  }
  goOut(prefix, detail);
  std::_Exit(1);  // never returns into the terminate machinery
}

}  // namespace corvane
