/*
 * Within an open episode, a line seen before is counted instead of admitted. At most
 * kMaxDistinctLines lines are remembered. end() reports how many lines were left out and how many
 * distinct lines those were, then forgets both.
 */
#include "log/RepeatedLines.h"

namespace corvane {

void RepeatedLines::begin() {
  if (open_) return;
  open_ = true;
  seen_.clear();
  repeated_.clear();
  leftOut_ = 0;
}

bool RepeatedLines::admit(const std::string& line) {
  if (!open_) return true;
  if (seen_.count(line)) {
    ++leftOut_;
    if (repeated_.size() < kMaxDistinctLines) repeated_.insert(line);
    return false;
  }
  // Once seen_ is full, a new line is not remembered, so each of its repeats is admitted again.
  if (seen_.size() < kMaxDistinctLines) seen_.insert(line);
  return true;
}

std::optional<std::string> RepeatedLines::end(const std::string& what) {
  if (!open_) return std::nullopt;
  open_ = false;
  seen_.clear();
  const size_t distinct = repeated_.size();
  repeated_.clear();
  if (leftOut_ == 0) return std::nullopt;
  return what + ": " + std::to_string(leftOut_) + " repeats of " + std::to_string(distinct) +
         " lines written once above were left out";
}

}  // namespace corvane
