// HMAC-SHA-256 of many messages under one key, computed side by side with the
// multi-buffer crypto library where it was built in and the processor has
// what it needs; one after another with DrawKey elsewhere.

#ifndef LOTTERY_VERIFIER_VERIFY_MULTIBUFFER_H_
#define LOTTERY_VERIFIER_VERIFY_MULTIBUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "tools/lottery_verifier/verify/draw_value.h"

namespace lottery_verifier {

// Returns whether MultiBufferDraws runs on the multi-buffer library here:
// false when the library was not built in, the processor lacks the
// instructions it needs, or it could not be set up. The answer is found
// on the first call and kept.
bool multiBufferAvailable();

// Describes the engine for people, like the label of a measurement: the
// instruction set the library uses ("avx512"), or why it is not available.
std::string_view multiBufferDescription();

// Computes DrawKey::Prefix for many messages at once. Messages go to the
// library in bursts of up to kBurst; a burst that the library rejects, and
// every burst where multiBufferAvailable() is false, is computed with the
// DrawKey instead, and so are empty messages, so the results never depend
// on the engine.
//
// An object is used by one thread at a time. It borrows one of the
// library's managers, which take about a millisecond to set up: managers
// are kept for reuse until the process ends, one per thread that has used
// them at the same time.
class MultiBufferDraws {
 public:
  static constexpr std::size_t kBurst = 128;

  // Keeps a reference to `key`, which must outlive the object.
  explicit MultiBufferDraws(const DrawKey& key);
  ~MultiBufferDraws();
  MultiBufferDraws(const MultiBufferDraws&) = delete;
  MultiBufferDraws& operator=(const MultiBufferDraws&) = delete;

  // Sets out[k] = key.Prefix(messages[k]) for each k.
  // Requires: out.size() == messages.size().
  void Prefixes(std::span<const std::string_view> messages,
                std::span<std::uint64_t> out);

  // One key's hash states in the library's form, for messages that each
  // carry their own key (see the Prefixes overload below).
  struct KeyStates {
    const DrawKey* Key = nullptr;
    bool Prepared = false;  // Inner and Outer hold the library's states
    alignas(16) std::uint8_t Inner[32] = {};
    alignas(16) std::uint8_t Outer[32] = {};
  };

  // Fills `states` for messages under `key`, which must outlive every use
  // of `states`. States prepared by one object serve every object.
  void PrepareKey(const DrawKey& key, KeyStates* states);

  // Sets out[k] = keys[k]->Key->Prefix(messages[k]) for each k, the
  // messages going to the library in bursts as above whatever their keys.
  // Requires: keys, messages and out have the same size; each key was
  // filled by PrepareKey.
  void Prefixes(std::span<const KeyStates* const> keys,
                std::span<const std::string_view> messages,
                std::span<std::uint64_t> out);

  // Returns how many bursts so far were computed with the DrawKey.
  std::size_t FallbackBursts() const { return fallbackBursts_; }

 private:
  struct State;  // the library's manager, key states and jobs

  // Sets out[k] to the prefix of messages[k] under keys[k], or under the
  // object's own key when `keys` is null. Requires: at most kBurst
  // messages.
  void burst(const KeyStates* const* keys,
             std::span<const std::string_view> messages,
             std::span<std::uint64_t> out);

  KeyStates own_;  // the object's key, prepared when state_ is set
  std::unique_ptr<State> state_;  // null: every burst uses the DrawKeys
  std::size_t fallbackBursts_ = 0;
};

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_VERIFY_MULTIBUFFER_H_
