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
      {"a reopened connection's first frame has five seconds too",
       "s 0 c 6 r 6.3 c 9.4 c 11.2 c 11.4", "rkkg"},
      {"a slow first frame after a reopen (four seconds) keeps the camera",
       "s 0 f 0 f 1 c 2 c 4.1 r 4.3 c 5.3 c 7.4 c 8.2 f 8.3 c 9.3 f 10 c 10.5 f 12.4 c 13",
       "krkkkkkk"},
      {"a stall, a reopen that stays silent: given up",
       "s 0 f 0.1 c 3.1 c 3.2 r 3.5 c 4.5 c 6.5 c 7.5 c 8.5 c 8.6", "krkkkkg"},
      {"streams that end 0.1 s after they start: given up at the second stall",
       "s 0 f 0.03 f 0.1 c 1 c 2 c 3 c 4 r 4.3 f 4.33 f 4.4 c 5.3 c 6.3 c 7.3 c 8.3", "kkkrkkkg"},
      {"frames only until just short of the steady time: no recovery",
       "s 0 f 0 c 4 r 4.2 f 4.3 f 7.2 c 8 c 10.3", "rkg"},
      {"a reopen whose frames keep coming recovers: the next stall reopens again",
       "s 0 f 0 c 4 r 4.2 f 4.3 f 5.3 f 6.3 f 7.3 c 7.5 f 8 c 12", "rkr"},
      {"streams that each last 3.5 s: given up at the third stall within a minute",
       "s 0 f 0 f 3.5 c 4 c 6.6 r 6.8 f 6.9 f 10.4 c 11 c 13.5 r 13.7 f 13.8 f 17.3 c 18 c 20.4",
       "krkrkg"},
      {"streams that each last 6 s: given up at the third stall within a minute",
       "s 0 f 0 f 6 c 7 c 9.1 r 9.3 f 9.4 f 15.4 c 16 c 18.5 r 18.7 f 18.8 f 24.8 c 25 c 27.9",
       "krkrkg"},
      {"a stream that ends once a minute is reopened each time",
       "s 0 f 0 f 60 c 61 c 63.1 r 63.3 f 63.4 f 123.4 c 124 c 126.5 r 126.7 f 126.8 f 186.8 "
       "c 187 c 189.9",
       "krkrkr"},
      {"a fresh connection (a plug-in, Try Again) has its reopens again",
       "s 0 f 0 c 4 r 4.2 c 9.3 s 20 f 20.1 c 24", "rgr"},
      {"a fresh connection forgets the reopens of streams that kept ending",
       "s 0 f 0 f 3.5 c 6.6 r 6.8 f 6.9 f 10.4 c 11 c 13.5 s 14 f 14.1 f 17.6 c 20.7", "rkrr"},
  };
  for (const Row& row : rows) EXPECT_EQ(replay(row.story), row.verdicts) << row.what;
}

// What the pane and the log are told of a camera given up: whether its picture stopped or never
// came, and whether it is still being reopened.
TEST(ConnectionWatch, TellsWhetherThePictureCameAndWhetherReopensAreRecent) {
  ConnectionWatch never;
  never.started(0, false);
  EXPECT_EQ(never.check(5.1, std::nullopt, std::nullopt), ConnectionWatch::Verdict::reopen);
  EXPECT_TRUE(never.reopening());
  never.started(5.3, true);
  EXPECT_EQ(never.check(10.4, std::nullopt, std::nullopt), ConnectionWatch::Verdict::giveUp);
  EXPECT_FALSE(never.pictureCame());

  // A picture in the first connection, none after its reopen: it stopped.
  ConnectionWatch stopped;
  stopped.started(0, false);
  EXPECT_EQ(stopped.check(1, 0.5, 0.9), ConnectionWatch::Verdict::keep);
  EXPECT_FALSE(stopped.reopening());
  EXPECT_EQ(stopped.check(4, 0.5, 0.9), ConnectionWatch::Verdict::reopen);
  stopped.started(4.2, true);
  EXPECT_EQ(stopped.check(9.3, std::nullopt, std::nullopt), ConnectionWatch::Verdict::giveUp);
  EXPECT_TRUE(stopped.pictureCame());

  // A reopen a minute old is forgotten: the episode is over. A fresh connection forgets both.
  ConnectionWatch glitch;
  glitch.started(0, false);
  EXPECT_EQ(glitch.check(4, 0, 0.9), ConnectionWatch::Verdict::reopen);
  glitch.started(4.2, true);
  EXPECT_EQ(glitch.check(30, 4.3, 29.9), ConnectionWatch::Verdict::keep);
  EXPECT_TRUE(glitch.reopening());
  EXPECT_EQ(glitch.check(64.1, 4.3, 64), ConnectionWatch::Verdict::keep);
  EXPECT_FALSE(glitch.reopening());
  glitch.started(70, false);
  EXPECT_FALSE(glitch.pictureCame());
}
