// The system's proxy settings are looked up once at the start, where there is room for the
// thread Qt starts for it; a lookup whose thread the system refuses crashes inside Qt, so none
// may happen later, when the program's own threads may have taken the room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QNetworkProxy>
#include <QUrl>
#include <atomic>
#include <string>
#include <thread>

#include "RefusedThreadStarts.h"
#include "qt/QtSystemProxy.h"

using testsupport::RefusedAt;
using testsupport::RefusedThreadStarts;

namespace {

// The threads the process has now, as the system counts them against its limit.
int liveThreads() {
  return int(
      QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// ThreadSanitizer starts a thread of its own beside the process's first one: had (and the
// thread that brought it gone again) before threads are counted, the count is the room left to
// the program's own threads. In other builds a thread started and ended changes nothing.
void startTheSanitizersThread() {
  std::atomic<pid_t> id{0};
  std::thread([&] { id = ::gettid(); }).join();
  const std::string task = "/proc/self/task/" + std::to_string(id.load());
  for (int turn = 0; turn < 1000000 && ::access(task.c_str(), F_OK) == 0; ++turn)
    std::this_thread::yield();
}

QList<QNetworkProxy> lookUp() {
  return QNetworkProxyFactory::proxyForQuery(
      QNetworkProxyQuery(QUrl(QStringLiteral("https://update.example.com/"))));
}

}  // namespace

// First in this file: the lookup's thread, once Qt has it, stays for the process.
TEST(QtSystemProxy, WithoutRoomForBothThreadsNothingLooksTheSettingsUpAndRequestsGoDirect) {
  {
    startTheSanitizersThread();
    // A process limit with room for one more thread: the lookup's own would start, and Qt's,
    // asked for while it runs, would be refused.
    const int limit = liveThreads() + 1;
    int refused = 0;
    testsupport::refuseSystemThreads([&] { return liveThreads() >= limit && ++refused; });
    auto why = platform::QtSystemProxy::lookUpFirst();
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, "Resource temporarily unavailable");
    EXPECT_FALSE(QNetworkProxyFactory::usesSystemConfiguration());
    // A request's lookup, still without room: no thread asked for, no crash, no proxy.
    const int before = refused;
    const QList<QNetworkProxy> proxies = lookUp();
    testsupport::refuseSystemThreads({});
    ASSERT_EQ(proxies.size(), 1);
    EXPECT_EQ(proxies.front().type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(refused, before);
  }
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
  QNetworkProxyFactory::setUseSystemConfiguration(true);
}

TEST(QtSystemProxy, WithRoomTheSettingsAreLookedUpAtOnceAndLaterLookupsNeedNoThread) {
  startTheSanitizersThread();
  // Room for exactly the two threads.
  const int limit = liveThreads() + 2;
  testsupport::refuseSystemThreads([&] { return liveThreads() >= limit; });
  EXPECT_FALSE(platform::QtSystemProxy::lookUpFirst());
  testsupport::refuseSystemThreads({});
  EXPECT_TRUE(QNetworkProxyFactory::usesSystemConfiguration());
  // No thread to be had any more: the requests' lookups still answer.
  RefusedThreadStarts refused(0, false, RefusedAt::system);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(lookUp().isEmpty());
  EXPECT_EQ(refused.refused(), 0);
}
