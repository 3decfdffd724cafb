#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

namespace corvane {

// An episode of work done again and again (a camera reopened over and over) writes the same
// lines each time. While an episode is open, each distinct line is written the first time and
// its repeats are counted instead; the episode's end says how many were left out. Not
// thread-safe: the logger that owns it locks.
class RepeatedLines {
 public:
  // Distinct lines remembered in one episode; lines beyond them are written as they come.
  static constexpr size_t kMaxDistinctLines = 2000;

  // Opens an episode (a closed one's counts are gone); an open one goes on.
  void begin();
  bool open() const { return open_; }
  // Whether `line` is written: always outside an episode, the first time within one.
  bool admit(const std::string& line);
  // Closes the episode: the line that tells what was left out, after `what` (the episode, in
  // words); none when nothing was (or none was open).
  std::optional<std::string> end(const std::string& what);

 private:
  bool open_ = false;
  std::unordered_set<std::string> seen_;
  std::unordered_set<std::string> repeated_;  // the distinct lines left out at least once
  int64_t leftOut_ = 0;
};

}  // namespace corvane
