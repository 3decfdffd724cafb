// Runs the whole main program, in this process, "with a camera": a Kestova Camera simulated at the
// kernel's boundary (its capture node streaming the demo clip as MJPEG, its sysfs entries, the
// udev events, its control requests) and the virtual camera's loopback node. Commands on standard
// input, or on a FIFO, unplug and plug the camera, fail a buffer, stall it, change its size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedCameraRig.h"
#include "ToolOptions.h"
#include "camera/CameraManager.h"
#include "dispatch/MainQueue.h"
#include "shell/StudioMain.h"

namespace {

// Printed whole for --help or -h, after which main returns 0 before anything is encoded or
// installed; each command word listed here is one that Commands::run matches, and any other word
// is answered with "unknown command".
constexpr const char* kUsage =
    "Usage: corvane-studio-simulated-camera [options] [-- program arguments]\n"
    "\n"
    "Runs Corvane Studio against a simulated Kestova Camera: a V4L2 capture node streaming\n"
    "the clip's frames as MJPEG on a real clock, its metadata node, the camera's sysfs\n"
    "entries, udev add/remove events and its USB control requests, beside the virtual\n"
    "camera's loopback node. Everything above the kernel's side is the program's own.\n"
    "\n"
    "Options:\n"
    "  --clip PATH        the clip streamed (default: assets/demo/demo_360.mp4 of the source)\n"
    "  --size WxH         the camera's capture size (default 3840x1080; the camera's own\n"
    "                     4992x1248 works too)\n"
    "  --fps N            frames a second (default 30)\n"
    "  --frames N         frames of the clip encoded and streamed in a loop (default 360)\n"
    "  --commands PATH    read commands from this FIFO (made when missing) instead of stdin\n"
    "  --unplugged        the camera is unplugged at the start ('plug' plugs it in)\n"
    "  --help             this text\n"
    "\n"
    "Commands, one a line:\n"
    "  unplug             the camera is unplugged (nodes gone, udev remove events)\n"
    "  plug               the camera is plugged back in (nodes back, udev add events)\n"
    "  wiggle [MS]        unplug, MS milliseconds (default 1000), plug\n"
    "  fail-buffer [ERR]  the next buffer's dequeue fails with ERR (EIO, default; ENODEV, ENXIO)\n"
    "  error-buffer       the next buffer comes back flagged as an error\n"
    "  stall              frames stop without an error; 'resume' lets them flow again\n"
    "  end-streams [MS]   every stream ends MS milliseconds (default 100) after it starts;\n"
    "                     'end-streams off' lets them run again\n"
    "  slow-start [MS]    every stream gives its first frame MS milliseconds (default 4000)\n"
    "                     after it starts; 'slow-start off' gives it at once again\n"
    "  size WxH           the camera streams another size (unplug and plug to see it offered)\n"
    "  voice DEGREES      the camera hears a voice from DEGREES (its own direction: 0 at the\n"
    "                     middle of the picture it streams, growing to the right)\n"
    "  voice none         silence\n"
    "  voice fail [HOW]   the voice-direction request fails (stall, default; timeout; short)\n"
    "                     until 'voice answer'; the rest of the camera answers\n"
    "  voice answer       the voice-direction request answers again\n"
    "  status             frames streamed, frames the virtual camera took, connection state\n"
    "  quit               quits the program as its Quit menu does\n"
    "\n"
    "Example, under Xvfb:\n"
    "  mkfifo /tmp/cam; DISPLAY=:11 corvane-studio-simulated-camera --commands /tmp/cam &\n"
    "  echo unplug > /tmp/cam; echo plug > /tmp/cam; echo fail-buffer > /tmp/cam\n";

// Turns a fail-buffer argument into an errno value. Any name not listed, the empty one included,
// gives EIO, so "fail-buffer" alone and "fail-buffer EBOGUS" both fail the next dequeue with EIO.
int errorNamed(const std::string& name) {
  if (name == "ENODEV") return ENODEV;
  if (name == "ENXIO") return ENXIO;
  if (name == "EAGAIN") return EAGAIN;
  if (name == "EINVAL") return EINVAL;
  return EIO;
}

// Accepts two even numbers of at least 2 joined by x: "3840x1080" passes, "3841x1080", "0x0" and
// "3840" fail. sscanf stops after the second number, so trailing text after it is not checked. On
// failure width and height may already hold what sscanf read.
bool parseSize(const std::string& text, int& width, int& height) {
  return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width >= 2 && height >= 2 &&
         width % 2 == 0 && height % 2 == 0;
}

// A command's milliseconds: none for "off", `fallback` when none is given.
std::optional<std::chrono::milliseconds> millisecondsOrOff(const std::string& argument,
                                                           int fallback) {
  // Without "off" the value is atoi's, which gives 0 for text that is not a number, so
  // "end-streams abc" gives 0 ms rather than the fallback.
  if (argument == "off") return std::nullopt;
  return std::chrono::milliseconds(argument.empty() ? fallback : std::atoi(argument.c_str()));
}

// Any mode other than the three named here prints as "connecting".
const char* modeName(corvane::ConnectMode mode) {
  switch (mode) {
    case corvane::ConnectMode::searching:
      return "searching";
    case corvane::ConnectMode::connected:
      return "connected";
    case corvane::ConnectMode::disconnected:
      return "disconnected";
    default:
      return "connecting";
  }
}

// What the reader thread needs to act on a line. The clip and the frame count are kept so that
// "size" can encode the clip again at the new size. camera is written by studioMain's callback on
// the main thread, and it is read only inside the status block, which is posted to the main queue.
struct Commands {
  testsupport::SimulatedCameraRig& rig;
  std::string clip;
  int frames;
  corvane::CameraManager* camera = nullptr;  // set once the program runs (main thread)

