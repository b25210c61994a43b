// The memory gate: planned failures, the limit and what it counts.
#include <gtest/gtest.h>

#include "console/memory_gate.h"

namespace console {
namespace {

TEST(AllocationGate, FailuresAndLimits) {
  AllocationGate g;
  g.FailRequest(2);
  EXPECT_TRUE(g.TryAllocate(10));
  EXPECT_FALSE(g.TryAllocate(10));
  EXPECT_TRUE(g.TryAllocate(10));
  EXPECT_EQ(g.InUse(), 20u);
  g.FailFrom(2);
  EXPECT_TRUE(g.TryAllocate(1));
  EXPECT_FALSE(g.TryAllocate(1));
  EXPECT_FALSE(g.TryAllocate(1));
  g.FailFrom(0);
  g.SetLimit(30);
  EXPECT_EQ(g.LargestFree(), 9u);
  EXPECT_FALSE(g.TryAllocate(10));
  EXPECT_TRUE(g.TryAllocate(9));
  EXPECT_EQ(g.LargestFree(), 0u);
  g.Release(100);  // more than in use: clamps, never wraps
  EXPECT_EQ(g.InUse(), 0u);
  EXPECT_EQ(g.LargestFree(), 30u);
  EXPECT_EQ(g.Requests(), 8u);
}

}  // namespace
}  // namespace console
