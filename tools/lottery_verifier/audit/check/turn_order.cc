#include "tools/lottery_verifier/audit/check/turn_order.h"

namespace lottery_verifier {

bool TurnOrder::Await(std::size_t k) {
  for (std::size_t due; (due = due_.load(std::memory_order_acquire)) != k;) {
    if (due == kAbandoned) return false;
    due_.wait(due, std::memory_order_acquire);
  }
  return true;
}

void TurnOrder::Pass() {
  // Only the thread taking the turn moves it on, unless it is abandoned.
  std::size_t due = due_.load(std::memory_order_relaxed);
  if (due != kAbandoned &&
      due_.compare_exchange_strong(due, due + 1, std::memory_order_release)) {
    due_.notify_all();
  }
}

void TurnOrder::Abandon() {
  due_.store(kAbandoned, std::memory_order_release);
  due_.notify_all();
}

}  // namespace lottery_verifier