  // The voice commands; false, with a line, for a malformed one.
  bool voice(std::istream& in, const std::string& argument) {
    using Failure = testsupport::SimulatedCamera::Failure;
    if (argument == "none") {
      rig.setVoice(std::nullopt);
    } else if (argument == "fail") {
      // The third word is read from the same stream that run used, so "voice fail timeout" gives
      // "timeout". With no third word, how stays empty and a stall is chosen.
      std::string how;
      in >> how;
      if (how.empty() || how == "stall")
        rig.failVoiceRequest(Failure::stall);
      else if (how == "timeout")
        rig.failVoiceRequest(Failure::timeout);
      else if (how == "short")
        rig.failVoiceRequest(Failure::shortReply);
      else {
        std::cerr << "voice fail: expected stall, timeout or short\n";
        return false;
      }
    } else if (argument == "answer") {
      rig.failVoiceRequest(std::nullopt);
    } else {
      char* end = nullptr;
      // strtol leaves end on the first character it did not use. "45" is taken, while "45x" (end
      // on 'x'), "-1" and "360" are refused. An empty argument is checked on its own because
      // strtol would read it as 0 with end already on the terminator.
      long degrees = std::strtol(argument.c_str(), &end, 10);
      if (argument.empty() || *end != '\0' || degrees < 0 || degrees > 359) {
        std::cerr << "voice: expected DEGREES (0..359), none, fail [HOW] or answer\n";
        return false;
      }
      rig.setVoice(int(degrees));
    }
    return true;
  }

