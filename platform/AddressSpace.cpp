/*
 * Works out how many bytes the process may still map under its RLIMIT_AS limit: the limit minus
 * its virtual size, which /proc/self/statm gives in pages.
 */
#include "AddressSpace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {

std::optional<int64_t> AddressSpace::room() {
  rlimit limit{};
  // A failed getrlimit and an unlimited limit both give none.
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  std::ifstream in("/proc/self/statm");
  std::string statm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rlim_t is unsigned, so a limit above INT64_MAX is clamped before the conversion.
  return room(int64_t(std::min<rlim_t>(limit.rlim_cur, INT64_MAX)), statm,
              int64_t(::sysconf(_SC_PAGESIZE)));
}

std::optional<int64_t> AddressSpace::room(std::optional<int64_t> limitBytes, std::string_view statm,
                                          int64_t pageSize) {
  if (!limitBytes || pageSize <= 0) return std::nullopt;
  int64_t pages = 0;
  // from_chars reads only the leading digits, so the other statm fields after the first are
  // ignored.
  auto [end, error] = std::from_chars(statm.data(), statm.data() + statm.size(), pages);
  if (error != std::errc() || pages < 0) return std::nullopt;
  // Comparing against limit/pageSize instead of multiplying keeps pages*pageSize from overflowing;
  // a size already past the limit leaves 0. Example: a 4294967296-byte limit, pages of 4096 and
  // "1000 …" give 4294967296 − 4096000.
  if (pages > (*limitBytes) / pageSize) return 0;
  return *limitBytes - pages * pageSize;
}

}  // namespace platform
