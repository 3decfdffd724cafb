#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "camera/ConnectionWatch.h"

using corvane::ConnectionWatch;

namespace {

// Replays one camera's story on the monotonic clock's seconds: "s T" a fresh connection's watch
// starts, "r T" the watch's own reopen connects, "f T" a frame, "c T" a check. Returns the
// verdicts of the checks in order: k(eep), r(eopen), g(ive up).
std::string replay(const std::string& story) {
  ConnectionWatch watch;
  std::optional<double> first, last;
  std::string verdicts;
  std::istringstream in(story);
  std::string event;
  double t = 0;
  while (in >> event >> t) {
    if (event == "s" || event == "r") {
      watch.started(t, event == "r");
      first.reset();
      last.reset();
    } else if (event == "f") {
      if (!first) first = t;
      last = t;
    } else if (event == "c") {
      switch (watch.check(t, first, last)) {
        case ConnectionWatch::Verdict::keep:
          verdicts += 'k';
          break;
        case ConnectionWatch::Verdict::reopen:
          verdicts += 'r';
          break;
        case ConnectionWatch::Verdict::giveUp:
          verdicts += 'g';
          break;
      }
    }
  }
  return verdicts;
}

}  // namespace

TEST(ConnectionWatch, ReopensOnceAndGivesUpUnlessFramesKeepComing) {
  struct Row {
    const char* what;
    const char* story;
    const char* verdicts;
  };
  const Row rows[] = {
      {"frames in time", "s 0 f 0.1 c 1 f 1.5 c 2 f 2.9 c 3 c 5.8", "kkkk"},
      {"a running stream's stall: exactly three seconds is in time", "s 0 f 0.1 f 1 c 2 c 4 c 4.1",
       "kkr"},
      {"a fresh connection's first frame may take five seconds", "s 0 c 1 c 4 c 5 c 6", "kkkr"},
      {"a reopened connection's first frame has three seconds", "s 0 c 6 r 6.3 c 9.2 c 9.4", "rkg"},
      {"a stall, a reopen that stays silent: given up",
       "s 0 f 0.1 c 3.1 c 3.2 r 3.5 c 4.5 c 6.5 c 7.5", "krkkg"},
      {"streams that end 0.1 s after they start: given up at the second stall",
       "s 0 f 0.03 f 0.1 c 1 c 2 c 3 c 4 r 4.3 f 4.33 f 4.4 c 5.3 c 6.3 c 7.3 c 8.3", "kkkrkkkg"},
      {"frames only until just short of the steady time: no recovery",
       "s 0 f 0 c 4 r 4.2 f 4.3 f 7.2 c 8 c 10.3", "rkg"},
      {"a reopen whose frames keep coming recovers: the next stall reopens again",
       "s 0 f 0 c 4 r 4.2 f 4.3 f 5.3 f 6.3 f 7.3 c 7.5 f 8 c 12", "rkr"},
      {"a fresh connection (a plug-in, Try Again) has its reopen again",
       "s 0 f 0 c 4 r 4.2 c 8 s 20 f 20.1 c 24", "rgr"},
  };
  for (const Row& row : rows) EXPECT_EQ(replay(row.story), row.verdicts) << row.what;
}
