// Large buffers that are filled soon after they are allocated.

#ifndef LOTTERY_VERIFIER_VERIFY_HUGE_PAGES_H_
#define LOTTERY_VERIFIER_VERIFY_HUGE_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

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

struct FreeMemory {
  void operator()(void* memory) const { std::free(memory); }
};

// An array of values whose bytes start as zero, released with std::free.
template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeMemory>;

// Returns `count` values of a type for which all bytes zero is a value,
// taken from the allocator's zeroed memory: a large array comes from fresh
// pages, touched first by its users, as huge pages where the system gives
// them. Throws std::bad_alloc, as new does, when there is no memory.
template <typename T>
ZeroedArray<T> allocateZeroed(std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T>);
  void* memory = std::calloc(count == 0 ? 1 : count, sizeof(T));
  if (memory == nullptr) throw std::bad_alloc();
  preferHugePages(memory, count * sizeof(T));
  return ZeroedArray<T>(static_cast<T*>(memory));
}

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_HUGE_PAGES_H_
