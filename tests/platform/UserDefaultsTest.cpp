#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QStringList>

#include "TempDir.h"
#include "qt/UserDefaults.h"

// A start and a quit with nothing changed: every value set again as the file holds it (and a key
// removed that is not there) leaves the file as it was, not replaced by a copy of itself.
TEST(UserDefaults, ValuesSetAsTheyAreLeaveTheFileUntouched) {
  testsupport::TempDir dir;
  const QString path = QString::fromStdString(dir.file("conf/app.conf"));
  auto setAll = [](platform::UserDefaults& d, double scale) {
    d.set("CurrentVersion", "2.3.0");
    d.set("WindowWidth", 1280);
    d.set("WindowX", 12.0);
    d.set("AutoTracking", true);
    d.set("Scale", scale);
    d.set("Recent", QStringList{"a.mp4", "b.mp4"});
    d.remove("Missing");
  };
  {
    platform::UserDefaults d(path);
    setAll(d, 0.75);
    ASSERT_TRUE(d.synchronize());
  }
  struct stat before {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &before), 0);
  {
    // The next start reads every value back as text, and sets them again.
    platform::UserDefaults d(path);
    setAll(d, 0.75);
    EXPECT_TRUE(d.synchronize());
  }
  struct stat after {};
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << "the file was written";

  // A value that does change is written.
  {
    platform::UserDefaults d(path);
    setAll(d, 0.5);
    EXPECT_TRUE(d.synchronize());
  }
  ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  platform::UserDefaults d(path);
  EXPECT_DOUBLE_EQ(d.doubleValue("Scale"), 0.5);
  d.remove("Scale");
  EXPECT_TRUE(d.synchronize());
  EXPECT_FALSE(platform::UserDefaults(path).contains("Scale"));
}

TEST(UserDefaults, ValuesSurviveANewStoreOverTheSameFile) {
  testsupport::TempDir dir;
  QString path = QString::fromStdString(dir.file("conf/app.conf"));
  {
    platform::UserDefaults d(path);
    d.set("CurrentVersion", "2.3.0");
    d.set("WindowWidth", 1280);
    d.set("AutoTracking", true);
    d.set("Scale", 0.75);
    EXPECT_TRUE(d.synchronize());
  }
  platform::UserDefaults d(path);
  EXPECT_EQ(d.string("CurrentVersion"), "2.3.0");
  EXPECT_EQ(d.integer("WindowWidth"), 1280);
  EXPECT_TRUE(d.boolean("AutoTracking"));
  EXPECT_DOUBLE_EQ(d.doubleValue("Scale"), 0.75);
  EXPECT_EQ(d.integer("Missing", 7), 7);
  EXPECT_FALSE(d.contains("Missing"));
  d.removeAll();
  EXPECT_TRUE(d.keys().isEmpty());
}
