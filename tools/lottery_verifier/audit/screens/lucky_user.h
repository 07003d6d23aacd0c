// The lucky-user screen's own counts: each player's runs of claims in one
// ichiban issue (PoolPlayer's FirstRun, LastRun and OneRun, and the book's
// ClaimRuns), how a book counts and merges them, and each player's
// luck for the charts. Its test and row are in lucky_user.cc.

#ifndef LOTTERY_VERIFIER_AUDIT_SCREENS_LUCKY_USER_H_
#define LOTTERY_VERIFIER_AUDIT_SCREENS_LUCKY_USER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/lottery_verifier/audit/ledger/user_table.h"
#include "tools/lottery_verifier/audit/screens/screen_counts.h"

namespace lottery_verifier {

// Counts a claim of a player in issue `issue` (an index in the book's
// Issues()) of a pool list, Draws counted already; a run of two or more
// claims that the claim closes, neither the player's first nor last, goes
// to `runs`.
void countClaimRun(PoolPlayer& user, std::size_t issue,
                   std::vector<ClaimRun>& runs);

// Joins the runs of claims of `later` (its issues already this book's), the
// same player's claims from the same pool list after those of `user`; runs
// that the join closes go to `runs`.
void mergeClaimRuns(PoolPlayer& user, const PoolPlayer& later,
                    std::vector<ClaimRun>& runs);

// A player's top outcomes against the expected number under the exact odds
// of their draws (the lucky-user screen's law).
struct PlayerLuck {
  std::int64_t UserID = 0;
  std::uint64_t FirstRecord = 0;  // the player's first record, packPlace
  std::uint64_t Draws = 0;
  std::uint64_t Top = 0;
  double Expected = 0;
};

// Returns every player of `book`, in the order of their first records.
std::vector<PlayerLuck> playersLuck(const ScreenCounts& screenCounts);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_AUDIT_SCREENS_LUCKY_USER_H_
