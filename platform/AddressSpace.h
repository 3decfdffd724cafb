#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The room the process's address-space limit (ulimit -v) leaves it: a mapping past that limit
// fails, so a large working set that does not fit ends in failed allocations part way through.
class AddressSpace {
 public:
  // Bytes the process may still map, or none when it has no such limit (or it cannot be read).
  static std::optional<int64_t> room();
  // The same from the limit (none: unlimited) and the text of /proc/self/statm, whose first field
  // is the process's virtual size in pages. Text that does not start with a count tells nothing.
  static std::optional<int64_t> room(std::optional<int64_t> limitBytes, std::string_view statm,
                                     int64_t pageSize);
};

}  // namespace platform
