// Step 2 of an audit in parts (part_audit.h): resolving one bucket of the
// issues and draws that several parts share.

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/lottery_verifier/audit/ledger/record_comparer.h"
#include "tools/lottery_verifier/audit/parts/part_audit.h"
#include "tools/lottery_verifier/audit/parts/part_format.h"

namespace lottery_verifier {
namespace {

// The first 96 bits of a draw's digest name it, as in the RecordComparer.
constexpr std::size_t kDrawNameBytes = DrawSet::kNameBytes;

// ---- Resolving one issue --------------------------------------------------

// One part's log of an issue.
struct PartIssueLog {
  std::size_t Part;
  const IssueLog* Log;
};

// Claims by records of `key` in a part's log of an issue.
std::uint64_t claimsOf(const IssueLog& log, const std::string& key) {
  std::uint64_t claims = log.Key == key ? log.Claims : 0;
  for (const auto& [other, count] : log.Others) {
    if (other == key) claims += count;
  }
  return claims;
}

// Resolves one issue over the parts that hold it: the preludes of the
// parts after its first, which of them must be audited again, and the
// issue's coverage.
void resolveIssue(const std::vector<PartIssueLog>& turns,
                  BucketOutcome* outcome, std::vector<Prelude>* preludes,
                  IssueCoverage* coverage) {
  const IssueLog& first = *turns[0].Log;
  const bool small = first.PoolSize <= kSmallPool;
  std::uint64_t before = 0;  // claims of the issue's key in earlier parts
  std::unordered_map<std::uint64_t, std::uint64_t> claimed;  // slot: first
  bool built = false;
  for (std::size_t t = 0; t < turns.size(); ++t) {
    const IssueLog& log = *turns[t].Log;
    const std::size_t part = turns[t].Part;
    const std::uint64_t own = claimsOf(log, first.Key);
    // A part builds a table for claims of its own, when they and those
    // before it make it due.
    const std::uint64_t known =
        t == 0 ? own : std::min<std::uint64_t>(before, 2) + own;
    const bool due = own > 0 && tableDue(first.PoolSize, known);
    if (t > 0) {
      IssuePrelude told{first.IssueID,
                        first.FirstRecord,
                        first.Key,
                        first.RewardsText,
                        std::min<std::uint64_t>(before, 2),
                        {}};
      for (const auto& [slot, place] : log.Slots) {
        if (const auto at = claimed.find(slot); at != claimed.end()) {
          told.Slots.emplace_back(slot, at->second);
        }
      }
      // Alone, the part takes its own first record for the issue's: the
      // same unless another key, a conflict with that record or a slot
      // claimed before shows otherwise; and it counts only its own claims
      // toward the table, which only matters when no part builds it.
      const bool alone = log.Key == first.Key && log.Others.empty() &&
                         told.Slots.empty() &&
                         (small || own >= 2 || built || !due);
      if (!alone) outcome->Again[part] = true;
      (*preludes)[part].Issues.push_back(std::move(told));
    }
    built = built || due;
    before += own;
    for (const auto& [slot, place] : log.Slots)
      claimed.try_emplace(slot, place);
  }
  std::uint64_t inPool = 0;
  for (const auto& [slot, place] : claimed) {
    if (slot < first.PoolSize) ++inPool;
  }
  *coverage = {first.IssueID, first.PoolSize, inPool};
}

// Resolves the unlimited draws of a bucket: a draw first met in an earlier
// part is told to each later part that meets it, which is audited again.
void resolveDraws(const std::vector<PartLogs>& logs, BucketOutcome* outcome,
                  std::vector<Prelude>* preludes) {
  struct Met {
    const DrawLog* Draw;
    std::size_t Part;
  };
  std::vector<Met> met;
  for (std::size_t part = 0; part < logs.size(); ++part) {
    for (const DrawLog& draw : logs[part].Draws) met.push_back({&draw, part});
  }
  auto name = [](const Met& m) {
    return std::string_view(reinterpret_cast<const char*>(m.Draw->Draw.data()),
                            kDrawNameBytes);
  };
  std::sort(met.begin(), met.end(), [&](const Met& a, const Met& b) {
    const int order = name(a).compare(name(b));
    return order != 0 ? order < 0 : a.Draw->FirstRecord < b.Draw->FirstRecord;
  });
  for (std::size_t k = 1; k < met.size(); ++k) {
    std::size_t first = k - 1;
    while (k < met.size() && name(met[k]) == name(met[first])) {
      (*preludes)[met[k].Part].Draws.push_back(
          {met[first].Draw->Draw, met[first].Draw->FirstRecord});
      outcome->Again[met[k].Part] = true;
      ++k;
    }
  }
}

}  // namespace

Result<BucketOutcome> resolveBucket(std::span<const std::string_view> logs) {
  std::vector<PartLogs> parts;
  for (std::string_view bytes : logs) {
    Result<PartLogs> part = decodeLogs(bytes);
    if (!part) return part.error();
    parts.push_back(std::move(part).value());
  }
  BucketOutcome outcome;
  outcome.Again.assign(parts.size(), false);
  std::vector<Prelude> preludes(parts.size());
  // Each issue's logs in part order; the issues in the order of their
  // first records.
  std::map<std::int64_t, std::vector<PartIssueLog>> turns;
  for (std::size_t part = 0; part < parts.size(); ++part) {
    for (const IssueLog& issue : parts[part].Issues) {
      turns[issue.IssueID].push_back({part, &issue});
    }
  }
  CoverageList coverage;
  for (const auto& [issueID, partLogs] : turns) {
    IssueCoverage covered;
    resolveIssue(partLogs, &outcome, &preludes, &covered);
    coverage.emplace_back(partLogs[0].Log->FirstRecord, covered);
  }
  resolveDraws(parts, &outcome, &preludes);
  for (const Prelude& prelude : preludes) {
    outcome.Preludes.push_back(prelude.Empty() ? std::string()
                                               : encodePrelude(prelude));
  }
  outcome.Coverage = encodeCoverage(coverage);
  return outcome;
}

}  // namespace lottery_verifier
