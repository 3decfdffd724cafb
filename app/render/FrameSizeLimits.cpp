#include "render/FrameSizeLimits.h"

#include <algorithm>
#include <cstdio>

#include "video/PixelBuffer.h"

namespace corvane {

static_assert(FrameSizeLimits::kMaxSide == platform::PixelBuffer::kMaxSide);

namespace {

int scaledHeight(int width, int height, int toWidth) {
  if (width <= 0 || height <= 0) return 0;
  // In 32-bit floats, as the render side has always computed it.
  int h = int(float(height) / float(width) * float(toWidth));
  return h % 2 ? h + 1 : h;
}

std::string size(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// A count told exactly, its digits grouped in threes: "36,012,000".
std::string grouped(int64_t n) {
  std::string digits = std::to_string(n);
  for (int at = int(digits.size()) - 3; at > (digits[0] == '-' ? 1 : 0); at -= 3)
    digits.insert(size_t(at), ",");
  return digits;
}

// Bytes told in gigabytes, to one decimal: "2.0 GB".
std::string gigabytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
  return text;
}

}  // namespace

int FrameSizeLimits::selvoHeight(int width, int height) {
  return scaledHeight(width, height, kSelvoWidth);
}

int FrameSizeLimits::controlHeight(int width, int height) {
  return scaledHeight(width, height, kControlWidth);
}

std::optional<std::string> FrameSizeLimits::refusal(int width, int height) {
  const std::string prefix = "the picture size " + size(width, height) + " cannot be drawn: ";
  int w = carriedSide(width), h = carriedSide(height);
  if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide)
    return prefix + "each side must be from " + std::to_string(kMinSide) + " to " +
           std::to_string(kMaxSide) + " pixels";
  int control = controlHeight(w, h);
  if (control < kMinSide || control > kMaxDrawableSide)
    return prefix + "its preview would be " + size(kControlWidth, control) + " (" +
           std::to_string(kMinSide) + " to " + std::to_string(kMaxDrawableSide) + " high)";
  // The analysis copy is wider than the preview but may be twice as high as a composed
  // picture: every frame whose preview can be drawn has an analysis copy that can be made.
  int64_t pixels = int64_t(w) * h;
  if (pixels > kMaxPixels) {
    // Both counts exactly: rounded, a frame just over the limit would read as the limit itself.
    return prefix + "its " + grouped(pixels) + " pixels a frame would need about " +
           gigabytes(pixels * kWorkingBytesPerPixel) + " of memory to play (at most " +
           grouped(kMaxPixels) + " pixels)";
  }
  return std::nullopt;
}

std::optional<std::string> FrameSizeLimits::refusal(int width, int height,
                                                    std::optional<int64_t> addressRoom) {
  if (auto refused = refusal(width, height)) return refused;
  int64_t needed = int64_t(carriedSide(width)) * carriedSide(height) * kWorkingBytesPerPixel;
  if (addressRoom && needed > *addressRoom)
    return "the picture size " + size(width, height) +
           " cannot be played here: its frames need about " + gigabytes(needed) +
           " of memory and this process may use only " +
           gigabytes(std::max<int64_t>(*addressRoom, 0)) + " more (ulimit -v)";
  return std::nullopt;
}

}  // namespace corvane