  // One command; false at quit.
  bool run(const std::string& line) {
    // Only the first two words are read here. The voice branch reads a third from this same
    // stream, and any further words are ignored.
    std::istringstream in(line);
    std::string word, argument;
    in >> word >> argument;
    // A blank line is ignored, with no "done" line.
    if (word.empty()) return true;
    if (word == "unplug") {
      rig.unplug();
    } else if (word == "plug") {
      rig.plug();
    } else if (word == "wiggle") {
      // The sleep blocks this reader thread, so commands written during a wiggle wait until the
      // camera is plugged back in. A non-numeric argument gives 0 ms.
      int ms = argument.empty() ? 1000 : std::atoi(argument.c_str());
      rig.unplug();
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      rig.plug();
    } else if (word == "fail-buffer") {
      rig.failOneBuffer(errorNamed(argument));
    } else if (word == "error-buffer") {
      rig.flagOneBuffer();
    } else if (word == "stall") {
      rig.setStalled(true);
    } else if (word == "resume") {
      rig.setStalled(false);
    } else if (word == "end-streams") {
      rig.endStreamsAfter(millisecondsOrOff(argument, 100));
    } else if (word == "slow-start") {
      rig.delayFirstFrames(millisecondsOrOff(argument, 4000));
    } else if (word == "size") {
      // A malformed size or a failed encoding returns before setFrames, so the camera keeps
      // streaming its current frames, and no "done" line is printed.
      int w = 0, h = 0;
      if (!parseSize(argument, w, h)) {
        std::cerr << "size: expected WxH, even numbers\n";
        return true;
      }
      std::string error;
      // The clip is encoded again on the reader thread with the frame count given at the start, so
      // a large size can take a while before "done" appears.
      auto encoded = testsupport::SimulatedCameraRig::clipFrames(clip, w, h, frames, &error);
      if (encoded.empty()) {
        std::cerr << "size: " << error << "\n";
        return true;
      }
      rig.setFrames(w, h, std::move(encoded));
    } else if (word == "voice") {
      if (!voice(in, argument)) return true;
    } else if (word == "status") {
      // Posted to the main queue, because camera is set and read there. The "done: status" line
      // printed below this runs on the reader thread, so it can appear before the status itself.
      platform::MainQueue::shared().async([this] {
        std::cout << "streamed " << rig.framesStreamed() << ", virtual camera took "
                  << rig.loopbackFrames() << ", camera "
                  << (camera ? modeName(camera->connectMode->value()) : "not started")
                  << (rig.pluggedIn() ? "" : " (unplugged)") << (rig.stalled() ? " (stalled)" : "")
                  << std::endl;
      });
    } else if (word == "quit") {
      // The signal is raised from the main thread. Returning false ends the reader thread, and no
      // "done" line is printed for quit.
      platform::MainQueue::shared().async([] { std::raise(SIGTERM); });
      return false;
    } else {
      std::cerr << "unknown command: " << word << " (see --help)\n";
      return true;
    }
    // Printed only for recognised commands that were accepted; malformed and unknown ones returned
    // earlier.
    std::cout << "done: " << line << std::endl;
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  // The default clip path is built from CORVANE_SOURCE_DIR, a macro that the build supplies.
  std::string clip = std::string(CORVANE_SOURCE_DIR) + "/assets/demo/demo_360.mp4";
  std::string commandsPath;
  int width = 3840, height = 1080, fps = 30, frames = 360;
  bool unplugged = false;
  // The program's own argv: argv[0], then every argument after "--". The terminating null is
  // pushed after the loop, and the count handed to studioMain leaves it out.
  std::vector<char*> program = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&] { return tools::optionValue(argc, argv, i); };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--clip") {
      clip = value();
    } else if (a == "--size") {
      if (!parseSize(value(), width, height)) {
        std::cerr << "--size: expected WxH, even numbers\n";
        return 2;
      }
    } else if (a == "--fps") {
      // --fps 0 and --fps abc both become 1; --frames below is clamped the same way.
      fps = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--frames") {
      frames = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--commands") {
      commandsPath = value();
    } else if (a == "--unplugged") {
      unplugged = true;
    } else if (a == "--") {
      // Every argument after "--" goes to the program unread, and the outer loop ends because i
      // has reached argc.
      for (++i; i < argc; ++i) program.push_back(argv[i]);
    } else {
      std::cerr << "unknown option " << a << " (see --help)\n";
      return 2;
    }
  }
  program.push_back(nullptr);

  testsupport::SimulatedCameraRig::Options options;
  options.width = width;
  options.height = height;
  options.framesPerSecond = fps;
  std::string error;
  std::cerr << "encoding " << frames << " frames of " << clip << " at " << width << "x" << height
            << "...\n";
  // The whole clip is encoded before the rig exists. An empty result means the encoding failed,
  // and the process exits with 1 before installing anything.
  options.frames = testsupport::SimulatedCameraRig::clipFrames(clip, width, height, frames, &error);
  if (options.frames.empty()) {
    std::cerr << "cannot stream " << clip << ": " << error << "\n";
    return 1;
  }
  // The program's managers keep the rig's devices for the process's life.
  auto* rig = new testsupport::SimulatedCameraRig(std::move(options));
  // The rig is installed before it is unplugged and started, so with --unplugged the stream starts
  // with the camera already absent.
  rig->install();
  if (unplugged) rig->unplug();
  rig->start();

  // A negative descriptor from opening the FIFO ends the process with 1.
  int input = commandsPath.empty() ? STDIN_FILENO : tools::openCommandFifo(commandsPath);
  if (input < 0) return 1;
  // Never freed: the detached reader thread may still be using it when main returns.
  auto* commands = new Commands{*rig, clip, frames};
  // The reader blocks on its input for the program's life; it ends with the process. It reads
  // the descriptor itself: a stdio stream would hold its lock while it waits, and the program's
  // flush of every stream at its end would wait for that lock.
  std::thread([commands, input] {
    // Holds the bytes of a line that is not finished yet, across reads.
    std::string pending;
    char chunk[256];
    // A read of 0 means the input has ended and stops the thread. EINTR retries the read, and any
    // other error ends the thread.
    for (ssize_t n; (n = ::read(input, chunk, sizeof chunk)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      pending.append(chunk, size_t(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        std::string text = pending.substr(0, end);
        pending.erase(0, end + 1);
        // Strips a trailing carriage return, so lines ending in CRLF still match the command
        // words.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (!commands->run(text)) return;
      }
    }
  }).detach();

  // studioMain runs the program on this thread until it exits. Its callback hands over the running
  // program's camera manager, which status reads from then on.
  int rc =
      corvane::studioMain(int(program.size()) - 1, program.data(),
                          [commands](corvane::StudioRun& run) { commands->camera = &run.camera; });
  // Stopped only after the program has returned, since the program's managers use the rig's
  // devices until then.
  rig->stop();
  return rc;
}
