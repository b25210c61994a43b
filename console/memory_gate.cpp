// The memory gate's counting, planned failures and limit.
#include "console/memory_gate.h"

#include <algorithm>
#include <limits>

namespace console {

bool AllocationGate::TryAllocate(std::size_t bytes) {
  ++requests_;
  if (fail_at_ != 0 && requests_ == fail_at_) return false;
  if (fail_from_ != 0 && requests_ >= fail_from_) return false;
  if (limit_ && (in_use_ > *limit_ || bytes > *limit_ - in_use_)) return false;
  in_use_ += bytes;
  return true;
}

void AllocationGate::Release(std::size_t bytes) { in_use_ -= std::min(bytes, in_use_); }

// Only the limit shrinks the free block; a failure planned for a request is a fault of
// that request and is not announced here. Without a limit memory is unbounded.
std::size_t AllocationGate::LargestFree() const {
  if (!limit_) return std::numeric_limits<std::size_t>::max();
  return *limit_ > in_use_ ? *limit_ - in_use_ : 0;
}

}  // namespace console
