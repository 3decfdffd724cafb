// The room the address-space limit leaves, from the limit and the process's virtual size.
#include <gtest/gtest.h>

#include "AddressSpace.h"

using platform::AddressSpace;

TEST(AddressSpace, RoomIsTheLimitLessTheVirtualSize) {
  constexpr int64_t kPage = 4096, kGB = 1'000'000'000;
  const struct {
    std::optional<int64_t> limit;
    const char* statm;
    std::optional<int64_t> room;
  } cases[] = {
      {4'096'000'000, "250000 120000 9000 300 0 180000 0\n", 4'096'000'000 - 250000 * kPage},
      {4 * kGB, "0 0 0 0 0 0 0\n", 4 * kGB},
      // Already past the limit (it was lowered after the mappings were made): no room.
      {kGB, "250000 120000 9000 300 0 180000 0\n", 0},
      {250000 * kPage, "250000 1 1 1 0 1 0", 0},
      // No limit, or text that tells nothing: no answer.
      {std::nullopt, "250000 120000 9000 300 0 180000 0\n", std::nullopt},
      {4 * kGB, "", std::nullopt},
      {4 * kGB, "size resident", std::nullopt},
      {4 * kGB, "-5 1 1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statm);
    EXPECT_EQ(AddressSpace::room(c.limit, c.statm, kPage), c.room);
  }
}
