#include "tools/lottery_verifier/verify/multibuffer.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(LV_HAVE_MULTIBUFFER)
#include <mutex>
#include <vector>

// Without this the library's header also defines short names of old
// releases (SHA1, SHA256, ...), which clash with OpenSSL's functions.
#define NO_COMPAT_IMB_API_053
#include <intel-ipsec-mb.h>
#endif

namespace lottery_verifier {

#if defined(LV_HAVE_MULTIBUFFER)

namespace {

constexpr std::size_t kTagBytes = 32;

struct Probe {
  bool Available = false;
  const char* Description = "";
};

const char* architectureName(IMB_ARCH arch) {
  switch (arch) {
    case IMB_ARCH_NOAESNI:
      return "sse without aes-ni";
    case IMB_ARCH_SSE:
      return "sse";
    case IMB_ARCH_AVX:
      return "avx";
    case IMB_ARCH_AVX2:
      return "avx2";
    case IMB_ARCH_AVX512:
      return "avx512";
    default:
      return "unknown";
  }
}

// The library's managers that are set up and not in use. Setting one up
// takes about a millisecond, so one is made only when all kept ones are
// busy; they are freed when the process ends.
class ManagerPool {
 public:
  ManagerPool() = default;
  ManagerPool(const ManagerPool&) = delete;
  ManagerPool& operator=(const ManagerPool&) = delete;
  ~ManagerPool() {
    for (IMB_MGR* manager : idle_) free_mb_mgr(manager);
  }

  // Returns a manager for the caller's use alone, or null when none could
  // be set up. A new manager's set-up is described in *probe if given.
  IMB_MGR* Acquire(Probe* probe = nullptr) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      IMB_MGR* manager = idle_.back();
      idle_.pop_back();
      return manager;
    }
    // Set-up stays under the lock: it is rare, and the library does not
    // promise that it may run on several threads at once.
    return create(probe);
  }

  void Release(IMB_MGR* manager) {
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      idle_.push_back(manager);
    } catch (...) {  // out of memory: give the manager up instead
      free_mb_mgr(manager);
    }
  }

 private:
  static IMB_MGR* create(Probe* probe) {
    Probe unused;
    if (probe == nullptr) probe = &unused;
    IMB_MGR* manager = alloc_mb_mgr(0);
    if (manager == nullptr) {
      *probe = {false, "the multi-buffer library could not allocate a manager"};
      return nullptr;
    }
    IMB_ARCH arch = IMB_ARCH_NONE;
    init_mb_mgr_auto(manager, &arch);
    if (arch == IMB_ARCH_NONE || imb_get_errno(manager) != 0) {
      free_mb_mgr(manager);
      *probe = {false,
                "the multi-buffer library supports no instruction set of this "
                "processor"};
      return nullptr;
    }
    *probe = {true, architectureName(arch)};
    return manager;
  }

  std::mutex mutex_;
  std::vector<IMB_MGR*> idle_;
};

ManagerPool& managerPool() {
  static ManagerPool pool;
  return pool;
}

// A manager borrowed from the pool, given back when the lease ends, also
// when what follows the borrowing throws.
struct ReturnToPool {
  void operator()(IMB_MGR* manager) const { managerPool().Release(manager); }
};
using ManagerLease = std::unique_ptr<IMB_MGR, ReturnToPool>;

const Probe& probe() {
  static const Probe result = [] {
    Probe found;
    ManagerLease manager(managerPool().Acquire(&found));
    return found;
  }();
  return result;
}

// Writes the chaining value after one SHA-256 block, the key block xor
// `pad`, in the form the library's HMAC jobs take.
void hashKeyBlock(IMB_MGR* manager, const DrawKey& key, std::uint8_t pad,
                  std::uint8_t* state) {
  std::uint8_t block[64];
  for (std::size_t i = 0; i < sizeof block; ++i) {
    block[i] = key.KeyBlock()[i] ^ pad;
  }
  IMB_SHA256_ONE_BLOCK(manager, block, state);
}

std::uint64_t readPrefix(const std::uint8_t* tag) {
  std::uint64_t value = 0;
  for (int b = 0; b < 8; ++b) value = value << 8 | tag[b];
  return value;
}

}  // namespace

struct MultiBufferDraws::State {
  explicit State(ManagerLease manager) : Manager(std::move(manager)) {}

  ManagerLease Manager;
  IMB_JOB Jobs[kBurst];
  alignas(16) std::uint8_t Tags[kBurst][kTagBytes] = {};
  std::size_t Places[kBurst] = {};
};

bool multiBufferAvailable() { return probe().Available; }

std::string_view multiBufferDescription() { return probe().Description; }

