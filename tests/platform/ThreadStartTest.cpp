// Threads that the system will not give: every owner goes on without them or says it cannot,
// and nothing throws, waits forever or aborts.
#include <gtest/gtest.h>

#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "RefusedThreadStarts.h"
#include "capture/MjpegDecoderPool.h"
#include "dispatch/GlobalQueue.h"
#include "dispatch/SerialQueue.h"
#include "dispatch/SyncAnnotation.h"
#include "dispatch/SystemClock.h"
#include "dispatch/ThreadStart.h"
#include "qt/QtPoolThreads.h"

using platform::SerialQueue;
using platform::ThreadStart;
using testsupport::RefusedThreadStarts;

TEST(ThreadStart, AStartTheSystemRefusesIsAReasonNotAnException) {
  std::thread thread;
  {
    RefusedThreadStarts refused;
    std::atomic<bool> ran{false};
    auto why = ThreadStart::start(thread, [&] { ran = true; });
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, "Resource temporarily unavailable");
    EXPECT_FALSE(thread.joinable());
    EXPECT_FALSE(ran.load());
  }
  std::atomic<bool> ran{false};
  EXPECT_FALSE(ThreadStart::start(thread, [&] { ran = true; }));
  ASSERT_TRUE(thread.joinable());
  thread.join();
  EXPECT_TRUE(ran.load());
}

TEST(ThreadStart, ASerialQueueWithoutItsThreadRunsNothingAndNoOneWaitsOnIt) {
  RefusedThreadStarts refused;
  std::atomic<int> ran{0};
  {
    SerialQueue queue("no room");
    EXPECT_FALSE(queue.running());
    EXPECT_EQ(refused.cannotGoOn(), 1);
    EXPECT_EQ(refused.lastCannotGoOn(), "no room");
    queue.async([&] { ++ran; });
    queue.sync([&] { ++ran; });  // returns: nothing would ever run it
    queue.drain();
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_FALSE(queue.isCurrent());
  }
  EXPECT_EQ(ran.load(), 0);
}

// Work asked for while the program runs hears of a queue it cannot have, on its own thread and
// in its innermost scope only; outside every scope the program's way out hears it as before.
TEST(ThreadStart, AQueueRefusedInsideAskedForWorkRefusesThatWorkInsteadOfTheProgram) {
  RefusedThreadStarts refused;
  {
    ThreadStart::Refusable outer;
    {
      ThreadStart::Refusable work;
      SerialQueue queue("pixel.buffer.view");
      EXPECT_FALSE(queue.running());
      ASSERT_TRUE(work.refused().has_value());
      EXPECT_EQ(*work.refused(),
                "no thread can be started for pixel.buffer.view (Resource temporarily "
                "unavailable)");
      SerialQueue second("second");
      EXPECT_NE(work.refused()->find("pixel.buffer.view"), std::string::npos)
          << "the first reason is kept";
    }
    EXPECT_FALSE(outer.refused().has_value());
    // Another thread's refusal is not this work's.
    std::thread other([] { SerialQueue queue("elsewhere"); });
    other.join();
    EXPECT_FALSE(outer.refused().has_value());
    EXPECT_EQ(refused.cannotGoOn(), 1);
    EXPECT_EQ(refused.lastCannotGoOn(), "elsewhere");
  }
  EXPECT_EQ(ThreadStart::Refusable::current(), nullptr);
  SerialQueue after("after");
  EXPECT_EQ(refused.cannotGoOn(), 2);
}

TEST(ThreadStart, QueuesAndPoolsGoOnWithTheThreadsThereAre) {
  {
    // Two of four: the queue still serves every task.
    RefusedThreadStarts refused(2);
    platform::GlobalQueue queue(4);
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) queue.sync([&] { ++ran; });
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(refused.cannotGoOn(), 0);
  }
  {
    // None: the owner cannot go on and says so.
    RefusedThreadStarts refused;
    platform::GlobalQueue queue(2);
    EXPECT_EQ(refused.cannotGoOn(), 1);
    EXPECT_EQ(refused.lastCannotGoOn(), "the global queue");
  }
  {
    RefusedThreadStarts refused;
    platform::SystemClock clock;
    EXPECT_EQ(refused.cannotGoOn(), 1);
    EXPECT_EQ(refused.lastCannotGoOn(), "the clock's timers");
  }
  {
    // No MJPEG decoder: the frames are dropped and counted, a drain does not wait.
    RefusedThreadStarts refused;
    std::vector<std::string> lines;
    platform::MjpegDecoderPool pool(
        3, 64, 32, [](const platform::PixelBufferRef&, int64_t) {},
        [&](const std::string& line) { lines.push_back(line); });
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_FALSE(pool.submit(jpeg, sizeof jpeg, 0));
    pool.drain();
    EXPECT_EQ(pool.dropped(), 1u);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("0 of 3 threads"), std::string::npos) << lines[0];
  }
}

TEST(ThreadStart, QtsPoolKeepsToTheThreadsTheSystemGaveAndLosesNoWork) {
  {
    // Two pool threads had, the third refused before the pool asked for it: every task runs,
    // however many, and the pool ends as usual.
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    platform::QtPoolThreads::Outcome outcome;
    {
      RefusedThreadStarts refused(4, false, testsupport::RefusedAt::system);
      outcome = platform::QtPoolThreads::secure(pool);
      EXPECT_EQ(outcome.started, 2);
      EXPECT_EQ(outcome.wanted, 4);
      EXPECT_EQ(outcome.why, "Resource temporarily unavailable");
      EXPECT_FALSE(outcome.lost);
      std::mutex mutex;
      std::condition_variable changed;
      int ran = 0;
      // Qt's pool hands each task to its thread behind futexes of its own, which the thread
      // sanitizer does not see: the hand-over is told to it.
      static const int handOver = 0;
      for (int i = 0; i < 16; ++i) {
        std::function<void()> task = [&] {
          platform::SyncAnnotation::acquire(&handOver);
          std::lock_guard lock(mutex);
          ++ran;
          changed.notify_all();
        };
        platform::SyncAnnotation::release(&handOver);
        pool.start(std::move(task));
      }
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return ran == 16; });
      EXPECT_EQ(refused.refused(), 1);  // the pool asked for no other thread
    }
    pool.waitForDone();
  }
  {
    // The pool's own start refused: it can never finish, and says so.
    // Kept: a pool holding a thread that never ran never ends.
    static QThreadPool* const pool = new QThreadPool();
    RefusedThreadStarts refused(3, false, testsupport::RefusedAt::system);
    auto outcome = platform::QtPoolThreads::secure(*pool);
    EXPECT_EQ(outcome.started, 1);
    EXPECT_TRUE(outcome.lost);
    EXPECT_EQ(outcome.why, "Resource temporarily unavailable");
  }
  {
    QThreadPool pool;
    RefusedThreadStarts refused(0, false, testsupport::RefusedAt::system);
    auto outcome = platform::QtPoolThreads::secure(pool);
    EXPECT_EQ(outcome.started, 0);
    EXPECT_FALSE(outcome.lost);
    EXPECT_FALSE(outcome.why.empty());
  }
}
