#pragma once

#include <utility>

namespace platform {

// What a class's process-wide instance (its shared()) is made with in place of the system's own:
// a test double, given with use() before the first use of shared(). Each class names its own as
// `Override`; `Owner` keeps the classes' slots apart.
template <typename Owner, typename Value>
class SharedOverride {
 public:
  static void use(Value value) { slot() = std::move(value); }
  // What use() gave; a value-initialised Value (no double) when nothing was given.
  static Value& get() { return slot(); }

 private:
  static Value& slot() {
    static Value value{};
    return value;
  }
};

}  // namespace platform
