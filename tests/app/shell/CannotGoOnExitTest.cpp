// The program's way out when a thread it cannot do without cannot be started: a reason, the
// settings written, exit status 1, never an abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "RefusedThreadStarts.h"
#include "dispatch/SerialQueue.h"
#include "util/CannotGoOnExit.h"

using corvane::CannotGoOnExit;

TEST(CannotGoOnExit, AQueueWhoseThreadCannotStartEndsTheProgramWithAReasonAndTheSettingsSaved) {
  std::vector<std::string> lines, steps;
  std::vector<int> statuses;
  std::terminate_handler before = std::get_terminate();
  CannotGoOnExit::Environment env;
  env.log = [&](const std::string& line) {
    lines.push_back(line);
    steps.push_back("log");
  };
  env.saveSettings = [&] { steps.push_back("save"); };
  env.exit = [&](int status) {
    statuses.push_back(status);
    steps.push_back("exit");
  };
  CannotGoOnExit::install(env);
  {
    testsupport::RefusedThreadStarts refused(0, true);
    platform::SerialQueue queue("camera.connection");
    EXPECT_FALSE(queue.running());
  }
  std::set_terminate(before);
  platform::ThreadStart::setCannotGoOn({});
  EXPECT_EQ(steps, (std::vector<std::string>{"log", "save", "exit"}));
  EXPECT_EQ(statuses, std::vector<int>{1});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "Corvane Studio cannot go on: the thread of camera.connection cannot be started "
            "(Resource temporarily unavailable); it ends");
}

namespace {

// The way out taken with `error` in flight, its line bracketed on standard error.
void terminatedWith(const std::runtime_error& error) {
  CannotGoOnExit::Environment env;
  env.log = [](const std::string& line) { std::fprintf(stderr, "[%s]\n", line.c_str()); };
  env.exit = [](int status) { std::_Exit(status); };
  CannotGoOnExit::install(env);
  try {
    throw error;
  } catch (...) {
    CannotGoOnExit::terminated();
  }
}

}  // namespace

TEST(CannotGoOnExitDeathTest, AnUnexpectedErrorIsSaidOnOneLineWhateverBreaksItsMessage) {
  // A library's message (OpenCV's ends with a line break) stays inside the one line.
  EXPECT_EXIT(
      terminatedWith(std::runtime_error("Failed to allocate 144000000 bytes\nin function 'f'\n")),
      testing::ExitedWithCode(1),
      "\\[Corvane Studio cannot go on: an unexpected error \\(Failed to allocate 144000000 "
      "bytes in function 'f'\\); it ends\\]");
  // A thread pool's refused thread, thrown as a plain error, is named as what it is.
  EXPECT_EXIT(
      terminatedWith(
          std::runtime_error("pthread_create has failed: Resource temporarily unavailable")),
      testing::ExitedWithCode(1),
      "\\[Corvane Studio cannot go on: a thread or a resource cannot be had \\(pthread_create "
      "has failed: Resource temporarily unavailable\\); it ends\\]");
}

// On the console the way out says its sentence alone, the program named; the day log keeps its
// own form (level, source and function) for the same line.
TEST(CannotGoOnExitDeathTest, TheConsoleGetsTheSentenceAloneWithTheProgramsName) {
  EXPECT_EXIT(
      {
        CannotGoOnExit::install(
            CannotGoOnExit::Environment::process("Corvane Studio Updater", false));
        platform::ThreadStart::cannotGoOn("the global queue", "Resource temporarily unavailable");
      },
      testing::ExitedWithCode(1),
      "^Corvane Studio Updater cannot go on: the thread of the global queue cannot be started "
      "\\(Resource temporarily unavailable\\); it ends\n$");
}
