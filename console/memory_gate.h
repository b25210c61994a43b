// The memory gate: allocation that may fail, asked before the toolkit allocates.
#pragma once

#include <cstddef>
#include <optional>

namespace console {

// Allocation that may fail: the toolkit asks before it allocates, so that running
// out of memory is answered with false instead of stopping the program. Tests make
// the n-th request fail or set a limit.
class AllocationGate {
 public:
  // True when `bytes` may be allocated; the bytes are then counted as in use.
  bool TryAllocate(std::size_t bytes);
  // Gives back what TryAllocate counted; 0 bytes does nothing.
  void Release(std::size_t bytes);
  // The largest block that could be allocated now.
  std::size_t LargestFree() const;
  std::size_t InUse() const { return in_use_; }
  std::size_t Requests() const { return requests_; }

  // Makes the n-th request from now (1-based) fail; 0 clears it.
  void FailRequest(std::size_t nth) { fail_at_ = nth == 0 ? 0 : requests_ + nth; }
  // Makes every request from the n-th on fail (1-based); 0 clears it.
  void FailFrom(std::size_t nth) { fail_from_ = nth == 0 ? 0 : requests_ + nth; }
  // Caps the bytes in use; nullopt for no cap.
  void SetLimit(std::optional<std::size_t> limit) { limit_ = limit; }

 private:
  std::size_t in_use_ = 0;
  std::size_t requests_ = 0;
  std::size_t fail_at_ = 0;
  std::size_t fail_from_ = 0;
  std::optional<std::size_t> limit_;
};

}  // namespace console
