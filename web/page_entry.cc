// The page's entry points into the verifier, called by its worker
// (web/src/worker.js): the command line and the ledger audit on arguments
// the page packed, the seed named by a receipt, and a reward list's pool.

#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "tools/lottery_verifier/audit/cli/audit_command.h"
#include "tools/lottery_verifier/io/output.h"
#include "tools/lottery_verifier/io/receipt.h"
#include "tools/lottery_verifier/verifier/cli.h"
#include "tools/lottery_verifier/verify/ichiban.h"
#include "tools/lottery_verifier/verify/rewards.h"

namespace {

// Splits `packed` into arguments, each a 4-byte little-endian length and
// then that many bytes. Returns false when the lengths overrun the end.
bool unpackArguments(const std::uint8_t* packed, std::size_t size,
                     std::vector<std::string>& args) {
  std::size_t at = 0;
  while (at < size) {
    if (size - at < 4) return false;
    const std::size_t length =
        std::size_t{packed[at]} | std::size_t{packed[at + 1]} << 8 |
        std::size_t{packed[at + 2]} << 16 | std::size_t{packed[at + 3]} << 24;
    at += 4;
    if (length > size - at) return false;
    args.emplace_back(reinterpret_cast<const char*>(packed + at), length);
    at += length;
  }
  return true;
}

// The statuses of a run that ended in an exception (the worker words
// them): memory could not be had, or anything else.
constexpr int kOutOfMemory = -2;
constexpr int kStoppedOnException = -3;

// Returns run(), or kOutOfMemory or kStoppedOnException when it throws.
template <typename Run>
int guarded(Run run) {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kStoppedOnException;
  }
}

// Runs `run` (a front end's main) on the packed arguments with its
// standard output on `outFd` and its standard error on `errFd`, guarded;
// -1 when the arguments are not packed correctly.
int runPacked(const std::uint8_t* packed, std::size_t size, int outFd,
              int errFd,
              int (*run)(std::span<const std::string>,
                         lottery_verifier::Output&,
                         lottery_verifier::Output&)) {
  return guarded([&] {
    std::vector<std::string> args;
    if (!unpackArguments(packed, size, args)) return -1;
    lottery_verifier::Output out(outFd);
    lottery_verifier::Output err(errFd);
    return run(args, out, err);
  });
}

}  // namespace

extern "C" {

// Runs the command line on the packed arguments (see unpackArguments),
// writing its standard output to the open file descriptor `outFd` and its
// standard error to `errFd`, and returns its exit status; -1 when the
// arguments are not packed correctly (nothing is run then), -2 when memory
// ran out and -3 when the run stopped on another exception (what it wrote
// is then incomplete).
EMSCRIPTEN_KEEPALIVE int lvRunCommandLine(const std::uint8_t* packed,
                                          std::size_t size, int outFd,
                                          int errFd) {
  return runPacked(packed, size, outFd, errFd,
                   lottery_verifier::runCommandLine);
}

// As lvRunCommandLine, for lottery_audit: its options and ledgers.
EMSCRIPTEN_KEEPALIVE int lvRunAudit(const std::uint8_t* packed,
                                    std::size_t size, int outFd, int errFd) {
  return runPacked(packed, size, outFd, errFd, lottery_verifier::runAudit);
}

// Returns the seed text of the receipt content[0, size) and stores its
// length in *length, or returns null when the content is not a receipt.
// The text stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* lvReceiptSeed(const char* content,
                                               std::size_t size,
                                               std::size_t* length) {
  static std::string seed;
  lottery_verifier::Result<lottery_verifier::Receipt> receipt =
      lottery_verifier::decodeReceipt(std::string_view(content, size));
  if (!receipt.has_value()) return nullptr;
  seed = receipt.value().Seed;
  *length = seed.size();
  return seed.data();
}

// Returns the number of slots that the reward list rewards[0, size) fills,
// or -1 when that exceeds the pool limit; the page's progress bar counts
// the shuffle's steps against it.
EMSCRIPTEN_KEEPALIVE double lvPoolSlots(const char* rewards, std::size_t size) {
  lottery_verifier::Result<std::uint64_t> slots = lottery_verifier::poolSize(
      lottery_verifier::ParseRewardsString(std::string_view(rewards, size)));
  return slots.has_value() ? static_cast<double>(slots.value()) : -1;
}

// Returns the largest receipt file the command line reads, in bytes
// (kMaxReceiptBytes), for the page to read no more of a chosen file.
EMSCRIPTEN_KEEPALIVE double lvMaxReceiptBytes() {
  return static_cast<double>(lottery_verifier::kMaxReceiptBytes);
}

}  // extern "C"
