// Numbered turns that threads take in order: the checking threads of an
// audit write their chunks' findings in ledger order this way.

#ifndef LOTTERY_VERIFIER_AUDIT_CHECK_TURN_ORDER_H_
#define LOTTERY_VERIFIER_AUDIT_CHECK_TURN_ORDER_H_

#include <atomic>
#include <cstddef>

namespace lottery_verifier {

// Lets threads take numbered turns in order: turn k begins once turn k - 1
// has ended. Each turn is taken by one thread.
class TurnOrder {
 public:
  // Waits until turn `k` is due. Returns false, at once or while waiting,
  // once the turns are abandoned.
  bool Await(std::size_t k);
  // Ends the turn being taken.
  void Pass();
  // Ends every turn: a thread that failed in its turn, or before it, lets
  // the threads waiting for later turns go.
  void Abandon();

 private:
  static constexpr std::size_t kAbandoned = ~std::size_t{0};
  std::atomic<std::size_t> due_{0};
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_CHECK_TURN_ORDER_H_