MultiBufferDraws::MultiBufferDraws(const DrawKey& key) {
  own_.Key = &key;
  if (!multiBufferAvailable()) return;
  ManagerLease manager(managerPool().Acquire());
  if (manager == nullptr) return;
  state_ = std::make_unique<State>(std::move(manager));
  PrepareKey(key, &own_);
  for (std::size_t k = 0; k < kBurst; ++k) {
    IMB_JOB& job = state_->Jobs[k];
    std::memset(&job, 0, sizeof job);
    job.cipher_mode = IMB_CIPHER_NULL;
    job.cipher_direction = IMB_DIR_ENCRYPT;
    job.chain_order = IMB_ORDER_HASH_CIPHER;
    job.hash_alg = IMB_AUTH_HMAC_SHA_256;
    job.auth_tag_output = state_->Tags[k];
    job.auth_tag_output_len_in_bytes = kTagBytes;
  }
}

MultiBufferDraws::~MultiBufferDraws() = default;

void MultiBufferDraws::PrepareKey(const DrawKey& key, KeyStates* states) {
  states->Key = &key;
  states->Prepared = false;
  if (!state_) return;
  hashKeyBlock(state_->Manager.get(), key, 0x36, states->Inner);
  hashKeyBlock(state_->Manager.get(), key, 0x5c, states->Outer);
  states->Prepared = true;
}

void MultiBufferDraws::burst(const KeyStates* const* keys,
                             std::span<const std::string_view> messages,
                             std::span<std::uint64_t> out) {
  auto keyOf = [&](std::size_t k) -> const KeyStates& {
    return keys != nullptr ? *keys[k] : own_;
  };
  if (state_) {
    // Job n computes message Places[n] under its key's states; empty
    // messages, which the library refuses, and keys without states are
    // computed with the DrawKey.
    std::uint32_t jobs = 0;
    for (std::size_t k = 0; k < messages.size(); ++k) {
      const KeyStates& key = keyOf(k);
      if (messages[k].empty() || !key.Prepared) {
        out[k] = key.Key->Prefix(messages[k]);
        continue;
      }
      IMB_JOB& job = state_->Jobs[jobs];
      job.src = reinterpret_cast<const std::uint8_t*>(messages[k].data());
      job.msg_len_to_hash_in_bytes = messages[k].size();
      job.u.HMAC._hashed_auth_key_xor_ipad = key.Inner;
      job.u.HMAC._hashed_auth_key_xor_opad = key.Outer;
      state_->Places[jobs++] = k;
    }
    // Every job was set up once in the constructor with fixed, valid
    // parameters, so the library's per-job checks would only cost time.
    if (jobs == 0 ||
        IMB_SUBMIT_HASH_BURST_NOCHECK(state_->Manager.get(), state_->Jobs, jobs,
                                      IMB_AUTH_HMAC_SHA_256) == jobs) {
      for (std::uint32_t n = 0; n < jobs; ++n) {
        out[state_->Places[n]] = readPrefix(state_->Tags[n]);
      }
      return;
    }
  }
  ++fallbackBursts_;
  for (std::size_t k = 0; k < messages.size(); ++k) {
    out[k] = keyOf(k).Key->Prefix(messages[k]);
  }
}

#else  // !LV_HAVE_MULTIBUFFER

struct MultiBufferDraws::State {};

bool multiBufferAvailable() { return false; }

std::string_view multiBufferDescription() {
  return "built without the multi-buffer library";
}

MultiBufferDraws::MultiBufferDraws(const DrawKey& key) {
  own_.Key = &key;
}

MultiBufferDraws::~MultiBufferDraws() = default;

void MultiBufferDraws::PrepareKey(const DrawKey& key, KeyStates* states) {
  states->Key = &key;
  states->Prepared = false;
}

void MultiBufferDraws::burst(const KeyStates* const* keys,
                             std::span<const std::string_view> messages,
                             std::span<std::uint64_t> out) {
  ++fallbackBursts_;
  for (std::size_t k = 0; k < messages.size(); ++k) {
    const KeyStates& key = keys != nullptr ? *keys[k] : own_;
    out[k] = key.Key->Prefix(messages[k]);
  }
}

#endif  // LV_HAVE_MULTIBUFFER

void MultiBufferDraws::Prefixes(std::span<const std::string_view> messages,
                                std::span<std::uint64_t> out) {
  assert(out.size() == messages.size());
  for (std::size_t at = 0; at < messages.size(); at += kBurst) {
    std::size_t count = std::min(kBurst, messages.size() - at);
    burst(nullptr, messages.subspan(at, count), out.subspan(at, count));
  }
}

void MultiBufferDraws::Prefixes(std::span<const KeyStates* const> keys,
                                std::span<const std::string_view> messages,
                                std::span<std::uint64_t> out) {
  for (std::size_t at = 0; at < messages.size(); at += kBurst) {
    std::size_t count = std::min(kBurst, messages.size() - at);
    burst(keys.data() + at, messages.subspan(at, count),
          out.subspan(at, count));
  }
}

}  // namespace lottery_verifier
