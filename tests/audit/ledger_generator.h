// Generates ledgers of draws whose findings are known: clean records, whose
// claims come from the draw library's single-record verification, and
// records planted to give each kind of finding.

#ifndef LOTTERY_VERIFIER_TESTS_AUDIT_LEDGER_GENERATOR_H_
#define LOTTERY_VERIFIER_TESTS_AUDIT_LEDGER_GENERATOR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace lottery_verifier {

// A generated audit: the content of each ledger and the exact findings
// expected for the ledgers under the given names, without --all.
struct GeneratedAudit {
  std::vector<std::string> Contents;
  std::string Findings;
  std::uint64_t Records = 0;
  std::uint64_t OkRecords = 0;
};

// Builds two ledgers named `names[0]` and `names[1]`: about `cleanRecords`
// clean records of both draws over a few issues (one of them a pool of
// 100,000 slots), blank lines between them, then every plant of the table
// in generator.cc at the end of the second ledger. `seed` picks the order.
GeneratedAudit generateAudit(const std::vector<std::string>& names,
                             int cleanRecords, std::uint64_t seed);

}  // namespace lottery_verifier

#endif  // LOTTERY_VERIFIER_TESTS_AUDIT_LEDGER_GENERATOR_H_
