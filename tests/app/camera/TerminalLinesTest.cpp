// What reaches the terminal goes through the log: the exposure range of a brightness change and
// FFmpeg's own complaints are log lines at their level, never bare lines of their own.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <sstream>
#include <string>

#include "CameraManagerFixture.h"
#include "camera/VideoDecoder.h"

namespace {

// Lines of `text` that are no log line (each of those starts with "[<Level>] ").
std::string bareLines(const std::string& text) {
  std::istringstream in(text);
  std::string line, bare;
  while (std::getline(in, line))
    if (!line.empty() && line.rfind("[Info] ", 0) != 0 && line.rfind("[Debug] ", 0) != 0 &&
        line.rfind("[Warning] ", 0) != 0 && line.rfind("[Error] ", 0) != 0)
      bare += line + "\n";
  return bare;
}

}  // namespace

TEST_F(CameraManagerTest, ABrightnessChangeWritesNoLineOfItsOwn) {
  plugCamera();
  makeManager();
  connect();
  testing::internal::CaptureStdout();
  manager->enqueueUVCEvent(corvane::UVCMode::brightness, 0.7f);
  settle();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(usbCamera->control(0x02).cur, 25);
  EXPECT_EQ(bareLines(out), "");
  EXPECT_EQ(out.find("\nmax:"), std::string::npos) << out;
}

TEST(FFmpegLines, GoThroughTheLogAtTheirLevelAndBelowWarningsNotAtAll) {
  std::string error;
  // Opening a clip hands FFmpeg's lines to the log (a missing one too).
  EXPECT_EQ(corvane::VideoDecoder::open("/nonexistent/clip.mp4", error), nullptr);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  av_log(nullptr, AV_LOG_VERBOSE, "a verbose remark\n");
  av_log(nullptr, AV_LOG_INFO, "an informative remark\n");
  av_log(nullptr, AV_LOG_WARNING, "a damaged picture concealed\n");
  av_log(nullptr, AV_LOG_ERROR, "a packet that cannot be read\n");
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string both = out + err;
  EXPECT_EQ(both.find("remark"), std::string::npos) << both;
  EXPECT_EQ(both.find("[verbose]"), std::string::npos) << both;
  EXPECT_EQ(bareLines(both), "");
  EXPECT_NE(err.find("[Warning] "), std::string::npos) << err;
  EXPECT_NE(err.find("ffmpeg: a damaged picture concealed"), std::string::npos) << err;
  EXPECT_NE(err.find("[Error] "), std::string::npos) << err;
  EXPECT_NE(err.find("ffmpeg: a packet that cannot be read"), std::string::npos) << err;
}
