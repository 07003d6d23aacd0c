// A hint for large buffers that are filled soon after they are allocated.

#ifndef LOTTERY_VERIFIER_VERIFY_HUGE_PAGES_H_
#define LOTTERY_VERIFIER_VERIFY_HUGE_PAGES_H_

#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lottery_verifier {

// Asks the system to back the whole 2 MiB pages of a large buffer that is
// about to be filled with huge pages; a hint that changes nothing if not
// taken. Where each first touch of a 4 KiB page traps to a hypervisor,
// filling millions of entries otherwise costs more than computing them.
inline void preferHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kHugePage - 1) / kHugePage * kHugePage;
  const std::uintptr_t end = (start + bytes) / kHugePage * kHugePage;
  if (begin < end) {
    ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_HUGE_PAGES_H_
